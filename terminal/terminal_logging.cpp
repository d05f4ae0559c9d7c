/*
 * Defines the loader.terminal category, with info and higher enabled by default.
 */
#include "terminal_logging.h"

namespace terminal {

Q_LOGGING_CATEGORY(lcTerminal, "loader.terminal", QtInfoMsg)

} // namespace terminal
