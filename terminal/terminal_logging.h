#pragma once

#include <QLoggingCategory>

namespace terminal {

// The diagnostics of the terminal itself (its link, its answers and its clock): warnings and
// information on standard error, debug lines only when turned on, e.g.
// QT_LOGGING_RULES="loader.terminal.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcTerminal)

} // namespace terminal
