/*
 * Defines the translator's log category, showing info messages and above by default.
 */
#include "common_logging.h"

namespace Translat {

Q_LOGGING_CATEGORY(lcTranslator, "loader.translator", QtInfoMsg)

} // namespace Translat
