#include "connection_settings.h"

#include "common/general_text.h"
#include "common/profile_reader.h"
#include "connection_logon.h"

namespace db {

QString SettingsFileName(const QString& executablePath) {
    const int slash = General::LastPos(QStringLiteral("/"), executablePath);
    const QString folder = General::TakeLeft(executablePath, slash);
    const QString name = General::TakeFrom(executablePath, slash + 1);
    const QString exe = QStringLiteral(".exe");
    const QString ini = QStringLiteral(".ini");
    if (General::FirstPos(exe, name) == 0) {
        return folder + name + ini;
    }
    return folder + General::ReplaceAllText(name, exe, ini);
}

QString QuotedSettingsValue(const QString& value) {
    return QLatin1Char('"') + value + QLatin1Char('"');
}

ConnectionSettings ReadConnectionSettings(const QString& settingsFile,
                                          const QString& computerName) {
    const QString location = ProfileReader::ReadProfileString(
        settingsFile, QStringLiteral("Company List"), QStringLiteral("Schooldb"), QString());
    const QString scrambledPassword = ProfileReader::ReadProfileString(
        settingsFile, QStringLiteral("DEFAULT"), QStringLiteral("SYSDBA"), QString());
    return {ConnectStringFrom(location, computerName), DecodePassword(scrambledPassword)};
}

} // namespace db
