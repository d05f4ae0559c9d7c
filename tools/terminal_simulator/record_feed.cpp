/*
 * Reads standard input in pieces whenever the notifier signals it, splits them into lines at '\n',
 * and hands each well-formed record line to the take callback with a source naming its line
 * number. readSome keeps the unfinished tail in pending_ and the skipping_ flag across calls, so
 * an overlong line is counted and reported once, then dropped up to its newline. takeLine filters
 * out blank, comment and header lines and reports lines the parser refuses. Problems go to
 * standard error through TellInputProblem, and no parse error leaves this class.
 */
#include "record_feed.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace simulator {

namespace {

constexpr int StandardInput = 0;
constexpr qsizetype ReadPiece = 4096;

} // namespace

void TellInputProblem(const QString& what) {
    std::cerr << "terminal-simulator: " << what.toStdString() << std::endl;
}

RecordFeed::RecordFeed(Take take, QObject* parent)
    : QObject(parent), take_(std::move(take)),
      notifier_(StandardInput, QSocketNotifier::Read, this) {
    connect(&notifier_, &QSocketNotifier::activated, this, &RecordFeed::readSome);
}

void RecordFeed::readSome() {
    char piece[ReadPiece];
    const ssize_t got = ::read(StandardInput, piece, sizeof piece);
    // An interrupted or not-ready read changes nothing; the notifier fires again when more bytes
    // come.
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        return;
    }
    // Zero bytes means the end of the input and a negative count means a failure; both turn the
    // notifier off for good, so readSome is not called again.
    if (got <= 0) {
        if (got < 0) {
            TellInputProblem(QStringLiteral("standard input cannot be read: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        // The end of the input: what is left is its last line.
        notifier_.setEnabled(false);
        if (!pending_.isEmpty() && !skipping_) {
            takeLine(pending_);
        }
        pending_.clear();
        return;
    }
    pending_.append(piece, got);
    // Each pass removes one line and its newline from the front, so pending_ keeps only the
    // unfinished tail: from "a\nb" the loop takes "a" and leaves "b".
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        const QByteArray line = pending_.left(end);
        pending_.remove(0, end + 1);
        // This is the newline that ends an overlong line: its last bytes are dropped, and counting
        // goes on with the next line.
        if (skipping_) {
            skipping_ = false;
            continue;
        }
        takeLine(line);
    }
    // The line number is advanced here because takeLine never sees this line; 1500 bytes with no
    // newline yet are reported at once and cleared.
    if (!skipping_ && pending_.size() > MaxLineBytes) {
        ++lineNumber_;
        TellInputProblem(QStringLiteral("standard input, line %1: longer than %2 bytes, passed "
                                        "over")
                             .arg(lineNumber_)
                             .arg(MaxLineBytes));
        skipping_ = true;
    }
    if (skipping_) {
        pending_.clear();
    }
}

void RecordFeed::takeLine(const QByteArray& bytes) {
    ++lineNumber_;
    if (bytes.size() > MaxLineBytes) {
        TellInputProblem(QStringLiteral("standard input, line %1: longer than %2 bytes, passed "
                                        "over")
                             .arg(lineNumber_)
                             .arg(MaxLineBytes));
        return;
    }
    QString line = QString::fromUtf8(bytes);
    // A line ending in "\r\n" loses the carriage return as well.
    if (line.endsWith(QLatin1Char('\r'))) {
        line.chop(1);
    }
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')) ||
        terminal::IsDeviceImageHeader(line)) {
        return;
    }
    const QString source = QStringLiteral("standard input, line %1").arg(lineNumber_);
    terminal::DeviceRecord record;
    try {
        record =
            terminal::ParseDeviceRecordLine(line, QStringLiteral("standard input"), lineNumber_);
    } catch (const platform::InputError& error) {
        // The answer to a malformed line: told, and passed over.
        TellInputProblem(error.text() + QStringLiteral(", passed over"));
        return;
    }
    take_(record, source);
}

} // namespace simulator
