// Values as the database takes them: a text longer than its column, or no value for a column
// that must have one, ends the run with a clear error naming the record and the column, and
// rolls the whole run back; nothing is cut, zeroed or emptied on the way. Both ways of writing
// the log behave alike.

#include "load_run.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using Records = QList<terminal::DeviceRecord>;

namespace {

// Seed script for the test database: enrolment 101 maps to the two-character code 'AB' and 102 to
// the six-character code 'LONGER'. Each row's schemaChange is appended after this script, so it
// runs once these rows are in place.
const char* const kTeachers = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('AB', 'PAGI', 101);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('LONGER', 'PAGI', 102);
INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('', '10.0.0.9', 0);
)";

// Builds a terminal record for the given enrolment number on 2024-03-11 at the given hour, with
// minutes and seconds zero, so the records of a row follow one another in the order listed.
terminal::DeviceRecord at(const char* enrolment, int hour) {
    return Record(QLatin1String(enrolment), 0, 2024, 3, 11, hour, 0, 0);
}

} // namespace

class RefusedValuesTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

private slots:
    // The settings file of every row is written into this folder, so it must exist before any row
    // runs.
    void initTestCase() { QVERIFY(folder_.isValid()); }

    // Every case is added twice, once per load path, and the path travels only as the " (literal)"
    // or " (batched)" suffix of the data tag. Both copies expect the same message, status and
    // summary.
    void refusedValueEndsTheRun_data() {
        QTest::addColumn<QString>("schemaChange");
        QTest::addColumn<Records>("records");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("summary");

        // With TCHID cut to 3 characters, 'AB' fits and 'LONGER' does not. So records 1 and 2
        // (enrolment 101) are inserted, record 3 (enrolment 102) is refused, and the run stops
        // with inserted 2.
        const QString narrow = QStringLiteral(
            "DROP TABLE TCHLOG; CREATE TABLE TCHLOG (LOGDATE TIMESTAMP NOT NULL, TCHID "
            "VARCHAR(3) NOT NULL, LOGTYPE VARCHAR(1), REMARK VARCHAR(40));");
        const QString extra = QStringLiteral("ALTER TABLE TCHLOG ADD EXTRA INTEGER NOT NULL;");
        for (const char* path : {"literal", "batched"}) {
            const QByteArray way = QByteArray(" (") + path + ")";
            QTest::newRow("teacher code longer than a narrow TCHID" + way)
                << narrow << Records{at("101", 7), at("101", 8), at("102", 9)}
                << "Record 3 from the terminal: 'LONGER' is longer than TCHLOG.TCHID, which holds "
                   "3 characters; it is not stored cut short."
                << "Loading Teacher ID: LONGER"
                << "records read 3, passed over 0, inserted 2, already present 0, late 0, not "
                   "committed";
            // The table is left as seeded; the expected message gives TCHID 10 characters.
            // '000000000012' has 12 characters and matches no teacher, and the expected status
            // shows the number itself as the ID. The run stops at record 2, so "read" is 2 and the
            // third record is never reached.
            QTest::newRow("unknown enrolment number longer than TCHID" + way)
                << QString() << Records{at("101", 7), at("000000000012", 8), at("101", 9)}
                << "Record 2 from the terminal: '000000000012' is longer than TCHLOG.TCHID, which "
                   "holds 10 characters; it is not stored cut short."
                << "Loading Teacher ID: 000000000012"
                << "records read 2, passed over 0, inserted 1, already present 0, late 0, not "
                   "committed, unknown enrolment 000000000012 (1)";
            // EXTRA is NOT NULL and gets no value. Record 1 (enrolment "0") is passed over, and
            // record 2 (101, code 'AB') is the first insert tried, so it is refused. That gives
            // read 2, passed over 1, inserted 0.
            QTest::newRow("a NOT NULL column the loader gives no value" + way)
                << extra << Records{at("0", 6), at("101", 7), at("102", 8)}
                << "Record 2 from the terminal: TCHLOG.EXTRA must have a value, and the loader "
                   "gives it none (validation error for column \"TCHLOG\".\"EXTRA\", value "
                   "\"*** null ***\")"
                << "Loading Teacher ID: AB"
                << "records read 2, passed over 1, inserted 0, already present 0, late 0, not "
                   "committed";
        }
    }

    void refusedValueEndsTheRun() {
        QFETCH(QString, schemaChange);
        QFETCH(Records, records);
        QFETCH(QString, message);
        QFETCH(QString, status);
        QFETCH(QString, summary);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // No data column holds the path, so it is read back from the tag; any tag without
        // "literal" selects the batched path.
        const QString path = tag.contains(QLatin1String("literal")) ? QStringLiteral("literal")
                                                                    : QStringLiteral("batched");
        // The schema change follows the seed rows. For the narrow case, TCHLOG is dropped and made
        // again after the teachers are already in.
        const TestDatabase database(QString::fromLatin1(kTeachers) + schemaChange);
        const QString settings = WriteSettingsFile(folder_.path(), database);
        QFile file(settings);
        // The file is opened for append so the settings WriteSettingsFile wrote stay, and the
        // added [Database] section's LoadPath selects the path under test.
        QVERIFY(file.open(QIODevice::Append));
        file.write(QStringLiteral("[Database]\nLoadPath=%1\n").arg(path).toUtf8());
        file.close();

        LoadRun run(settings, records);
        // Exactly one message: the refused value ends the run, so no later record adds another.
        QCOMPARE(run.Messages(), QStringList{message});
        // The status label still shows the ID of the record that was being loaded when the run
        // stopped.
        QCOMPARE(run.Window().findChild<QLabel*>(QStringLiteral("lblTchID"))->text(), status);
        QCOMPARE(load::SummaryLine(*run.Steps().LastSummary()), summary);
        // Nothing is committed even where the summary counts inserted rows; those inserts were
        // rolled back with the run.
        QCOMPARE(CommittedTeacherLog(database), QStringList());
    }
};

QTEST_MAIN(RefusedValuesTest)
#include "tst_refused_values.moc"
