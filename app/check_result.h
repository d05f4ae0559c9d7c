#pragma once

#include <QList>
#include <QString>

// How one check of the setup came out.
enum class CheckLevel {
    Ok,
    Warn, // a load runs, but something can go wrong or is worth mending
    Fail, // a load would fail, or could not be checked because of a failure before
};

// One check's result: what was checked, what it found, and, for a warning or a failure, what
// to do about it.
struct CheckResult {
    CheckLevel level = CheckLevel::Ok;
    QString subject; // "database", "table TCHLOG", "terminal clock"
    QString finding;
    QString advice; // empty for OK

    static CheckResult Ok(const QString& subject, const QString& finding);
    static CheckResult Warn(const QString& subject, const QString& finding, const QString& advice);
    static CheckResult Fail(const QString& subject, const QString& finding, const QString& advice);
    // A check that cannot run because an earlier one it needs failed (failing is the
    // reason, e.g. "the database connection failed"): a failure, as nothing was checked.
    static CheckResult NotChecked(const QString& subject, const QString& failing);
};

// The result's line on standard output: "OK database: connected to ..." or
// "FAIL database: <finding>; <advice>".
QString CheckLine(const CheckResult& result);

// The program's exit code for the results (exit_codes.h): all passed, warnings only, or a
// failure among them.
int CheckExitCode(const QList<CheckResult>& results);
