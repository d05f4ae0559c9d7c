#pragma once

#include "exit_codes.h"
#include "load/run_history.h"
#include "monitor_settings.h"

#include <QDateTime>
#include <QJsonObject>
#include <optional>

// How loads stand, by the monitoring plugins' convention; the numbers are the exit codes of
// --status.
enum class StatusLevel {
    Ok = exit_code::kStatusOk,
    Warning = exit_code::kStatusWarning,
    Critical = exit_code::kStatusCritical,
    Unknown = exit_code::kStatusUnknown,
};

// What --status tells: the last run, the last good one (committed or nothing-new) and how long
// ago it ended, and whether loads are stale (the last good one is older than WarnAfterHours,
// or there is none).
struct LoadStatus {
    StatusLevel level = StatusLevel::Unknown;
    QString reason; // one line: why the level
    std::optional<load::HistoryEntry> lastRun;
    std::optional<load::HistoryEntry> lastSuccess;
    std::optional<qint64> secondsSinceSuccess;
    bool stale = true;
    int damagedLines = 0;
};

// The status of loads whose history is this, at this moment:
// - UNKNOWN: no run in the history;
// - CRITICAL: no good run although runs exist, or the last good one is older than
//   CriticalAfterHours;
// - WARNING: the last run failed or was stopped, or the last good one is older than
//   WarnAfterHours;
// - OK otherwise.
LoadStatus JudgeStatus(const load::History& history, const MonitorSettings& settings,
                       const QDateTime& now);

// A status that could not be judged: UNKNOWN, for this reason.
LoadStatus UnknownStatus(const QString& reason);

// "OK", "WARNING", "CRITICAL", "UNKNOWN".
QString LevelName(StatusLevel level);

// The status as lines of text, the first in the monitoring plugins' form:
//   ATTENDANCE-LOADER WARNING - the last run failed
QString StatusText(const LoadStatus& status, const MonitorSettings& settings,
                   const QString& historyFile);
// The same as one JSON object.
QJsonObject StatusJson(const LoadStatus& status, const MonitorSettings& settings,
                       const QString& historyFile);
