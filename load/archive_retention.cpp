/*
 * Removes archive files that are past the archive's age or size limits. archivedFiles lists the
 * folder's files whose names begin with a moment, oldest first. PruneArchive sums their sizes,
 * then walks that order and removes a file when it is too old or the running total is still over
 * the limit. Each removed file's size is subtracted, so the newer files survive once the rest
 * fits.
 */
#include "archive_retention.h"

#include "archive_file.h"
#include "load_logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace load {

namespace {

constexpr qint64 kMegabyte = qint64{1} << 20;

struct ArchivedFile {
    QString path;
    QDateTime moment;
    qint64 bytes = 0;
};

// The folder's archive files, the oldest first.
QList<ArchivedFile> archivedFiles(const QString& folder) {
    QList<ArchivedFile> files;
    const QFileInfoList entries =
        QDir(folder).entryInfoList({QStringLiteral("*.csv.gz")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo& entry : entries) {
        const QDateTime moment = ArchiveNameMoment(entry.fileName());
        // A name that does not begin with a moment is neither counted in the total nor removed.
        if (moment.isValid()) {
            files.append({entry.filePath(), moment, entry.size()});
        }
    }
    std::stable_sort(files.begin(), files.end(), [](const ArchivedFile& a, const ArchivedFile& b) {
        // Files from the same second are ordered by path, so which of them goes first is fixed.
        return a.moment < b.moment || (a.moment == b.moment && a.path < b.path);
    });
    return files;
}

} // namespace

QStringList PruneArchive(const QString& folder, const ArchiveSettings& settings,
                         const QDateTime& now, const QString& keep) {
    const QList<ArchivedFile> files = archivedFiles(folder);
    const QDateTime oldest = now.addDays(-settings.keepDays);
    qint64 total = 0;
    for (const ArchivedFile& file : files) {
        total += file.bytes;
    }
    // Widened to 64 bits before multiplying, since 1,000,000 megabytes times 1,048,576 overflows
    // an int. A setting of 500 gives 524,288,000 bytes.
    const qint64 most = qint64{settings.maxMegabytes} * kMegabyte;
    QStringList removed;
    for (const ArchivedFile& file : files) {
        const bool tooOld = file.moment < oldest;
        if ((!tooOld && total <= most) || QFileInfo(file.path) == QFileInfo(keep)) {
            continue;
        }
        if (QFile::remove(file.path)) {
            removed.append(file.path);
            total -= file.bytes;
        } else {
            // The new copy is on the disk; an old one left over costs only room.
            qCWarning(lcRun, "the archive file %s could not be removed", qUtf8Printable(file.path));
        }
    }
    return removed;
}

} // namespace load
