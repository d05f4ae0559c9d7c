#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

// The name of the variable that tells the failure command how the run ended.
inline constexpr char kOutcomeVariable[] = "ATTENDANCE_LOADER_OUTCOME";

// Runs the school's command after a run that failed or was stopped ([Monitor] OnFailure),
// through /bin/sh -c, and waits for its end: the run's history record on its standard input,
// the outcome in ATTENDANCE_LOADER_OUTCOME, its standard output and error on the loader's
// standard error (the loader's standard output carries the summary line alone). A command that
// runs longer than the timeout is killed with everything it started. A command that cannot
// start, ends with another exit code than 0, or is killed is told on standard error; true when
// it ran and ended with 0.
bool RunFailureCommand(const QString& command, std::chrono::seconds timeout,
                       const QByteArray& record, const QString& outcome);
