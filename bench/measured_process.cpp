/*
 * Runs a program under a measuring executable and collects the outcome. spawn starts
 * MEASURE_EXECUTABLE with the result file and the program as arguments, redirecting stdout and
 * stderr into files in the run folder. waitForEnd waits on a pidfd until the end or a timeout,
 * reap collects the exit status, and RunMeasured then reads back the four figures in measured.txt.
 * The running pid and stopped flag, guarded by runningMutex, let StopMeasuredRuns kill the current
 * child and make later spawns refuse to start. Failures and stops are reported by throwing
 * platform errors.
 */
#include "measured_process.h"

#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {

namespace {

// running is 0 while no child is recorded. The mutex ties the stop check in spawn to recording the
// pid, so a stop cannot fall between the two.
std::mutex runningMutex;
pid_t running = 0;
std::atomic<bool> stopped{false};

// Owns the spawn file actions and attributes, releasing them when it goes out of scope; it cannot
// be copied, since a copy would release them twice.
class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;
    ~SpawnSettings() {
        posix_spawnattr_destroy(&attributes_);
        posix_spawn_file_actions_destroy(&actions_);
    }
    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

// Pointers to the texts, ended by a null pointer, as exec takes them.
std::vector<char*> pointers(std::vector<QByteArray>& texts) {
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (QByteArray& text : texts) {
        list.push_back(text.data());
    }
    list.push_back(nullptr);
    return list;
}

QByteArray readFile(const QString& name) {
    QFile file(name);
    // A missing or unreadable file gives empty bytes, not an error.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits until the process has ended, or the timeout has passed; true when it ended.
bool waitForEnd(pid_t pid, std::chrono::seconds timeout) {
    // A pidfd becomes readable when the process ends, so a positive poll result means it ended and
    // zero means the timeout passed.
    const int handle = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) {
        throw platform::SystemError(errno, QStringLiteral("pidfd_open"));
    }
    pollfd polled{handle, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int ready = 0;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // After an interruption the wait resumes with the time left to the deadline, clamped at
        // zero for one last immediate check.
        ready = ::poll(&polled, 1, static_cast<int>(std::max<qint64>(0, left.count())));
        if (ready >= 0 || errno != EINTR) {
            break;
        }
    }
    // errno is saved before close can overwrite it.
    const int error = errno;
    ::close(handle);
    if (ready < 0) {
        throw platform::SystemError(error, QStringLiteral("poll"));
    }
    return ready > 0;
}

// Starts the measuring program with the child's standard files, folder and signals.
pid_t spawn(std::vector<QByteArray>& arguments, const QProcessEnvironment& environment,
            const QString& folder) {
    const QDir dir(folder);
    const QByteArray outputFile = QFile::encodeName(dir.filePath(QStringLiteral("stdout.txt")));
    const QByteArray errorFile = QFile::encodeName(dir.filePath(QStringLiteral("stderr.txt")));
    const QByteArray folderName = QFile::encodeName(folder);
    SpawnSettings settings;
    // The child reads from /dev/null, writes to freshly truncated files in the folder, and starts
    // in that folder.
    posix_spawn_file_actions_addopen(settings.actions(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(settings.actions(), STDOUT_FILENO, outputFile.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(settings.actions(), STDERR_FILENO, errorFile.constData(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(settings.actions(), folderName.constData());
    // The benchmark keeps its stop signals for itself; the runs get the usual ones.
    sigset_t none;
    // An empty mask and default actions for these signals keep the child from inheriting whatever
    // the benchmark blocks or ignores.
    sigemptyset(&none);
    sigset_t usual;
    sigemptyset(&usual);
    for (const int signal : {SIGINT, SIGTERM, SIGPIPE}) {
        sigaddset(&usual, signal);
    }
    posix_spawnattr_setsigmask(settings.attributes(), &none);
    posix_spawnattr_setsigdefault(settings.attributes(), &usual);
    posix_spawnattr_setflags(settings.attributes(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<QByteArray> environmentTexts;
    for (const QString& entry : environment.toStringList()) {
        environmentTexts.push_back(entry.toLocal8Bit());
    }
    std::vector<char*> argv = pointers(arguments);
    std::vector<char*> envp = pointers(environmentTexts);
    // The lock is held through the spawn until the pid is recorded.
    const std::lock_guard lock(runningMutex);
    if (stopped) {
        throw platform::LoaderError(QStringLiteral("stopped"));
    }
    pid_t pid = 0;
    // posix_spawn returns its error number instead of setting errno; the first argument is also
    // the program path.
    const int spawned = ::posix_spawn(&pid, argv.front(), settings.actions(), settings.attributes(),
                                      argv.data(), envp.data());
    if (spawned != 0) {
        throw platform::SystemError(
            spawned, QStringLiteral("posix_spawn %1").arg(QString::fromLocal8Bit(argv.front())));
    }
    running = pid;
    return pid;
}

// Reaps the measuring program; its exit code.
int reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            throw platform::SystemError(errno, QStringLiteral("waitpid"));
        }
    }
    const std::lock_guard lock(runningMutex);
    running = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

MeasuredRun RunMeasured(const QString& program, const QStringList& arguments,
                        const QProcessEnvironment& environment, const QString& folder,
                        std::chrono::seconds timeout) {
    const QString resultFile = QDir(folder).filePath(QStringLiteral("measured.txt"));
    // The measurer receives the result file and the program, followed by the program's own
    // arguments.
    std::vector<QByteArray> argumentTexts{QFile::encodeName(QStringLiteral(MEASURE_EXECUTABLE)),
                                          QFile::encodeName(resultFile),
                                          QFile::encodeName(program)};
    for (const QString& argument : arguments) {
        argumentTexts.push_back(argument.toLocal8Bit());
    }
    const pid_t pid = spawn(argumentTexts, environment, folder);
    bool ended = false;
    try {
        // If waiting fails, the child is killed and reaped before the error is passed on, so no
        // process is left behind.
        ended = waitForEnd(pid, timeout);
    } catch (const platform::SystemError&) {
        ::kill(pid, SIGKILL);
        reap(pid);
        throw;
    }
    if (!ended) {
        // The measured program goes with it.
        ::kill(pid, SIGKILL);
    }
    // Reaped in every case, also after a kill, which also clears running.
    const int measureExit = reap(pid);
    MeasuredRun run;
    run.output = readFile(QDir(folder).filePath(QStringLiteral("stdout.txt")));
    run.errors = readFile(QDir(folder).filePath(QStringLiteral("stderr.txt")));
    // The stop is checked only after the child has been reaped and its output read.
    if (stopped) {
        throw platform::LoaderError(QStringLiteral("stopped"));
    }
    if (!ended) {
        // Only the last 2000 bytes of stderr go into the message.
        throw platform::LoaderError(QStringLiteral("%1 ran longer than %2 s and was killed; its "
                                                   "errors: %3")
                                        .arg(program)
                                        .arg(timeout.count())
                                        .arg(QString::fromUtf8(run.errors.right(2000))));
    }
    // Four space-separated figures: the program's exit code, a signal number, seconds, and peak
    // memory in KiB, which is multiplied by 1024 into bytes.
    const QStringList figures =
        QString::fromLatin1(readFile(resultFile)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // ok stays true only if the measurer exited with 0, exactly four figures were read, and each
    // of them parsed.
    bool ok = measureExit == 0 && figures.size() == 4;
    bool each = false;
    run.exitCode = figures.value(0).toInt(&each);
    ok = ok && each;
    run.signal = figures.value(1).toInt(&each);
    ok = ok && each;
    run.seconds = figures.value(2).toDouble(&each);
    ok = ok && each;
    // trimmed removes surrounding whitespace, such as a final line break, from the last figure.
    run.peakMemoryBytes = figures.value(3).trimmed().toLongLong(&each) * 1024;
    ok = ok && each;
    if (!ok) {
        throw platform::LoaderError(QStringLiteral("%1 could not be measured: %2")
                                        .arg(program, QString::fromUtf8(run.errors.right(2000))));
    }
    return run;
}

void StopMeasuredRuns() {
    const std::lock_guard lock(runningMutex);
    // Set under the lock, so a spawn either sees the flag or has already recorded the pid killed
    // here.
    stopped = true;
    if (running != 0) {
        ::kill(running, SIGKILL);
    }
}

bool MeasuredRunsStopped() {
    // An atomic read, without the lock.
    return stopped;
}

} // namespace bench
