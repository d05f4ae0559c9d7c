#pragma once

#include "setup_check.h"

// The checks of the school database: the connection (kept open, in a transaction that reads
// only, for the checks after it), the tables and columns a load reads, the teacher log's
// insert statement and key, and the configuration row that names the terminal.
QList<SetupCheck> DatabaseChecks();
