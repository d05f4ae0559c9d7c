#include "failure_command.h"

#include "app_logging.h"

#include <QProcess>
#include <csignal>
#include <unistd.h>

namespace {

// After the kill, the time the command's end may take to be seen.
constexpr int kReapMilliseconds = 5000;

void tell(const QString& command, const QString& what) {
    qCWarning(lcApp, "the OnFailure command '%s' %s", qUtf8Printable(command),
              qUtf8Printable(what));
}

} // namespace

bool RunFailureCommand(const QString& command, std::chrono::seconds timeout,
                       const QByteArray& record, const QString& outcome) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kOutcomeVariable), outcome);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setChildProcessModifier([] {
        // A group of its own, so that a command over its time is killed with all it started;
        // what it prints goes to standard error, beside the loader's own messages.
        ::setpgid(0, 0);
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
    });
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    if (!process.waitForStarted()) {
        tell(command, QStringLiteral("cannot start: %1").arg(process.errorString()));
        return false;
    }
    // A command that does not read its input still gets to run: the pipe's buffer takes the
    // record, or its end is closed when the command ends.
    process.write(record);
    process.closeWriteChannel();
    const auto milliseconds =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count());
    if (!process.waitForFinished(milliseconds)) {
        ::kill(-static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(kReapMilliseconds);
        tell(command,
             QStringLiteral("ran longer than %1 seconds (OnFailureTimeoutSeconds) and was killed")
                 .arg(timeout.count()));
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit) {
        tell(command, QStringLiteral("was ended by a signal"));
        return false;
    }
    if (process.exitCode() != 0) {
        tell(command, QStringLiteral("ended with exit code %1").arg(process.exitCode()));
        return false;
    }
    return true;
}
