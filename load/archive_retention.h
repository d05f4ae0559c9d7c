#pragma once

#include "archive_settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace load {

// Keeps the archive within its settings: removes the files older than KeepDays (by the moment
// in their names), then, the oldest first, as many more as it takes for the rest to fit within
// MaxMegabytes (megabytes of 1,048,576 bytes). The file keep (the one just written) stays,
// whatever its age and size. Files whose names are not an archive's are left alone. Returns
// the paths it removed; a file that cannot be removed is told in the log and left, as the
// archive just written is whole whatever its older files.
QStringList PruneArchive(const QString& folder, const ArchiveSettings& settings,
                         const QDateTime& now, const QString& keep);

} // namespace load
