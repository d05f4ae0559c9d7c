#pragma once

#include "setup_check.h"

// The checks of the terminal at SYSCONFIG's address, over the configured transport with the
// configured key: the link, its clock against this computer's, its log's count and capacity,
// whether it pushes attendance events (registered for and ended again at once). They only ask:
// the terminal is never paused, cleared or set.
QList<SetupCheck> TerminalChecks();
