/*
 * Judges how loads stand from the run history and renders that judgement as text lines or as one
 * JSON object. JudgeStatus finds the last run and the last successful run, then chooses a level by
 * comparing the success's age with the monitor settings' hour limits and checking the last run's
 * outcome. StatusText and StatusJson only read a LoadStatus, whether from JudgeStatus or
 * UnknownStatus, together with the settings and the history file name. No state is shared between
 * the functions.
 */
#include "load_status.h"

#include <QJsonArray>
#include <QJsonValue>
#include <algorithm>

namespace {

constexpr qint64 kSecondsPerHour = 3600;

// "3 min", "5 h 12 min", "4 days 2 h".
QString ageText(qint64 seconds) {
    // Integer division truncates: 7199 seconds gives 119 minutes and 1 hour, so "1 h 59 min";
    // anything under a minute gives "0 min".
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    if (hours == 0) {
        return QStringLiteral("%1 min").arg(minutes);
    }
    // From 48 hours on the text switches to days and hours: 50 hours gives "2 days 2 h".
    if (hours < 48) {
        return QStringLiteral("%1 h %2 min").arg(hours).arg(minutes % 60);
    }
    return QStringLiteral("%1 days %2 h").arg(hours / 24).arg(hours % 24);
}

QString runText(const load::HistoryEntry& run) {
    // The record's "ended", "summary" and "errors" fields are read with toString/toArray, so a
    // field the record lacks yields an empty string or no errors rather than a failure.
    QString text = QStringLiteral("%1 %2 (%3)")
                       .arg(run.record.value(QStringLiteral("ended")).toString(),
                            load::OutcomeName(run.outcome), load::KindName(run.kind));
    const QString summary = run.record.value(QStringLiteral("summary")).toString();
    if (!summary.isEmpty()) {
        text += QStringLiteral(": ") + summary;
    }
    const QJsonArray errors = run.record.value(QStringLiteral("errors")).toArray();
    for (const auto& error : errors) {
        text += QStringLiteral("; ") + error.toString();
    }
    return text;
}

QJsonValue recordOrNull(const std::optional<load::HistoryEntry>& run) {
    return run ? QJsonValue(run->record) : QJsonValue(QJsonValue::Null);
}

// The run's kind, "load" for a record older than the kinds: the record itself shows none then.
QJsonValue kindOrNull(const std::optional<load::HistoryEntry>& run) {
    return run ? QJsonValue(load::KindName(run->kind)) : QJsonValue(QJsonValue::Null);
}

} // namespace

QString LevelName(StatusLevel level) {
    switch (level) {
    case StatusLevel::Ok:
        return QStringLiteral("OK");
    case StatusLevel::Warning:
        return QStringLiteral("WARNING");
    case StatusLevel::Critical:
        return QStringLiteral("CRITICAL");
    // Unknown leaves the switch, so the return after it also covers any value outside the listed
    // cases.
    case StatusLevel::Unknown:
        break;
    }
    return QStringLiteral("UNKNOWN");
}

// A default LoadStatus already has level Unknown and stale true; only the reason needs setting.
LoadStatus UnknownStatus(const QString& reason) {
    LoadStatus status;
    status.reason = reason;
    return status;
}

