#pragma once

#include "run_record.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>

namespace load {

// The run history keeps the last this many runs; an older one goes when a new one comes.
constexpr int kHistoryRuns = 1000;
// The most of the history file that is ever read, and the most it is let grow to (a run that
// met tens of thousands of unknown enrolment numbers makes a long line): beyond it, the oldest
// runs go first. Reading a bigger file, written by something else, takes its last this many
// bytes.
constexpr qint64 kMaxHistoryBytes = 32LL * 1024 * 1024;

// Appends the record as one line to the history file, keeping the last kHistoryRuns lines
// within kMaxHistoryBytes; the folder is made (for its owner alone) when missing. The file is
// replaced as a whole: a new file beside it, flushed to disk, then renamed over it, so a crash
// or a full disk leaves the history as it was. Two loaders that share the file take turns.
// Throws platform::InputError naming the file when it cannot be written.
void AppendToHistory(const QString& historyFile, const QJsonObject& record);

// One run as the history tells it.
struct HistoryEntry {
    QJsonObject record;
    RunOutcome outcome = RunOutcome::Failed;
    // "load" for a record written before the history told kinds.
    RunKind kind = RunKind::Load;
    QDateTime started;
    QDateTime ended;
};

struct History {
    QList<HistoryEntry> runs; // the oldest first
    int damagedLines = 0;
};

// Reads the history file; a missing file is an empty history. A damaged line (no JSON object,
// or one without a known outcome and ISO 8601 moments, or of a kind this loader does not know) is
// skipped with a warning on standard error that names the file and the line. Throws
// platform::InputError naming the file when it exists but cannot be read (no regular file, no
// permission).
History ReadHistory(const QString& historyFile);

} // namespace load
