#pragma once

#include <QString>
#include <chrono>

// How the loader is watched, from the optional section "Monitor" of the settings file:
//   WarnAfterHours=<hours>      --status warns when the last good load is older, 1 to 8760
//                               (default 24)
//   CriticalAfterHours=<hours>  --status is critical when it is older, WarnAfterHours to 8760
//                               (default 72)
//   OnFailure=<command>         run through /bin/sh -c after a failed or stopped load (default
//                               none)
//   OnFailureTimeoutSeconds=<s> how long that command may run before it is killed, 1 to 600
//                               (default 60)
struct MonitorSettings {
    int warnAfterHours = 24;
    int criticalAfterHours = 72;
    QString onFailure;
    std::chrono::seconds onFailureTimeout{60};
};

// A missing file, section or key gives the default; a malformed value is an InputError naming
// the file, the key and the value.
MonitorSettings ReadMonitorSettings(const QString& settingsFile);
