/*
 * Builds the settings file's name from the executable's path, reads the database location and
 * logon values from that file, and warns when the file is readable by every user.
 * ReadConnectionSettings reads the user before the password, because the password's key is the
 * user name just read. It passes the location to ConnectStringFrom and the scrambled password to
 * DecodePassword.
 */
#include "connection_settings.h"

#include "common/general_text.h"
#include "common/profile_reader.h"
#include "common/settings_section.h"
#include "connection_logon.h"
#include "load_settings.h"
#include "platform/errors.h"

#include <QFile>
#include <QRegularExpression>
#include <sys/stat.h>

namespace db {

QString SettingsFileName(const QString& executablePath) {
    const int slash = General::LastPos(QStringLiteral("/"), executablePath);
    const QString folder = General::TakeLeft(executablePath, slash);
    const QString name = General::TakeFrom(executablePath, slash + 1);
    const QString exe = QStringLiteral(".exe");
    const QString ini = QStringLiteral(".ini");
    // FirstPos gives 0 when the name holds no ".exe", so "/opt/load/load" becomes
    // "/opt/load/load.ini", while "/opt/load/load.exe" becomes "/opt/load/load.ini" through the
    // replacement.
    if (General::FirstPos(exe, name) == 0) {
        return folder + name + ini;
    }
    return folder + General::ReplaceAllText(name, exe, ini);
}

QString QuotedSettingsValue(const QString& value) {
    return QLatin1Char('"') + value + QLatin1Char('"');
}

namespace {

// A name the server takes without quotes (which it then reads in capitals), of the length its
// user and role names may have. A quoted name, whose letters' case counts, is not supported:
// the settings file would have to carry the quotes through.
QString plainName(const QString& settingsFile, const QString& key, const QString& fallback) {
    // The section is opened anew on each call, once for "User" and once for "Role".
    const ProfileReader::SettingsSection database(settingsFile, QString(DatabaseSection));
    QString value = database.Value(key);
    if (value.isEmpty()) {
        return fallback;
    }
    // One leading letter and up to 30 more characters make the 31-character limit.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    if (!name.match(value).hasMatch()) {
        // Refuse reports the key and the value as a platform::InputError, so a refused name is
        // never returned.
        database.Refuse(key, value,
                        QStringLiteral("a name of letters, digits, \"_\" and \"$\", a letter "
                                       "first, at most 31 characters,"));
    }
    return value;
}

} // namespace

ConnectionSettings ReadConnectionSettings(const QString& settingsFile,
                                          const QString& computerName) {
    const QString location = ProfileReader::ReadProfileString(
        settingsFile, QStringLiteral("Company List"), QStringLiteral("Schooldb"), QString());
    const QString user = plainName(settingsFile, QStringLiteral("User"), DefaultDatabaseUser);
    const QString role = plainName(settingsFile, QStringLiteral("Role"), QString());
    // The key is the user as read, so for a user LOADER the password is read from DEFAULT/LOADER,
    // and by default from DEFAULT/SYSDBA.
    const QString scrambledPassword =
        ProfileReader::ReadProfileString(settingsFile, QStringLiteral("DEFAULT"), user, QString());
    return {ConnectStringFrom(location, computerName), user, DecodePassword(scrambledPassword),
            role};
}

QString SettingsFileExposure(const QString& settingsFile) {
    struct stat status {};
    // A file that cannot be examined, such as a missing one, gives no warning; otherwise only the
    // read bit for others counts.
    if (::stat(QFile::encodeName(settingsFile).constData(), &status) != 0 ||
        (status.st_mode & S_IROTH) == 0) {
        return {};
    }
    return QStringLiteral("the settings file %1 holds the database password and every user of "
                          "this computer can read it (mode %2); make it readable by its owner "
                          "and group only: chmod 0640 %1")
        .arg(settingsFile,
             QStringLiteral("0%1").arg(status.st_mode & 0777U, 3, 8, QLatin1Char('0')));
}

} // namespace db
