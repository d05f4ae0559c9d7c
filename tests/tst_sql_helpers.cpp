// The SQL helper routines against a real database: the statements they send, what they
// answer, and the database's errors they pass on.

#include "data_row.h"
#include "db/connection.h"
#include "db/prepared_statement.h"
#include "db/sql_helpers.h"
#include "firebird_fixture.h"
#include "platform/errors.h"
#include "test_helpers.h"

#include <QTest>
#include <memory>

using platform::DateTime;

namespace {
// Seed rows for every test. T02 and T03 share AXENRLNO 2048, so one condition can match two rows.
// TCHLOG holds one row at 07:45:12 for T01. USERRIGHTS has a single row, so a lookup over the
// whole table answers its RIGHTS, 3.
const char* const kRows = R"(
INSERT INTO TEACHER (CODE, NAME, AXENRLNO, SESSION) VALUES ('T01', 'Aminah', 1024, 'PAGI');
INSERT INTO TEACHER (CODE, NAME, AXENRLNO, SESSION) VALUES ('T02', 'Bala', 2048, 'PETANG');
INSERT INTO TEACHER (CODE, NAME, AXENRLNO, SESSION) VALUES ('T03', 'Chong', 2048, 'PAGI');
INSERT INTO USERRIGHTS (CODE, FORMNAME, RIGHTS) VALUES ('AB1', 'FRMSTUDENT', 3);
INSERT INTO TCHLOG (LOGDATE, TCHID, LOGTYPE) VALUES ('2024-03-15 07:45:12', 'T01', 'I');
)";
} // namespace

class SqlHelpersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> database_;
    // One connection shared by every test function. The transaction test rolls back what it
    // writes, so the seed rows stay as they are.
    std::unique_ptr<db::Connection> connection_;

