// Values bound to a statement's parameters land as given, whatever the type of the column
// behind the parameter: a whole number travels as 64 bits into a SMALLINT or INTEGER column, a
// real as a double into a FLOAT, a date into a TIMESTAMP, and the values bound beside them
// keep theirs. One statement runs twice with texts of other lengths, as the loader's own
// statements do. A value that cannot be bound, or that the server refuses, fails with its own
// text and leaves the statement usable and no transaction of it open; so does a statement the
// server will not prepare.

#include "data_row.h"
#include "db/prepared_statement.h"
#include "firebird_fixture.h"
#include "platform/date_time.h"
#include "platform/errors.h"
#include "test_helpers.h"

#include <QPoint>
#include <QTest>

namespace {

const char* const kTable = R"(
CREATE TABLE BOUND (BEFORE_ VARCHAR(20), S SMALLINT, I INTEGER, B BIGINT, F FLOAT,
                    D DOUBLE PRECISION, DT DATE, TS TIMESTAMP, TM TIME, T VARCHAR(20),
                    AFTER_ VARCHAR(20));
)";

// A value read back, moments to the millisecond.
QString shown(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDateTime>()) {
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    if (value.metaType() == QMetaType::fromType<QTime>()) {
        return value.toTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    }
    return value.toString();
}

