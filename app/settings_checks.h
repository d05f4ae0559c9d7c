#pragma once

#include "setup_check.h"

// The checks of the settings file: that it is there and can be read, and its sections
// [Database] and [Terminal], read by the same readers as a load.
QList<SetupCheck> SettingsChecks();