private slots:
    void initTestCase() {
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kRows));
        connection_ = database_->Connect();
    }

    void cleanupTestCase() {
        // The connection is released before the database it was opened on.
        connection_.reset();
        database_.reset();
    }

    // The rows show how a day count, with day zero at 12/30/1899, becomes a month/day/year
    // literal, and where the seconds are cut.
    void dateLiteral_data() {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("literal");
        const DateTime march = DateTime::FromDateAndTime(QDate(2024, 3, 15), QTime(7, 45, 12));
        // clang-format off
        DataRow("15 March 2024", march.Days(), "'03/15/2024 07:45:12'");
        // 0.5 of a day is 12 hours after midnight of day zero.
        DataRow("noon on day zero", 0.5, "'12/30/1899 12:00:00'");
        // A count of exactly zero gives NULL, not a date.
        DataRow("zero", 0.0, "NULL");
        // -1.25 gives day -1, 12/29/1899, with the fraction 0.25 taken forward from that midnight:
        // 0.25 × 24 = 6 hours.
        DataRow("before day zero", -1.25, "'12/29/1899 06:00:00'");
        // 999 ms are dropped, not rounded up to 07:45:13.
        DataRow("a millisecond before a second", DateTime::FromDateAndTime(QDate(2024, 3, 15), QTime(7, 45, 12, 999)).Days(), "'03/15/2024 07:45:12'");
        // 0.5 / 86400000 is half a millisecond in days. It rounds to the next millisecond,
        // midnight, so the literal is the next day.
        DataRow("half a millisecond before midnight", DateTime::FromDate(QDate(2024, 3, 16)).Days() - 0.5 / 86400000.0, "'03/16/2024 00:00:00'");
        // clang-format on
    }

    void dateLiteral() {
        QFETCH(double, days);
        QFETCH(QString, literal);
        QCOMPARE(db::SqlDateLiteral(DateTime(days)), literal);
    }

    // Text-only checks; no database is used.
    void statementTexts() {
        QCOMPARE(db::RecordExistsSql(QStringLiteral("TchLog"), QStringLiteral("TchID='T01'")),
                 QStringLiteral("SELECT COUNT(*) AS CNT FROM TchLog WHERE TchID='T01'"));
        // An empty condition keeps the trailing "WHERE ". The "empty condition" row further down
        // shows the server's answer to it.
        QCOMPARE(db::RecordExistsSql(QStringLiteral("TchLog"), QString()),
                 QStringLiteral("SELECT COUNT(*) AS CNT FROM TchLog WHERE "));
        // 1=-1 matches no row, so the query only brings back the table's columns.
        QCOMPARE(db::ColumnProbeSql(QStringLiteral("TchLog")),
                 QStringLiteral("SELECT * FROM TchLog WHERE 1=-1"));
        QCOMPARE(db::LookupSql(QStringLiteral("Teacher"), QStringLiteral("AXEnrlNo=1024"),
                               QStringLiteral("Code")),
                 QStringLiteral("SELECT Code FROM Teacher WHERE AXEnrlNo=1024"));
        // Unlike the existence text, an empty condition leaves out WHERE. Semicolons in the field
        // list become commas.
        QCOMPARE(
            db::LookupSql(QStringLiteral("UserRights"), QString(), QStringLiteral("Code;FormName")),
            QStringLiteral("SELECT Code,FormName FROM UserRights"));
        // Each single quote is doubled and the whole text is wrapped in quotes.
        QCOMPARE(db::QuotedText(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
    }

    void recordExists_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<bool>("exists");
        QTest::newRow("one row") << "TchLog"
                                 << "LogDate='03/15/2024 07:45:12' AND TchID='T01'" << true;
        // One second later matches nothing: the stored time is compared to the second.
        QTest::newRow("other second") << "TchLog"
                                      << "LogDate='03/15/2024 07:45:13' AND TchID='T01'" << false;
        // Two matching rows still count as existing.
        QTest::newRow("many rows") << "Teacher"
                                   << "AXEnrlNo=2048" << true;
        QTest::newRow("no row") << "Teacher"
                                << "AXEnrlNo=9" << false;
    }

    void recordExists() {
        QFETCH(QString, table);
        QFETCH(QString, condition);
        QFETCH(bool, exists);
        QCOMPARE(db::RecordExists(*connection_, table, condition), exists);
    }

    void buildInsertSqlUsesTheTablesOwnColumns() {
        // The column list comes from the table itself: upper case, in table order, and including
        // REMARK, which the seed never fills. The table name stays as passed. Each column gets a
        // parameter of its own name.
        QCOMPARE(db::BuildInsertSql(*connection_, QStringLiteral("TchLog")),
                 QStringLiteral("INSERT INTO TchLog (LOGDATE,TCHID,LOGTYPE,REMARK) VALUES "
                                "(:LOGDATE,:TCHID,:LOGTYPE,:REMARK)"));
    }

    void lookup_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("fields");
        // A null expected value means no row, a list means several fields, and anything else is a
        // single value.
        QTest::addColumn<QVariant>("expected");
        // clang-format off
        DataRow("one field", "Teacher", "AXEnrlNo=1024", "Code", QVariant("T01"));
        // The helper appends the condition after WHERE as it stands, so ORDER BY makes T02 the
        // first row returned.
        DataRow("first of several rows", "Teacher", "AXEnrlNo=2048 ORDER BY Code", "Code", QVariant("T02"));
        DataRow("no row", "Teacher", "AXEnrlNo=1", "Code", QVariant());
        // No row gives a null value even when several fields are asked for.
        DataRow("no row, several fields", "UserRights", "Code='ZZ'", "Code,FormName,Rights", QVariant());
        DataRow("several fields", "UserRights", "Code='AB1' AND FormName='FRMSTUDENT'", "Code,FormName,Rights", QVariant(QVariantList{"AB1", "FRMSTUDENT", 3}));
        DataRow("semicolons", "UserRights", "Code='AB1'", "Code;FormName", QVariant(QVariantList{"AB1", "FRMSTUDENT"}));
        DataRow("whole table", "UserRights", "", "Rights", QVariant(3));
        // clang-format on
    }

    void lookup() {
        QFETCH(QString, table);
        QFETCH(QString, condition);
        QFETCH(QString, fields);
        QFETCH(QVariant, expected);
        const QVariant value = db::SqlLookup(*connection_, table, condition, fields);
        QCOMPARE(value.isNull(), expected.isNull());
        // Values are compared as text, so an integer column such as RIGHTS matches 3 whatever its
        // variant type.
        if (expected.metaType() == QMetaType::fromType<QVariantList>()) {
            const QVariantList list = value.toList();
            const QVariantList wanted = expected.toList();
            QCOMPARE(list.size(), wanted.size());
            for (qsizetype i = 0; i < wanted.size(); ++i) {
                QCOMPARE(list.at(i).toString(), wanted.at(i).toString());
            }
        } else if (!expected.isNull()) {
            QCOMPARE(value.toString(), expected.toString());
        }
    }

    // The helpers add nothing of their own to a database error: the server's message reaches
    // the caller, and the connection stays usable.
    void databaseErrorsPassOnUnchanged_data() {
        // The helper number picks the call: 0 RecordExists, 1 BuildInsertSql, 2 SqlLookup. "words"
        // is a piece of the server's message.
        QTest::addColumn<int>("helper");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("words");
        DataRow("empty condition", 0, "TchLog", "", "Unexpected end of command");
        // The server names the unknown column in upper case.
        DataRow("unknown column", 0, "Teacher", "Nope=1", "NOPE");
        // BuildInsertSql reads the table's columns from the server, so a missing table fails
        // there.
        DataRow("no such table", 1, "NoSuchTable", "", "NOSUCHTABLE");
        DataRow("not a number", 2, "Teacher", "AXEnrlNo=12a", "Token unknown");
    }

    void databaseErrorsPassOnUnchanged() {
        QFETCH(int, helper);
        QFETCH(QString, table);
        QFETCH(QString, condition);
        QFETCH(QString, words);
        const QString error = DatabaseErrorOf([&] {
            if (helper == 0) {
                db::RecordExists(*connection_, table, condition);
            } else if (helper == 1) {
                db::BuildInsertSql(*connection_, table);
            } else {
                db::SqlLookup(*connection_, table, condition, QStringLiteral("Code"));
            }
        });
        QVERIFY2(error.contains(words), qPrintable(error));
        // After an error the same connection must still answer a query.
        QVERIFY(db::RecordExists(*connection_, QStringLiteral("Teacher"),
                                 QStringLiteral("Code='T01'")));
    }

    // Inside a transaction the existence test sees the rows that transaction wrote and has
    // not committed; a rollback takes them away.
    void recordExistsSeesUncommittedRowsOfItsTransaction() {
        // The condition uses the month/day/year literal, while the insert below writes the ISO
        // form.
        const QString condition = QStringLiteral("LogDate='03/16/2024 08:00:00' AND TchID='T02'");
        connection_->StartTransaction();
        db::PreparedStatement(*connection_,
                              QStringLiteral("INSERT INTO TCHLOG (LOGDATE, TCHID) VALUES "
                                             "('2024-03-16 08:00:00', 'T02')"))
            .Execute();
        QVERIFY(db::RecordExists(*connection_, QStringLiteral("TchLog"), condition));
        // A second connection does not see the uncommitted row.
        auto other = database_->Connect();
        QVERIFY(!db::RecordExists(*other, QStringLiteral("TchLog"), condition));
        connection_->Rollback();
        QVERIFY(!connection_->InTransaction());
        // After the rollback the row is gone, leaving the table as the seed left it.
        QVERIFY(!db::RecordExists(*connection_, QStringLiteral("TchLog"), condition));
    }
};

// No GUI is needed, so the tests run under a core application.
QTEST_GUILESS_MAIN(SqlHelpersTest)
#include "tst_sql_helpers.moc"
