/*
 * Runs one load path on one case and checks its result. It builds a test database holding the
 * case's existing rows and puts a relay with the case's delay in front of the server. Then it runs
 * either the floor program or a private copy of the loader through that relay under RunMeasured,
 * and checks the exit status, the loader's summary line, the relay and the final TCHLOG rows.
 * headlessEnvironment and expectedSummary serve only the loader branch, and checkFinished turns
 * any unsuccessful end into a LoaderError quoting both outputs. Any failed check throws, so a
 * PathResult comes back only for a run whose rows came out exactly right.
 */
#include "path_run.h"

#include "db/connection.h"
#include "firebird_fixture.h"
#include "link_relay.h"
#include "load/download_run.h"
#include "loader_copy.h"
#include "measured_process.h"
#include "platform/errors.h"
#include "teacher_log_rows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>

namespace bench {

namespace {

// The environment of a scheduled start: no display, and folders of the run's own for the
// single-instance block and the language setting.
QProcessEnvironment headlessEnvironment(const QString& folder) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Starting from the bench's own environment, these three are dropped so the child does not
    // inherit the bench's display settings.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QLatin1String(name));
    }
    const QDir dir(folder);
    // mkpath also succeeds when the folder already exists, so only a real failure stops the run,
    // and it does so before anything is started.
    for (const char* sub : {"runtime", "config"}) {
        if (!dir.mkpath(QLatin1String(sub))) {
            throw platform::InputError(QStringLiteral("cannot make %1 in %2").arg(sub, folder));
        }
    }
    // Only the owner may read, write or enter the runtime folder, the mode the XDG base directory
    // rules ask of XDG_RUNTIME_DIR; the result of setPermissions is not checked.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    // The run history of each run goes with it.
    environment.remove(QStringLiteral("STATE_DIRECTORY"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), dir.filePath(QStringLiteral("state")));
    return environment;
}

// The loader reads every record, inserts the new ones and finds the existing ones present; late
// counts only the new rows (from index ExistingRecords on) whose type is "L". Example: 10 rows
// with 4 existing and two "L" rows among rows 4 to 9 gives read 10, inserted 6, alreadyPresent 4,
// late 2. rows must hold at least ExistingRecords entries.
QString expectedSummary(const LoadCase& loadCase, const QList<LogRow>& rows) {
    load::RunSummary summary;
    summary.read = loadCase.records;
    summary.inserted = loadCase.NewRecords();
    summary.alreadyPresent = loadCase.ExistingRecords();
    summary.late = static_cast<int>(
        std::count_if(rows.cbegin() + loadCase.ExistingRecords(), rows.cend(),
                      [](const LogRow& row) { return row.logType == QLatin1String("L"); }));
    summary.committed = true;
    return load::SummaryLine(summary);
}

void checkFinished(const MeasuredRun& run, const QString& what) {
    // A signal also fails this test, since MeasuredRun keeps exitCode at -1 then; only the last
    // 2000 bytes of each stream are quoted.
    if (run.exitCode != 0) {
        throw platform::LoaderError(QStringLiteral("%1 ended with %2; output: %3; errors: %4")
                                        .arg(what,
                                             run.signal != 0
                                                 ? QStringLiteral("signal %1").arg(run.signal)
                                                 : QStringLiteral("exit code %1").arg(run.exitCode),
                                             QString::fromUtf8(run.output.right(2000)).trimmed(),
                                             QString::fromUtf8(run.errors.right(2000)).trimmed()));
    }
}

} // namespace

PathResult RunPath(const BenchSetup& setup, const LoadCase& loadCase, LoadPath path,
                   const school::TerminalLog& log) {
    // The database lives for the whole function, so the later connection reads back the same one.
    const TestDatabase database(school::FillSql(setup.terminalAddress, loadCase.keyed));
    {
        const std::unique_ptr<db::Connection> connection = database.Connect();
        InsertLogRows(*connection, log.rows.mid(0, loadCase.ExistingRecords()));
    }
    // The XXXXXX part is replaced by a unique name, and QTemporaryDir removes the folder with its
    // files when it goes out of scope.
    QTemporaryDir folder(QDir(setup.workFolder).filePath(QStringLiteral("run-XXXXXX")));
    if (!folder.isValid()) {
        throw platform::InputError(QStringLiteral("cannot make a folder in %1: %2")
                                       .arg(setup.workFolder, folder.errorString()));
    }
    const QString relayHost = QStringLiteral("127.0.0.1");
    // Port 0 lets the system choose a free loopback port, which relay.Port() then reports for the
    // connect strings.
    relay::LinkRelay relay(relayHost, 0, setup.serverHost, setup.serverPort);
    relay.SetDelay(std::chrono::microseconds(loadCase.delayUs));

    MeasuredRun run;
    if (path == LoadPath::Floor) {
        const QString rowsFile = folder.filePath(QStringLiteral("new-rows.txt"));
        WriteLogRowsFile(rowsFile, log.rows.mid(loadCase.ExistingRecords()));
        const QString connectString =
            QStringLiteral("%1/%2:%3").arg(relayHost).arg(relay.Port()).arg(database.Path());
        run = RunMeasured(
            setup.floorProgram,
            {QStringLiteral("--database"), connectString, QStringLiteral("--rows"), rowsFile},
            QProcessEnvironment::systemEnvironment(), folder.path(), setup.runTimeout);
        checkFinished(run, QStringLiteral("the floor insert"));
    } else {
        // The settings file names the server through the relay, in the Windows form users
        // copy (\\host/port\share), and the load path to take.
        const LoaderCopy loader(folder.path(), setup.loaderProgram);
        loader.WriteSettings(database,
                             QStringLiteral("[Database]\nLoadPath=%1\n[Archive]\nEnabled=%2\n")
                                 .arg(PathName(path))
                                 .arg(setup.archive ? 1 : 0),
                             QStringLiteral("%1/%2").arg(relayHost).arg(relay.Port()));
        const QString program = loader.Program();
        run = RunMeasured(program, {}, headlessEnvironment(folder.path()), folder.path(),
                          setup.runTimeout);
        checkFinished(run, QStringLiteral("the loader"));
        // Only the last line of the trimmed output is compared, so earlier progress lines do not
        // matter.
        const QString summary =
            QString::fromUtf8(run.output).trimmed().split(QLatin1Char('\n')).last();
        const QString expected = expectedSummary(loadCase, log.rows);
        if (summary != expected) {
            throw platform::LoaderError(
                QStringLiteral("the loader said \"%1\" where \"%2\" was expected")
                    .arg(summary, expected));
        }
    }
    // A relay failure fails the run even when the program itself ended well.
    if (!relay.Failure().isEmpty()) {
        throw platform::LoaderError(QStringLiteral("the relay failed: %1").arg(relay.Failure()));
    }
    const relay::RelayCounts counts = relay.Counts();

    const std::unique_ptr<db::Connection> connection = database.Connect();
    // The table is compared with all of the log's rows, existing and new, so a lost, repeated or
    // changed row shows up here.
    const QString difference = CompareLogRows(ReadLogRows(*connection), log.rows);
    if (!difference.isEmpty()) {
        throw platform::LoaderError(difference);
    }

    PathResult result;
    result.loadCase = loadCase;
    result.path = path;
    result.seconds = run.seconds;
    result.peakMemoryBytes = run.peakMemoryBytes;
    result.roundTrips = counts.roundTrips;
    result.bytesToServer = counts.bytesToTarget;
    result.bytesToClient = counts.bytesToClients;
    return result;
}

} // namespace bench
