// A table changed record by record on a real database: its key comes from the database, its
// rows in key order, and each insert, update and delete reaches the table with bound values
// and touches exactly the row it was read as.

#include "data_row.h"
#include "db/connection.h"
#include "db/editable_table.h"
#include "db/sql_helpers.h"
#include "firebird_fixture.h"
#include "platform/errors.h"

#include <QHash>
#include <QTest>
#include <functional>
#include <memory>

using platform::DataSetState;

namespace {

// Only the keyless table is created here; the test that opens NOKEY expects Open to refuse it
// because no primary key can be found.
const char* const kSchema = R"(
CREATE TABLE NOKEY (A INTEGER);
)";

// Run before every test so each one starts from the same three rows. T02 is inserted before T01 so
// that key order differs from insert order: by LOGDATE then TCHID the rows read T03 (14 March),
// T01, T02 (same 15 March time, ordered by code).
const char* const kRows = R"(
DELETE FROM TCHLOG;
INSERT INTO TCHLOG (LOGDATE, TCHID, LOGTYPE) VALUES ('2024-03-15 07:45:12', 'T02', 'I');
INSERT INTO TCHLOG (LOGDATE, TCHID, LOGTYPE) VALUES ('2024-03-15 07:45:12', 'T01', 'I');
INSERT INTO TCHLOG (LOGDATE, TCHID, LOGTYPE) VALUES ('2024-03-14 16:00:00', 'T03', 'O');
)";

// TCHID is declared before LOGDATE, yet the key is expected as LOGDATE, TCHID, which shows the key
// order is taken from the database, not from this list.
db::ColumnList logColumns() {
    return {{QStringLiteral("TCHID"), db::ColumnKind::Text, 10},
            {QStringLiteral("LOGDATE"), db::ColumnKind::DateTime},
            {QStringLiteral("LOGTYPE"), db::ColumnKind::Text, 1},
            {QStringLiteral("REMARK"), db::ColumnKind::Text, 40}};
}

// Returns the text of a DatabaseError thrown by the call, or an empty string when the call returns
// normally; exceptions of any other type pass through to the test.
template <typename Call> QString databaseErrorOf(Call call) {
    try {
        call();
    } catch (const platform::DatabaseError& error) {
        return error.text();
    }
    return {};
}

// Parses ISO text such as "2024-03-16T08:00:00"; text that does not parse gives an invalid
// QDateTime.
QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

class EditableTableTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> database_;
    // The connection the table reads and writes through.
    std::unique_ptr<db::Connection> connection_;
    // A second connection, as another program sees the table.
    std::unique_ptr<db::Connection> observer_;
    // Rebuilt and opened in init and destroyed in cleanup, so no cursor position or open record
    // carries over between tests.
    std::unique_ptr<db::EditableTable> log_;

    // The remark of one log row as the database holds it, or "<none>" when there is no row.
    QString storedRemark(const QString& condition) const {
        if (!db::RecordExists(*observer_, QStringLiteral("TCHLOG"), condition)) {
            return QStringLiteral("<none>");
        }
        return db::SqlLookup(*observer_, QStringLiteral("TCHLOG"), condition,
                             QStringLiteral("REMARK"))
            .toString();
    }

    // Walks from First for RecordCount steps and leaves the cursor on the last record, because
    // Next on the last record stays put; callers must not rely on the position afterwards.
    QStringList codes() {
        QStringList seen;
        log_->First();
        for (int i = 0; i < log_->RecordCount(); ++i) {
            seen.append(log_->FieldByName(QStringLiteral("TCHID")).AsString());
            log_->Next();
        }
        return seen;
    }

