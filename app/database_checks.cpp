/*
 * Builds the ordered list of database setup checks, each a function over one shared CheckContext.
 * The first check opens the connection in a read-only transaction and hands it to the context. The
 * table checks record each table they find readable, and the rights check records why rights are
 * lacking. Later checks read those marks and reasons and report NotChecked instead of running
 * without what they need. The configuration row check leaves the terminal's address in the
 * context, or the reason there is none. The order of the list therefore matters: a check moved
 * ahead of the one that fills its part of the context reports not checked.
 */
#include "database_checks.h"

#include "db/connect_database.h"
#include "db/connection.h"
#include "db/connection_settings.h"
#include "db/error_codes.h"
#include "db/prepared_statement.h"
#include "db/schema_check.h"
#include "db/school_tables.h"
#include "db/sql_helpers.h"
#include "db/statement.h"
#include "db/table.h"
#include "db/unique_keys.h"
#include "load/record_source.h"
#include "platform/errors.h"
#include "terminal_address.h"

namespace {

using namespace db::school;

// The advice shared by every failure that means the schema differs from what a load reads.
constexpr QLatin1String kSchemaAdvice(
    "make it as school-schema.sql does (in sql/ of the sources, beside the installed program)");

// Upper-cases the name so the reason matches the subject the table check gives, e.g. "table
// TCHLOG".
QString tableNotRead(const QString& table) {
    return QStringLiteral("table %1 is not as a load reads it").arg(table.toUpper());
}

CheckResult connectDatabase(CheckContext& context) {
    const QString subject = QStringLiteral("database");
    // With no settings file there is no connection; the reason is stored so that every later
    // database check reports NotChecked with it.
    if (!context.settingsFileRead) {
        context.whyNoDatabase = QStringLiteral("the settings file could not be read");
        return CheckResult::NotChecked(subject, context.whyNoDatabase);
    }
    // A [Database] section a load refuses has its own failure; the look goes on with the
    // defaults' bounds, so that the rest of the setup is checked all the same.
    const db::LoadSettings settings = context.loadSettings.value_or(db::LoadSettings{});
    // The connection moves into the context only after the read-only transaction has started, so a
    // later check that finds context.database set can read through it.
    auto connection = std::make_unique<db::Connection>();
    connection->SetStallTimeout(settings.stallTimeout);
    try {
        db::ConnectDatabase(*connection, context.settingsFile);
        db::TransactionOptions look;
        look.lockTimeout = settings.lockTimeout;
        look.readOnly = true;
        // Read-only so that no check can change the database; the lock timeout is the one a load
        // would use.
        connection->StartTransaction(look);
    } catch (const platform::LoaderError& error) {
        // The answer of this check: the database cannot be reached, and the checks of its
        // tables cannot run.
        context.whyNoDatabase = QStringLiteral("the database connection failed");
        return CheckResult::Fail(subject, error.text(),
                                 QStringLiteral("check Schooldb in [Company List], User= and "
                                                "Role= in [Database], and the password, %1= in "
                                                "[DEFAULT], made with scramble-password")
                                     .arg(context.databaseUser));
    }
    // The name is taken before the move leaves connection empty.
    const QString name = connection->DatabaseName();
    context.database = std::move(connection);
    // With user LOADER and role R the finding reads "connected to <name> as LOADER in role R";
    // with no role the tail is dropped.
    return CheckResult::Ok(subject,
                           QStringLiteral("connected to %1 as %2%3")
                               .arg(name, context.databaseUser,
                                    context.databaseRole.isEmpty()
                                        ? QString()
                                        : QStringLiteral(" in role ") + context.databaseRole));
}

// The server's administrator can do anything to every database on the server; whoever reads
// the settings file can then do so too.
CheckResult databaseUser(CheckContext& context) {
    const QString subject = QStringLiteral("database user");
    if (!context.database) {
        return CheckResult::NotChecked(subject, context.whyNoDatabase);
    }
    // Compared without regard to case, so any spelling of the default user warns.
    if (context.databaseUser.compare(db::DefaultDatabaseUser, Qt::CaseInsensitive) == 0) {
        return CheckResult::Warn(
            subject,
            QStringLiteral("the loader logs on as %1, the server's administrator, who may change "
                           "every database on the server")
                .arg(context.databaseUser),
            QStringLiteral("give it a user of its own in the role of loader-user.sql, as "
                           "README.md shows under \"Setting up a school\""));
    }
    return CheckResult::Ok(subject,
                           QStringLiteral("a user of its own, %1").arg(context.databaseUser));
}

// The server checks a user's rights when a statement is prepared: the statements of a load are
// prepared (never run) as the loader's user, in its role.
CheckResult databaseRights(CheckContext& context) {
    const QString subject = QStringLiteral("database rights");
    if (!context.database) {
        return CheckResult::NotChecked(subject, context.whyNoDatabase);
    }
    // The four tables a load reads or writes; each must have passed its table check first, so that
    // a missing column is not reported as a missing right.
    const QStringList tables{QString(kSysConfigTable), QString(kTeacherTable),
                             QString(kSessionTable), QString(kTeacherLogTable)};
    for (const QString& table : tables) {
        if (!context.tablesAsRead.contains(table.toUpper())) {
            return CheckResult::NotChecked(subject, tableNotRead(table));
        }
    }
    try {
        for (const QString& table : tables) {
            // Preparing SELECT FIRST 0 reads no row, yet the server checks the read right; each
            // statement goes out of scope at the end of its pass.
            db::PreparedStatement read(*context.database,
                                       QStringLiteral("SELECT FIRST 0 * FROM %1").arg(table));
        }
        // The insert is built as a load builds it, so the write right is checked on the very
        // statement a load would run.
        db::Statement insert(*context.database, nullptr);
        insert.SetSQL(db::BuildInsertSql(*context.database, QString(kTeacherLogTable)));
        insert.Prepare();
    } catch (const platform::DatabaseError& error) {
        // The answer of this check: the user may not do what a load does, or a statement of
        // the load cannot be prepared at all.
        if (error.code() != db::NoPermissionCode) {
            // Stored so that the insert and configuration checks skip instead of failing again on
            // the same cause.
            context.whyNoRights = QStringLiteral("a statement of a load cannot be prepared");
            return CheckResult::Fail(subject, error.text(), QString(kSchemaAdvice));
        }
        context.whyNoRights = QStringLiteral("the database user lacks rights a load needs");
        // Without a role in the settings, the advice asks for one to be named; with a role, it
        // gives the GRANT to run, e.g. "GRANT R TO USER LOADER".
        const QString advice =
            context.databaseRole.isEmpty()
                ? QStringLiteral("name the role that holds the rights in Role= of [Database]: "
                                 "the server counts a role's rights only for a connection that "
                                 "names it")
                : QStringLiteral("run loader-user.sql on this database and give the role to the "
                                 "user: GRANT %1 TO USER %2")
                      .arg(context.databaseRole, context.databaseUser);
        return CheckResult::Fail(subject, error.text(), advice);
    }
    return CheckResult::Ok(subject,
                           QStringLiteral("may read %1 and add to %2")
                               .arg(tables.join(QStringLiteral(", ")), QString(kTeacherLogTable)));
}

// The table has every column a load reads, of the kind it reads.
SetupCheck tableCheck(const QString& table, const db::ColumnList& columns) {
    // The table name and column list are captured by value, so the check outlives this call.
    return [table, columns](CheckContext& context) {
        const QString name = table.toUpper();
        const QString subject = QStringLiteral("table %1").arg(name);
        if (!context.database) {
            return CheckResult::NotChecked(subject, context.whyNoDatabase);
        }
        try {
            db::CheckDeclaredColumns(*context.database, table, columns);
        } catch (const platform::DatabaseError& error) {
            // The answer of this check: the table is not as a load reads it.
            return CheckResult::Fail(subject, error.text(), QString(kSchemaAdvice));
        }
        // Recorded in upper case, and only on success; later checks look the name up there, so
        // every table check must run before them.
        context.tablesAsRead.append(name);
        return CheckResult::Ok(
            subject, QStringLiteral("has the %1 columns a load reads").arg(columns.size()));
    };
}

// The statement a load inserts teacher log rows with, built from the table's own columns as a
// load builds it, is prepared (never run).
CheckResult insertStatement(CheckContext& context) {
    const QString subject = QStringLiteral("teacher log insert");
    if (!context.database) {
        return CheckResult::NotChecked(subject, context.whyNoDatabase);
    }
    // A teacher log that failed its table check already has its own failure; preparing the insert
    // against it would only repeat it.
    if (!context.tablesAsRead.contains(QString(kTeacherLogTable).toUpper())) {
        return CheckResult::NotChecked(subject, tableNotRead(QString(kTeacherLogTable)));
    }
    // databaseRights prepared this same insert, so its failure would repeat here.
    if (!context.whyNoRights.isEmpty()) {
        return CheckResult::NotChecked(subject, context.whyNoRights);
    }
    try {
        db::Statement statement(*context.database, nullptr);
        statement.SetSQL(db::BuildInsertSql(*context.database, QString(kTeacherLogTable)));
        statement.Prepare();
        // The finding lists the placeholder names read back from the built SQL, which are the
        // columns the insert fills.
        return CheckResult::Ok(
            subject, QStringLiteral("prepared over the columns %1")
                         .arg(db::PlaceholderNames(statement.SQL()).join(QStringLiteral(", "))));
    } catch (const platform::DatabaseError& error) {
        // The answer of this check: a load could not prepare its insert.
        return CheckResult::Fail(subject, error.text(), QString(kSchemaAdvice));
    }
}

// Anything other than the two constraint words read from the system tables counts as a unique
// index.
QString keyKind(const db::UniqueKey& key) {
    if (key.constraint == QLatin1String("PRIMARY KEY")) {
        return QStringLiteral("primary key");
    }
    if (key.constraint == QLatin1String("UNIQUE")) {
        return QStringLiteral("unique constraint");
    }
    return QStringLiteral("unique index");
}

// Whether the teacher log keeps a teacher's moment once, whoever writes it.
CheckResult teacherLogKey(CheckContext& context) {
    const QString subject = QStringLiteral("teacher log key");
    const QString table = QString(kTeacherLogTable).toUpper();
    if (!context.database) {
        return CheckResult::NotChecked(subject, context.whyNoDatabase);
    }
    if (!context.tablesAsRead.contains(table)) {
        return CheckResult::NotChecked(subject, tableNotRead(table));
    }
    // KeyOver searches the keys read from the system tables for one that it matches to these
    // columns; a match gives OK.
    const QStringList keyColumns = TchLogKeyColumns();
    const QString columns = keyColumns.join(QStringLiteral(", "));
    try {
        const QList<db::UniqueKey> keys = db::ReadUniqueKeys(*context.database, table);
        if (const db::UniqueKey* key = db::KeyOver(keys, keyColumns)) {
            return CheckResult::Ok(subject, QStringLiteral("%1 %2 on %3")
                                                .arg(keyKind(*key), key->name,
                                                     key->columns.join(QStringLiteral(", "))));
        }
    } catch (const platform::DatabaseError& error) {
        // The answer of this check: the system tables could not be read.
        return CheckResult::Fail(subject, error.text(),
                                 QStringLiteral("check the database user's rights"));
    }
    // Reached when the keys were read but none matched: a warning, not a failure, since a load
    // itself adds each moment once.
    return CheckResult::Warn(
        subject,
        QStringLiteral("%1 has no primary key or unique index on %2: a load adds a teacher's "
                       "moment once, but other writers can then double rows")
            .arg(table, columns),
        QStringLiteral("remove doubled rows, then add one: ALTER TABLE %1 ADD CONSTRAINT PK_%1 "
                       "PRIMARY KEY (%2)")
            .arg(table, columns));
}

// Names the way of reading records in the configuration row's finding; Nothing never reaches it
// there, as that case fails first.
QString sourceName(load::RecordSource source) {
    switch (source) {
    case load::RecordSource::Face:
        return QStringLiteral("face records");
    case load::RecordSource::Text:
        return QStringLiteral("records with text enrolments");
    case load::RecordSource::Numeric:
        return QStringLiteral("records with numeric enrolments");
    case load::RecordSource::Nothing:
        break;
    }
    return QStringLiteral("nothing");
}

// The configuration row names the terminal, and a way of reading its records.
CheckResult configurationRow(CheckContext& context) {
    const QString subject = QStringLiteral("configuration row");
    const QString table = QString(kSysConfigTable);
    if (!context.database) {
        // whyNoAddress is set on every path that returns before the address is known, so a later
        // check can say why there is no terminal.
        context.whyNoAddress = context.whyNoDatabase;
        return CheckResult::NotChecked(subject, context.whyNoDatabase);
    }
    if (!context.tablesAsRead.contains(table)) {
        context.whyNoAddress = tableNotRead(table);
        return CheckResult::NotChecked(subject, context.whyNoAddress);
    }
    if (!context.whyNoRights.isEmpty()) {
        context.whyNoAddress = context.whyNoRights;
        return CheckResult::NotChecked(subject, context.whyNoAddress);
    }
    // Set before the read, so any failure below leaves this reason; it is cleared only on success.
    context.whyNoAddress = QStringLiteral("SYSCONFIG names no terminal");
    const QString addressAdvice =
        QStringLiteral("put the terminal's IP address into AXIPADDR (or AXIPADDRT) of SYSCONFIG");
    try {
        db::Table sysConfig(*context.database, table, SysConfigColumns(), {}, nullptr);
        sysConfig.Open();
        // An empty table and empty address fields are told apart, as they need different advice.
        if (sysConfig.RecordCount() == 0) {
            return CheckResult::Fail(subject,
                                     QStringLiteral("SYSCONFIG holds no row, so a load does not "
                                                    "know the terminal's address"),
                                     QStringLiteral("insert one row and ") + addressAdvice);
        }
        const QString address = ConfiguredTerminalAddress(sysConfig);
        if (address.isEmpty()) {
            return CheckResult::Fail(
                subject, QStringLiteral("AXIPADDR and AXIPADDRT of SYSCONFIG are both empty"),
                addressAdvice);
        }
        // ConfiguredTerminalAddress gives one address, but the choice of record source needs each
        // field on its own.
        const QString addressT = sysConfig.FieldByName(QStringLiteral("AXIPADDRT")).AsString();
        const QString addressP = sysConfig.FieldByName(QStringLiteral("AXIPADDR")).AsString();
        const int faceId = sysConfig.FieldByName(QStringLiteral("AXFACEID")).AsInteger();
        // A nonzero AXFACEID with AXIPADDRT empty chooses Nothing, which is the failure below.
        const load::RecordSource source = load::ChooseRecordSource(faceId, addressT, addressP);
        if (source == load::RecordSource::Nothing) {
            return CheckResult::Fail(
                subject,
                QStringLiteral("AXFACEID %1 with AXIPADDRT empty chooses no way of reading the "
                               "terminal's records, so a load reads nothing")
                    .arg(faceId),
                QStringLiteral("set AXFACEID to 0, or put the address into AXIPADDRT"));
        }
        context.terminalAddress = address;
        context.whyNoAddress.clear();
        // The source label names AXIPADDR whenever that field is set, and AXIPADDRT otherwise.
        return CheckResult::Ok(subject, QStringLiteral("terminal %1 (from %2), read as %3")
                                            .arg(address,
                                                 addressP.isEmpty() ? QStringLiteral("AXIPADDRT")
                                                                    : QStringLiteral("AXIPADDR"),
                                                 sourceName(source)));
    } catch (const platform::LoaderError& error) {
        // The answer of this check: the row cannot be read.
        return CheckResult::Fail(subject, error.text(), QString(kSchemaAdvice));
    }
}

} // namespace

// databaseUser sits before the table checks because it needs only the connection; each call
// returns a fresh list with fresh table checks.
QList<SetupCheck> DatabaseChecks() {
    return {connectDatabase,
            databaseUser,
            tableCheck(QString(kSysConfigTable), SysConfigColumns()),
            tableCheck(QString(kTeacherTable), TeacherColumns()),
            tableCheck(QString(kSessionTable), TchSessColumns()),
            tableCheck(QString(kTeacherLogTable), TchLogColumns()),
            databaseRights,
            insertStatement,
            teacherLogKey,
            configurationRow};
}
