/*
 * Defines both logging categories, each enabled from information messages upward.
 */
#include "db_logging.h"

namespace db {

Q_LOGGING_CATEGORY(lcDb, "loader.db", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDbStore, "loader.db.store", QtInfoMsg)

} // namespace db
