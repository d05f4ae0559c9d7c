#include "input_file.h"

#include "errors.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool isMissing(int error) {
    return error == ENOENT || error == ENOTDIR;
}

[[noreturn]] void cannotRead(const QString& title, int error) {
    throw InputError(QStringLiteral("%1 cannot be read: %2")
                         .arg(title, QString::fromLocal8Bit(std::strerror(error))));
}

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return QStringLiteral("a folder");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("a FIFO (named pipe)");
    }
    if (S_ISCHR(mode)) {
        return QStringLiteral("a character device");
    }
    if (S_ISBLK(mode)) {
        return QStringLiteral("a block device");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("a socket");
    }
    return QStringLiteral("no regular file");
}

// size is what the file system tells, or nothing when the file grew past the limit meanwhile.
[[noreturn]] void tooLarge(const QString& title, std::optional<qint64> size, qint64 maxBytes) {
    const QString held =
        size ? QStringLiteral("%1 bytes, more than").arg(*size) : QStringLiteral("more than");
    // One pass fills every place, so that a "%" in the file's name stays as it is.
    throw InputError(QStringLiteral("%1 holds %2 the %3 bytes such a file may hold; it is not read")
                         .arg(title, held, QString::number(maxBytes)));
}

// What the path leads to must be a regular file within the limit.
void checkReadable(const struct stat& status, qint64 maxBytes, const QString& title) {
    if (!S_ISREG(status.st_mode)) {
        throw InputError(QStringLiteral("%1 is %2, not a regular file; it is not read")
                             .arg(title, kindOf(status.st_mode)));
    }
    if (status.st_size > maxBytes) {
        tooLarge(title, status.st_size, maxBytes);
    }
}

} // namespace

std::optional<QByteArray> ReadInputFile(const QString& path, qint64 maxBytes,
                                        const QString& title) {
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat status {};
    if (::stat(nativePath.constData(), &status) != 0) {
        if (isMissing(errno)) {
            return std::nullopt;
        }
        cannotRead(title, errno);
    }
    checkReadable(status, maxBytes, title);

    // Should the path lead somewhere else by now, O_NONBLOCK keeps the open of a FIFO from
    // waiting for a writer, and the check below refuses it.
    const int descriptor =
        ::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        if (isMissing(errno)) {
            return std::nullopt;
        }
        cannotRead(title, errno);
    }
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        throw InputError(QStringLiteral("%1 cannot be read: %2").arg(title, file.errorString()));
    }
    if (::fstat(descriptor, &status) != 0) {
        cannotRead(title, errno);
    }
    checkReadable(status, maxBytes, title);

    // What the file system announced is asked for and one byte more, so that a small file
    // takes a small buffer and a file grown since tells itself; the rest comes in steps, until
    // the end of the file or one byte past the limit.
    constexpr qint64 Step = 64LL * 1024;
    qint64 wanted = status.st_size + 1;
    QByteArray content;
    while (content.size() <= maxBytes) {
        const QByteArray piece = file.read(std::min(wanted, maxBytes + 1 - content.size()));
        wanted = Step;
        if (piece.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                throw InputError(
                    QStringLiteral("%1 cannot be read: %2").arg(title, file.errorString()));
            }
            return content;
        }
        content += piece;
    }
    tooLarge(title, std::nullopt, maxBytes);
}

} // namespace platform