// The transactions the server has open for this connection, the one this count runs in
// included.
int openTransactions(db::Connection& connection) {
    db::PreparedStatement count(connection,
                                QStringLiteral("SELECT COUNT(*) FROM MON$TRANSACTIONS "
                                               "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    count.Execute();
    return count.Next() ? count.Value(0).toInt() : -1;
}

} // namespace

class BoundValuesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<db::Connection> connection_;

private slots:
    void initTestCase() {
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kTable), false);
        connection_ = database_->Connect();
    }

    void cleanupTestCase() {
        connection_.reset();
        database_.reset();
    }

    void valueLandsAsGiven_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("stored");

        // clang-format off
        DataRow("int into SMALLINT", "S", QVariant(-12345), "-12345");
        DataRow("int into INTEGER", "I", QVariant(2147483647), "2147483647");
        DataRow("64-bit number into INTEGER", "I", QVariant(qlonglong(-7)), "-7");
        DataRow("int into BIGINT", "B", QVariant(42), "42");
        DataRow("bool into SMALLINT", "S", QVariant(true), "1");
        DataRow("double into FLOAT", "F", QVariant(0.5), "0.5");
        DataRow("double into DOUBLE PRECISION", "D", QVariant(-2.25), "-2.25");
        DataRow("int into DOUBLE PRECISION", "D", QVariant(3), "3");
        DataRow("date into DATE", "DT", QVariant(QDate(2024, 3, 11)), "2024-03-11");
        DataRow("date into TIMESTAMP", "TS", QVariant(QDate(2024, 3, 11)), "2024-03-11 00:00:00.000");
        DataRow("moment into TIMESTAMP", "TS", QVariant::fromValue(platform::DateTime::FromDateAndTime(QDate(2024, 3, 11), QTime(7, 30, 15, 250))), "2024-03-11 07:30:15.250");
        DataRow("time into TIME", "TM", QVariant(QTime(7, 30, 15)), "07:30:15.000");
        DataRow("int into VARCHAR", "T", QVariant(12), "12");
        DataRow("text into INTEGER", "I", QVariant(QStringLiteral("77")), "77");
        // clang-format on
    }

    void valueLandsAsGiven() {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, stored);
        QStringList read;
        try {
            db::PreparedStatement(*connection_, QStringLiteral("DELETE FROM BOUND")).Execute();
            db::PreparedStatement insert(
                *connection_,
                QStringLiteral("INSERT INTO BOUND (BEFORE_, %1, AFTER_) VALUES (?, ?, ?)")
                    .arg(column));
            insert.Execute({QStringLiteral("a"), value, QStringLiteral("first row")});
            insert.Execute({QStringLiteral("longer text"), value, QStringLiteral("2")});

            db::PreparedStatement rows(
                *connection_,
                QStringLiteral("SELECT BEFORE_, %1, AFTER_ FROM BOUND ORDER BY BEFORE_")
                    .arg(column));
            rows.Execute();
            while (rows.Next()) {
                read << rows.Text(0) + QLatin1Char('|') + shown(rows.Value(1)) + QLatin1Char('|') +
                            rows.Text(2);
            }
        } catch (const std::exception& error) {
            QFAIL(error.what());
        }
        QCOMPARE(read, (QStringList{QStringLiteral("a|%1|first row").arg(stored),
                                    QStringLiteral("longer text|%1|2").arg(stored)}));
    }

    // Some values are refused before they leave (no message can carry them), others by the
    // server when the statement runs; either way after the statement's messages were made.
    void refusedValueLeavesTheStatementUsable_data() {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("refusal");

        const QString text = QStringLiteral("t");
        // clang-format off
        DataRow("too few values", QVariantList{text, 1}, QStringLiteral("The statement takes 3 values, 2 were given"));
        DataRow("value of no database type", QVariantList{text, QPoint(1, 2), text}, QStringLiteral("A value of type QPoint cannot be sent to the database"));
        DataRow("unsigned number beyond 64 signed bits", QVariantList{text, QVariant(quint64(18446744073709551615ULL)), text}, QStringLiteral("The value 18446744073709551615 is too large for the database"));
        DataRow("text longer than one value", QVariantList{text, 1, QString(40000, u'x')}, QStringLiteral("A text of 40000 bytes is longer than the database takes in one value"));
        DataRow("text longer than its column", QVariantList{text, 1, QString(21, u'x')}, QStringLiteral("string right truncation"));
        DataRow("text that is no number", QVariantList{text, QStringLiteral("seven"), text}, QStringLiteral("conversion error from string \"seven\""));
        // clang-format on
    }

    void refusedValueLeavesTheStatementUsable() {
        QFETCH(QVariantList, values);
        QFETCH(QString, refusal);
        QString error;
        QStringList read;
        int transactions = 0;
        try {
            db::PreparedStatement(*connection_, QStringLiteral("DELETE FROM BOUND")).Execute();
            {
                db::PreparedStatement insert(
                    *connection_,
                    QStringLiteral("INSERT INTO BOUND (BEFORE_, I, T) VALUES (?, ?, ?)"));
                error = DatabaseErrorOf([&] { insert.Execute(values); });
                insert.Execute({QStringLiteral("after"), 7, QStringLiteral("landed")});
            }
            transactions = openTransactions(*connection_);
            db::PreparedStatement rows(*connection_,
                                       QStringLiteral("SELECT BEFORE_, I, T FROM BOUND"));
            rows.Execute();
            while (rows.Next()) {
                read << rows.Text(0) + QLatin1Char('|') + shown(rows.Value(1)) + QLatin1Char('|') +
                            rows.Text(2);
            }
        } catch (const std::exception& failure) {
            QFAIL(failure.what());
        }
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(read, QStringList{QStringLiteral("after|7|landed")});
        QCOMPARE(transactions, 1);
    }

    // The statement's own transaction, started for the prepare, ends with the refusal.
    void refusedPrepareLeavesNoTransactionOpen_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal");

        // clang-format off
        DataRow("unknown column", QStringLiteral("SELECT NOPE FROM BOUND WHERE I = ?"), QStringLiteral("Column unknown; NOPE"));
        DataRow("unknown table", QStringLiteral("INSERT INTO NOWHERE (I) VALUES (?)"), QStringLiteral("Table unknown; NOWHERE"));
        DataRow("not a statement", QStringLiteral("INSERT BOUND"), QStringLiteral("Token unknown"));
        // clang-format on
    }

    void refusedPrepareLeavesNoTransactionOpen() {
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        const QString error =
            DatabaseErrorOf([&] { db::PreparedStatement refused(*connection_, sql); });
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QCOMPARE(openTransactions(*connection_), 1);
    }
};

QTEST_GUILESS_MAIN(BoundValuesTest)
#include "tst_bound_values.moc"
