#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <chrono>

namespace bench {

// What one finished process did and took.
struct MeasuredRun {
    int exitCode = -1; // -1 when a signal ended it
    int signal = 0;
    double seconds = 0;         // from its start to its end
    qint64 peakMemoryBytes = 0; // its largest resident set
    QByteArray output;
    QByteArray errors;
};

// Runs a program in a folder with the environment given, its standard output and error going
// to files there, and waits for its end. It is started through load_bench_measure, which takes
// its time and its peak memory (wait4) without counting this process's own memory. Throws
// platform::SystemError when it cannot be started, and platform::LoaderError when it could not
// be measured, when it runs longer than the timeout (it is then killed) or when runs have been
// stopped.
MeasuredRun RunMeasured(const QString& program, const QStringList& arguments,
                        const QProcessEnvironment& environment, const QString& folder,
                        std::chrono::seconds timeout);

// Kills the run under way, if any, and refuses later ones: what a stop signal does. Safe to
// call from any thread.
void StopMeasuredRuns();
bool MeasuredRunsStopped();

} // namespace bench
