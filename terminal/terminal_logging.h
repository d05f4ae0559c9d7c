#pragma once

#include <QLoggingCategory>

namespace terminal {

// The diagnostics of the terminal layer: warnings and information on standard error, debug
// lines (timings among them) only when turned on, e.g. QT_LOGGING_RULES="loader.run.debug=true".
// The download run.
Q_DECLARE_LOGGING_CATEGORY(lcRun)
// The terminal itself: its link, its answers and its clock.
Q_DECLARE_LOGGING_CATEGORY(lcTerminal)

} // namespace terminal
