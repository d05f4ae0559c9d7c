#pragma once

#include "db/connection.h"

#include <QString>
#include <memory>

// The Firebird server the scripts start, as the tests and the benchmark use it.
//
// Where it is can be changed from the environment, for a server elsewhere or a machine laid out
// otherwise; a variable that is unset or empty leaves the default, which is Debian's Firebird 3
// server on this computer as scripts/start-firebird runs it:
//   LOADER_TEST_FIREBIRD_PASSWORD_FILE  the file with SYSDBA's password, as ISC_PASSWORD="..."
//                                       (default /etc/firebird/3.0/SYSDBA.password)
//   LOADER_TEST_FIREBIRD_DATA           the folder, as the server sees it, in which the server
//                                       makes the test databases (default
//                                       /var/lib/firebird/3.0/data)
//   LOADER_TEST_FIREBIRD_HOST           the server's host in connect strings, as host or
//                                       host/port (default localhost)
// Settings files that suites write themselves name their server on their own.
namespace firebird {

// The places above; each throws std::runtime_error naming the variable when its value cannot
// be used.
QString PasswordFile();
QString DataFolder();
QString Host();

// SYSDBA's password, from the password file.
QString Password();

// Runs an SQL script with the server's own command-line tool, against a database or, with
// an empty connect string, on its own (for CREATE DATABASE). Throws std::runtime_error with
// the tool's output when it fails.
void RunScript(const QString& connectString, const QString& script);

} // namespace firebird

// A new database on the server, with the school tables, dropped again at the end.
class TestDatabase {
public:
    // Creates the database and loads the school schema; extraSql runs after it.
    explicit TestDatabase(const QString& extraSql = QString(), bool withSchema = true);
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    ~TestDatabase();

    QString Path() const { return path_; }
    QString ConnectString() const { return firebird::Host() + QLatin1Char(':') + path_; }
    // Runs statements outside the program under test, committed.
    void Execute(const QString& sql) const;
    // A connection of the program's own kind, connected as SYSDBA.
    std::unique_ptr<db::Connection> Connect() const;

private:
    QString path_;
};
