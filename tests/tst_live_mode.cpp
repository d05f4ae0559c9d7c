// Live mode through the real program: a headless copy of the loader started with --live against
// the database server and a terminal simulator that pushes each record fed to it on standard
// input, over TCP and UDP, in every payload layout; lost events, a terminal switched off and on
// again, and stops by signal.

#include "data_row.h"
#include "firebird_fixture.h"
#include "load/run_history.h"
#include "load_run.h"
#include "loader_copy.h"
#include "simulator_process.h"
#include "test_helpers.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

// The program always dials port 4370, so the terminal gets a loopback address of its own.
constexpr auto kTerminalAddress = "127.0.0.96";

const char* const kSchool = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 101);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T02', 'PAGI', 102);
INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE) VALUES ('PAGI', '1899-12-30 07:30:00', '1899-12-30 07:30:00');
INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('', '127.0.0.96', 0);
)";

// The record the terminal holds before live mode starts: its first reconciliation loads it.
terminal::DeviceRecord earlier() {
    return Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 20, 0);
}
constexpr auto kEarlierRow = "11/03/2024 07:20:00 T01 I -";

} // namespace

class LiveModeTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<LoaderCopy> copy_;

    QString stateFolder() const {
        return copy_->Folder() + QStringLiteral("/state/attendance-loader");
    }

    // A clean teacher log and history; the settings file with these further lines.
    void startAfresh(const QString& extra = QString()) const {
        database_->Execute(QStringLiteral("DELETE FROM TCHLOG;"));
        QDir(stateFolder()).removeRecursively();
        copy_->WriteSettings(*database_, extra);
    }

    bool startTerminal(SimulatorProcess& simulator, const QList<terminal::DeviceRecord>& records,
                       const QStringList& further = {}) const {
        const QString image = WriteDeviceImage(dir_.filePath(QStringLiteral("image.txt")), records);
        return simulator.Start(QStringLiteral(SIMULATOR),
                               TerminalArguments(image, QLatin1String(kTerminalAddress)) +
                                   QStringList{QStringLiteral("--events-from-stdin"),
                                               QStringLiteral("--tell-changes")} +
                                   further);
    }

    QList<load::HistoryEntry> history() const {
        return load::ReadHistory(copy_->HistoryFile()).runs;
    }
    int historyCount(load::RunKind kind, std::optional<load::RunOutcome> outcome = {}) const {
        const QList<load::HistoryEntry> runs = history();
        return static_cast<int>(std::count_if(runs.begin(), runs.end(), [&](const auto& run) {
            return run.kind == kind && (!outcome || run.outcome == *outcome);
        }));
    }

    // Waits until the check holds, at most timeoutMs; whether it did.
    static bool waitUntil(const std::function<bool()>& check, int timeoutMs) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!check()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QTest::qWait(50);
        }
        return true;
    }

    // Live mode started, its first reconciliation recorded.
    std::unique_ptr<QProcess> startLive(int reconciliations = 1) const {
        std::unique_ptr<QProcess> live = copy_->Start({QStringLiteral("--live")});
        if (!waitUntil(
                [&] {
                    return historyCount(load::RunKind::Reconciliation) >= reconciliations ||
                           live->state() == QProcess::NotRunning;
                },
                30000)) {
            qWarning("live mode did not reconcile: %s", live->readAllStandardError().constData());
        }
        return live;
    }

    // Stops live mode by SIGTERM; its exit code and standard error, or -1 when it did not end
    // within the wait.
    static std::pair<int, QString> stopLive(QProcess& live, int timeoutMs = 10000) {
        ::kill(static_cast<pid_t>(live.processId()), SIGTERM);
        const LoaderCopy::Finished finished = LoaderCopy::Wait(live, timeoutMs);
        return {finished.exitCode, finished.errors};
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kSchool));
        copy_ = std::make_unique<LoaderCopy>(dir_.filePath(QStringLiteral("loader")));
    }

    void cleanupTestCase() { database_.reset(); }

    // A sign-in fed to the terminal is in the teacher log within 2 s, in every payload layout,
    // over TCP and UDP; before it, the start's reconciliation loaded what the terminal held.
    // A stop by SIGTERM ends the registration and live mode with 0, and the history holds the
    // reconciliation and the hour of events.
    void signInLandsWithinTwoSeconds_data() {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("layout");
        for (const char* layout : {"32", "36", "37", "52", "10", "12", "14"}) {
            DataRow(qPrintable(QStringLiteral("tcp %1 bytes").arg(QLatin1String(layout))),
                    QStringLiteral("--tcp-only"), QString::fromLatin1(layout));
        }
        DataRow("udp 32 bytes", QStringLiteral("--udp-only"), QStringLiteral("32"));
        DataRow("udp 10 bytes", QStringLiteral("--udp-only"), QStringLiteral("10"));
    }
    void signInLandsWithinTwoSeconds() {
        QFETCH(QString, transport);
        QFETCH(QString, layout);
        startAfresh(QStringLiteral("[Terminal]\nTransport=%1\n").arg(transport.mid(2, 3)));
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator, {earlier()},
                               {transport, QStringLiteral("--event-layout"), layout}),
                 qPrintable(simulator.Error()));
        const std::unique_ptr<QProcess> live = startLive();
        QCOMPARE(CommittedTeacherLog(*database_), QStringList{kEarlierRow});

        QElapsedTimer took;
        took.start();
        QVERIFY(simulator.WriteRecord(Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 45, 0)));
        QVERIFY2(waitUntil([&] { return CommittedTeacherLog(*database_).size() == 2; }, 2000),
                 qPrintable(live->readAllStandardError()));
        qInfo("event to committed row: %lld ms", took.elapsed());
        QCOMPARE(CommittedTeacherLog(*database_),
                 (QStringList{kEarlierRow, QStringLiteral("11/03/2024 07:45:00 T02 L Lewat")}));
        QVERIFY(waitUntil([&] { return simulator.Output().contains("event acknowledged"); }, 2000));

        const auto [exitCode, errors] = stopLive(*live);
        QCOMPARE(exitCode, 0);
        QVERIFY2(errors.contains(QStringLiteral("live mode stopped")), qPrintable(errors));
        QVERIFY2(
            waitUntil([&] { return simulator.Output().contains("events unregistered"); }, 2000),
            simulator.Output().constData());
        QCOMPARE(historyCount(load::RunKind::Reconciliation, load::RunOutcome::Committed), 1);
        QCOMPARE(historyCount(load::RunKind::Events, load::RunOutcome::Committed), 1);
        QCOMPARE(history().constLast().record.value(QStringLiteral("inserted")).toInt(), 1);
    }

    // A day of sign-ins loaded live, one event at a time, leaves the teacher log one batch load
    // of the same terminal leaves at the day's end, without clearing, in a database of its own:
    // early and late first sign-ins, a re-entry after a late one, sign-outs, a repeat of the
    // record just before, enrolment 0, a number no teacher has, and a second day.
    void liveGivesTheRowsOfOneBatchLoad() {
        startAfresh();
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator, {earlier()}), qPrintable(simulator.Error()));
        const std::unique_ptr<QProcess> live = startLive();
        const QList<terminal::DeviceRecord> day{
            Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 29, 59),
            Record(QStringLiteral("0"), 0, 2024, 3, 11, 7, 31, 0),
            Record(QStringLiteral("999"), 1, 2024, 3, 11, 7, 32, 0),
            Record(QStringLiteral("101"), 1, 2024, 3, 11, 12, 0, 0),
            Record(QStringLiteral("101"), 1, 2024, 3, 11, 12, 0, 0),
            Record(QStringLiteral("101"), 0, 2024, 3, 11, 12, 45, 0),
            Record(QStringLiteral("102"), 1, 2024, 3, 11, 15, 30, 0),
            Record(QStringLiteral("101"), 0, 2024, 3, 12, 7, 50, 0),
            Record(QStringLiteral("101"), 1, 2024, 3, 12, 9, 0, 0),
            Record(QStringLiteral("101"), 0, 2024, 3, 12, 9, 30, 0),
            Record(QStringLiteral("102"), 0, 2024, 3, 12, 7, 10, 0),
        };
        QByteArray output;
        for (const terminal::DeviceRecord& record : day) {
            QVERIFY(simulator.WriteRecord(record));
        }
        QVERIFY2(waitUntil(
                     [&] {
                         output += live->readAllStandardOutput();
                         return output.count("\nevent ") + output.startsWith("event ") ==
                                day.size();
                     },
                     10000),
                 output.constData());
        QCOMPARE(stopLive(*live).first, 0);
        const QStringList liveRows = CommittedTeacherLog(*database_);

        const TestDatabase batchDatabase(QString::fromLatin1(kSchool));
        copy_->WriteSettings(batchDatabase);
        const LoaderCopy::Finished batch = copy_->Run();
        copy_->WriteSettings(*database_);
        QCOMPARE(batch.exitCode, 0);
        QCOMPARE(CommittedTeacherLog(batchDatabase), liveRows);
        QCOMPARE(liveRows, (QStringList{kEarlierRow, QStringLiteral("11/03/2024 07:29:59 T02 I -"),
                                        QStringLiteral("11/03/2024 07:32:00 999 O -"),
                                        QStringLiteral("11/03/2024 12:00:00 T01 O -"),
                                        QStringLiteral("11/03/2024 12:45:00 T01 I -"),
                                        QStringLiteral("11/03/2024 15:30:00 T02 O -"),
                                        QStringLiteral("12/03/2024 07:10:00 T02 I -"),
                                        QStringLiteral("12/03/2024 07:50:00 T01 L Lewat"),
                                        QStringLiteral("12/03/2024 09:00:00 T01 O -"),
                                        QStringLiteral("12/03/2024 09:30:00 T01 I -")}));
    }

    // An event the terminal never pushed (lost on the way) lands with the next
    // reconciliation, [Live] ReconcileMinutes after the last, exactly once; one that cannot be
    // read is told with its bytes and live mode goes on.
    void lostEventLandsAtTheNextReconciliation() {
        startAfresh(QStringLiteral("[Live]\nReconcileMinutes=1\n"));
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator, {earlier()},
                               {QStringLiteral("--drop-events"), QStringLiteral("1")}),
                 qPrintable(simulator.Error()));
        const std::unique_ptr<QProcess> live = startLive();
        QElapsedTimer sinceStart;
        sinceStart.start();
        QVERIFY(simulator.WriteRecord(Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 25, 0)));
        QTest::qWait(2000);
        QCOMPARE(CommittedTeacherLog(*database_), QStringList{kEarlierRow});

        QVERIFY2(waitUntil([&] { return CommittedTeacherLog(*database_).size() == 2; }, 75000),
                 qPrintable(live->readAllStandardError()));
        QVERIFY2(sinceStart.elapsed() > 50000, "the reconciliation came before its time");
        QCOMPARE(CommittedTeacherLog(*database_),
                 (QStringList{kEarlierRow, QStringLiteral("11/03/2024 07:25:00 T02 I -")}));
        QVERIFY(waitUntil(
            [&] {
                return historyCount(load::RunKind::Reconciliation, load::RunOutcome::Committed) ==
                       2;
            },
            5000));
        QCOMPARE(stopLive(*live).first, 0);
        QCOMPARE(CommittedTeacherLog(*database_).size(), 2);
    }

    // An event that cannot be read (a date that does not exist) is told with its bytes; live
    // mode goes on with the next.
    void unreadableEventIsToldAndPassedOver() {
        startAfresh();
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator, {earlier()}), qPrintable(simulator.Error()));
        const std::unique_ptr<QProcess> live = startLive();
        QVERIFY(simulator.WriteRecord(Record(QStringLiteral("102"), 0, 2024, 2, 30, 7, 25, 0)));
        QVERIFY(simulator.WriteRecord(Record(QStringLiteral("102"), 1, 2024, 3, 11, 15, 0, 0)));
        QVERIFY(waitUntil([&] { return CommittedTeacherLog(*database_).size() == 2; }, 3000));
        const auto [exitCode, errors] = stopLive(*live);
        QCOMPARE(exitCode, 0);
        QVERIFY2(errors.contains(QStringLiteral("an event the terminal pushed cannot be read")),
                 qPrintable(errors));
        // User id "102", verification 1, state 0, then 2024-02-30 07:25:00.
        QVERIFY2(errors.contains(QStringLiteral("its bytes: 31 30 32 00")), qPrintable(errors));
        QVERIFY2(errors.contains(QStringLiteral("01 00 18 02 1e 07 19 00")), qPrintable(errors));
    }

    // A terminal switched off is noticed within [Live] SilenceSeconds; live mode records the
    // failure once, tries again with growing waits, and when the terminal is back reconciles
    // (loading what it recorded meanwhile) and takes events again. A stop while it waits to
    // try again ends it at once.
    void terminalSwitchedOffAndOnAgain() {
        startAfresh(QStringLiteral("[Live]\nSilenceSeconds=5\n"));
        std::optional<SimulatorProcess> simulator(std::in_place);
        QVERIFY2(startTerminal(*simulator, {earlier()}), qPrintable(simulator->Error()));
        const std::unique_ptr<QProcess> live = startLive();

        simulator->Kill();
        simulator.reset();
        QVERIFY2(waitUntil(
                     [&] {
                         return historyCount(load::RunKind::Reconciliation,
                                             load::RunOutcome::Failed) == 1;
                     },
                     12000),
                 qPrintable(live->readAllStandardError()));
        // A sign-in while the loader could not hear it: the terminal keeps it in its log.
        const terminal::DeviceRecord meanwhile =
            Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 28, 0);
        QTest::qWait(3000);
        simulator.emplace();
        QVERIFY2(startTerminal(*simulator, {earlier(), meanwhile}), qPrintable(simulator->Error()));
        QVERIFY2(waitUntil([&] { return CommittedTeacherLog(*database_).size() == 2; }, 40000),
                 qPrintable(live->readAllStandardError()));
        // The record follows the commit.
        QVERIFY(waitUntil(
            [&] {
                return historyCount(load::RunKind::Reconciliation, load::RunOutcome::Committed) ==
                       2;
            },
            5000));
        QCOMPARE(historyCount(load::RunKind::Reconciliation, load::RunOutcome::Failed), 1);

        QVERIFY(simulator->WriteRecord(Record(QStringLiteral("101"), 1, 2024, 3, 11, 14, 0, 0)));
        QVERIFY2(waitUntil([&] { return CommittedTeacherLog(*database_).size() == 3; }, 2000),
                 qPrintable(live->readAllStandardError()));
        QCOMPARE(CommittedTeacherLog(*database_),
                 (QStringList{kEarlierRow, QStringLiteral("11/03/2024 07:28:00 T02 I -"),
                              QStringLiteral("11/03/2024 14:00:00 T01 O -")}));

        // Off again; the stop comes while live mode waits to try again.
        simulator->Kill();
        QVERIFY(waitUntil(
            [&] {
                return historyCount(load::RunKind::Reconciliation, load::RunOutcome::Failed) == 2;
            },
            12000));
        QElapsedTimer stopping;
        stopping.start();
        QCOMPARE(stopLive(*live).first, 0);
        QVERIFY2(stopping.elapsed() < 3000, qPrintable(QString::number(stopping.elapsed())));
    }

    // A terminal without events ends live mode, before anything is loaded, with a message that
    // says what to do instead.
    void terminalWithoutEventsEndsLiveMode() {
        startAfresh();
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator, {earlier()}, {QStringLiteral("--no-events")}),
                 qPrintable(simulator.Error()));
        const LoaderCopy::Finished finished = copy_->Run(30000, {QStringLiteral("--live")});
        QCOMPARE(finished.exitCode, 6);
        QVERIFY2(finished.errors.contains(QStringLiteral("does not push attendance events")),
                 qPrintable(finished.errors));
        QCOMPARE(historyCount(load::RunKind::Reconciliation, load::RunOutcome::Failed), 1);
    }
};

QTEST_GUILESS_MAIN(LiveModeTest)
#include "tst_live_mode.moc"
