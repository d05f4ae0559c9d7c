// Live mode's database side against the real server: each pushed record loaded in a transaction
// of its own gives the teacher log a batch load of the same records gives, row for row, log
// types and late marks included; where the two must differ (a sign-in recovered after a later
// one was loaded) the result is the one DESIGN.md ("Live mode") gives. A teacher added while
// live mode runs is found, a broken connection is an error that leaves nothing half-written,
// and the reconciliation loads through live mode's held terminal link without dialling again.

#include "app/console_view.h"
#include "app/database_steps.h"
#include "app/live_database.h"
#include "data_row.h"
#include "firebird_fixture.h"
#include "load/held_link_terminal.h"
#include "load_run.h"
#include "platform/errors.h"
#include "platform/message_boxes.h"
#include "terminal/simulated_terminal.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>

using terminal::DeviceRecord;
using Records = QList<DeviceRecord>;

Q_DECLARE_METATYPE(Records)

namespace {

// Monday 11 March 2024 and the days after it.
constexpr int kMonday = 11;
constexpr int kTuesday = 12;
constexpr int kWednesday = 13;

// Teachers 101 to 104 in the morning session (from 07:30), 105 in the afternoon's (from 13:00).
const char* const kSchool = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 101);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T02', 'PAGI', 102);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T03', 'PAGI', 103);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T04', 'PAGI', 104);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T05', 'PETANG', 105);
INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE, TIMEI_WED, TIMEI_THU, TIMEI_FRI, TIMEI_SAT,
                     TIMEI_SUN)
  VALUES ('PAGI', '1899-12-30 07:30:00', '1899-12-30 07:30:00', '1899-12-30 07:30:00',
          '1899-12-30 07:30:00', '1899-12-30 07:30:00', '1899-12-30 07:30:00',
          '1899-12-30 07:30:00');
INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE, TIMEI_WED, TIMEI_THU, TIMEI_FRI, TIMEI_SAT,
                     TIMEI_SUN)
  VALUES ('PETANG', '1899-12-30 13:00:00', '1899-12-30 13:00:00', '1899-12-30 13:00:00',
          '1899-12-30 13:00:00', '1899-12-30 13:00:00', '1899-12-30 13:00:00',
          '1899-12-30 13:00:00');
INSERT INTO SYSCONFIG (AXFACEID, AXIPADDRT, AXIPADDR) VALUES (0, '10.0.0.9', '');
)";

// Mode 0 is a sign-in ("I"), 1 a sign-out ("O"), 2 "A".
DeviceRecord rec(const char* enrolment, int mode, int day, int hour, int minute, int second = 0) {
    return Record(QLatin1String(enrolment), mode, 2024, 3, day, hour, minute, second);
}

QDateTime momentOf(const DeviceRecord& record) {
    return {QDate(record.year, record.month, record.day),
            QTime(record.hour, record.minute, record.second)};
}

load::FetchedRecord fetched(const DeviceRecord& record) {
    load::FetchedRecord one;
    one.fields = record;
    one.verification = 1;
    one.workCode = 0;
    return one;
}

// A school database with its settings file, the archive off: these loads keep no copies.
struct School {
    explicit School(const QString& folder)
        : database(QString::fromLatin1(kSchool)), settings(WriteSettingsFile(folder, database)) {
        QFile file(settings);
        if (!file.open(QIODevice::Append) || file.write("[Archive]\nEnabled=0\n") < 0) {
            qFatal("cannot write %s", qPrintable(settings));
        }
    }
    TestDatabase database;
    QString settings;
};

// The records loaded as one batch, in the order given, in one transaction: the load window's
// database steps as a replay runs them.
void loadBatch(const School& school, const Records& records) {
    platform::MessageBoxes boxes(platform::MessageMode::Unattended,
                                 QStringLiteral("attendance-loader"));
    QObject owner;
    DatabaseSteps steps(school.settings, terminal::TerminalFactory());
    ConsoleView view;
    steps.CreateComponents(owner);
    steps.ConnectDatabase(boxes);
    if (!boxes.Shown().isEmpty()) {
        throw std::runtime_error("the batch could not connect");
    }
    steps.OpenSystemConfig();
    steps.PrepareInsertStatement();
    steps.OpenTeachers();
    steps.OpenSessions();
    steps.CreateSignSet();
    load::TerminalRead read;
    for (const DeviceRecord& record : records) {
        read.records.append(load::ReadFetchedRecord(fetched(record)));
    }
    steps.Replay(read, view);
    if (!steps.LastSummary() || !steps.LastSummary()->committed) {
        throw std::runtime_error("the batch did not commit");
    }
}

