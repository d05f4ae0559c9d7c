#pragma once

#include <QString>
#include <chrono>

namespace db {

// The settings file's section of the loader's database settings: those below, and the user
// and role it logs on as (connection_settings.h).
constexpr QLatin1String DatabaseSection("Database");

// How the teacher log is asked and written.
enum class LoadPath {
    Batched, // in bulk: the default
    Literal, // record by record, with the statements the loader has always sent
};

// The loader's database settings, from the optional section "Database" of the settings file:
//   LoadPath=batched|literal   (default batched)
//   LockTimeout=<seconds>      how long a load waits for another load that holds the teacher
//                              log, 1 to 32767 (default 120)
//   StallTimeout=<seconds>     how long one call to the database server may go without an
//                              answer before the run is ended, 1 to 86400 (default 180)
struct LoadSettings {
    LoadPath path = LoadPath::Batched;
    std::chrono::seconds lockTimeout{120};
    std::chrono::seconds stallTimeout{180};
};

// A missing file, section or key gives the default; a malformed value is an InputError naming
// the file, the key and the value.
LoadSettings ReadLoadSettings(const QString& settingsFile);

} // namespace db
