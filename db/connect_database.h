#pragma once

#include <QString>

namespace db {

class Connection;

// Sets the connection up from the settings file (server, path, user, role and scrambled
// password) and connects as that user, in that role. A connection that cannot be made raises a
// platform::DatabaseError that names the database and gives the database's own reason (never the
// password); the connection stays closed. A settings file that cannot be read (no regular file, too
// large) raises the platform::InputError of ReadConnectionSettings, naming the file.
void ConnectDatabase(Connection& connection, const QString& settingsFile);

} // namespace db