// The records loaded one at a time, each in its own transaction, as live mode loads them.
void loadEvents(LiveDatabase& live, const Records& records) {
    ConsoleView view;
    for (const DeviceRecord& record : records) {
        const load::RunSummary summary = live.LoadEvent(fetched(record), view);
        if (!summary.committed) {
            throw std::runtime_error("an event did not commit");
        }
    }
}

Records inTimeOrder(Records records) {
    std::stable_sort(
        records.begin(), records.end(),
        [](const DeviceRecord& a, const DeviceRecord& b) { return momentOf(a) < momentOf(b); });
    return records;
}

// Whether some transaction holds the teacher log reserved now: a reservation of the test's own
// is refused within a second.
bool teacherLogReserved(const TestDatabase& database) {
    const auto probe = database.Connect();
    try {
        probe->StartTransaction({std::chrono::seconds(1), {QStringLiteral("TCHLOG")}});
        probe->Rollback();
        return false;
    } catch (const platform::DatabaseError&) {
        // Refused: reserved by another transaction.
        return true;
    }
}

int logRows(const TestDatabase& database) {
    return static_cast<int>(CommittedTeacherLog(database).size());
}

} // namespace

class LivePostingTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    int schools_ = 0;

    std::unique_ptr<School> newSchool() {
        const QString place = folder_.filePath(QString::number(++schools_));
        if (!QDir().mkpath(place)) {
            qFatal("cannot make %s", qPrintable(place));
        }
        return std::make_unique<School>(place);
    }

