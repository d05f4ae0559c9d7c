/*
 * Runs a copy of the loader executable as a child process in a folder of its own, as a scheduler
 * would start it. The constructor places the executable there once, and WriteSettings puts the ini
 * beside it. Environment builds the child's variables and creates its runtime folder. Start
 * launches the process without waiting, and Wait collects its exit code, output and time. Run
 * chains the two, and RunThroughShell runs shell lines first and then replaces the shell with the
 * loader.
 */
#include "loader_copy.h"

#include "db/connection_logon.h"
#include "db/connection_settings.h"
#include "firebird_fixture.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <stdexcept>

LoaderCopy::LoaderCopy(const QString& folder, const QString& executable)
    : folder_(folder), program_(folder + QStringLiteral("/attendance-loader")) {
    QDir().mkpath(folder_);
    const QString source = executable.isEmpty() ? QStringLiteral(LOADER_EXECUTABLE) : executable;
    // An existing copy is kept and never overwritten. A second LoaderCopy on the same folder
    // therefore reuses the first executable, even when a different one is named.
    if (!QFile::exists(program_) && !QFile::copy(source, program_)) {
        throw std::runtime_error("cannot copy the loader into " + folder_.toStdString());
    }
}

void LoaderCopy::WriteSettings(const TestDatabase& database, const QString& extra,
                               const QString& connectHost) const {
    // The generator is seeded with a constant, so the scrambled password is produced from the same
    // random sequence each time.
    QRandomGenerator random(7);
    const QString host = connectHost.isEmpty() ? QStringLiteral("localhost") : connectHost;
    QFile file(program_ + QStringLiteral(".ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write the settings file");
    }
    // The extra text goes after the [DEFAULT] section, so it can only add further lines or
    // sections. It does not change the database entry.
    file.write(QStringLiteral("[Company List]\nSchooldb=\\\\%1\\fb;%2\n[DEFAULT]\nSYSDBA=%3\n%4")
                   .arg(host, database.Path(),
                        db::QuotedSettingsValue(db::ScramblePassword(firebird::Password(), random)),
                        extra)
                   .toUtf8());
    KeepSettingsPrivate(file.fileName());
}

QString LoaderCopy::HistoryFile() const {
    // This path matches where Environment points XDG_STATE_HOME, so it applies to runs started
    // through Start, Run or RunThroughShell.
    return folder_ + QStringLiteral("/state/attendance-loader/history.jsonl");
}

QProcessEnvironment LoaderCopy::Environment(const QProcessEnvironment& extra) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without DISPLAY and WAYLAND_DISPLAY, no graphical session is named to the child, so it runs
    // as it would with no desktop.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder_ + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_ + QStringLiteral("/config"));
    // Any STATE_DIRECTORY inherited from this process is dropped, so it does not reach the copy.
    env.remove(QStringLiteral("STATE_DIRECTORY"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), folder_ + QStringLiteral("/state"));
    // Extra variables are inserted last, so they override any set above, including the copy's own
    // folders.
    for (const QString& name : extra.keys()) {
        env.insert(name, extra.value(name));
    }
    QDir().mkpath(folder_ + QStringLiteral("/runtime"));
    // The base directory specification requires the runtime folder to be owner-only (0700); here
    // the permissions are set after the folder exists.
    QFile::setPermissions(folder_ + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return env;
}

std::unique_ptr<QProcess> LoaderCopy::Start(const QStringList& arguments,
                                            const QProcessEnvironment& extra) const {
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(Environment(extra));
    // start returns at once. A program that fails to start shows up only in Wait, as exitCode -1.
    process->start(program_, arguments);
    return process;
}

LoaderCopy::Finished LoaderCopy::Wait(QProcess& process, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    Finished finished;
    // The exit code is kept only for a normal exit within the timeout. On a crash or a timeout the
    // process is killed and given up to 5 s to die before its output is read, and exitCode stays
    // -1.
    if (process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit) {
        finished.exitCode = process.exitCode();
    } else {
        process.kill();
        process.waitForFinished(5000);
    }
    // This measures only the wait itself; Run overwrites it with the time from before the start.
    finished.milliseconds = clock.elapsed();
    finished.output = QString::fromUtf8(process.readAllStandardOutput());
    finished.errors = QString::fromUtf8(process.readAllStandardError());
    return finished;
}

LoaderCopy::Finished LoaderCopy::Run(int timeoutMs, const QStringList& arguments,
                                     const QProcessEnvironment& extra) const {
    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<QProcess> process = Start(arguments, extra);
    Finished finished = Wait(*process, timeoutMs);
    finished.milliseconds = clock.elapsed();
    return finished;
}

LoaderCopy::Finished LoaderCopy::RunThroughShell(const QString& before, int timeoutMs) const {
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"), QStringLiteral("%1\nexec \"$0\"").arg(before), program_});
    return Wait(process, timeoutMs);
}
