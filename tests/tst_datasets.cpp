// The data-access components on a real database: declared columns checked at open, exact
// key searches, the prepared statement with named parameters, the in-memory set, and
// date-time values that keep their wall-clock reading.

#include "data_row.h"
#include "db/connection.h"
#include "db/memory_set.h"
#include "db/query.h"
#include "db/school_tables.h"
#include "db/statement.h"
#include "db/table.h"
#include "firebird_fixture.h"
#include "platform/date_time.h"
#include "platform/errors.h"
#include "test_helpers.h"

#include <QTest>
#include <memory>

using platform::DateTime;

namespace {

// Seed rows for the shared database. TEACHER rows go in out of code order and only T02 has a
// QDATE, so the active-teachers query, which is expected to give T01 then T03, shows both its
// order and its filter. TCHSESS puts PETANG before PAGI, so a table keyed on Code that opens on
// PAGI follows the key, not the insertion order. The session times sit on 1899-12-30, day zero, so
// they read back as times alone.
const char* const kRows = R"(
INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('10.0.0.5', '10.0.0.9', 1);
INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('10.0.0.6', NULL, 0);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T03', 'PETANG', 3);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 1);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO, QDATE) VALUES ('T02', 'PAGI', 2, '2023-12-31');
INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE) VALUES ('PETANG', '1899-12-30 13:00:00', NULL);
INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE) VALUES ('PAGI', '1899-12-30 07:30:00', '1899-12-30 07:45:00');
)";

} // namespace

class DataSetsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> database_;
    // Opened once and shared by most slots. The TchLog rows those slots insert stay for the slots
    // after them, so each slot that inserts uses its own TCHID prefix, and its Locate finds only
    // its own rows.
    std::unique_ptr<db::Connection> connection_;

