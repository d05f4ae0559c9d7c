// load_bench_measure: runs one program for load_bench and writes what it took. load_bench is
// large by the time it starts a run, and a process started from it straight away would count
// load_bench's memory in its own peak (the kernel keeps the peak of the memory a process
// replaces when it starts another program). This small program starts the measured one from
// its own small memory instead, waits for it and writes one line to the result file:
//   <exit code> <signal> <seconds> <peak resident kilobytes>
// The measured program inherits the environment, folder and open files, and is killed when
// this program is. Exit code 0 when the line was written, 125 when the program could not be
// run or measured.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Failed = 125;
constexpr int ExecFailed = 127;

int fail(const char* what) {
    std::fprintf(stderr, "load_bench_measure: %s: %s\n", what, std::strerror(errno));
    return Failed;
}

double now() {
    timespec clock{};
    clock_gettime(CLOCK_MONOTONIC, &clock);
    return double(clock.tv_sec) + double(clock.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: load_bench_measure RESULT-FILE PROGRAM [ARGUMENTS...]\n");
        return Failed;
    }
    const pid_t parent = getpid();
    const double started = now();
    const pid_t child = fork();
    if (child < 0) {
        return fail("fork");
    }
    if (child == 0) {
        // Killed with this program, so that a run stopped from outside leaves nothing behind.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            _exit(ExecFailed);
        }
        execv(argv[2], argv + 2);
        std::fprintf(stderr, "load_bench_measure: cannot run %s: %s\n", argv[2],
                     std::strerror(errno));
        _exit(ExecFailed);
    }
    int status = 0;
    rusage usage{};
    while (wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            return fail("wait4");
        }
    }
    const double seconds = now() - started;
    std::FILE* result = std::fopen(argv[1], "w");
    if (result == nullptr) {
        return fail(argv[1]);
    }
    const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const bool written =
        std::fprintf(result, "%d %d %.6f %ld\n", exitCode, signal, seconds, usage.ru_maxrss) > 0;
    if (std::fclose(result) != 0 || !written) {
        return fail(argv[1]);
    }
    return 0;
}