private slots:
    void initTestCase() { QVERIFY(folder_.isValid()); }

    // The same records, one at a time in time order (a) and as one batch (b), after the same
    // earlier batch: the same rows, log types and late marks.
    void eventsGiveTheBatchRows_data() {
        QTest::addColumn<Records>("earlier");
        QTest::addColumn<Records>("records");
        QTest::addColumn<QStringList>("expected");
        // clang-format off
        DataRow("early and late first sign-ins, re-entries, sign-outs",
            Records{},
            Records{rec("101", 0, kMonday, 7, 20), rec("102", 0, kMonday, 7, 45), rec("101", 1, kMonday, 12, 0),
                    rec("102", 1, kMonday, 10, 0), rec("102", 0, kMonday, 10, 30), rec("101", 0, kMonday, 12, 30),
                    rec("102", 2, kMonday, 16, 0), rec("105", 0, kMonday, 13, 5), rec("105", 0, kMonday, 14, 0)},
            QStringList{"11/03/2024 07:20:00 T01 I -", "11/03/2024 07:45:00 T02 L Lewat",
                        "11/03/2024 10:00:00 T02 O -", "11/03/2024 10:30:00 T02 I -",
                        "11/03/2024 12:00:00 T01 O -", "11/03/2024 12:30:00 T01 I -",
                        "11/03/2024 13:05:00 T05 L Lewat", "11/03/2024 14:00:00 T05 I -",
                        "11/03/2024 16:00:00 T02 A -"});
        DataRow("repeats, enrolment 0 and unknown enrolments",
            Records{},
            Records{rec("103", 0, kMonday, 7, 10), rec("103", 0, kMonday, 7, 10), rec("0", 0, kMonday, 7, 15),
                    rec("999", 0, kMonday, 7, 0), rec("999", 1, kMonday, 15, 0), rec("999", 0, kMonday, 15, 30),
                    rec("103", 1, kMonday, 15, 0), rec("103", 1, kMonday, 15, 0)},
            QStringList{"11/03/2024 07:00:00 999 I -", "11/03/2024 07:10:00 T03 I -",
                        "11/03/2024 15:00:00 999 O -", "11/03/2024 15:00:00 T03 O -",
                        "11/03/2024 15:30:00 999 I -"});
        DataRow("across midnight and two days",
            Records{},
            Records{rec("104", 0, kMonday, 7, 50), rec("104", 1, kMonday, 23, 59, 30), rec("104", 0, kTuesday, 0, 0, 10),
                    rec("104", 1, kTuesday, 0, 30), rec("104", 0, kTuesday, 7, 35), rec("101", 0, kTuesday, 7, 29, 59),
                    rec("101", 0, kTuesday, 7, 31)},
            QStringList{"11/03/2024 07:50:00 T04 L Lewat", "11/03/2024 23:59:30 T04 O -",
                        "12/03/2024 00:00:10 T04 I -", "12/03/2024 00:30:00 T04 O -",
                        "12/03/2024 07:29:59 T01 I -", "12/03/2024 07:31:00 T01 I -",
                        "12/03/2024 07:35:00 T04 I -"});
        DataRow("a first sign-in of the day loaded by an earlier batch",
            Records{rec("102", 0, kWednesday, 7, 25), rec("103", 0, kWednesday, 7, 40)},
            Records{rec("102", 1, kWednesday, 9, 0), rec("102", 0, kWednesday, 9, 30), rec("103", 0, kWednesday, 11, 0),
                    rec("101", 0, kWednesday, 8, 0), rec("101", 0, kWednesday, 8, 30)},
            QStringList{"13/03/2024 07:25:00 T02 I -", "13/03/2024 07:40:00 T03 L Lewat",
                        "13/03/2024 08:00:00 T01 L Lewat", "13/03/2024 08:30:00 T01 I -",
                        "13/03/2024 09:00:00 T02 O -", "13/03/2024 09:30:00 T02 I -",
                        "13/03/2024 11:00:00 T03 I -"});
        // clang-format on
    }
    void eventsGiveTheBatchRows() {
        QFETCH(Records, earlier);
        QFETCH(Records, records);
        QFETCH(QStringList, expected);
        const std::unique_ptr<School> live = newSchool();
        const std::unique_ptr<School> batch = newSchool();
        if (!earlier.isEmpty()) {
            loadBatch(*live, earlier);
            loadBatch(*batch, earlier);
        }
        LiveDatabase events(live->settings);
        loadEvents(events, inTimeOrder(records));
        loadBatch(*batch, records);

        const QStringList eventRows = CommittedTeacherLog(live->database);
        QCOMPARE(eventRows, CommittedTeacherLog(batch->database));
        QCOMPARE(eventRows, expected);
    }

    // Where they must differ: a sign-in after the start time loaded live is late, and the
    // earlier sign-in the link lost, recovered by the reconciliation, does not change it, for
    // the loader never updates a committed row. A batch of both marks neither late.
    void recoveredEarlierSignInLeavesTheLateMark() {
        const std::unique_ptr<School> live = newSchool();
        const std::unique_ptr<School> batch = newSchool();
        const Records terminalLog{rec("101", 0, kMonday, 7, 20), rec("101", 0, kMonday, 7, 40)};
        LiveDatabase events(live->settings);
        loadEvents(events, {terminalLog.at(1)});
        loadBatch(*live, terminalLog);
        loadBatch(*batch, terminalLog);

        QCOMPARE(CommittedTeacherLog(live->database),
                 (QStringList{"11/03/2024 07:20:00 T01 I -", "11/03/2024 07:40:00 T01 L Lewat"}));
        QCOMPARE(CommittedTeacherLog(batch->database),
                 (QStringList{"11/03/2024 07:20:00 T01 I -", "11/03/2024 07:40:00 T01 I -"}));
    }

    // Each event holds the teacher log only while it runs, and costs far less than the goal of
    // 200 ms from the terminal's push to the committed row. The figures go to the test's output.
    void eachEventIsAShortTransaction() {
        const std::unique_ptr<School> school = newSchool();
        // A school of some size: 300 more teachers and a month of rows before.
        QString more = QStringLiteral("SET TERM ^;\nEXECUTE BLOCK AS DECLARE n INTEGER = 1000; "
                                      "DECLARE d INTEGER; BEGIN\n"
                                      "WHILE (n < 1300) DO BEGIN\n"
                                      "INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES "
                                      "('X' || :n, 'PAGI', :n);\n"
                                      "d = 0; WHILE (d < 30) DO BEGIN INSERT INTO TCHLOG (LOGDATE, "
                                      "TCHID, LOGTYPE) VALUES (DATEADD(:d - 30 DAY TO TIMESTAMP "
                                      "'2024-03-11 07:00:00'), 'X' || :n, 'I'); d = d + 1; END\n"
                                      "n = n + 1; END END^\nSET TERM ;^\n");
        school->database.Execute(more);
        LiveDatabase live(school->settings);
        ConsoleView view;
        QList<qint64> micros;
        QElapsedTimer clock;
        for (int at = 0; at < 60; ++at) {
            const DeviceRecord record =
                rec("1100", at % 2, kMonday, 7 + at / 6, (at % 6) * 10, at % 60);
            clock.start();
            const load::RunSummary summary = live.LoadEvent(fetched(record), view);
            micros.append(clock.nsecsElapsed() / 1000);
            QVERIFY(summary.committed);
            QCOMPARE(summary.inserted, 1);
            if (at % 20 == 0) {
                // The reservation is given back with the commit.
                QVERIFY(!teacherLogReserved(school->database));
            }
        }
        std::sort(micros.begin(), micros.end());
        const qint64 median = micros.at(micros.size() / 2);
        const qint64 worst = micros.constLast();
        qInfo("per event, 300 teachers and 9000 rows: median %lld us, slowest %lld us", median,
              worst);
        QVERIFY2(median < 100000, qPrintable(QString::number(median)));
    }

    // A teacher added to TEACHER while live mode runs is found on the next event: its rows
    // carry the teacher's code, not the enrolment number, and no enrolment is told unknown.
    void teacherAddedWhileRunningIsFound() {
        const std::unique_ptr<School> school = newSchool();
        LiveDatabase live(school->settings);
        ConsoleView view;
        load::RunSummary before = live.LoadEvent(fetched(rec("777", 1, kMonday, 6, 0)), view);
        QCOMPARE(before.unknownEnrolments.size(), 1);
        school->database.Execute(QStringLiteral(
            "INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T77', 'PETANG', 777);"));
        const load::RunSummary after =
            live.LoadEvent(fetched(rec("777", 0, kMonday, 13, 10)), view);
        QVERIFY(after.unknownEnrolments.isEmpty());
        QCOMPARE(after.late, 1); // the new teacher's own session (13:00) decides
        QCOMPARE(CommittedTeacherLog(school->database),
                 (QStringList{"11/03/2024 06:00:00 777 O -", "11/03/2024 13:10:00 T77 L Lewat"}));
    }

    // A connection cut under live mode (the server drops its attachment): the next event is a
    // DatabaseError, nothing of it is in the log, and a new LiveDatabase loads it once.
    void brokenConnectionIsAnErrorAndANewOneLoads() {
        const std::unique_ptr<School> school = newSchool();
        ConsoleView view;
        auto live = std::make_unique<LiveDatabase>(school->settings);
        loadEvents(*live, {rec("101", 0, kMonday, 7, 0)});
        school->database.Execute(QStringLiteral(
            "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION;"));
        const DeviceRecord next = rec("101", 1, kMonday, 12, 0);
        QElapsedTimer clock;
        clock.start();
        try {
            live->LoadEvent(fetched(next), view);
            QFAIL("the event was loaded on a broken connection");
        } catch (const platform::DatabaseError& error) {
            qInfo("the broken connection told in %lld ms: %s", clock.elapsed(), error.what());
        }
        QVERIFY(clock.elapsed() < 30000);
        QCOMPARE(logRows(school->database), 1);
        QVERIFY(!teacherLogReserved(school->database));
        live = std::make_unique<LiveDatabase>(school->settings);
        loadEvents(*live, {next, next});
        QCOMPARE(CommittedTeacherLog(school->database),
                 (QStringList{"11/03/2024 07:00:00 T01 I -", "11/03/2024 12:00:00 T01 O -"}));
    }

    // The reconciliation runs a whole load through live mode's session: the terminal's link,
    // held open by live mode, is neither dialled again nor closed; every other operation reaches
    // the terminal. A link that is down is told as a failed connection, and nothing is read.
    void reconciliationUsesTheHeldLink() {
        const std::unique_ptr<School> school = newSchool();
        LiveDatabase live(school->settings);
        ConsoleView view;
        loadEvents(live, {rec("101", 0, kMonday, 7, 20)});
        terminal::SimulatedTerminal session(
            {rec("101", 0, kMonday, 7, 20), rec("102", 0, kMonday, 7, 25)});
        QVERIFY(terminal::IsTrue(session.OpenTerminalLink(QStringLiteral("10.0.0.9"), 4370)));
        bool linkOpen = true;
        load::HeldLinkTerminal held(session, [&linkOpen] { return linkOpen; });
        QCOMPARE(live.TerminalAddress(), QStringLiteral("10.0.0.9"));
        live.Reconcile(held, live.TerminalAddress(), view);
        const QStringList calls = session.Calls();
        QCOMPARE(calls.count(QStringLiteral("OpenTerminalLink")), 1);
        QCOMPARE(calls.count(QStringLiteral("CloseTerminalLink")), 0);
        QVERIFY2(calls.contains(QStringLiteral("PrepareLogRead 1")), qPrintable(calls.join(',')));
        QVERIFY(live.LastSummary()->committed);
        QCOMPARE(live.LastSummary()->alreadyPresent, 1);
        QCOMPARE(live.LastSummary()->inserted, 1);
        QCOMPARE(CommittedTeacherLog(school->database),
                 (QStringList{"11/03/2024 07:20:00 T01 I -", "11/03/2024 07:25:00 T02 I -"}));

        linkOpen = false;
        const qsizetype callsBefore = session.Calls().size();
        live.Reconcile(held, live.TerminalAddress(), view);
        QVERIFY(!live.LastSummary()->committed);
        QCOMPARE(session.Calls().mid(callsBefore), (QStringList{"QueryErrorCode"}));
    }
};

QTEST_GUILESS_MAIN(LivePostingTest)
#include "tst_live_posting.moc"
