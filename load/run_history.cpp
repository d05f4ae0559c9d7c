#include "run_history.h"

#include "load_logging.h"
#include "platform/errors.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLockFile>
#include <QSaveFile>
#include <cerrno>
#include <unistd.h>

namespace load {

namespace {

// How long a load waits for another that is writing the same history.
constexpr int kLockWaitMilliseconds = 10000;

[[noreturn]] void cannot(const QString& what, const QString& historyFile, const QString& why) {
    throw platform::InputError(
        QStringLiteral("The run history %1 cannot be %2: %3").arg(historyFile, what, why));
}

// The file's last kMaxHistoryBytes at most, cut to whole lines; empty when there is no file.
QByteArray readBounded(const QString& historyFile) {
    const QFileInfo info(historyFile);
    if (!info.exists()) {
        return {};
    }
    // A FIFO would wait for a writer for ever, a device might never end.
    if (!info.isFile()) {
        cannot(QStringLiteral("read"), historyFile, QStringLiteral("it is no regular file"));
    }
    QFile file(historyFile);
    if (!file.open(QIODevice::ReadOnly)) {
        cannot(QStringLiteral("read"), historyFile, file.errorString());
    }
    const qint64 size = file.size();
    const bool tail = size > kMaxHistoryBytes;
    if (tail && !file.seek(size - kMaxHistoryBytes)) {
        cannot(QStringLiteral("read"), historyFile, file.errorString());
    }
    QByteArray text = file.read(kMaxHistoryBytes);
    if (file.error() != QFileDevice::NoError) {
        cannot(QStringLiteral("read"), historyFile, file.errorString());
    }
    if (tail) {
        // The first line read is most likely the end of one that began before.
        qCWarning(lcRun, "the run history %s holds %lld bytes; only its last %lld are read",
                  qUtf8Printable(historyFile), size, kMaxHistoryBytes);
        text.remove(0, text.indexOf('\n') + 1);
    }
    return text;
}

QByteArrayList nonEmptyLines(const QByteArray& text) {
    QByteArrayList lines = text.split('\n');
    lines.removeIf([](const QByteArray& line) { return line.trimmed().isEmpty(); });
    return lines;
}

std::optional<HistoryEntry> entryOf(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    HistoryEntry entry;
    entry.record = document.object();
    const std::optional<RunOutcome> outcome =
        OutcomeFromName(entry.record.value(QStringLiteral("outcome")).toString());
    entry.started = QDateTime::fromString(entry.record.value(QStringLiteral("started")).toString(),
                                          Qt::ISODate);
    entry.ended =
        QDateTime::fromString(entry.record.value(QStringLiteral("ended")).toString(), Qt::ISODate);
    const std::optional<RunKind> kind =
        KindFromName(entry.record.value(QStringLiteral("kind")).toString());
    if (!outcome || !kind || !entry.started.isValid() || !entry.ended.isValid()) {
        return std::nullopt;
    }
    entry.outcome = *outcome;
    entry.kind = *kind;
    return entry;
}

void makeFolder(const QString& historyFile) {
    const QString folder = QFileInfo(historyFile).absolutePath();
    if (QFileInfo(folder).isDir()) {
        return;
    }
    // The history tells of the school's database and terminal: its folder is its owner's.
    const QDir above(QFileInfo(folder).absolutePath());
    if (!QDir().mkpath(above.path()) ||
        !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        if (!QFileInfo(folder).isDir()) { // another loader may just have made it
            cannot(QStringLiteral("written"), historyFile,
                   QStringLiteral("its folder cannot be made"));
        }
    }
}

} // namespace

void AppendToHistory(const QString& historyFile, const QJsonObject& record) {
    makeFolder(historyFile);
    QLockFile lock(historyFile + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMilliseconds)) {
        cannot(QStringLiteral("written"), historyFile,
               lock.error() == QLockFile::LockFailedError
                   ? QStringLiteral("another loader kept it locked")
                   : QStringLiteral("its lock file cannot be made"));
    }
    QByteArrayList lines = nonEmptyLines(readBounded(historyFile));
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    // The oldest runs go first: beyond the number of runs kept, and beyond the size.
    const qsizetype keep = kHistoryRuns - 1;
    if (lines.size() > keep) {
        lines.erase(lines.begin(), lines.end() - keep);
    }
    qint64 bytes = line.size() + 1;
    for (const QByteArray& kept : lines) {
        bytes += kept.size() + 1;
    }
    while (!lines.isEmpty() && bytes > kMaxHistoryBytes) {
        bytes -= lines.takeFirst().size() + 1;
    }
    lines.append(line);

    QSaveFile file(historyFile);
    // The new file is dropped, and the history stays as it was.
    const auto fail = [&file, &historyFile](const QString& why) {
        file.cancelWriting();
        cannot(QStringLiteral("written"), historyFile, why);
    };
    if (!file.open(QIODevice::WriteOnly)) {
        cannot(QStringLiteral("written"), historyFile, file.errorString());
    }
    // Qt's text for a failed write is often "Unknown error": the system's reason says more.
    const auto writeFailure = [&file] {
        return errno != 0 ? qt_error_string(errno) : file.errorString();
    };
    errno = 0;
    for (const QByteArray& kept : lines) {
        if (file.write(kept) != kept.size() || file.write("\n", 1) != 1) {
            fail(writeFailure());
        }
    }
    // On the disk before it takes the old file's place, so a power cut leaves one or the other.
    if (!file.flush()) {
        fail(writeFailure());
    }
    if (::fsync(file.handle()) != 0) {
        fail(qt_error_string(errno));
    }
    if (!file.commit()) {
        cannot(QStringLiteral("written"), historyFile, file.errorString());
    }
}

History ReadHistory(const QString& historyFile) {
    History history;
    int number = 0;
    for (const QByteArray& line : readBounded(historyFile).split('\n')) {
        ++number;
        if (line.trimmed().isEmpty()) {
            continue;
        }
        std::optional<HistoryEntry> entry = entryOf(line);
        if (!entry) {
            ++history.damagedLines;
            qCWarning(lcRun, "the run history %s: line %d is no run record and is skipped",
                      qUtf8Printable(historyFile), number);
            continue;
        }
        history.runs.append(std::move(*entry));
    }
    return history;
}

} // namespace load
