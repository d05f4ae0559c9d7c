#include "network_terminal.h"

#include "byte_order.h"
#include "data_set_download.h"
#include "protocol_codes.h"
#include "terminal/terminal_logging.h"
#include "terminal_connector.h"
#include "terminal_time.h"

namespace terminal {

using network::CommandChannel;
using network::LogRecord;
using network::TerminalTime;

namespace {

bool commandOk(CommandChannel& link, quint16 request, const QByteArray& data = {}) {
    return link.command(request, data).code == network::code::Ok;
}

QByteArray pauseSeconds(quint32 seconds) {
    QByteArray data;
    network::AppendU32(data, seconds);
    return data;
}

// The pause asked for a read: the options' pause, and on top the time the terminal may take to
// prepare its log, so that it does not start recording again in the middle of the read.
quint32 readPause(const TerminalOptions& options, quint32 seconds) {
    const auto prepare = std::chrono::ceil<std::chrono::seconds>(options.prepareTimeout);
    return seconds + static_cast<quint32>(prepare.count());
}

void enableQuietly(CommandChannel& link) {
    try {
        commandOk(link, network::code::EnableDevice);
    } catch (const platform::TerminalError& error) {
        // The terminal enables itself when its pause runs out.
        qCDebug(lcTerminal, "the terminal was not enabled again: %s", error.what());
    }
}

} // namespace

NetworkTerminal::NetworkTerminal(const TerminalOptions& options) : options_(options) {}

NetworkTerminal::~NetworkTerminal() = default;

TerminalBool NetworkTerminal::OpenTerminalLink(const QString& address, qint32 port) {
    CloseTerminalLink();
    address_ = network::ParseSocketAddress(address, port);
    if (!address_) {
        errorCode_ = ConnectBadAddress;
        errorText_ = QStringLiteral("'%1' port %2 is no numeric network address and port of a "
                                    "terminal")
                         .arg(address)
                         .arg(port);
        return TerminalFalse;
    }
    network::ConnectOutcome outcome = network::ConnectTerminal(*address_, options_);
    errorCode_ = outcome.errorCode;
    errorText_ = outcome.errorText;
    if (!outcome.channel) {
        // The caller is told the code alone; the reason behind it is for support.
        qCDebug(lcTerminal, "connect error %d: %s", errorCode_, qUtf8Printable(errorText_));
        return TerminalFalse;
    }
    channel_ = std::move(outcome.channel);
    linkTransport_ = channel_->link().isStream() ? TerminalTransport::Tcp : TerminalTransport::Udp;
    return TerminalTrue;
}

void NetworkTerminal::QueryErrorCode(qint32& code) {
    code = errorCode_;
}

CommandChannel& NetworkTerminal::channel() {
    if (!channel_ || !address_) {
        throw platform::TerminalError(QStringLiteral("No link to a terminal is open."));
    }
    if (channel_->link().closedByTerminal()) {
        // The terminal drops a TCP link that stays idle for some seconds, as it does while the
        // loader posts the records it read: a new session takes its place.
        const QString label = channel_->link().label();
        channel_.reset();
        TerminalOptions sameTransport = options_;
        sameTransport.transport = linkTransport_;
        network::ConnectOutcome outcome = network::ConnectTerminal(*address_, sameTransport);
        if (!outcome.channel) {
            throw platform::TerminalError(
                QStringLiteral("%1: the terminal closed the link, and a new connect failed: %2")
                    .arg(label, outcome.errorText));
        }
        channel_ = std::move(outcome.channel);
    }
    return *channel_;
}

TerminalBool NetworkTerminal::PrepareLogRead(qint32 /*M*/) {
    CommandChannel& link = channel();
    log_.reset();
    nextRecord_ = 0;
    report_ = {};
    keepLog_ = false;
    const bool clearing = options_.clearAfterLoad;
    // Paused, the terminal adds no record while its log is read (nor, when the log is to be
    // cleared, until the records are committed).
    if (!commandOk(link, network::code::DisableDevice,
                   pauseSeconds(readPause(options_, clearing ? options_.clearPauseSeconds
                                                             : options_.readPauseSeconds)))) {
        throw platform::TerminalError(
            QStringLiteral("%1: the terminal refused to pause for the read of its log")
                .arg(link.link().label()));
    }
    try {
        const network::DeviceCounts counts = network::ReadDeviceCounts(link);
        report_.records = counts.records;
        report_.capacity = counts.recordCapacity;
        if (counts.records == 0) {
            enableQuietly(link);
            return TerminalFalse;
        }
        const quint32 chunkSize =
            link.link().isStream() ? options_.tcpChunkSize : options_.udpChunkSize;
        network::AttendanceLog log(
            network::DownloadDataSet(link, network::DataSetKind::Attendance, chunkSize),
            counts.records, link.link().label(), options_.record16Order);
        if (log.otherOrderLikely()) {
            report_.likelierRecordOrder =
                Record16OrderSetting(options_.record16Order == network::Record16Order::VerifyFirst
                                         ? network::Record16Order::StateFirst
                                         : network::Record16Order::VerifyFirst);
        }
        if (log.needsUserList()) {
            log.setUserList(network::DownloadDataSet(link, network::DataSetKind::Users, chunkSize),
                            counts.users);
        }
        log_ = std::move(log);
    } catch (const network::LinkError&) {
        throw; // the link is gone or silent: nothing more can be said to the terminal
    } catch (const platform::TerminalError&) {
        enableQuietly(link);
        throw;
    }
    if (!clearing) {
        enableQuietly(link);
    }
    return TerminalTrue;
}

bool NetworkTerminal::nextRecord(LogRecord& record) {
    if (!log_ || nextRecord_ >= log_->size()) {
        return false;
    }
    // Past the record first: one that cannot be decoded is passed over, not read again.
    const qsizetype index = nextRecord_++;
    record = log_->record(index);
    return true;
}

QByteArray NetworkTerminal::LastRecordBytes() const {
    if (!log_ || nextRecord_ == 0) {
        return {};
    }
    return log_->recordBytes(nextRecord_ - 1);
}

bool NetworkTerminal::KeepLogAfterRead() {
    const bool wasToClear = options_.clearAfterLoad && !keepLog_;
    keepLog_ = true;
    return wasToClear;
}

TerminalBool NetworkTerminal::NextFaceLogRecord(qint32 M, QString& enrolment, qint32& a,
                                                qint32& mode, qint32& year, qint32& month,
                                                qint32& day, qint32& hour, qint32& minute,
                                                qint32& second, qint32& b, qint32& c, QString& d) {
    if (!IsTrue(
            NextTextLogRecord(M, enrolment, a, mode, year, month, day, hour, minute, second, b))) {
        return TerminalFalse;
    }
    c = 0;
    d.clear();
    return TerminalTrue;
}

TerminalBool NetworkTerminal::NextTextLogRecord(qint32 /*M*/, QString& enrolment, qint32& a,
                                                qint32& mode, qint32& year, qint32& month,
                                                qint32& day, qint32& hour, qint32& minute,
                                                qint32& second, qint32& b) {
    LogRecord record;
    if (!nextRecord(record)) {
        return TerminalFalse;
    }
    enrolment = record.enrolment;
    a = record.verification;
    mode = record.state;
    year = record.time.year;
    month = record.time.month;
    day = record.time.day;
    hour = record.time.hour;
    minute = record.time.minute;
    second = record.time.second;
    b = static_cast<qint32>(record.workCode);
    return TerminalTrue;
}

TerminalBool NetworkTerminal::NextNumericLogRecord(qint32 M, qint32& a, qint32& enrolment,
                                                   qint32& b, qint32& c, qint32& mode, qint32& year,
                                                   qint32& month, qint32& day, qint32& hour,
                                                   qint32& minute) {
    LogRecord record;
    if (!nextRecord(record)) {
        return TerminalFalse;
    }
    enrolment = network::NumericEnrolment(record.enrolment);
    a = M;
    b = M;
    c = record.verification;
    mode = record.state;
    year = record.time.year;
    month = record.time.month;
    day = record.time.day;
    hour = record.time.hour;
    minute = record.time.minute;
    return TerminalTrue;
}

TerminalBool NetworkTerminal::AfterReadStep1(qint32 /*M*/) {
    CommandChannel& link = channel();
    if (!options_.clearAfterLoad || keepLog_) {
        return commandOk(link, network::code::FreeData) ? TerminalTrue : TerminalFalse;
    }
    if (!log_) {
        return TerminalFalse; // nothing was read, so nothing may be cleared
    }
    // Cleared is only what was read: a log that has grown since holds records nobody has.
    const network::DeviceCounts counts = network::ReadDeviceCounts(link);
    bool cleared = false;
    if (counts.records == log_->size()) {
        cleared = commandOk(link, network::code::ClearAttendanceLog);
    }
    commandOk(link, network::code::FreeData);
    return cleared ? TerminalTrue : TerminalFalse;
}

TerminalBool NetworkTerminal::AfterReadStep2(qint32 /*M*/) {
    return commandOk(channel(), network::code::RefreshData) ? TerminalTrue : TerminalFalse;
}

TerminalBool NetworkTerminal::SetTerminalActive(qint32 /*M*/, TerminalBool flag) {
    CommandChannel& link = channel();
    const bool done = IsTrue(flag) ? commandOk(link, network::code::EnableDevice)
                                   : commandOk(link, network::code::DisableDevice,
                                               pauseSeconds(options_.readPauseSeconds));
    return done ? TerminalTrue : TerminalFalse;
}

std::optional<platform::DateTime> NetworkTerminal::ReadTerminalTime() {
    CommandChannel& link = channel();
    const network::Reply reply = link.command(network::code::GetTime);
    const QString label = link.link().label();
    if (reply.code != network::code::Ok) {
        qCWarning(lcTerminal, "%s: the terminal answered the time request with %s",
                  qPrintable(label), qPrintable(network::ReplyCodeText(reply.code)));
        return std::nullopt;
    }
    if (reply.data.size() < 4) {
        qCWarning(lcTerminal, "%s: the terminal's time came in %lld bytes, not 4",
                  qPrintable(label), static_cast<long long>(reply.data.size()));
        return std::nullopt;
    }
    const quint32 value = network::ReadU32(reply.data, 0);
    const TerminalTime time = network::DecodeTerminalTime(value);
    const QDate date(time.year, time.month, time.day);
    if (!network::IsEncodableTerminalTime(time) || !date.isValid()) {
        qCWarning(lcTerminal, "%s: the terminal's time %u is no date (%d-%02d-%02d)",
                  qPrintable(label), value, time.year, time.month, time.day);
        return std::nullopt;
    }
    return platform::DateTime::FromDateAndTime(date, QTime(time.hour, time.minute, time.second));
}

bool NetworkTerminal::SetTerminalTime(platform::DateTime moment) {
    const QDate date = moment.Date();
    const QTime clock = moment.Time();
    const TerminalTime time{date.year(),  date.month(),   date.day(),
                            clock.hour(), clock.minute(), clock.second()};
    if (!network::IsEncodableTerminalTime(time)) {
        qCWarning(lcTerminal, "a terminal keeps no time in %d", date.year());
        return false;
    }
    QByteArray data;
    network::AppendU32(data, network::EncodeTerminalTime(time));
    return commandOk(channel(), network::code::SetTime, data);
}

void NetworkTerminal::CloseTerminalLink() {
    if (channel_) {
        try {
            if (!channel_->link().closedByTerminal()) {
                channel_->command(network::code::Exit, {}, options_.closeTimeout);
            }
        } catch (const platform::TerminalError& error) {
            // The link closes all the same.
            qCDebug(lcTerminal, "the terminal did not take the link's end: %s", error.what());
        }
    }
    channel_.reset();
    log_.reset();
    nextRecord_ = 0;
}

} // namespace terminal
