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

// Where the database is and how to log on to it.
struct ConnectionSettings {
    QString connectString; // host:path, the database client's remote form
    QString password;      // of the database user SYSDBA, decoded
};

// Reads the settings file: "Schooldb" of section "Company List" holds the database's location,
// made into the connect string as ConnectStringFrom (connection_logon.h) says; "SYSDBA" of
// section "DEFAULT" holds the scrambled password, decoded by DecodePassword. A missing file,
// section or key reads as an empty value, so the connect string is then computerName followed
// by ":"; that is not reported. A settings file that cannot be read as one (no regular file, too
// large, unreadable) is a platform::InputError naming it, as ReadProfileString says.
ConnectionSettings ReadConnectionSettings(const QString& settingsFile, const QString& computerName);

} // namespace db
