// load_bench: how fast the loader fills TCHLOG, path by path. For each case - N records on a
// simulated terminal, a share E of them already in TCHLOG, TCHLOG with or without its key, the
// link to the server direct or 0.5 ms slower each way - it runs the real loader headless with
// LoadPath=batched and LoadPath=literal, and the floor (the new rows alone through one prepared
// INSERT), each against a new database and through a relay that counts the round trips, and
// checks the rows each run leaves. Prints progress and a table; writes a CSV and a chart.
// Exit code 0 when every run that was made was right, 1 when one failed, 2 when the benchmark
// cannot start. `load_bench --help` lists the options; scripts/bench runs it.

#include "bench_school.h"
#include "load_cases.h"
#include "load_chart.h"
#include "load_report.h"
#include "load_results.h"
#include "measured_process.h"
#include "path_run.h"
#include "platform/errors.h"
#include "simulator_process.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <thread>

namespace {

constexpr int QuickMaxRecords = 10000;
constexpr int QuickLimitSeconds = 10;
constexpr int StoppedExitCode = 130;
// The terminal's port, which the loader always dials.
constexpr auto TerminalPort = "4370";

struct Options {
    bench::CaseSelection selection;
    QList<bench::LoadPath> paths;
    bench::BenchSetup setup;
    QString simulatorProgram;
    double limitSeconds = 180;
    QString csvFile;
    QString chartFile;
};

void print(const QString& line) {
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QList<int> integers(const QCommandLineParser& parser, const QString& option, int low, int high) {
    QList<int> values;
    for (const QString& item : parser.value(option).split(QLatin1Char(','))) {
        bool ok = false;
        const int value = item.trimmed().toInt(&ok);
        if (!ok || value < low || value > high) {
            throw platform::InputError(QStringLiteral("--%1 %2: whole numbers from %3 to %4, "
                                                      "separated by commas, are expected")
                                           .arg(option, parser.value(option))
                                           .arg(low)
                                           .arg(high));
        }
        if (!values.contains(value)) {
            values.append(value);
        }
    }
    return values;
}

QStringList names(const QCommandLineParser& parser, const QString& option,
                  const QStringList& allowed) {
    QStringList values;
    for (const QString& item : parser.value(option).split(QLatin1Char(','))) {
        const QString name = item.trimmed();
        if (!allowed.contains(name)) {
            throw platform::InputError(
                QStringLiteral("--%1 %2: some of %3 are expected")
                    .arg(option, parser.value(option), allowed.join(QLatin1Char(','))));
        }
        if (!values.contains(name)) {
            values.append(name);
        }
    }
    return values;
}

Options parseOptions(const QCoreApplication& application) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Measures the loader's load paths against the Firebird server and a simulated terminal."));
    parser.addHelpOption();
    const QList<QCommandLineOption> options{
        {QStringLiteral("quick"),
         QStringLiteral("Only the cases of up to 10,000 records, and a limit of 10 s unless "
                        "--limit is given: a try in a minute or two.")},
        {QStringLiteral("records"), QStringLiteral("Record counts on the terminal."),
         QStringLiteral("LIST"), QStringLiteral("1000,10000,100000")},
        {QStringLiteral("existing"),
         QStringLiteral("Percentages of the records already in TCHLOG."), QStringLiteral("LIST"),
         QStringLiteral("0,95")},
        {QStringLiteral("tables"), QStringLiteral("TCHLOG kinds: keyed, keyless."),
         QStringLiteral("LIST"), QStringLiteral("keyed,keyless")},
        {QStringLiteral("paths"), QStringLiteral("Paths: batched, literal, floor."),
         QStringLiteral("LIST"), QStringLiteral("batched,literal,floor")},
        {QStringLiteral("no-archive"),
         QStringLiteral("The loader keeps no archive of its reads ([Archive] Enabled=0): run "
                        "with and without to measure what the archive costs.")},
        {QStringLiteral("no-delay"),
         QStringLiteral("Leave out the cases with 0.5 ms added each way.")},
        {QStringLiteral("limit"),
         QStringLiteral("Leave out a loader run whose estimate is over this many seconds."),
         QStringLiteral("SECONDS"), QStringLiteral("180")},
        {QStringLiteral("run-timeout"),
         QStringLiteral("Kill a run that takes longer than this and count it failed."),
         QStringLiteral("SECONDS"), QStringLiteral("900")},
        {QStringLiteral("csv"), QStringLiteral("Where to write the CSV."), QStringLiteral("FILE"),
         QStringLiteral("build/bench/load-bench.csv")},
        {QStringLiteral("chart"),
         QStringLiteral("Where to write the chart (default: docs/load-bench.png for the whole "
                        "benchmark, beside the CSV for a part of it)."),
         QStringLiteral("FILE")},
        {QStringLiteral("terminal-address"),
         QStringLiteral("Loopback address for the simulated terminal (port 4370)."),
         QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.88")},
        {QStringLiteral("server"), QStringLiteral("The Firebird server."),
         QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:3050")},
        {QStringLiteral("loader"), QStringLiteral("The loader executable."), QStringLiteral("FILE"),
         QStringLiteral(LOADER_EXECUTABLE)},
        {QStringLiteral("floor"), QStringLiteral("The floor insert executable."),
         QStringLiteral("FILE"), QStringLiteral(FLOOR_EXECUTABLE)},
        {QStringLiteral("simulator"), QStringLiteral("The terminal simulator executable."),
         QStringLiteral("FILE"), QStringLiteral(SIMULATOR)},
    };
    parser.addOptions(options);
    parser.process(application);

    Options result;
    result.selection.records = integers(parser, QStringLiteral("records"), 1, 1000000);
    if (parser.isSet(QStringLiteral("quick"))) {
        result.selection.records.removeIf([](int count) { return count > QuickMaxRecords; });
    }
    result.selection.existingPercents = integers(parser, QStringLiteral("existing"), 0, 100);
    result.selection.tables.clear();
    for (const QString& table : names(parser, QStringLiteral("tables"),
                                      {QStringLiteral("keyed"), QStringLiteral("keyless")})) {
        result.selection.tables.append(table == QLatin1String("keyed"));
    }
    result.selection.delayed = !parser.isSet(QStringLiteral("no-delay"));
    result.setup.archive = !parser.isSet(QStringLiteral("no-archive"));
    for (const QString& path :
         names(parser, QStringLiteral("paths"),
               {QStringLiteral("batched"), QStringLiteral("literal"), QStringLiteral("floor")})) {
        result.paths.append(*bench::PathNamed(path));
    }
    result.limitSeconds =
        parser.isSet(QStringLiteral("quick")) && !parser.isSet(QStringLiteral("limit"))
            ? QuickLimitSeconds
            : integers(parser, QStringLiteral("limit"), 1, 86400).first();
    result.setup.runTimeout =
        std::chrono::seconds(integers(parser, QStringLiteral("run-timeout"), 10, 86400).first());
    const QStringList server = parser.value(QStringLiteral("server")).split(QLatin1Char(':'));
    bool portOk = false;
    const uint port = server.value(1).toUInt(&portOk);
    if (server.size() != 2 || server.first().isEmpty() || !portOk || port == 0 || port > 65535) {
        throw platform::InputError(QStringLiteral("--server %1: HOST:PORT is expected")
                                       .arg(parser.value(QStringLiteral("server"))));
    }
    result.setup.serverHost = server.first();
    result.setup.serverPort = static_cast<quint16>(port);
    result.setup.terminalAddress = parser.value(QStringLiteral("terminal-address"));
    result.setup.loaderProgram = parser.value(QStringLiteral("loader"));
    result.setup.floorProgram = parser.value(QStringLiteral("floor"));
    result.simulatorProgram = parser.value(QStringLiteral("simulator"));
    for (const QString& program :
         {result.setup.loaderProgram, result.setup.floorProgram, result.simulatorProgram}) {
        if (!QFile::exists(program)) {
            throw platform::InputError(QStringLiteral("%1 does not exist").arg(program));
        }
    }
    result.csvFile = parser.value(QStringLiteral("csv"));
    const bool whole =
        bench::SelectedCases(result.selection) == bench::SelectedCases(bench::CaseSelection{}) &&
        result.paths == bench::AllPaths();
    if (parser.isSet(QStringLiteral("chart"))) {
        result.chartFile = parser.value(QStringLiteral("chart"));
    } else if (whole) {
        result.chartFile = QStringLiteral("docs/load-bench.png");
    } else {
        result.chartFile =
            QFileInfo(result.csvFile).dir().filePath(QStringLiteral("load-bench.png"));
    }
    return result;
}

// The simulated terminal for one record count, serving the first records of the school's log.
std::unique_ptr<SimulatorProcess> startTerminal(const Options& options, const QString& folder,
                                                const bench::school::TerminalLog& log) {
    const QString image = folder + QStringLiteral("/device-image-%1.txt").arg(log.records.size());
    QFile file(image);
    const QByteArray text = terminal::FormatDeviceImage(log.records).toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush()) {
        throw platform::InputError(QStringLiteral("cannot write %1").arg(image));
    }
    auto simulator = std::make_unique<SimulatorProcess>();
    if (!simulator->Start(options.simulatorProgram,
                          {QStringLiteral("--image"), image, QStringLiteral("--address"),
                           options.setup.terminalAddress, QStringLiteral("--port"),
                           QLatin1String(TerminalPort), QStringLiteral("--idle-timeout"),
                           QStringLiteral("0")})) {
        throw platform::LoaderError(
            QStringLiteral("the terminal simulator did not start: %1").arg(simulator->Error()));
    }
    return simulator;
}

// Takes SIGINT and SIGTERM for the benchmark: the run under way is killed, the benchmark stops
// after the step it is in and drops its databases. Made before any other thread, which all
// inherit the blocked signals (the database client would otherwise take them for itself and cut
// its connections, and the benchmark would go on).
class StopSignalWatch {
public:
    StopSignalWatch() {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        thread_ = std::thread([this] {
            // Looks now and then whether the benchmark has ended, which then takes no signal.
            const timespec wait{0, 200000000L};
            while (!finished_) {
                if (sigtimedwait(&signals_, nullptr, &wait) > 0) {
                    std::fprintf(stderr, "load_bench: stopping\n");
                    bench::StopMeasuredRuns();
                    return;
                }
            }
        });
    }
    StopSignalWatch(const StopSignalWatch&) = delete;
    StopSignalWatch& operator=(const StopSignalWatch&) = delete;
    ~StopSignalWatch() {
        finished_ = true;
        thread_.join();
    }

private:
    sigset_t signals_{};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

bench::PathResult leftOut(const bench::LoadCase& loadCase, bench::LoadPath path,
                          const bench::Estimate& estimate, double limit) {
    bench::PathResult result;
    result.loadCase = loadCase;
    result.path = path;
    result.status = bench::PathResult::Status::LeftOut;
    result.note =
        QStringLiteral("estimated %1 s (from %2), over the limit of %3 s")
            .arg(QLocale(QLocale::English).toString(estimate.seconds, 'f', 0), estimate.basis)
            .arg(limit);
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    const StopSignalWatch stopSignals;
    // The chart is drawn on an image; no window is ever shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QElapsedTimer wholeRun;
    wholeRun.start();
    Options options;
    QTemporaryDir work;
    try {
        options = parseOptions(application);
        if (!work.isValid()) {
            throw platform::InputError(
                QStringLiteral("cannot make a work folder: %1").arg(work.errorString()));
        }
        options.setup.workFolder = work.path();
    } catch (const platform::LoaderError& error) {
        std::fprintf(stderr, "load_bench: %s\n", error.what());
        return 2;
    }

    const QList<bench::LoadCase> cases = bench::SelectedCases(options.selection);
    int largest = 0;
    for (const bench::LoadCase& loadCase : cases) {
        largest = std::max(largest, loadCase.records);
    }
    print(QStringLiteral("load_bench: %1 cases x %2 paths; the loader runs headless through a "
                         "relay to %3:%4")
              .arg(cases.size())
              .arg(options.paths.size())
              .arg(options.setup.serverHost)
              .arg(options.setup.serverPort));
    const bench::school::TerminalLog whole = bench::school::Log(largest);

    QList<bench::PathResult> results;
    std::unique_ptr<SimulatorProcess> simulator;
    int servedRecords = 0;
    int step = 0;
    const qsizetype steps = cases.size() * options.paths.size();
    for (const bench::LoadCase& loadCase : cases) {
        const bench::school::TerminalLog log{whole.records.mid(0, loadCase.records),
                                             whole.rows.mid(0, loadCase.records)};
        for (const bench::LoadPath path : options.paths) {
            ++step;
            const QString counter = QStringLiteral("[%1/%2] ").arg(step).arg(steps);
            if (path != bench::LoadPath::Floor) {
                const std::optional<bench::Estimate> estimate =
                    bench::EstimateSeconds(results, loadCase, path);
                if (estimate && estimate->seconds > options.limitSeconds) {
                    results.append(leftOut(loadCase, path, *estimate, options.limitSeconds));
                    print(counter + bench::ResultLine(results.last()));
                    continue;
                }
            }
            print(counter +
                  QStringLiteral("%1, %2: running").arg(loadCase.Name(), bench::PathName(path)));
            try {
                if (servedRecords != loadCase.records) {
                    simulator.reset();
                    simulator = startTerminal(options, work.path(), log);
                    servedRecords = loadCase.records;
                }
                results.append(bench::RunPath(options.setup, loadCase, path, log));
            } catch (const std::exception& error) {
                bench::PathResult failed;
                failed.loadCase = loadCase;
                failed.path = path;
                failed.status = bench::PathResult::Status::Failed;
                failed.note = QString::fromUtf8(error.what());
                results.append(failed);
            }
            if (bench::MeasuredRunsStopped()) {
                break;
            }
            print(counter + bench::ResultLine(results.last()));
        }
        if (bench::MeasuredRunsStopped()) {
            print(QStringLiteral("load_bench: stopped; no CSV or chart written"));
            return StoppedExitCode;
        }
    }
    simulator.reset();

    print(QString());
    print(bench::ResultTable(results));
    bool failures = false;
    for (const bench::PathResult& result : results) {
        if (!result.Measured()) {
            print(bench::ResultLine(result));
        }
        failures = failures || result.status == bench::PathResult::Status::Failed;
    }
    try {
        bench::WriteCsv(options.csvFile, results);
        bench::DrawLoadChart(results, options.chartFile);
    } catch (const platform::LoaderError& error) {
        std::fprintf(stderr, "load_bench: %s\n", error.what());
        return 2;
    }
    print(QStringLiteral("CSV: %1\nChart: %2\nWhole benchmark: %3 s")
              .arg(options.csvFile, options.chartFile)
              .arg(double(wholeRun.elapsed()) / 1000.0, 0, 'f', 0));
    return failures ? 1 : 0;
}
