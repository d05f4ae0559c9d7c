#pragma once

#include <QString>

namespace platform {

// What became of a load's transaction when it ended early.
enum class CommitState {
    None,    // nothing was committed: everything was rolled back
    Done,    // the commit had gone through: every row is in
    Unknown, // the commit was under way and its answer never came
};

// The one wording of a commit whose answer never came (a link cut at the commit, by a stall or
// a stop): "Whether the records were committed is unknown; ...".
QString CommitUnknownText();

// The message of a stopped load, saying what of it was committed.
QString StopText(CommitState state);

} // namespace platform
