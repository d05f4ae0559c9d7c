// A load stopped by a signal (the service stopped, the machine shutting down, Ctrl+C): the real
// program, headless, gets SIGTERM, SIGINT or SIGHUP while it reads a slow terminal, while it
// writes the rows over a slow database link, and right at its commit. Each time it must end
// within 5 s with the stopped exit code and a message that says what was committed, hold either
// every row or none, give the terminal back enabled and its single-instance place free, and
// leave the next run to load exactly what is missing.

#include "db/prepared_statement.h"
#include "firebird_fixture.h"
#include "link_relay.h"
#include "load_run.h"
#include "loader_copy.h"
#include "log_reservation.h"
#include "simulator_process.h"
#include "terminal/device_image.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

constexpr auto kTerminal = "127.0.0.84";
// How long a stopped load may take to end, from the signal on.
constexpr qint64 kStopBudgetMs = 5000;
// The exit code of a stopped load (app/exit_codes.h).
constexpr int kStoppedExit = 4;

const char* const kSchool = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 101);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T02', 'PAGI', 102);
INSERT INTO TCHSESS (CODE, TIMEI_MON) VALUES ('PAGI', '1899-12-30 07:30:00');
INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('', '127.0.0.84', 0);
)";

QList<terminal::DeviceRecord> records(int days) {
    QList<terminal::DeviceRecord> list;
    for (int day = 0; day < days; ++day) {
        const QDate date = QDate(2024, 1, 1).addDays(day);
        list << Record(QStringLiteral("101"), 0, date.year(), date.month(), date.day(), 7, 10, 0)
             << Record(QStringLiteral("102"), 0, date.year(), date.month(), date.day(), 7, 20, 0)
             << Record(QStringLiteral("101"), 1, date.year(), date.month(), date.day(), 14, 0, 0);
    }
    return list;
}

int rowsIn(const TestDatabase& database) {
    auto connection = database.Connect();
    db::PreparedStatement count(*connection, QStringLiteral("SELECT COUNT(*) FROM TCHLOG"));
    count.Execute();
    return count.Next() ? count.Value(0).toInt() : -1;
}

// The last pause or enable the simulated terminal was given ("terminal paused" or "terminal
// enabled"), as the simulator tells its changes (--tell-changes).
QByteArray lastTerminalState(SimulatorProcess& terminal) {
    const QList<QByteArray> lines = terminal.Output().split('\n');
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (*line == "terminal-simulator: disable device") {
            return "terminal paused";
        }
        if (*line == "terminal-simulator: enable device") {
            return "terminal enabled";
        }
    }
    return {};
}

QStringList tellChanges() {
    return {QStringLiteral("--tell-changes")};
}

// Sends the signal to the running load and waits for its end; milliseconds from the signal.
LoaderCopy::Finished stop(QProcess& run, int signal) {
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(static_cast<pid_t>(run.processId()), signal);
    LoaderCopy::Finished finished = LoaderCopy::Wait(run, 30000);
    finished.milliseconds = sinceSignal.elapsed();
    return finished;
}

void addSignalColumn() {
    QTest::addColumn<int>("signal");
}

} // namespace

class StopSignalsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    // What every stopped load must show, and the run after it loading what is missing.
    static void checkStopped(const LoaderCopy::Finished& stopped, const QString& message) {
        qInfo("stopped %lld ms after the signal, exit code %d: %s", stopped.milliseconds,
              stopped.exitCode, qPrintable(stopped.errors.trimmed()));
        QCOMPARE(stopped.exitCode, kStoppedExit);
        QVERIFY2(stopped.milliseconds < kStopBudgetMs, qPrintable(stopped.errors));
        QVERIFY2(stopped.errors.contains(message), qPrintable(stopped.errors));
    }

    // How many round trips a whole load of the school takes with these settings, from a load
    // into a database of its own; 0 when it failed.
    qint64 roundTripsOfALoad(const QString& tag, const QString& settings) {
        const TestDatabase twin{QString::fromLatin1(kSchool)};
        relay::LinkRelay link(QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"), 3050);
        const LoaderCopy loader(folder_.filePath(tag + QStringLiteral("-twin")));
        loader.WriteSettings(twin, settings, QStringLiteral("127.0.0.1/%1").arg(link.Port()));
        const LoaderCopy::Finished done = loader.Run(60000);
        return done.exitCode == 0 ? link.Counts().roundTrips : 0;
    }

    static void checkRerun(const LoaderCopy& loader, const TestDatabase& database, int records,
                           int alreadyIn) {
        // A run starts (the single-instance place is free) and loads exactly what is missing.
        const LoaderCopy::Finished next = loader.Run(60000);
        QCOMPARE(next.exitCode, 0);
        QVERIFY2(next.output.contains(QStringLiteral("inserted %1, already present %2")
                                          .arg(records - alreadyIn)
                                          .arg(alreadyIn)),
                 qPrintable(next.output));
        QCOMPARE(rowsIn(database), records);
    }

private slots:
    void initTestCase() { QVERIFY(folder_.isValid()); }

    // The terminal sends its log a byte a packet, or takes long to prepare it: the signal comes
    // in the middle of the transfer, with the terminal paused for the read.
    void stopDuringTheTransfer_data() {
        addSignalColumn();
        QTest::addColumn<QStringList>("slowTerminal");
        const QStringList trickle{"--trickle", "50"};
        QTest::newRow("SIGTERM, data trickling in") << SIGTERM << trickle;
        QTest::newRow("SIGINT, log being prepared")
            << SIGINT << QStringList{"--prepare-delay", "20000"};
        QTest::newRow("SIGHUP, data trickling in") << SIGHUP << trickle;
    }

    void stopDuringTheTransfer() {
        QFETCH(int, signal);
        QFETCH(QStringList, slowTerminal);
        const TestDatabase database{QString::fromLatin1(kSchool)};
        // Many packets' worth: a transfer of one packet is not trickled.
        const QList<terminal::DeviceRecord> list = records(200);
        const QString image =
            WriteDeviceImage(folder_.filePath(QStringLiteral("transfer.txt")), list);
        SimulatorProcess terminal;
        QVERIFY2(terminal.Start(QStringLiteral(SIMULATOR),
                                TerminalArguments(image, QLatin1String(kTerminal)) + tellChanges() +
                                    slowTerminal),
                 qPrintable(terminal.Error()));
        const LoaderCopy loader(folder_.filePath(QStringLiteral("transfer-%1").arg(signal)));
        loader.WriteSettings(database);

        const std::unique_ptr<QProcess> run = loader.Start();
        QTRY_VERIFY_WITH_TIMEOUT(lastTerminalState(terminal) == "terminal paused", 30000);
        QTest::qWait(1000);
        QVERIFY2(run->state() == QProcess::Running,
                 (run->readAllStandardOutput() + run->readAllStandardError()).constData());
        const LoaderCopy::Finished stopped = stop(*run, signal);
        checkStopped(stopped, QStringLiteral("stopped; nothing was committed"));
        QVERIFY2(stopped.output.contains(QStringLiteral("not committed")),
                 qPrintable(stopped.output));
        // The loader has ended: what the simulator printed is on its way through the pipe.
        QTRY_COMPARE_WITH_TIMEOUT(lastTerminalState(terminal), QByteArray("terminal enabled"),
                                  3000);
        QCOMPARE(rowsIn(database), 0);

        terminal.Stop(SIGTERM);
        SimulatorProcess quick;
        QVERIFY2(quick.Start(QStringLiteral(SIMULATOR),
                             TerminalArguments(image, QLatin1String(kTerminal)) + tellChanges()),
                 qPrintable(quick.Error()));
        checkRerun(loader, database, static_cast<int>(list.size()), 0);
    }

    // The records are read; the rows go to the server, with the terminal enabled after its read
    // or, when its log is to be cleared, paused until the commit. Over a slow link the server
    // answers the cancel; over a link that froze at the call before the commit, the cancel
    // cannot reach it and the call is cut.
    void stopDuringTheWrites_data() {
        addSignalColumn();
        QTest::addColumn<QString>("loadPath");
        QTest::addColumn<bool>("clearAfterLoad");
        QTest::addColumn<bool>("frozen");
        QTest::newRow("SIGTERM, record by record, slow link")
            << SIGTERM << "literal" << false << false;
        QTest::newRow("SIGINT, record by record, slow link, clearing")
            << SIGINT << "literal" << true << false;
        QTest::newRow("SIGHUP, in blocks, frozen link, clearing")
            << SIGHUP << "batched" << true << true;
        QTest::newRow("SIGTERM, record by record, frozen link")
            << SIGTERM << "literal" << false << true;
    }

    void stopDuringTheWrites() {
        QFETCH(int, signal);
        QFETCH(QString, loadPath);
        QFETCH(bool, clearAfterLoad);
        QFETCH(bool, frozen);
        const QList<terminal::DeviceRecord> list = records(40);
        const QString image =
            WriteDeviceImage(folder_.filePath(QStringLiteral("writes.txt")), list);
        SimulatorProcess terminal;
        QVERIFY2(terminal.Start(QStringLiteral(SIMULATOR),
                                TerminalArguments(image, QLatin1String(kTerminal)) + tellChanges()),
                 qPrintable(terminal.Error()));
        const QString settings =
            QStringLiteral("[Database]\nLoadPath=%1\n[Terminal]\nClearAfterLoad=%2\n")
                .arg(loadPath)
                .arg(clearAfterLoad ? 1 : 0);
        const QString tag = QStringLiteral("writes-%1-%2-%3").arg(signal).arg(loadPath).arg(frozen);
        // Counted without clearing, which would empty the terminal; it adds no database call.
        const qint64 roundTrips =
            frozen
                ? roundTripsOfALoad(tag, QStringLiteral("[Database]\nLoadPath=%1\n").arg(loadPath))
                : 0;
        QVERIFY(!frozen || roundTrips > 3);

        const TestDatabase database{QString::fromLatin1(kSchool)};
        relay::LinkRelay link(QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"), 3050);
        if (frozen) {
            // The call before the commit (which is the third round trip from the end).
            link.FreezeAtRoundTrip(roundTrips - 3, true);
        } else {
            link.SetDelay(std::chrono::milliseconds(15));
        }
        const LoaderCopy loader(folder_.filePath(tag));
        loader.WriteSettings(database, settings, QStringLiteral("127.0.0.1/%1").arg(link.Port()));
        const std::unique_ptr<QProcess> run = loader.Start();
        QVERIFY(WaitForLogReservation(database));
        // The read is over once the terminal was given its state for the rows' writing.
        const QByteArray whileWriting = clearAfterLoad ? "terminal paused" : "terminal enabled";
        QTRY_VERIFY_WITH_TIMEOUT(lastTerminalState(terminal) == whileWriting, 30000);
        if (frozen) {
            QTRY_VERIFY_WITH_TIMEOUT(link.FrozenAtRoundTrip(), 30000);
        } else {
            const qint64 tripsBefore = link.Counts().roundTrips;
            QTRY_VERIFY_WITH_TIMEOUT(link.Counts().roundTrips > tripsBefore + 5, 30000);
        }
        QCOMPARE(run->state(), QProcess::Running);
        const LoaderCopy::Finished stopped = stop(*run, signal);
        checkStopped(stopped, QStringLiteral("stopped; nothing was committed"));
        // The loader has ended: what the simulator printed is on its way through the pipe.
        QTRY_COMPARE_WITH_TIMEOUT(lastTerminalState(terminal), QByteArray("terminal enabled"),
                                  3000);

        link.CutLinks();
        link.Thaw();
        link.SetDelay(std::chrono::milliseconds(0));
        QCOMPARE(rowsIn(database), 0);
        checkRerun(loader, database, static_cast<int>(list.size()), 0);
    }

    // The link freezes when the run sends its commit, and the signal comes while the commit
    // waits for its answer: the commit's request reached the server or not, so either every
    // row is in or none, and the run cannot know which. It says so; the next run completes it.
    void stopAtTheCommit_data() {
        addSignalColumn();
        QTest::addColumn<bool>("commitReachesTheServer");
        QTest::newRow("SIGTERM, the commit is lost") << SIGTERM << false;
        QTest::newRow("SIGINT, the commit's answer is lost") << SIGINT << true;
    }

    void stopAtTheCommit() {
        QFETCH(int, signal);
        QFETCH(bool, commitReachesTheServer);
        const QList<terminal::DeviceRecord> list = records(5);
        const QString image =
            WriteDeviceImage(folder_.filePath(QStringLiteral("commit.txt")), list);
        SimulatorProcess terminal;
        QVERIFY2(terminal.Start(QStringLiteral(SIMULATOR),
                                TerminalArguments(image, QLatin1String(kTerminal)) + tellChanges()),
                 qPrintable(terminal.Error()));

        const qint64 roundTrips =
            roundTripsOfALoad(QStringLiteral("commit-%1").arg(commitReachesTheServer), QString());
        QVERIFY(roundTrips > 2);

        const TestDatabase database{QString::fromLatin1(kSchool)};
        relay::LinkRelay link(QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"), 3050);
        // The commit is the third round trip from the end (before the detach and the close).
        link.FreezeAtRoundTrip(roundTrips - 2, commitReachesTheServer);
        const LoaderCopy loader(folder_.filePath(
            QStringLiteral("commit-%1-%2").arg(signal).arg(commitReachesTheServer)));
        loader.WriteSettings(database, QString(), QStringLiteral("127.0.0.1/%1").arg(link.Port()));
        const std::unique_ptr<QProcess> run = loader.Start();
        QTRY_VERIFY_WITH_TIMEOUT(link.FrozenAtRoundTrip(), 30000);
        QCOMPARE(run->state(), QProcess::Running);
        const LoaderCopy::Finished stopped = stop(*run, signal);
        checkStopped(stopped, QStringLiteral("Whether the records were committed is unknown; the "
                                             "next run loads whatever is missing."));
        // The loader has ended: what the simulator printed is on its way through the pipe.
        QTRY_COMPARE_WITH_TIMEOUT(lastTerminalState(terminal), QByteArray("terminal enabled"),
                                  3000);

        link.CutLinks();
        link.Thaw();
        const int rows = rowsIn(database);
        QCOMPARE(rows, commitReachesTheServer ? list.size() : 0);
        checkRerun(loader, database, static_cast<int>(list.size()), rows);
    }

    // With a display the window and its boxes wait for a person; a stop closes them. The
    // program sees a display (DISPLAY is set) and draws on Qt's offscreen platform.
    void stopWithADisplay_data() {
        addSignalColumn();
        QTest::addColumn<bool>("terminalThere");
        QTest::addColumn<QString>("message");
        // No terminal answers: the connect error's box waits for its OK.
        QTest::newRow("a box waits, SIGTERM")
            << SIGTERM << false << QStringLiteral("stopped; nothing was committed");
        // The load is committed; the window waits for its timer or its Close button.
        QTest::newRow("the window is shown, SIGINT")
            << SIGINT << true << QStringLiteral("stopped after the commit: every row is in");
    }

    void stopWithADisplay() {
        QFETCH(int, signal);
        QFETCH(bool, terminalThere);
        QFETCH(QString, message);
        const TestDatabase database{QString::fromLatin1(kSchool)};
        const QList<terminal::DeviceRecord> list = records(5);
        const QString image =
            WriteDeviceImage(folder_.filePath(QStringLiteral("window.txt")), list);
        SimulatorProcess terminal;
        if (terminalThere) {
            QVERIFY2(
                terminal.Start(QStringLiteral(SIMULATOR),
                               TerminalArguments(image, QLatin1String(kTerminal)) + tellChanges()),
                qPrintable(terminal.Error()));
        }
        const LoaderCopy loader(folder_.filePath(QStringLiteral("window-%1").arg(signal)));
        loader.WriteSettings(database, QStringLiteral("[Terminal]\nTransport=tcp\n"));
        QProcessEnvironment display;
        display.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
        display.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        const std::unique_ptr<QProcess> run = loader.Start({}, display);
        if (terminalThere) {
            // The summary line comes when the download has ended, before the window shows.
            QTRY_VERIFY_WITH_TIMEOUT(run->peek(4096).contains("records read"), 30000);
        }
        // The connect error's box comes within a moment (the link is refused at once); the
        // summary line only once it is answered.
        QTest::qWait(3000);
        QVERIFY(!run->peek(4096).contains("records read") || terminalThere);
        QCOMPARE(run->state(), QProcess::Running);
        const LoaderCopy::Finished stopped = stop(*run, signal);
        checkStopped(stopped, message);
        QCOMPARE(rowsIn(database), terminalThere ? list.size() : 0);
        if (terminalThere) {
            // The loader has ended: what the simulator printed is on its way through the pipe.
            QTRY_COMPARE_WITH_TIMEOUT(lastTerminalState(terminal), QByteArray("terminal enabled"),
                                      3000);
        }
    }
};

QTEST_GUILESS_MAIN(StopSignalsTest)
#include "tst_stop_signals.moc"