private slots:
    void initTestCase() {
        // Both connections come from the same database, so a change posted through one is visible
        // to the other.
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kSchema));
        connection_ = database_->Connect();
        observer_ = database_->Connect();
    }

    void init() {
        database_->Execute(QString::fromLatin1(kRows));
        // The table name is given in mixed case, and the error texts checked below repeat it
        // exactly as given here.
        log_ = std::make_unique<db::EditableTable>(*connection_, QStringLiteral("TchLog"),
                                                   logColumns(), nullptr);
        log_->Open();
    }

    void cleanup() { log_.reset(); }

    // Connections are released before the database that made them.
    void cleanupTestCase() {
        observer_.reset();
        connection_.reset();
        database_.reset();
    }

    void opensInKeyOrderWithTheKeyTheDatabaseNames() {
        QCOMPARE(log_->State(), DataSetState::Browse);
        // Three rows sorted by (LOGDATE, TCHID) give T03, then T01 and T02, which share a date and
        // are ordered by code.
        QCOMPARE(log_->KeyColumns(), (QStringList{"LOGDATE", "TCHID"}));
        QCOMPARE(codes(), (QStringList{"T03", "T01", "T02"}));
        QCOMPARE(log_->DatabaseConnection()->SqlLookup(QStringLiteral("TCHLOG"),
                                                       QStringLiteral("TCHID='T03'"),
                                                       QStringLiteral("LOGTYPE")),
                 QVariant(QStringLiteral("O")));
    }

    void tablesItCannotKeyAreRefused_data() {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("error");
        // clang-format off
        DataRow("no primary key", "NOKEY", "A", "NOKEY has no primary key");
        // TCHSESS is keyed on CODE, but only DESCRIPTION is declared, so the key cannot be read
        // back.
        DataRow("key column not declared", "TCHSESS", "DESCRIPTION", "TCHSESS: key column CODE is not declared");
        // clang-format on
    }

    void tablesItCannotKeyAreRefused() {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, error);
        // Column A is declared as an integer to match NOKEY; any other column is declared as text.
        db::EditableTable other(*connection_, table,
                                {{column, column == QLatin1String("A") ? db::ColumnKind::Integer
                                                                       : db::ColumnKind::Text}},
                                nullptr);
        QCOMPARE(databaseErrorOf([&] { other.Open(); }), error);
        // A failed Open leaves the table inactive rather than half open.
        QCOMPARE(other.State(), DataSetState::Inactive);
    }

    // The new record goes in front of the current one; its texts are bound, never spliced
    // into the statement.
    void insertStoresTheNewRow() {
        // Moving from RecNo 0 to 1 places the new record in front of T01.
        log_->Next(); // T01
        log_->Insert();
        QCOMPARE(log_->State(), DataSetState::Insert);
        QVERIFY(log_->FieldByName(QStringLiteral("TCHID")).IsNull());
        log_->SetFieldValue(QStringLiteral("TCHID"), QStringLiteral("T04"));
        log_->SetFieldValue(QStringLiteral("LOGDATE"), at("2024-03-16T08:00:00"));
        // The quote and SQL fragment would break a statement built by pasting text, so reading it
        // back unchanged shows the value was bound.
        log_->SetFieldValue(QStringLiteral("REMARK"), QStringLiteral("O'Brien'); DELETE FROM X"));
        log_->Post();
        QCOMPARE(log_->State(), DataSetState::Browse);
        QCOMPARE(log_->FieldByName(QStringLiteral("TCHID")).AsString(), QStringLiteral("T04"));
        // The new record takes RecNo 1 and T01 shifts to 2.
        QCOMPARE(log_->RecNo(), 1);
        QCOMPARE(storedRemark(QStringLiteral("TCHID='T04' AND LOGDATE='2024-03-16 08:00:00'")),
                 QStringLiteral("O'Brien'); DELETE FROM X"));
        // Post does not re-sort: by key T04 (16 March) would come last, yet it stays where it was
        // inserted.
        QCOMPARE(codes(), (QStringList{"T03", "T04", "T01", "T02"}));
    }

    // The row is found by the key it was read with, so a changed key moves exactly that row.
    void editUpdatesTheRowItWasReadAs_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("remark");
        // clang-format off
        DataRow("remark", "REMARK", QVariant(QStringLiteral("late, O'Neil")), "TCHID='T01'", "late, O'Neil");
        // An empty QVariant stores null, which storedRemark reads back as an empty string.
        DataRow("remark emptied", "REMARK", QVariant(), "TCHID='T01'", "");
        // Changing the key moves the T01 row to T09, keeping its remark "was"; T01 itself must
        // then be gone.
        DataRow("key changed", "TCHID", QVariant(QStringLiteral("T09")), "TCHID='T09' AND LOGDATE='2024-03-15 07:45:12'", "was");
        // clang-format on
    }

    void editUpdatesTheRowItWasReadAs() {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QString, condition);
        QFETCH(QString, remark);
        // Written through the database and then refreshed, so the table reads the remark back from
        // storage.
        database_->Execute(QStringLiteral("UPDATE TCHLOG SET REMARK='was' WHERE TCHID='T01';"));
        log_->Refresh();
        log_->Next(); // T01
        log_->Edit();
        QCOMPARE(log_->State(), DataSetState::Edit);
        log_->SetFieldValue(column, value);
        log_->Post();
        QCOMPARE(log_->State(), DataSetState::Browse);
        QCOMPARE(storedRemark(condition), remark);
        // The other rows keep a null remark, which shows that the update touched only one row.
        QCOMPARE(storedRemark(QStringLiteral("TCHID='T02'")), QString());
        QCOMPARE(storedRemark(QStringLiteral("TCHID='T03'")), QString());
        if (column == QLatin1String("TCHID")) {
            QCOMPARE(storedRemark(QStringLiteral("TCHID='T01'")), QStringLiteral("<none>"));
        }
    }

    void deleteRemovesOnlyTheCurrentRow() {
        log_->Next(); // T01
        log_->Delete();
        QCOMPARE(log_->RecordCount(), 2);
        QCOMPARE(log_->FieldByName(QStringLiteral("TCHID")).AsString(), QStringLiteral("T02"));
        QCOMPARE(storedRemark(QStringLiteral("TCHID='T01'")), QStringLiteral("<none>"));
        QCOMPARE(storedRemark(QStringLiteral("TCHID='T02'")), QString());
        QCOMPARE(storedRemark(QStringLiteral("TCHID='T03'")), QString());
    }

    // Moving, refreshing or starting a new record stores a change in progress first; Cancel
    // drops it, and a new record not yet stored is only dropped by Delete.
    void changeInProgress_data() {
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<int>("rows");
        // Moving, refreshing and starting a new record all post "kept" first, so the three rows
        // remain.
        QTest::newRow("Next") << "Next"
                              << "kept" << 3;
        QTest::newRow("Refresh") << "Refresh"
                                 << "kept" << 3;
        QTest::newRow("Insert") << "Insert"
                                << "kept" << 3;
        // Cancel drops the edit, so the remark stays null.
        QTest::newRow("Cancel") << "Cancel"
                                << "" << 3;
        // Delete during an edit removes the T01 row itself, which leaves two rows.
        QTest::newRow("Delete") << "Delete"
                                << "<none>" << 2;
    }

    void changeInProgress() {
        QFETCH(QString, then);
        QFETCH(QString, remark);
        QFETCH(int, rows);
        log_->Next(); // T01
        log_->Edit();
        log_->SetFieldValue(QStringLiteral("REMARK"), QStringLiteral("kept"));
        const QHash<QString, std::function<void()>> actions{
            {"Next", [&] { log_->Next(); }},     {"Refresh", [&] { log_->Refresh(); }},
            {"Insert", [&] { log_->Insert(); }}, {"Cancel", [&] { log_->Cancel(); }},
            {"Delete", [&] { log_->Delete(); }},
        };
        // Every data row names a key in the map, so the lookup always finds an action.
        actions.value(then)();
        QCOMPARE(storedRemark(QStringLiteral("TCHID='T01'")), remark);
        // After Insert the count stays at 3, so the new unsaved record is not counted.
        QCOMPARE(log_->RecordCount(), rows);
        QCOMPARE(log_->State(),
                 then == QLatin1String("Insert") ? DataSetState::Insert : DataSetState::Browse);
    }

    // A key left empty is refused by the database rather than stored as a zero value, and the
    // record stays open for correction.
    void newRecordWithoutItsKeyIsRefused() {
        log_->Insert();
        log_->SetFieldValue(QStringLiteral("REMARK"), QStringLiteral("no key"));
        // Post must fail, not store a row with a default key.
        QVERIFY(!databaseErrorOf([&] { log_->Post(); }).isEmpty());
        QCOMPARE(log_->State(), DataSetState::Insert);
        QCOMPARE(storedRemark(QStringLiteral("REMARK='no key'")), QStringLiteral("<none>"));
        // Delete on a record that was never stored only discards it; the three stored rows remain.
        log_->Delete(); // only dropped
        QCOMPARE(log_->State(), DataSetState::Browse);
        QCOMPARE(log_->RecordCount(), 3);
    }

    // A row another program removed meanwhile is not written back or counted as deleted.
    void rowGoneMeanwhileIsReported_data() {
        QTest::addColumn<bool>("editing");
        QTest::newRow("edit") << true;
        QTest::newRow("delete") << false;
    }

    void rowGoneMeanwhileIsReported() {
        QFETCH(bool, editing);
        log_->Next(); // T01
        // The row is removed behind the table's back, while the table still holds T01 as current.
        database_->Execute(QStringLiteral("DELETE FROM TCHLOG WHERE TCHID='T01';"));
        const QString error = databaseErrorOf([&] {
            if (editing) {
                log_->Edit();
                log_->SetFieldValue(QStringLiteral("REMARK"), QStringLiteral("lost"));
                log_->Post();
            } else {
                log_->Delete();
            }
        });
        QCOMPARE(error,
                 QStringLiteral("TchLog: the record was changed or deleted by another user"));
        // Neither the edit nor the delete brings the row back.
        QCOMPARE(storedRemark(QStringLiteral("TCHID='T01'")), QStringLiteral("<none>"));
        // The count stays at 3, so the stale row is not dropped locally once the error is raised.
        QCOMPARE(log_->RecordCount(), 3);
    }

    void refreshStaysOnTheCurrentRow() {
        log_->Last(); // T02
        // T07 is dated 1 March, so it sorts first and shifts every position by one; the current
        // row must still be T02.
        database_->Execute(QStringLiteral("INSERT INTO TCHLOG (LOGDATE, TCHID) VALUES "
                                          "('2024-03-01 07:00:00', 'T07');"));
        log_->Refresh();
        QCOMPARE(log_->RecordCount(), 4);
        QCOMPARE(log_->FieldByName(QStringLiteral("TCHID")).AsString(), QStringLiteral("T02"));
        database_->Execute(QStringLiteral("DELETE FROM TCHLOG WHERE TCHID='T02';"));
        log_->Refresh();
        // With T02 gone, the table lands on T01, the row that preceded it and now the last one.
        QCOMPARE(log_->FieldByName(QStringLiteral("TCHID")).AsString(), QStringLiteral("T01"));
    }

    void movesStopAtTheEnds() {
        // Prior on the first record stays at RecNo 0.
        log_->Prior();
        QCOMPARE(log_->RecNo(), 0);
        log_->Last();
        log_->Next();
        // Next past the last of three records stays at RecNo 2.
        QCOMPARE(log_->RecNo(), 2);
        log_->First();
        QCOMPARE(log_->FieldByName(QStringLiteral("TCHID")).AsString(), QStringLiteral("T03"));
    }

    void valuesAreSetOnlyWhileARecordIsOpen() {
        // In Browse state setting a value is refused until Edit or Insert opens a record.
        QCOMPARE(databaseErrorOf(
                     [&] { log_->SetFieldValue(QStringLiteral("REMARK"), QStringLiteral("x")); }),
                 QStringLiteral("TchLog is not in edit or insert mode"));
        log_->Close();
        QCOMPARE(log_->State(), DataSetState::Inactive);
        // After Close, moves are refused rather than ignored.
        QCOMPARE(databaseErrorOf([&] { log_->Next(); }), QStringLiteral("TchLog is not open"));
    }
};

// Runs the tests without a GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(EditableTableTest)
#include "tst_editable_table.moc"