LoadStatus JudgeStatus(const load::History& history, const MonitorSettings& settings,
                       const QDateTime& now) {
    LoadStatus status;
    // Damaged lines are reported even when the history holds no run at all.
    status.damagedLines = history.damagedLines;
    // With no runs the level stays Unknown from the default.
    if (history.runs.isEmpty()) {
        status.reason = QStringLiteral("no load in the run history");
        return status;
    }
    // The history is in the order the runs ended; the last line is the last run.
    status.lastRun = history.runs.last();
    // Searches backwards so the first success met is the latest one; older successes are never
    // looked at.
    for (auto run = history.runs.crbegin(); run != history.runs.crend(); ++run) {
        if (load::IsSuccess(run->outcome)) {
            status.lastSuccess = *run;
            break;
        }
    }
    // Runs exist but none succeeded: Critical, with secondsSinceSuccess unset and stale left true.
    if (!status.lastSuccess) {
        status.level = StatusLevel::Critical;
        status.reason = QStringLiteral("no good load among the %1 runs of the history")
                            .arg(history.runs.size());
        return status;
    }
    // A clock set back makes a load seem to end in the future: it is no older than now.
    const qint64 age = std::max<qint64>(0, status.lastSuccess->ended.secsTo(now));
    status.secondsSinceSuccess = age;
    // Strictly greater: with warnAfterHours 24 an age of exactly 86400 s is not stale, 86401 s is.
    status.stale = age > settings.warnAfterHours * kSecondsPerHour;
    const bool lastFailed = !load::IsSuccess(status.lastRun->outcome);
    // The checks run in rank order, so an old success outranks a failed last run. With warn 24 and
    // critical 72, an age of 30 h and a failed last run gives Warning with the failure's reason,
    // not the staleness one.
    if (age > settings.criticalAfterHours * kSecondsPerHour) {
        status.level = StatusLevel::Critical;
        status.reason = QStringLiteral("the last good load ended %1 ago, more than %2 hours")
                            .arg(ageText(age))
                            .arg(settings.criticalAfterHours);
    } else if (lastFailed) {
        status.level = StatusLevel::Warning;
        status.reason = QStringLiteral("the last run %1")
                            .arg(status.lastRun->outcome == load::RunOutcome::Stopped
                                     ? QStringLiteral("was stopped")
                                     : QStringLiteral("failed"));
        // The first thing it reported says most often what to mend.
        const QJsonArray errors = status.lastRun->record.value(QStringLiteral("errors")).toArray();
        // Only the first error is appended, keeping the reason on one line.
        if (!errors.isEmpty()) {
            status.reason += QStringLiteral(": ") + errors.first().toString();
        }
    } else if (status.stale) {
        status.level = StatusLevel::Warning;
        status.reason = QStringLiteral("the last good load ended %1 ago, more than %2 hours")
                            .arg(ageText(age))
                            .arg(settings.warnAfterHours);
    } else {
        status.level = StatusLevel::Ok;
        status.reason = QStringLiteral("the last good load ended %1 ago").arg(ageText(age));
    }
    return status;
}

QString StatusText(const LoadStatus& status, const MonitorSettings& settings,
                   const QString& historyFile) {
    QStringList lines{
        QStringLiteral("ATTENDANCE-LOADER %1 - %2").arg(LevelName(status.level), status.reason)};
    // The run lines are only added when a run exists; an Unknown status prints just its first line
    // and the optional extras.
    if (status.lastRun) {
        lines.append(QStringLiteral("last run: ") + runText(*status.lastRun));
        // JudgeStatus sets lastSuccess and secondsSinceSuccess together, so dereferencing the age
        // here relies on that pairing.
        lines.append(QStringLiteral("last good load: ") +
                     (status.lastSuccess ? QStringLiteral("%1 ago, %2")
                                               .arg(ageText(*status.secondsSinceSuccess),
                                                    runText(*status.lastSuccess))
                                         : QStringLiteral("none")));
        lines.append(QStringLiteral("loads stale: %1 (warning after %2 hours, critical after "
                                    "%3 hours)")
                         .arg(status.stale ? QStringLiteral("yes") : QStringLiteral("no"))
                         .arg(settings.warnAfterHours)
                         .arg(settings.criticalAfterHours));
    }
    if (status.damagedLines > 0) {
        lines.append(QStringLiteral("damaged lines skipped: %1").arg(status.damagedLines));
    }
    if (!historyFile.isEmpty()) {
        lines.append(QStringLiteral("history: ") + historyFile);
    }
    return lines.join(QLatin1Char('\n'));
}

QJsonObject StatusJson(const LoadStatus& status, const MonitorSettings& settings,
                       const QString& historyFile) {
    const QJsonValue null(QJsonValue::Null);
    return {
        {QStringLiteral("status"), LevelName(status.level)},
        {QStringLiteral("exitCode"), static_cast<int>(status.level)},
        {QStringLiteral("reason"), status.reason},
        {QStringLiteral("lastRun"), recordOrNull(status.lastRun)},
        {QStringLiteral("lastRunKind"), kindOrNull(status.lastRun)},
        {QStringLiteral("lastSuccess"), recordOrNull(status.lastSuccess)},
        {QStringLiteral("lastSuccessKind"), kindOrNull(status.lastSuccess)},
        {QStringLiteral("secondsSinceSuccess"),
         status.secondsSinceSuccess ? QJsonValue(static_cast<double>(*status.secondsSinceSuccess))
                                    : null},
        {QStringLiteral("stale"), status.stale},
        {QStringLiteral("warnAfterHours"), settings.warnAfterHours},
        {QStringLiteral("criticalAfterHours"), settings.criticalAfterHours},
        {QStringLiteral("damagedLines"), status.damagedLines},
        {QStringLiteral("history"), historyFile.isEmpty() ? null : QJsonValue(historyFile)},
    };
}
