#pragma once

#include <QString>

namespace db {

// The settings file beside the executable: its folder, then its file name with every ".exe"
// (in exactly these lower-case letters) turned into ".ini". A name without ".exe" - every Linux
// executable, and LOAD.EXE in capitals - gets ".ini" appended instead, so that the program never
// reads its own binary as settings.
QString SettingsFileName(const QString& executablePath);

// value enclosed in double quotes, as it is written into the settings file: the settings
// reader drops the quotes and keeps everything between them, blanks at the ends included.
QString QuotedSettingsValue(const QString& value);

// The database user a load logs on as when the settings name none: the server's administrator.
constexpr QLatin1String DefaultDatabaseUser("SYSDBA");

// Where the database is and how to log on to it.
struct ConnectionSettings {
    QString connectString; // host:path, the database client's remote form
    QString user;          // the database user
    QString password;      // of that user, decoded
    QString role;          // the role to log on in; empty for none
};

// Reads the settings file: "Schooldb" of section "Company List" holds the database's location,
// made into the connect string as ConnectStringFrom (connection_logon.h) says. "User" of
// section "Database" names the database user (SYSDBA when missing or empty) and "Role" the
// role to log on in (none when missing or empty); the key of section "DEFAULT" named after the
// user ("SYSDBA" by default) holds the user's scrambled password, decoded by DecodePassword. A
// missing file, section or key reads as an empty value, so the connect string is then
// computerName followed by ":"; that is not reported. A user or role that is no plain name
// (letters, digits, "_" and "$", a letter first, at most 31 characters) is a
// platform::InputError naming the key and the value, as is a settings file that cannot be read
// as one (no regular file, too large, unreadable), as ReadProfileString says.
ConnectionSettings ReadConnectionSettings(const QString& settingsFile, const QString& computerName);

// The warning to give when the settings file, which holds the scrambled password, can be read
// by users other than its owner and its group: the scrambling hides the password from a
// glance, not from anyone who can read the file. Empty when the file is private enough or is
// not there.
QString SettingsFileExposure(const QString& settingsFile);

} // namespace db
