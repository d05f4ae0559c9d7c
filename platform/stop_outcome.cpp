/*
 * Supplies the fixed wording for a load that stopped early, chosen by how far its commit got.
 */
#include "stop_outcome.h"

namespace platform {

QString CommitUnknownText() {
    return QStringLiteral(
        "Whether the records were committed is unknown; the next run loads whatever is missing.");
}

QString StopText(CommitState state) {
    switch (state) {
    case CommitState::Done:
        return QStringLiteral("stopped after the commit: every row is in");
    case CommitState::Unknown:
        return QStringLiteral("stopped during the commit. ") + CommitUnknownText();
    case CommitState::None:
        break;
    }
    // Reached for None and for any value outside the enum, since that case only breaks.
    return QStringLiteral("stopped; nothing was committed");
}

} // namespace platform
