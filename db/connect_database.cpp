/*
 * Reads the settings chosen for this computer, hands them to the connection and connects; a
 * refused connection is raised again with the connect string in its text, keeping the database's
 * own code.
 */
#include "connect_database.h"

#include "connection.h"
#include "connection_logon.h"
#include "connection_settings.h"
#include "platform/errors.h"

namespace db {

void ConnectDatabase(Connection& connection, const QString& settingsFile) {
    const ConnectionSettings settings = ReadConnectionSettings(settingsFile, ComputerName());
    connection.SetDatabaseName(settings.connectString);
    connection.SetUserName(settings.user);
    connection.SetPassword(settings.password);
    connection.SetRoleName(settings.role);
    try {
        // Connect returns at once when already attached, so settings set here take effect only on
        // a closed connection.
        connection.Connect();
    } catch (const platform::DatabaseError& error) {
        // The database's words alone do not say which database was asked for.
        throw platform::DatabaseError(
            QStringLiteral("cannot connect to %1: %2").arg(settings.connectString, error.text()),
            error.code());
    }
}

} // namespace db
