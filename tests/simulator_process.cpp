/*
 * Runs a terminal-simulator child process for tests. Start launches it, adding --port 0 unless a
 * port is given, then polls standard output until the ready line gives its address and port. Write
 * and WriteRecord feed its standard input; Stop signals it and waits, while Kill ends it at once
 * and also runs from the destructor. Standard output builds up in output_ across Start and Output,
 * so nothing read while waiting for the ready line is lost.
 */
#include "simulator_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <csignal>

namespace {

// Write also uses this as its limit for flushing standard input.
constexpr int StartTimeoutMs = 15000;
constexpr int StopTimeoutMs = 10000;

} // namespace

SimulatorProcess::~SimulatorProcess() {
    Kill();
}

bool SimulatorProcess::Start(const QString& program, const QStringList& arguments) {
    QStringList all = arguments;
    if (!all.contains(QStringLiteral("--port"))) {
        all << QStringLiteral("--port") << QStringLiteral("0");
    }
    process_.start(program, all);
    if (!process_.waitForStarted(StartTimeoutMs)) {
        error_ = QStringLiteral("%1 did not start: %2").arg(program, process_.errorString());
        return false;
    }
    // MultilineOption lets ^ and $ match any single line of the collected output, so the ready
    // line is found wherever it lands.
    static const QRegularExpression ready(
        QStringLiteral("^terminal-simulator ready on (\\S+):(\\d+) \\((tcp\\+udp|tcp|udp)\\)$"),
        QRegularExpression::MultilineOption);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < StartTimeoutMs) {
        // Matching the whole collected text catches a ready line that arrives split over two
        // reads.
        output_ += process_.readAllStandardOutput();
        const QRegularExpressionMatch match = ready.match(QString::fromUtf8(output_));
        if (match.hasMatch()) {
            address_ = match.captured(1);
            port_ = match.captured(2).toUShort();
            return true;
        }
        // Checked after the match, so a ready line printed just before the process ends still
        // counts.
        if (process_.state() == QProcess::NotRunning) {
            break;
        }
        process_.waitForReadyRead(100);
    }
    error_ = QStringLiteral("no ready line; output: %1; errors: %2")
                 .arg(QString::fromUtf8(output_), QString::fromUtf8(Errors()));
    Kill();
    return false;
}

int SimulatorProcess::Stop(int signal) {
    if (process_.state() == QProcess::NotRunning) {
        return -1;
    }
    ::kill(static_cast<pid_t>(process_.processId()), signal);
    // An end by signal counts as abnormal and gives -1.
    if (!process_.waitForFinished(StopTimeoutMs) || process_.exitStatus() != QProcess::NormalExit) {
        Kill();
        return -1;
    }
    return process_.exitCode();
}

void SimulatorProcess::Kill() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(StopTimeoutMs);
    }
}

bool SimulatorProcess::WriteRecord(const terminal::DeviceRecord& record) {
    // An image's text is its header line, then one line a record.
    const QString image = terminal::FormatDeviceImage({record});
    // Drops the header line; if there were no newline, indexOf gives -1 and mid(0) keeps the whole
    // text.
    return Write(image.mid(image.indexOf(QLatin1Char('\n')) + 1).toUtf8());
}

bool SimulatorProcess::Write(const QByteArray& bytes) {
    if (process_.write(bytes) != bytes.size()) {
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    while (process_.bytesToWrite() > 0 && waited.elapsed() < StartTimeoutMs) {
        process_.waitForBytesWritten(100);
    }
    return process_.bytesToWrite() == 0;
}

QByteArray SimulatorProcess::Output() {
    output_ += process_.readAllStandardOutput();
    return output_;
}

QByteArray SimulatorProcess::Errors() {
    // The text is consumed, so each call gives only what came since the last call, including the
    // one in Start's error message.
    return process_.readAllStandardError();
}

QString WriteDeviceImage(const QString& path, const QList<terminal::DeviceRecord>& records) {
    QFile file(path);
    const QByteArray text = terminal::FormatDeviceImage(records).toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

QStringList TerminalArguments(const QString& image, const QString& address) {
    return {QStringLiteral("--image"),   image,
            QStringLiteral("--address"), address,
            QStringLiteral("--port"),    QStringLiteral("4370")};
}
