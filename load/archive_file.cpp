#include "archive_file.h"

#include "archive_csv.h"
#include "gzip_data.h"
#include "platform/errors.h"
#include "platform/input_file.h"
#include "state_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace load {

namespace {

constexpr QLatin1String kMomentFormat("yyyy-MM-ddTHH-mm-ss");
constexpr QLatin1String kSuffix(".csv.gz");
// Far beyond the largest terminal's log, compressed and as text; anything larger is no archive
// of ours, and reading it must not exhaust the machine.
constexpr qint64 kMostFileBytes = qint64{256} << 20;
constexpr qint64 kMostTextBytes = qint64{1} << 30;

[[noreturn]] void cannotWrite(const QString& path, const QString& why) {
    throw platform::InputError(
        QStringLiteral("The archive file %1 cannot be written: %2").arg(path, why));
}

// The first name of the moment and address no file of the folder has yet: two loads within
// the same second keep two files.
QString freshPath(const QString& folder, const QString& name) {
    const QDir dir(folder);
    QString path = dir.filePath(name);
    const QString stem = name.chopped(kSuffix.size());
    for (int number = 2; QFileInfo::exists(path); ++number) {
        path = dir.filePath(QStringLiteral("%1-%2%3").arg(stem).arg(number).arg(kSuffix));
    }
    return path;
}

// The folder's entry of the renamed file on the disk too, best effort: the file itself is
// already there whole, and a folder some file systems cannot sync holds it all the same.
void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString ArchiveFolder() {
    return StateFolder() + QStringLiteral("/archive");
}

QString ArchiveName(const QDateTime& moment, const QString& terminalAddress) {
    return moment.toString(kMomentFormat) + QLatin1Char('_') +
           QString::fromLatin1(QUrl::toPercentEncoding(terminalAddress, ":")) + kSuffix;
}

QDateTime ArchiveNameMoment(const QString& fileName) {
    static const QRegularExpression moment(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d)_"));
    const QRegularExpressionMatch match = moment.match(fileName);
    return match.hasMatch() ? QDateTime::fromString(match.captured(1), kMomentFormat) : QDateTime();
}

QString WriteArchive(const QString& folder, const QString& terminalAddress, const QDateTime& moment,
                     const TerminalRead& read) {
    if (!QDir().mkpath(folder)) {
        cannotWrite(QDir(folder).filePath(ArchiveName(moment, terminalAddress)),
                    QStringLiteral("its folder %1 cannot be made").arg(folder));
    }
    QString path = freshPath(folder, ArchiveName(moment, terminalAddress));
    const QByteArray data = GzipCompress(ArchiveCsv(read));
    QSaveFile file(path);
    // The temporary file is dropped; nothing of the archive is left half written.
    const auto fail = [&file, &path](const QString& why) {
        file.cancelWriting();
        cannotWrite(path, why);
    };
    if (!file.open(QIODevice::WriteOnly)) {
        cannotWrite(path, file.errorString());
    }
    // Qt's text for a failed write is often "Unknown error": the system's reason says more.
    const auto writeFailure = [&file] {
        return errno != 0 ? qt_error_string(errno) : file.errorString();
    };
    errno = 0;
    if (file.write(data) != data.size() || !file.flush()) {
        fail(writeFailure());
    }
    if (::fsync(file.handle()) != 0) {
        fail(qt_error_string(errno));
    }
    if (!file.commit()) {
        cannotWrite(path, file.errorString());
    }
    syncFolder(folder);
    return path;
}

TerminalRead ReadArchiveFile(const QString& path) {
    const QString title = QStringLiteral("Archive file %1").arg(path);
    const std::optional<QByteArray> data = platform::ReadInputFile(path, kMostFileBytes, title);
    if (!data) {
        throw platform::InputError(QStringLiteral("%1 does not exist").arg(title));
    }
    return ReadArchiveCsv(GzipDecompress(*data, kMostTextBytes, title), title);
}

} // namespace load
