#pragma once

#include <QLoggingCategory>

namespace Translat {

// The diagnostics of the translator: a dictionary or language setting that cannot be read or
// written is told as a warning on standard error, and the program goes on.
Q_DECLARE_LOGGING_CATEGORY(lcTranslator)

} // namespace Translat
