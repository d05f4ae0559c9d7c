#pragma once

#include "download_run.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <optional>

namespace load {

// How a run of the loader ended, as its history tells it.
enum class RunOutcome {
    Committed,  // rows inserted and committed, nothing reported
    NothingNew, // succeeded, nothing new to insert
    Failed,     // an error or a message was reported (the rows may still have been committed)
    Stopped,    // asked to stop before it ended
};

// What a history record tells of: one run of its own, or live mode's work.
enum class RunKind {
    Load,           // a load of the terminal's log, started on its own (the program without
                    // options); old records without a kind are these
    Reconciliation, // live mode's load of the whole log through its terminal session
    Events,         // the sign-ins live mode loaded as the terminal pushed them, in one hour
};

// "load", "reconciliation", "events".
QString KindName(RunKind kind);
// The kind of that name, "load" for a record that names none; none for another text.
std::optional<RunKind> KindFromName(const QString& name);

// "committed", "nothing-new", "failed", "stopped".
QString OutcomeName(RunOutcome outcome);
// The outcome of that name; none for another text.
std::optional<RunOutcome> OutcomeFromName(const QString& name);
// Committed and nothing-new: the outcomes that count as a good load.
bool IsSuccess(RunOutcome outcome);

// One run of the loader, for its history.
struct RunRecord {
    RunKind kind = RunKind::Load;
    QDateTime started;
    QDateTime ended;
    RunOutcome outcome = RunOutcome::Failed;
    // The terminal's address the download dialled; empty when the run never got that far.
    QString terminalAddress;
    // What the download did; none when it never began.
    std::optional<RunSummary> summary;
    // Every error and message the run reported, in order.
    QStringList errors;
    // The archive file of the records the run read; empty when it wrote none (the archive
    // turned off, or the run failed before its read was whole or while writing it).
    QString archiveFile;
};

// The outcome of a run that was not stopped: failed when anything was reported, committed when
// rows were inserted and committed, else nothing-new.
RunOutcome OutcomeOf(const std::optional<RunSummary>& summary, bool reported);

// The record as one JSON object: the keys README.md ("The run history") lists.
QJsonObject RunRecordJson(const RunRecord& record);

// A moment as ISO 8601 with its offset from UTC, "2026-03-11T07:25:00+08:00".
QString IsoMoment(const QDateTime& moment);

} // namespace load
