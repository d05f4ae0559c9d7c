// live_bench: how soon live mode commits a sign-in the terminal pushes. It makes the benchmark
// school in a new database on the server, starts the terminal simulator with an empty log taking
// records on its standard input, and a copy of the real loader in --live mode, headless; once
// live mode has reconciled, it feeds N sign-ins and sign-outs at R a second and times each from
// its line written to the simulator to live mode's line for it, written after its commit.
// Prints the median, 90th and 99th percentile and maximum, the events lost and live mode's peak
// memory; checks that TCHLOG holds exactly one row per event; writes a CSV.
// Exit code 0 when every event was committed and told as expected, 1 when not, 2 when the
// benchmark cannot start or live mode does not come up, 130 when stopped. `live_bench --help`
// lists the options; scripts/bench --live runs it.

#include "firebird_fixture.h"
#include "live_events.h"
#include "live_feed.h"
#include "live_report.h"
#include "load/run_history.h"
#include "loader_copy.h"
#include "platform/errors.h"
#include "simulator_process.h"
#include "teacher_log_rows.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int QuickEvents = 100;
constexpr int StoppedExitCode = 130;
// Live mode's start: the database connected, the terminal reached and its (empty) log loaded.
constexpr int ReconcileWaitMs = 60000;
constexpr int StopWaitMs = 10000;

struct Options {
    int events = 1000;
    bench::live::FeedPace pace;
    QString terminalAddress;
    QString loaderProgram;
    QString simulatorProgram;
    QString csvFile;
};

void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

double number(const QCommandLineParser& parser, const QString& option, double low, double high) {
    bool ok = false;
    const double value = parser.value(option).toDouble(&ok);
    if (!ok || value < low || value > high) {
        throw platform::InputError(QStringLiteral("--%1 %2: a number from %3 to %4 is expected")
                                       .arg(option, parser.value(option))
                                       .arg(low)
                                       .arg(high));
    }
    return value;
}

int wholeNumber(const QCommandLineParser& parser, const QString& option, int low, int high) {
    bool ok = false;
    const int value = parser.value(option).toInt(&ok);
    if (!ok || value < low || value > high) {
        throw platform::InputError(
            QStringLiteral("--%1 %2: a whole number from %3 to %4 is expected")
                .arg(option, parser.value(option))
                .arg(low)
                .arg(high));
    }
    return value;
}

Options parseOptions(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Measures how soon live mode commits the sign-ins a simulated terminal "
                       "pushes, against the Firebird server."));
    parser.addHelpOption();
    const QList<QCommandLineOption> options{
        {QStringLiteral("events"), QStringLiteral("Events to feed."), QStringLiteral("N"),
         QStringLiteral("1000")},
        {QStringLiteral("rate"), QStringLiteral("Events fed a second."), QStringLiteral("R"),
         QStringLiteral("10")},
        {QStringLiteral("quick"),
         QStringLiteral("100 events unless --events is given: a try in half a minute.")},
        {QStringLiteral("give-up"),
         QStringLiteral("Count an event lost when live mode has not told it this many seconds "
                        "after it was fed."),
         QStringLiteral("SECONDS"), QStringLiteral("5")},
        {QStringLiteral("csv"), QStringLiteral("Where to write the CSV."), QStringLiteral("FILE"),
         QStringLiteral("build/bench/live-bench.csv")},
        {QStringLiteral("terminal-address"),
         QStringLiteral("Loopback address for the simulated terminal (port 4370)."),
         QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.89")},
        {QStringLiteral("loader"), QStringLiteral("The loader executable."), QStringLiteral("FILE"),
         QStringLiteral(LOADER_EXECUTABLE)},
        {QStringLiteral("simulator"), QStringLiteral("The terminal simulator executable."),
         QStringLiteral("FILE"), QStringLiteral(SIMULATOR)},
    };
    parser.addOptions(options);
    parser.process(application);

    Options result;
    result.events = parser.isSet(QStringLiteral("quick")) && !parser.isSet(QStringLiteral("events"))
                        ? QuickEvents
                        : wholeNumber(parser, QStringLiteral("events"), 1, 100000);
    result.pace.rate = number(parser, QStringLiteral("rate"), 0.1, 1000);
    result.pace.giveUp = std::chrono::milliseconds(
        static_cast<qint64>(number(parser, QStringLiteral("give-up"), 1, 600) * 1000));
    result.csvFile = parser.value(QStringLiteral("csv"));
    result.terminalAddress = parser.value(QStringLiteral("terminal-address"));
    result.loaderProgram = parser.value(QStringLiteral("loader"));
    result.simulatorProgram = parser.value(QStringLiteral("simulator"));
    for (const QString& program : {result.loaderProgram, result.simulatorProgram}) {
        if (!QFile::exists(program)) {
            throw platform::InputError(QStringLiteral("%1 does not exist").arg(program));
        }
    }
    return result;
}

