#pragma once

#include "errors.h"

namespace platform {

// Cancelled on purpose; whoever cancelled it has said why. It unwinds the current event like
// any error, but the event's entry point shows nothing for it. Raised after the code that
// refuses the action has said why in its own box (or when there is nothing to say, as for a
// declined question).
class SilentAbort : public LoaderError {
public:
    SilentAbort() : LoaderError(QStringLiteral("Operation aborted")) {}
};

} // namespace platform
