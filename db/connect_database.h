#pragma once

#include <QString>

namespace db {

class Connection;

// Sets the connection up from the settings file (server, path and scrambled password) and
// connects as SYSDBA. A connection that cannot be made is reported to the user with the
// fixed message, its cause written to standard error, and the connection stays closed; that
// error does not leave this operation. A settings file that cannot be read (no regular file,
// too large) does: it is the platform::InputError of ReadConnectionSettings, naming the file.
void ConnectDatabase(Connection& connection, const QString& settingsFile);

} // namespace db
