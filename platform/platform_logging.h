#pragma once

#include <QLoggingCategory>

namespace platform {

// The diagnostics of the platform stand-ins: warnings and information on standard error,
// debug lines only when turned on (QT_LOGGING_RULES="loader.platform.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)

} // namespace platform
