#pragma once

#include <QString>

namespace load {

// The copy a load keeps of every download, from the optional section "Archive" of the
// settings file:
//   Enabled=0|1           whether each load writes its copy (default 1)
//   KeepDays=<days>       copies older than this are removed, 1 to 36500 (default 400)
//   MaxMegabytes=<MB>     the copies together stay within this, the oldest removed first,
//                         1 to 1000000 (default 500)
struct ArchiveSettings {
    bool enabled = true;
    int keepDays = 400;
    int maxMegabytes = 500;
};

// A missing file, section or key gives the default; a malformed value is an InputError naming
// the file, the key and the value.
ArchiveSettings ReadArchiveSettings(const QString& settingsFile);

} // namespace load