// SIGINT and SIGTERM for the benchmark, asked for when convenient: it then ends live mode, the
// simulator and the database as after a run. Made before any other thread, which all inherit
// the blocked signals (the database client would otherwise take them for itself).
class StopSignals {
public:
    StopSignals() {
        sigset_t stopSet;
        sigemptyset(&stopSet);
        sigaddset(&stopSet, SIGINT);
        sigaddset(&stopSet, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
        descriptor_ = ::signalfd(-1, &stopSet, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }

    bool Requested() {
        signalfd_siginfo taken{};
        if (!requested_ && descriptor_ >= 0 &&
            ::read(descriptor_, &taken, sizeof taken) == static_cast<ssize_t>(sizeof taken)) {
            std::fprintf(stderr, "live_bench: stopping\n");
            requested_ = true;
        }
        return requested_;
    }

private:
    int descriptor_ = -1;
    bool requested_ = false;
};

class Stopped : public platform::LoaderError {
public:
    Stopped() : platform::LoaderError(QStringLiteral("stopped")) {}
};

// Waits until live mode's first reconciliation is in its history, and a success.
void waitForReconciliation(QProcess& live, const LoaderCopy& copy, StopSignals& stop) {
    const QDeadlineTimer deadline(ReconcileWaitMs);
    for (;;) {
        for (const load::HistoryEntry& run : load::ReadHistory(copy.HistoryFile()).runs) {
            if (run.kind == load::RunKind::Reconciliation) {
                // The terminal's log is empty: nothing new is the reconciliation's success.
                if (run.outcome != load::RunOutcome::NothingNew &&
                    run.outcome != load::RunOutcome::Committed) {
                    throw platform::LoaderError(
                        QStringLiteral("live mode's first reconciliation failed: %1")
                            .arg(QString::fromUtf8(
                                QJsonDocument(run.record).toJson(QJsonDocument::Compact))));
                }
                return;
            }
        }
        if (stop.Requested()) {
            throw Stopped();
        }
        if (live.state() == QProcess::NotRunning || deadline.hasExpired()) {
            throw platform::LoaderError(
                QStringLiteral("live mode did not reconcile within %1 s: %2")
                    .arg(ReconcileWaitMs / 1000)
                    .arg(QString::fromUtf8(live.readAllStandardError())));
        }
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
}

// The largest resident set the running process has had (VmHWM), 0 when it cannot be read.
qint64 peakMemoryBytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return 0;
}

// Ends live mode as a service stop does; a mode that does not end within the wait is killed.
void stopLive(QProcess& live) {
    if (live.state() == QProcess::NotRunning) {
        return;
    }
    ::kill(static_cast<pid_t>(live.processId()), SIGTERM);
    const LoaderCopy::Finished finished = LoaderCopy::Wait(live, StopWaitMs);
    if (finished.exitCode != 0) {
        std::fprintf(stderr, "live_bench: live mode ended with %d; its errors: %s\n",
                     finished.exitCode, qPrintable(finished.errors.right(2000)));
    }
}

// Live mode must not outlive the benchmark, nor hold the database the benchmark drops, however
// the run ends.
class LiveStop {
public:
    explicit LiveStop(QProcess& live) : live_(live) {}
    LiveStop(const LiveStop&) = delete;
    LiveStop& operator=(const LiveStop&) = delete;
    ~LiveStop() { stopLive(live_); }

private:
    QProcess& live_;
};

bench::live::LiveResult run(const Options& options, StopSignals& stop) {
    bench::live::LiveResult result;
    result.events = options.events;
    result.rate = options.pace.rate;
    const bench::school::TerminalLog events = bench::live::Events(options.events);

    QTemporaryDir work;
    if (!work.isValid()) {
        throw platform::InputError(
            QStringLiteral("cannot make a work folder: %1").arg(work.errorString()));
    }
    print(QStringLiteral("live_bench: the school of %1 teachers in a new database")
              .arg(bench::school::Teachers));
    const TestDatabase database(bench::school::FillSql(options.terminalAddress, true));
    const LoaderCopy copy(work.filePath(QStringLiteral("loader")), options.loaderProgram);
    copy.WriteSettings(database, QString(), firebird::Host());

    SimulatorProcess simulator;
    const QString image = WriteDeviceImage(work.filePath(QStringLiteral("image.txt")), {});
    if (!simulator.Start(options.simulatorProgram,
                         TerminalArguments(image, options.terminalAddress) +
                             QStringList{QStringLiteral("--events-from-stdin")})) {
        throw platform::LoaderError(
            QStringLiteral("the terminal simulator did not start: %1").arg(simulator.Error()));
    }
    const std::unique_ptr<QProcess> live = copy.Start({QStringLiteral("--live")});
    const LiveStop liveStop(*live);
    waitForReconciliation(*live, copy, stop);
    print(QStringLiteral("live_bench: live mode reconciled; feeding %1 events at %2 a second")
              .arg(options.events)
              .arg(options.pace.rate));
    bench::live::FeedAndTime(
        simulator, *live, events, options.pace, [&stop] { return stop.Requested(); }, result);
    result.peakMemoryBytes = peakMemoryBytes(live->processId());
    stopLive(*live);
    if (stop.Requested()) {
        throw Stopped();
    }
    const std::unique_ptr<db::Connection> connection = database.Connect();
    result.rowsDifference = bench::CompareLogRows(bench::ReadLogRows(*connection), events.rows);
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    StopSignals stop;
    QCoreApplication application(argc, argv);
    Options options;
    try {
        options = parseOptions(application);
    } catch (const platform::LoaderError& error) {
        std::fprintf(stderr, "live_bench: %s\n", error.what());
        return 2;
    }
    bench::live::LiveResult result;
    try {
        result = run(options, stop);
    } catch (const Stopped&) {
        print(QStringLiteral("live_bench: stopped; no CSV written"));
        return StoppedExitCode;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "live_bench: %s\n", error.what());
        return 2;
    }
    for (const QString& line : bench::live::ReportLines(result)) {
        print(line);
    }
    try {
        bench::live::WriteCsv(options.csvFile, result);
    } catch (const platform::LoaderError& error) {
        std::fprintf(stderr, "live_bench: %s\n", error.what());
        return 2;
    }
    print(QStringLiteral("CSV: %1").arg(options.csvFile));
    return bench::live::Sound(result) ? 0 : 1;
}
