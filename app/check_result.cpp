/*
 * Builds check results through small factory functions, turns each result into one output line led
 * by its level word, and folds a list of results into the program's exit code. A single failure
 * outweighs any number of warnings.
 */
#include "check_result.h"

#include "exit_codes.h"

#include <algorithm>

namespace {

QString levelWord(CheckLevel level) {
    switch (level) {
    case CheckLevel::Ok:
        return QStringLiteral("OK");
    case CheckLevel::Warn:
        return QStringLiteral("WARN");
    case CheckLevel::Fail:
        return QStringLiteral("FAIL");
    }
    // Reached only for a value outside the three enumerators; the line then starts with a bare
    // space.
    return {};
}

} // namespace

CheckResult CheckResult::Ok(const QString& subject, const QString& finding) {
    return {CheckLevel::Ok, subject, finding, {}};
}

CheckResult CheckResult::Warn(const QString& subject, const QString& finding,
                              const QString& advice) {
    return {CheckLevel::Warn, subject, finding, advice};
}

CheckResult CheckResult::Fail(const QString& subject, const QString& finding,
                              const QString& advice) {
    return {CheckLevel::Fail, subject, finding, advice};
}

CheckResult CheckResult::NotChecked(const QString& subject, const QString& failing) {
    return Fail(subject, QStringLiteral("not checked, as %1").arg(failing),
                QStringLiteral("mend that first"));
}

QString CheckLine(const CheckResult& result) {
    QString line = levelWord(result.level) + QLatin1Char(' ') + result.subject +
                   QStringLiteral(": ") + result.finding;
    // Advice is dropped for OK even when set, and empty advice adds no trailing "; ".
    if (result.level != CheckLevel::Ok && !result.advice.isEmpty()) {
        line += QStringLiteral("; ") + result.advice;
    }
    return line;
}

int CheckExitCode(const QList<CheckResult>& results) {
    const auto any = [&results](CheckLevel level) {
        return std::any_of(results.cbegin(), results.cend(),
                           [level](const CheckResult& result) { return result.level == level; });
    };
    // Fail is tested first, so a list holding one Warn and one Fail gives kCheckFailed.
    if (any(CheckLevel::Fail)) {
        return exit_code::kCheckFailed;
    }
    return any(CheckLevel::Warn) ? exit_code::kCheckWarned : exit_code::kCheckPassed;
}
