#pragma once

#include <QLoggingCategory>

namespace load {

// The diagnostics of the download run: warnings and information on standard error, debug lines
// (timings among them) only when turned on, e.g. QT_LOGGING_RULES="loader.run.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcRun)

} // namespace load
