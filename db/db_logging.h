#pragma once

#include <QLoggingCategory>

namespace db {

// The diagnostics of the database layer: warnings and information on standard error, debug
// lines (timings among them) only when turned on, e.g. QT_LOGGING_RULES="loader.db*.debug=true".
// The connection and its statements.
Q_DECLARE_LOGGING_CATEGORY(lcDb)
// The school store: how the teacher log is read and written.
Q_DECLARE_LOGGING_CATEGORY(lcDbStore)

} // namespace db
