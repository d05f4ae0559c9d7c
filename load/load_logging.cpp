/*
 * Defines lcRun, showing info and above unless logging rules enable debug.
 */
#include "load_logging.h"

namespace load {

Q_LOGGING_CATEGORY(lcRun, "loader.run", QtInfoMsg)

} // namespace load
