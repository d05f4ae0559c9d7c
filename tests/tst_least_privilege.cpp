// A load as a database user that holds only the loader's role (sql/loader-user.sql): the whole
// load, on both ways of writing the teacher log, and the refusal of everything beyond it.

#include "captured_log.h"
#include "data_row.h"
#include "db/connection.h"
#include "db/connection_logon.h"
#include "db/connection_settings.h"
#include "db/error_codes.h"
#include "db/prepared_statement.h"
#include "firebird_fixture.h"
#include "load_run.h"
#include "platform/errors.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <memory>

using Records = QList<terminal::DeviceRecord>;

namespace {

constexpr auto kRoleScript = LOADER_SOURCE_DIR "/sql/loader-user.sql";
constexpr auto kRole = "ATTENDANCE_LOADER";
constexpr auto kUserPassword = "l0ader!";

const char* const kSchool = R"(
INSERT INTO SYSCONFIG (AXFACEID, AXIPADDRT, AXIPADDR) VALUES (0, '10.0.0.9', '');
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 101);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T02', 'PAGI', 102);
INSERT INTO TCHSESS (CODE, TIMEI_MON) VALUES ('PAGI', '1899-12-30 07:30:00');
INSERT INTO TCHLOG (LOGDATE, TCHID, LOGTYPE) VALUES ('2024-03-11 06:55:00', 'T02', 'I');
)";

// Monday 11 March 2024: T01 late, T02 already in the log once and on time once, and a number
// no teacher has.
Records records() {
    return {Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 40, 0),
            Record(QStringLiteral("102"), 0, 2024, 3, 11, 6, 55, 0),
            Record(QStringLiteral("102"), 1, 2024, 3, 11, 14, 0, 0),
            Record(QStringLiteral("999"), 0, 2024, 3, 11, 7, 0, 0)};
}

QStringList loadedLog() {
    return {"11/03/2024 06:55:00 T02 I -", "11/03/2024 07:00:00 999 I -",
            "11/03/2024 07:40:00 T01 L Lewat", "11/03/2024 14:00:00 T02 O -"};
}

} // namespace

class LeastPrivilegeTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    std::unique_ptr<TestDatabase> database_;
    // A user of the server's own, made for this run: users belong to the server, not to a
    // database.
    QString user_ = QStringLiteral("LOADER_%1")
                        .arg(QUuid::createUuid().toString(QUuid::Id128).left(16).toUpper());

    QString settingsFile(const QString& name, const QString& databaseLines) {
        QRandomGenerator random(5);
        QString path = folder_.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            qFatal("cannot write %s", qPrintable(path));
        }
        file.write(QStringLiteral("[Company List]\nSchooldb=\\\\localhost\\fb;%1\n[DEFAULT]\n"
                                  "%2=%3\n[Database]\n%4\n")
                       .arg(database_->Path(), user_,
                            db::QuotedSettingsValue(
                                db::ScramblePassword(QString::fromLatin1(kUserPassword), random)),
                            databaseLines)
                       .toUtf8());
        // As the README asks for a file that holds a password.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ReadGroup);
        return path;
    }

    // A connection as the loader's user, in its role (or none).
    std::unique_ptr<db::Connection> connectAsLoader(const QString& role) const {
        auto connection = std::make_unique<db::Connection>();
        connection->SetDatabaseName(database_->ConnectString());
        connection->SetUserName(user_);
        connection->SetPassword(QString::fromLatin1(kUserPassword));
        connection->SetRoleName(role);
        connection->Connect();
        return connection;
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        QFile script{QLatin1String(kRoleScript)};
        QVERIFY(script.open(QIODevice::ReadOnly));
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kSchool) +
                                                   QString::fromUtf8(script.readAll()));
        database_->Execute(QStringLiteral("CREATE USER %1 PASSWORD '%2';\nGRANT %3 TO USER %1;")
                               .arg(user_, QLatin1String(kUserPassword), QLatin1String(kRole)));
    }

    void cleanupTestCase() {
        if (database_) {
            database_->Execute(QStringLiteral("DROP USER %1;").arg(user_));
        }
    }

    void init() {
        database_->Execute(QStringLiteral(
            "DELETE FROM TCHLOG; INSERT INTO TCHLOG (LOGDATE, TCHID, LOGTYPE) VALUES "
            "('2024-03-11 06:55:00', 'T02', 'I');"));
    }

    // The role is all a load needs: every row, the late mark, the summary, on both ways of
    // writing; and a second run finds it all present.
    void wholeLoadWithTheRoleAlone_data() {
        QTest::addColumn<QString>("path");
        DataRow("batched", QStringLiteral("batched"));
        DataRow("literal", QStringLiteral("literal"));
    }
    void wholeLoadWithTheRoleAlone() {
        QFETCH(QString, path);
        const QString settings =
            settingsFile(path + QStringLiteral(".ini"),
                         QStringLiteral("User=%1\nRole=%2\nLoadPath=%3")
                             .arg(user_.toLower(), QString::fromLatin1(kRole).toLower(), path));
        {
            LoadRun run(settings, records());
            QCOMPARE(run.Messages(), QStringList());
            QVERIFY(run.Steps().LastSummary()->committed);
            QCOMPARE(run.Steps().LastSummary()->inserted, 3);
            QCOMPARE(run.Steps().LastSummary()->late, 1);
        }
        QCOMPARE(CommittedTeacherLog(*database_), loadedLog());
        LoadRun again(settings, records());
        QCOMPARE(again.Messages(), QStringList());
        QCOMPARE(again.Steps().LastSummary()->inserted, 0);
        QCOMPARE(again.Steps().LastSummary()->alreadyPresent, 4);
        QCOMPARE(CommittedTeacherLog(*database_), loadedLog());
    }

    // A settings file every user may read is told, with its mode, and the load goes on.
    void settingsFileOthersMayReadIsTold() {
        const QString settings = settingsFile(QStringLiteral("open.ini"),
                                              QStringLiteral("User=%1\nRole=%2").arg(user_, kRole));
        QVERIFY(QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup |
                                                    QFileDevice::ReadOther));
        const CapturedLog log;
        LoadRun run(settings, records());
        QVERIFY2(log.Text().contains(settings + QStringLiteral(" holds the database password")) &&
                     log.Text().contains(QStringLiteral("(mode 0644)")),
                 qPrintable(log.Text()));
        QCOMPARE(run.Messages(), QStringList());
        QCOMPARE(CommittedTeacherLog(*database_), loadedLog());
    }

    // The server counts a role's rights only for a connection that names it: the same user
    // without Role= cannot even read the configuration, and the load says so and writes
    // nothing.
    void withoutTheRoleNothingIsLoaded() {
        const QString settings =
            settingsFile(QStringLiteral("no-role.ini"), QStringLiteral("User=%1").arg(user_));
        LoadRun run(settings, records());
        QVERIFY(!run.Messages().isEmpty());
        QVERIFY2(run.Messages().join(QLatin1Char('\n')).contains(QStringLiteral("no permission")),
                 qPrintable(run.Messages().join(QLatin1Char('\n'))));
        QCOMPARE(CommittedTeacherLog(*database_), QStringList{"11/03/2024 06:55:00 T02 I -"});
    }

    // The role grants nothing beyond the load: the teacher log's rows cannot be changed or
    // removed, the other tables not written, and what the load does not read not read.
    void roleGrantsNothingMore_data() {
        QTest::addColumn<QString>("sql");
        DataRow("UPDATE TCHLOG", QStringLiteral("UPDATE TCHLOG SET LOGTYPE = 'X'"));
        DataRow("DELETE FROM TCHLOG", QStringLiteral("DELETE FROM TCHLOG"));
        DataRow("INSERT INTO TEACHER",
                QStringLiteral("INSERT INTO TEACHER (CODE, AXENRLNO) VALUES ('T09', 109)"));
        DataRow("UPDATE TEACHER", QStringLiteral("UPDATE TEACHER SET AXENRLNO = 1"));
        DataRow("UPDATE SYSCONFIG", QStringLiteral("UPDATE SYSCONFIG SET AXIPADDRT = '10.9.9.9'"));
        DataRow("DELETE FROM TCHSESS", QStringLiteral("DELETE FROM TCHSESS"));
        DataRow("INSERT INTO TCHABS",
                QStringLiteral("INSERT INTO TCHABS (ABDATE, TCHID) VALUES ('2024-03-11', 'T01')"));
        DataRow("SELECT FROM USERRIGHTS", QStringLiteral("SELECT COUNT(*) FROM USERRIGHTS"));
    }
    void roleGrantsNothingMore() {
        QFETCH(QString, sql);
        auto connection = connectAsLoader(QLatin1String(kRole));
        // The connection itself works: what the load needs is allowed.
        db::PreparedStatement allowed(*connection, QStringLiteral("SELECT COUNT(*) FROM TCHLOG"));
        allowed.Execute();
        QVERIFY(allowed.Next());
        try {
            db::PreparedStatement refused(*connection, sql);
            refused.Execute();
            QFAIL("the statement was allowed");
        } catch (const platform::DatabaseError& error) {
            QCOMPARE(error.code(), db::NoPermissionCode);
        }
        QCOMPARE(CommittedTeacherLog(*database_), QStringList{"11/03/2024 06:55:00 T02 I -"});
    }
};

QTEST_MAIN(LeastPrivilegeTest)
#include "tst_least_privilege.moc"
