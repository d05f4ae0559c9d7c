/*
 * Sets up throwaway Firebird databases for tests. Server locations come from environment variables
 * checked against patterns. The SYSDBA password is read from a password file, and SQL runs through
 * the isql-fb tool as a child process. TestDatabase builds a fresh file name from a random UUID,
 * creates the database in a run with no connect string, then loads the schema and any extra SQL as
 * one committed script; its destructor drops it. Password() rereads the file on each call, so
 * every script run and connection reads it anew.
 */
#include "firebird_fixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUuid>
#include <stdexcept>

namespace firebird {

namespace {
constexpr auto kPasswordFile = "/etc/firebird/3.0/SYSDBA.password";
// A folder the server's own user can write to.
constexpr auto kDataFolder = "/var/lib/firebird/3.0/data";
constexpr auto kHost = "localhost";
constexpr auto kSchemaFile = LOADER_SOURCE_DIR "/sql/school-schema.sql";
// The password file is a few lines; anything much longer is not one.
constexpr qint64 kPasswordFileLimit = qint64(64) * 1024;

// The variable's value, or the default when it is unset or empty. The value must match form, as
// it goes into connect strings and into the quoted texts of CREATE DATABASE.
QString setting(const char* variable, const char* fallback, const QRegularExpression& form,
                const char* expected) {
    // qEnvironmentVariable returns an empty string both when the variable is unset and when it is
    // set but empty, so both cases fall back.
    QString value = qEnvironmentVariable(variable);
    if (value.isEmpty()) {
        return QLatin1String(fallback);
    }
    // Only a value taken from the environment is checked against form; the built-in fallback is
    // not.
    if (!form.match(value).hasMatch()) {
        throw std::runtime_error(std::string(variable) + "=" + value.toStdString() + ": " +
                                 expected + " is expected");
    }
    return value;
}
} // namespace

QString PasswordFile() {
    // Any text without control characters, since the name is only opened as a local file.
    static const QRegularExpression form(QStringLiteral("^[^\\x00-\\x1f]+$"));
    return setting("LOADER_TEST_FIREBIRD_PASSWORD_FILE", kPasswordFile, form, "a file name");
}

QString DataFolder() {
    // Apostrophes are refused as well, because the folder goes inside the single-quoted path of
    // CREATE DATABASE.
    static const QRegularExpression form(QStringLiteral("^[^'\\x00-\\x1f]+$"));
    return setting("LOADER_TEST_FIREBIRD_DATA", kDataFolder, form, "a folder name without quotes");
}

QString Host() {
    // A name made of letters, digits, dots, dashes and underscores, or an address in square
    // brackets, then optionally a slash and one to five digits. For example, "[::1]/3050" passes,
    // while "db:3050" fails because the port must follow a slash.
    static const QRegularExpression form(
        QStringLiteral("^(?:[A-Za-z0-9._-]+|\\[[0-9A-Fa-f:.]+\\])(?:/[0-9]{1,5})?$"));
    return setting("LOADER_TEST_FIREBIRD_HOST", kHost, form,
                   "a host name or address, optionally followed by /port");
}

QString Password() {
    const QString fileName = PasswordFile();
    QFile file{fileName};
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the SYSDBA password file " + fileName.toStdString() +
                                 ": " + file.errorString().toStdString());
    }
    // Reads one byte past the limit, so a file of exactly 64 KiB passes and a longer one is caught
    // without being read whole.
    const QByteArray content = file.read(kPasswordFileLimit + 1);
    if (content.size() > kPasswordFileLimit) {
        throw std::runtime_error(fileName.toStdString() + " is over 64 KiB: not a password file");
    }
    const QString text = QString::fromUtf8(content);
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("ISC_PASSWORD=\"?([^\"\\n]*)\"?")).match(text);
    if (!match.hasMatch()) {
        throw std::runtime_error("no ISC_PASSWORD in " + fileName.toStdString());
    }
    return match.captured(1);
}

void RunScript(const QString& connectString, const QString& script) {
    // The password is read from the file again on every call and passed on the command line.
    QStringList arguments{QStringLiteral("-q"),        QStringLiteral("-bail"),
                          QStringLiteral("-user"),     QStringLiteral("SYSDBA"),
                          QStringLiteral("-password"), Password()};
    // With no connect string, isql-fb starts without a database, which is what CREATE DATABASE
    // needs.
    if (!connectString.isEmpty()) {
        arguments.append(connectString);
    }
    QProcess isql;
    // Merges the channels so that readAll in the error path returns the tool's messages and errors
    // together.
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"), arguments);
    isql.write(script.toUtf8());
    // The script arrives on standard input. Closing the write channel ends that input; otherwise
    // isql would keep waiting and the wait below would time out.
    isql.closeWriteChannel();
    // waitForFinished returns false if the process never started or ran past 60 seconds. That, a
    // crash, or a nonzero exit code (which -bail gives at the first failing statement) all throw
    // with the merged output.
    if (!isql.waitForFinished(60000) || isql.exitStatus() != QProcess::NormalExit ||
        isql.exitCode() != 0) {
        throw std::runtime_error("isql-fb failed: " + isql.readAll().toStdString() +
                                 isql.errorString().toStdString());
    }
}

} // namespace firebird

// Id128 renders the UUID as 32 hex digits with no braces or dashes, so each instance gets its own
// file in the data folder.
TestDatabase::TestDatabase(const QString& extraSql, bool withSchema)
    : path_(QStringLiteral("%1/test-%2.fdb")
                .arg(firebird::DataFolder(), QUuid::createUuid().toString(QUuid::Id128))) {
    // The statement itself names host and path through ConnectString, because this run has no
    // database to connect to.
    firebird::RunScript(QString(), QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD "
                                                  "'%2' DEFAULT CHARACTER SET UTF8;\n")
                                       .arg(ConnectString(), firebird::Password()));
    QString script;
    if (withSchema) {
        QFile schema{QLatin1String(firebird::kSchemaFile)};
        if (!schema.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read the school schema");
        }
        script = QString::fromUtf8(schema.readAll());
    }
    // The extra SQL follows the schema, so it can fill or change the schema's tables; with
    // withSchema false, it runs alone.
    script += extraSql;
    // When both parts are blank, nothing runs, so no isql call is made just for the COMMIT that
    // Execute appends.
    if (!script.trimmed().isEmpty()) {
        Execute(script);
    }
}

TestDatabase::~TestDatabase() {
    try {
        // Any exception is swallowed here, since a destructor must not throw.
        firebird::RunScript(ConnectString(), QStringLiteral("DROP DATABASE;\n"));
    } catch (const std::exception&) {
        // The test has reported what went wrong; a database that cannot be dropped only
        // takes some room in the server's folder.
    }
}

void TestDatabase::Execute(const QString& sql) const {
    // The appended COMMIT makes the statements' changes permanent before isql-fb exits.
    firebird::RunScript(ConnectString(), sql + QStringLiteral("\nCOMMIT;\n"));
}

std::unique_ptr<db::Connection> TestDatabase::Connect() const {
    // The caller owns the returned connection, and Connect has already been called on it.
    auto connection = std::make_unique<db::Connection>();
    connection->SetDatabaseName(ConnectString());
    connection->SetUserName(QStringLiteral("SYSDBA"));
    connection->SetPassword(firebird::Password());
    connection->Connect();
    return connection;
}
