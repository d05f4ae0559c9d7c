/*
 * Defines the platform logging category; debug messages stay off unless enabled.
 */
#include "platform_logging.h"

namespace platform {

Q_LOGGING_CATEGORY(lcPlatform, "loader.platform", QtInfoMsg)

} // namespace platform