private slots:
    // Runs once before the first slot. The seed script goes to the TestDatabase constructor, which
    // the column-check slot also calls with an altering script.
    void initTestCase() {
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kRows));
        connection_ = database_->Connect();
    }

    // The connection is released before the database it was made from.
    void cleanupTestCase() {
        connection_.reset();
        database_.reset();
    }

    // Days count from 1899-12-30, and the fraction is the time of day: 1900-01-01 is two days on,
    // and 18:00 adds 0.75. Before day zero the fraction still counts away from zero, so 06:00 on
    // 1899-12-29 is -1 and 0.25, written -1.25 rather than -0.75.
    void dateTimeCountsDaysFromTheLastDayOf1899_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<double>("days");
        QTest::newRow("day zero") << QDate(1899, 12, 30) << QTime(0, 0) << 0.0;
        QTest::newRow("noon of day zero") << QDate(1899, 12, 30) << QTime(12, 0) << 0.5;
        QTest::newRow("1 January 1900") << QDate(1900, 1, 1) << QTime(0, 0) << 2.0;
        QTest::newRow("before day zero") << QDate(1899, 12, 29) << QTime(6, 0) << -1.25;
        QTest::newRow("15 March 2024 18:00") << QDate(2024, 3, 15) << QTime(18, 0) << 45366.75;
    }

    void dateTimeCountsDaysFromTheLastDayOf1899() {
        QFETCH(QDate, date);
        QFETCH(QTime, time);
        QFETCH(double, days);
        const DateTime value = DateTime::FromDateAndTime(date, time);
        QCOMPARE(value.Days(), days);
        QCOMPARE(value.Date(), date);
        QCOMPARE(value.Time(), time);
        // A null variant gives day zero, the same 0.0 that a null database column reads as in the
        // table slot.
        QCOMPARE(DateTime::FromVariant(QVariant()).Days(), 0.0);
    }

    // Through the statement into the database and back through a table: the same wall-clock
    // reading, also for a time that does not exist locally (the spring gap) and one that
    // exists twice (the autumn fold), and a null for 0.
    void dateTimesKeepTheirWallClockReadingInTheDatabase() {
        // The fourth moment is a time alone; FromTime puts it on day zero, where the TCHSESS seed
        // times are.
        const QList<DateTime> moments{
            DateTime::FromDateAndTime(QDate(2024, 3, 31), QTime(2, 30, 15)),
            DateTime::FromDateAndTime(QDate(2024, 10, 27), QTime(2, 30, 15)),
            DateTime::FromDateAndTime(QDate(2024, 7, 1), QTime(23, 59, 59)),
            DateTime::FromTime(QTime(7, 45)),
        };
        db::Statement insert(*connection_, nullptr);
        insert.SetSQL(QStringLiteral("INSERT INTO TchLog (LOGDATE,TCHID,LOGTYPE,REMARK) VALUES "
                                     "(:LOGDATE,:TCHID,:LOGTYPE,:REMARK)"));
        for (qsizetype i = 0; i < moments.size(); ++i) {
            // Each row is prepared, bound, run and unprepared in turn. The parameter names differ
            // in case from those in the SQL (TchID, LogDate, logtype), and binding still succeeds,
            // so names match without regard to case.
            insert.Prepare();
            insert.SetParam(QStringLiteral("TchID"), QStringLiteral("W%1").arg(i));
            insert.SetParam(QStringLiteral("LogDate"), QVariant::fromValue(moments.at(i)));
            insert.SetParam(QStringLiteral("logtype"), QStringLiteral("I"));
            // An empty variant binds a null. The reading loop checks it both with IsNull and as an
            // empty string from AsString.
            insert.SetParam(QStringLiteral("REMARK"), QVariant());
            insert.Execute();
            insert.Unprepare();
        }
        // Opening checks the columns declared by TchLogColumns against the table. The key names
        // are again in mixed case.
        db::Table log(*connection_, QStringLiteral("TCHLOG"), db::school::TchLogColumns(),
                      {QStringLiteral("LogDate"), QStringLiteral("TchID")}, nullptr);
        log.Open();
        for (qsizetype i = 0; i < moments.size(); ++i) {
            // Locate takes a list of field names and a matching list of values. The W prefix keeps
            // these rows apart from those that other slots add to the same TCHLOG.
            QVERIFY(log.Locate({QStringLiteral("TCHID")}, {QStringLiteral("W%1").arg(i)}));
            // The value read must equal the bound value exactly, so even the gap and fold times
            // come back with the same date and clock reading.
            QCOMPARE(log.FieldByName(QStringLiteral("LOGDATE")).AsDateTime(), moments.at(i));
            QVERIFY(log.FieldByName(QStringLiteral("REMARK")).IsNull());
            QCOMPARE(log.FieldByName(QStringLiteral("REMARK")).AsString(), QString());
        }
    }

    // Three refusals are checked: running before Prepare, binding a name the SQL does not have
    // (LogType is absent from this statement), and, further on, carrying an old value into a later
    // run. The call that fails is handed to DatabaseErrorOf, and its text is searched for the
    // cause.
    void statementRefusesWhatItDoesNotHave() {
        db::Statement insert(*connection_, nullptr);
        insert.setObjectName(QStringLiteral("sqlInsLog"));
        insert.SetSQL(QStringLiteral(
            "INSERT INTO TchLog (LOGDATE,TCHID,REMARK) VALUES (:LOGDATE,:TCHID,:REMARK)"));
        QVERIFY(
            DatabaseErrorOf([&] { insert.Execute(); }).contains(QStringLiteral("not prepared")));
        insert.Prepare();
        QVERIFY(DatabaseErrorOf([&] {
                    insert.SetParam(QStringLiteral("LogType"), 1);
                }).contains(QStringLiteral("LogType")));
        // A parameter that is never set stores no value, also after an earlier execution set it.
        const DateTime moment = DateTime::FromDateAndTime(QDate(2025, 1, 2), QTime(8, 0));
        insert.SetParam(QStringLiteral("TCHID"), QStringLiteral("N1"));
        insert.SetParam(QStringLiteral("LOGDATE"), QVariant::fromValue(moment));
        insert.SetParam(QStringLiteral("REMARK"), QStringLiteral("set"));
        insert.Execute();
        insert.Unprepare();
        insert.Prepare();
        insert.SetParam(QStringLiteral("TCHID"), QStringLiteral("N2"));
        insert.SetParam(QStringLiteral("LOGDATE"), QVariant::fromValue(moment));
        insert.Execute();
        insert.Unprepare();
        // No key fields here. Locate names its own search field, so it needs none.
        db::Table log(*connection_, QStringLiteral("TCHLOG"), db::school::TchLogColumns(), {},
                      nullptr);
        log.Open();
        QVERIFY(log.Locate({QStringLiteral("TCHID")}, {QStringLiteral("N2")}));
        QVERIFY(log.FieldByName(QStringLiteral("REMARK")).IsNull());
    }

    // The table opens on its first row; a search moves to the matching row, and a search
    // without match leaves the row where it was.
    void tableOpensOnItsFirstRowAndSearchesItsOrder() {
        db::Table config(*connection_, QStringLiteral("SYSCONFIG"), db::school::SysConfigColumns(),
                         {}, nullptr);
        config.Open();
        QCOMPARE(config.RecordCount(), 2);
        QCOMPARE(config.FieldByName(QStringLiteral("AXIPADDR")).AsString(),
                 QStringLiteral("10.0.0.5"));
        QCOMPARE(config.FieldByName(QStringLiteral("AXFACEID")).AsInteger(), 1);
        // STDATE1 is not in the seed rows, so it is null and reads as day zero.
        QCOMPARE(config.FieldByName(QStringLiteral("STDATE1")).AsDateTime().Days(), 0.0);

        // Keyed on Code, it opens on PAGI although PETANG was inserted first.
        db::Table sessions(*connection_, QStringLiteral("TCHSESS"), db::school::TchSessColumns(),
                           {QStringLiteral("Code")}, nullptr);
        sessions.Open();
        QCOMPARE(sessions.FieldByName(QStringLiteral("CODE")).AsString(), QStringLiteral("PAGI"));
        // FindKey takes one value per key field, in key order, and moves to the match.
        QVERIFY(sessions.FindKey({QStringLiteral("PETANG")}));
        QCOMPARE(sessions.FieldByName(QStringLiteral("TIMEI_MON")).AsDateTime(),
                 DateTime::FromTime(QTime(13, 0)));
        // PETANG's Tuesday time was seeded as NULL, which reads as 0.0.
        QCOMPARE(sessions.FieldByName(QStringLiteral("TIMEI_TUE")).AsDateTime().Days(), 0.0);
        // Key values must match case for case, so pagi finds nothing and the table stays on
        // PETANG.
        QVERIFY(!sessions.FindKey({QStringLiteral("pagi")}));
        QCOMPARE(sessions.FieldByName(QStringLiteral("CODE")).AsString(), QStringLiteral("PETANG"));
        sessions.Close();
        QVERIFY(!sessions.Active());
        // After Close, a field lookup still returns a field, a null one, rather than failing.
        QVERIFY(sessions.FieldByName(QStringLiteral("CODE")).IsNull());
    }

    // The query runs ActiveTeachersSql with the TEACHER column declarations. Of the three seeded
    // teachers only T02 has a QDATE, and it is the one missing from the result; T01 comes before
    // T03 although it was inserted later.
    void activeTeachersQuery() {
        db::Query teachers(*connection_, db::school::ActiveTeachersSql(), QStringLiteral("Teacher"),
                           db::school::TeacherColumns(), nullptr);
        teachers.Open();
        QStringList codes;
        // First, Eof and Next walk every row once, in the query's order.
        for (teachers.First(); !teachers.Eof(); teachers.Next()) {
            codes.append(teachers.FieldByName(QStringLiteral("CODE")).AsString());
        }
        QCOMPARE(codes, (QStringList{"T01", "T03"}));
        QVERIFY(teachers.Locate({QStringLiteral("CODE")}, {QStringLiteral("T03")}));
        QCOMPARE(teachers.FieldByName(QStringLiteral("SESSION")).AsString(),
                 QStringLiteral("PETANG"));
        // Locate searches only what the query returned, so T02 is not found and the row stays on
        // T03.
        QVERIFY(!teachers.Locate({QStringLiteral("CODE")}, {QStringLiteral("T02")}));
        QCOMPARE(teachers.FieldByName(QStringLiteral("CODE")).AsString(), QStringLiteral("T03"));
    }

    // Opening a dataset over a table that lacks a declared column, or has it with another
    // type, fails with an error that names the table and the column.
    void openChecksTheDeclaredColumns_data() {
        // Each row holds a script that alters a fresh database, and the exact error text that Open
        // must raise.
        QTest::addColumn<QString>("alteration");
        QTest::addColumn<QString>("message");
        DataRow("missing column", "ALTER TABLE TCHSESS DROP TIMEI_SUN;",
                "Table TCHSESS has no column TIMEI_SUN");
        DataRow("date instead of timestamp", "ALTER TABLE TCHSESS ALTER TIMEI_WED TYPE DATE;",
                "Column TCHSESS.TIMEI_WED is DATE where TIMESTAMP is expected");
        DataRow("integer instead of smallint", "ALTER TABLE TCHSESS ALTER PASSWD TYPE INTEGER;",
                "Column TCHSESS.PASSWD is INTEGER where SMALLINT is expected");
        DataRow(
            "number instead of text",
            "ALTER TABLE TCHSESS DROP DESCRIPTION; ALTER TABLE TCHSESS ADD DESCRIPTION INTEGER;",
            "Column TCHSESS.DESCRIPTION is INTEGER where VARCHAR is expected");
        DataRow("no table", "DROP TABLE TCHSESS;", "Table TCHSESS does not exist");
    }

    void openChecksTheDeclaredColumns() {
        QFETCH(QString, alteration);
        QFETCH(QString, message);
        // Each row gets a database of its own, built with the altering script, so the shared one
        // keeps its TCHSESS.
        TestDatabase altered(alteration);
        auto connection = altered.Connect();
        db::Table sessions(*connection, QStringLiteral("TCHSESS"), db::school::TchSessColumns(),
                           {QStringLiteral("Code")}, nullptr);
        // The whole message is compared, not a part of it.
        QCOMPARE(DatabaseErrorOf([&] { sessions.Open(); }), message);
        // A failed Open leaves the table inactive.
        QVERIFY(!sessions.Active());
    }

    // The window destroys its components in the order it made them, so a prepared statement
    // may outlive its connection: running it then is refused, not a crash on freed objects.
    void statementOutlivingItsConnectionRefusesToRun() {
        // A connection of its own, so destroying it leaves the shared one working for the slots
        // after this.
        auto connection = database_->Connect();
        db::Statement insert(*connection, nullptr);
        insert.SetSQL(
            QStringLiteral("INSERT INTO TchLog (LOGDATE,TCHID) VALUES (:LOGDATE,:TCHID)"));
        insert.Prepare();
        // The statement stays prepared while its connection goes away. Binding is still accepted,
        // and only Execute reports the closed connection.
        connection.reset();
        insert.SetParam(QStringLiteral("TCHID"), QStringLiteral("G1"));
        QCOMPARE(DatabaseErrorOf([&] { insert.Execute(); }),
                 QStringLiteral("The database connection is closed"));
    }

    void openingOverAClosedConnectionFails() {
        // Default-constructed and never connected.
        db::Connection closed;
        db::Table config(closed, QStringLiteral("SYSCONFIG"), db::school::SysConfigColumns(), {},
                         nullptr);
        // This message differs from the one given for a connection that was closed after use.
        QCOMPARE(DatabaseErrorOf([&] { config.Open(); }),
                 QStringLiteral("The database is not connected"));
    }

    // The key is TchID then LogDate, and FindKey gives one value for each. Matches are exact: a
    // date one day later, or the code in lower case, finds nothing. Close discards the rows, so
    // after a second CreateDataSet the set is empty again.
    void memorySetFindsExactKeysAndForgetsThemWhenClosed() {
        db::MemorySet sign(db::school::SignFields(),
                           {QStringLiteral("TchID"), QStringLiteral("LogDate")}, nullptr);
        sign.CreateDataSet();
        QVERIFY(!sign.FindKey({QStringLiteral("T01"), QDate(2024, 3, 15)}));
        sign.AppendRecord({QStringLiteral("T01"), QDate(2024, 3, 15)});
        QVERIFY(sign.FindKey({QStringLiteral("T01"), QDate(2024, 3, 15)}));
        QVERIFY(!sign.FindKey({QStringLiteral("T01"), QDate(2024, 3, 16)}));
        QVERIFY(!sign.FindKey({QStringLiteral("t01"), QDate(2024, 3, 15)}));
        QCOMPARE(sign.RecordCount(), 1);
        sign.Close();
        QVERIFY(!sign.Active());
        sign.CreateDataSet();
        QVERIFY(!sign.FindKey({QStringLiteral("T01"), QDate(2024, 3, 15)}));
    }
};

// Provides main without a GUI application. The slots run in the order they are declared, and each
// slot ending in _data fills the rows for the slot of the same name. The .moc include that follows
// is needed because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(DataSetsTest)
#include "tst_datasets.moc"
