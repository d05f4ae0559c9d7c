/*
 * Implements the terminal operations over one command channel at a time, replacing it when the
 * terminal drops a TCP link. OpenTerminalLink stores the parsed address and the transport actually
 * used, so that liveChannel can reconnect the same way before any later operation. A log read runs
 * in order: PrepareLogRead pauses the terminal and downloads the log into log_, the fetches walk
 * it with nextRecord_, and AfterReadStep1 clears or frees the terminal's buffer depending on
 * clearAfterLoad and keepLog_. Events go to the shared events_ queue, which outlives each channel,
 * and sessions_ counts channels so that WaitForEvents and the user-list cache can tell when a new
 * session began.
 */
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

// True only for an Ok reply; any other code gives false, while failures inside Command propagate
// as exceptions.
bool commandOk(CommandChannel& channel, quint16 request, const QByteArray& data = {}) {
    return channel.Command(request, data).code == network::code::Ok;
}

// The one 32-bit argument of a pause request, in AppendU32's byte order.
QByteArray pauseSeconds(quint32 seconds) {
    QByteArray data;
    network::AppendU32(data, seconds);
    return data;
}

// The pause asked for a read: the options' pause, and on top the time the terminal may take to
// prepare its log, so that it does not start recording again in the middle of the read.
quint32 readPause(const TerminalOptions& options, quint32 seconds) {
    // Rounded up to whole seconds: a prepareTimeout of 2500 ms adds 3, so a 60-second pause is
    // asked as 63.
    const auto prepare = std::chrono::ceil<std::chrono::seconds>(options.prepareTimeout);
    return seconds + static_cast<quint32>(prepare.count());
}

// Swallows every TerminalError, LinkError included, so that a failed re-enable cannot hide the
// outcome the caller is about to report.
void enableQuietly(CommandChannel& channel) {
    try {
        commandOk(channel, network::code::EnableDevice);
    } catch (const platform::TerminalError& error) {
        // The terminal enables itself when its pause runs out.
        qCDebug(lcTerminal, "the terminal was not enabled again: %s", error.what());
    }
}

} // namespace

NetworkTerminal::NetworkTerminal(const TerminalOptions& options) : options_(options) {}

NetworkTerminal::~NetworkTerminal() = default;

// Any earlier link is closed first, so a failed open leaves no link behind; a bad address fails
// before any traffic.
TerminalBool NetworkTerminal::OpenTerminalLink(const QString& address, qint32 port) {
    CloseTerminalLink();
    // Kept after the connect, as liveChannel reconnects to it.
    address_ = network::ParseSocketAddress(address, port);
    if (!address_) {
        errorCode_ = ConnectBadAddress;
        errorText_ = QStringLiteral("'%1' port %2 is no numeric network address and port of a "
                                    "terminal")
                         .arg(address)
                         .arg(port);
        return TerminalFalse;
    }
    // Code and text are copied on success as well, which clears those of an earlier failure.
    network::ConnectOutcome outcome = network::ConnectTerminal(*address_, options_);
    errorCode_ = outcome.errorCode;
    errorText_ = outcome.errorText;
    if (!outcome.channel) {
        // The caller is told the code alone; the reason behind it is for support.
        qCDebug(lcTerminal, "connect error %d: %s", errorCode_, qUtf8Printable(errorText_));
        return TerminalFalse;
    }
    adoptChannel(std::move(outcome.channel));
    // The transport that actually answered, which Auto may have chosen, so that a reconnect uses
    // the same one.
    linkTransport_ = channel_->Link().IsStream() ? TerminalTransport::Tcp : TerminalTransport::Udp;
    return TerminalTrue;
}

// Each adoption counts a new session; the silence timer restarts, because an unanswered keep-alive
// on the old link says nothing about the new one.
void NetworkTerminal::adoptChannel(std::unique_ptr<CommandChannel> channel) {
    channel_ = std::move(channel);
    channel_->UseEventQueue(events_);
    ++sessions_;
    unansweredSince_.reset();
}

void NetworkTerminal::QueryErrorCode(qint32& code) {
    code = errorCode_;
}

CommandChannel& NetworkTerminal::liveChannel() {
    if (!channel_ || !address_) {
        throw platform::TerminalError(QStringLiteral("No link to a terminal is open."));
    }
    if (channel_->Link().ClosedByTerminal()) {
        // The terminal drops a TCP link that stays idle for some seconds, as it does while the
        // loader posts the records it read: a new session takes its place.
        const QString label = channel_->Link().Label();
        // Dropped before the connect: if the connect fails, channel_ stays empty and later calls
        // throw the no-link error instead of retrying.
        channel_.reset();
        TerminalOptions sameTransport = options_;
        sameTransport.transport = linkTransport_;
        network::ConnectOutcome outcome = network::ConnectTerminal(*address_, sameTransport);
        if (!outcome.channel) {
            throw platform::TerminalError(
                QStringLiteral("%1: the terminal closed the link, and a new connect failed: %2")
                    .arg(label, outcome.errorText));
        }
        adoptChannel(std::move(outcome.channel));
    }
    return *channel_;
}

QString NetworkTerminal::LinkLabel() const {
    return channel_ ? channel_->Link().Label() : QString();
}

LogReport NetworkTerminal::ReadLogCounts() {
    const network::DeviceCounts counts = network::ReadDeviceCounts(liveChannel());
    LogReport report;
    report.records = counts.records;
    report.capacity = counts.recordCapacity;
    return report;
}

// The previous read's state is reset first, so a read that fails leaves nothing from the old log
// to fetch or clear.
TerminalBool NetworkTerminal::PrepareLogRead(qint32 /*M*/) {
    CommandChannel& channel = liveChannel();
    log_.reset();
    nextRecord_ = 0;
    report_ = {};
    keepLog_ = false;
    // Decides both the length of the pause and whether the terminal is enabled at the end; when
    // clearing, it stays paused until AfterReadStep1 has cleared.
    const bool clearing = options_.clearAfterLoad;
    // Paused, the terminal adds no record while its log is read (nor, when the log is to be
    // cleared, until the records are committed).
    if (!commandOk(channel, network::code::DisableDevice,
                   pauseSeconds(readPause(options_, clearing ? options_.clearPauseSeconds
                                                             : options_.readPauseSeconds)))) {
        throw platform::TerminalError(
            QStringLiteral("%1: the terminal refused to pause for the read of its log")
                .arg(channel.Link().Label()));
    }
    try {
        const network::DeviceCounts counts = network::ReadDeviceCounts(channel);
        report_.records = counts.records;
        report_.capacity = counts.recordCapacity;
        // An empty log answers False, but report_ still carries the counts and capacity for
        // LastLogReport.
        if (counts.records == 0) {
            enableQuietly(channel);
            return TerminalFalse;
        }
        const quint32 chunkSize =
            channel.Link().IsStream() ? options_.tcpChunkSize : options_.udpChunkSize;
        network::AttendanceLog log(
            network::DownloadDataSet(channel, network::DataSetKind::Attendance, chunkSize),
            counts.records, channel.Link().Label(), options_.record16Order);
        // Suggests the other of the two orders: StateFirst when the options say VerifyFirst,
        // VerifyFirst otherwise.
        if (log.OtherOrderLikely()) {
            report_.likelierRecordOrder =
                Record16OrderSetting(options_.record16Order == network::Record16Order::VerifyFirst
                                         ? network::Record16Order::StateFirst
                                         : network::Record16Order::VerifyFirst);
        }
        // The user list is downloaded only when the log asks for it, and with the same chunk size
        // as the log.
        if (log.NeedsUserList()) {
            log.SetUserList(
                network::DownloadDataSet(channel, network::DataSetKind::Users, chunkSize),
                counts.users);
        }
        log_ = std::move(log);
    } catch (const network::LinkError&) {
        throw; // the link is gone or silent: nothing more can be said to the terminal
    } catch (const platform::TerminalError&) {
        enableQuietly(channel);
        throw;
    }
    // When clearing, the terminal stays paused; its pause runs out on its own if no clear follows.
    if (!clearing) {
        enableQuietly(channel);
    }
    return TerminalTrue;
}

bool NetworkTerminal::nextRecord(LogRecord& record) {
    if (!log_ || nextRecord_ >= log_->Size()) {
        return false;
    }
    // Past the record first: one that cannot be decoded is passed over, not read again.
    const qsizetype index = nextRecord_++;
    // Record may throw for a record it cannot decode; the index has already moved on, so the next
    // fetch continues and LastRecordBytes shows the record that failed.
    record = log_->Record(index);
    return true;
}

QByteArray NetworkTerminal::LastRecordBytes() const {
    if (!log_ || nextRecord_ == 0) {
        return {};
    }
    // The bytes of the record last fetched, whether or not it decoded.
    return log_->RecordBytes(nextRecord_ - 1);
}

// True only when this call cancels a clear that was due: with clearAfterLoad set, the first call
// after a read gives true and a second gives false; PrepareLogRead resets keepLog_.
bool NetworkTerminal::KeepLogAfterRead() {
    const bool wasToClear = options_.clearAfterLoad && !keepLog_;
    keepLog_ = true;
    return wasToClear;
}

TerminalBool NetworkTerminal::NextFaceLogRecord(qint32 M, QString& enrolment, qint32& verification,
                                                qint32& mode, qint32& year, qint32& month,
                                                qint32& day, qint32& hour, qint32& minute,
                                                qint32& second, qint32& workCode, qint32& reserved,
                                                QString& reservedText) {
    // Reuses the text fetch, so both fetches share nextRecord_ and advance the same log.
    if (!IsTrue(NextTextLogRecord(M, enrolment, verification, mode, year, month, day, hour, minute,
                                  second, workCode))) {
        return TerminalFalse;
    }
    reserved = 0;
    reservedText.clear();
    return TerminalTrue;
}

TerminalBool NetworkTerminal::NextTextLogRecord(qint32 /*M*/, QString& enrolment,
                                                qint32& verification, qint32& mode, qint32& year,
                                                qint32& month, qint32& day, qint32& hour,
                                                qint32& minute, qint32& second, qint32& workCode) {
    LogRecord record;
    if (!nextRecord(record)) {
        return TerminalFalse;
    }
    enrolment = record.enrolment;
    verification = record.verification;
    mode = record.state;
    year = record.time.year;
    month = record.time.month;
    day = record.time.day;
    hour = record.time.hour;
    minute = record.time.minute;
    second = record.time.second;
    // The cast makes workCode a qint32, as the fetch interface expects.
    workCode = static_cast<qint32>(record.workCode);
    return TerminalTrue;
}

TerminalBool NetworkTerminal::NextNumericLogRecord(qint32 M, qint32& recordingMachine,
                                                   qint32& enrolment, qint32& enrolmentMachine,
                                                   qint32& verification, qint32& mode, qint32& year,
                                                   qint32& month, qint32& day, qint32& hour,
                                                   qint32& minute) {
    LogRecord record;
    if (!nextRecord(record)) {
        return TerminalFalse;
    }
    // nextRecord has already advanced, so a failure here leaves the next fetch on the following
    // record.
    enrolment = network::NumericEnrolment(record.enrolment);
    // A link reaches one terminal: the machine number asked for stands for both machines.
    recordingMachine = M;
    enrolmentMachine = M;
    verification = record.verification;
    mode = record.state;
    year = record.time.year;
    month = record.time.month;
    day = record.time.day;
    hour = record.time.hour;
    minute = record.time.minute;
    return TerminalTrue;
}

TerminalBool NetworkTerminal::AfterReadStep1(qint32 /*M*/) {
    return clearLogWhenAskedAndFreeBuffer() ? TerminalTrue : TerminalFalse;
}

TerminalBool NetworkTerminal::AfterReadStep2(qint32 /*M*/) {
    return refreshTerminalData() ? TerminalTrue : TerminalFalse;
}

bool NetworkTerminal::clearLogWhenAskedAndFreeBuffer() {
    CommandChannel& channel = liveChannel();
    // Without a clear, only the buffer is freed, and the result is that of the free.
    if (!options_.clearAfterLoad || keepLog_) {
        return commandOk(channel, network::code::FreeData);
    }
    if (!log_) {
        // Returns without freeing anything as well: no read, so no buffer was prepared for it.
        return false; // nothing was read, so nothing may be cleared
    }
    // Cleared is only what was read: a log that has grown since holds records nobody has.
    const network::DeviceCounts counts = network::ReadDeviceCounts(channel);
    bool cleared = false;
    // If 120 records were read and the terminal now holds 121, the clear is skipped and false
    // returned; the buffer is freed either way.
    if (counts.records == log_->Size()) {
        cleared = commandOk(channel, network::code::ClearAttendanceLog);
    }
    // The result of the free is ignored here; the step reports only the clear.
    commandOk(channel, network::code::FreeData);
    return cleared;
}

bool NetworkTerminal::refreshTerminalData() {
    return commandOk(liveChannel(), network::code::RefreshData);
}

// The pause asked here is readPauseSeconds alone, with no prepare time added.
TerminalBool NetworkTerminal::SetTerminalActive(qint32 /*M*/, TerminalBool flag) {
    CommandChannel& channel = liveChannel();
    const bool done = IsTrue(flag) ? commandOk(channel, network::code::EnableDevice)
                                   : commandOk(channel, network::code::DisableDevice,
                                               pauseSeconds(options_.readPauseSeconds));
    return done ? TerminalTrue : TerminalFalse;
}

std::optional<platform::DateTime> NetworkTerminal::ReadTerminalTime() {
    CommandChannel& channel = liveChannel();
    const network::Reply reply = channel.Command(network::code::GetTime);
    const QString label = channel.Link().Label();
    if (reply.code != network::code::Ok) {
        qCWarning(lcTerminal, "%s: the terminal answered the time request with %s",
                  qPrintable(label), qPrintable(network::ReplyCodeText(reply.code)));
        return std::nullopt;
    }
    // Only the first 4 bytes are read; longer data is accepted.
    if (reply.data.size() < 4) {
        qCWarning(lcTerminal, "%s: the terminal's time came in %lld bytes, not 4",
                  qPrintable(label), static_cast<long long>(reply.data.size()));
        return std::nullopt;
    }
    const quint32 value = network::ReadU32(reply.data, 0);
    const TerminalTime time = network::DecodeTerminalTime(value);
    const QDate date(time.year, time.month, time.day);
    // Both checks are needed: a value may decode to fields that QDate rejects, such as 30
    // February.
    if (!network::IsEncodableTerminalTime(time) || !date.isValid()) {
        qCWarning(lcTerminal, "%s: the terminal's time %u is no date (%d-%02d-%02d)",
                  qPrintable(label), value, time.year, time.month, time.day);
        return std::nullopt;
    }
    return platform::DateTime::FromDateAndTime(date, QTime(time.hour, time.minute, time.second));
}

// The year is checked before liveChannel is called, so an out-of-range time neither reconnects nor
// sends anything.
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
    return commandOk(liveChannel(), network::code::SetTime, data);
}

TerminalBool NetworkTerminal::RegisterAttendanceEvents() {
    CommandChannel& channel = liveChannel();
    QByteArray mask;
    // A mask with the attendance flag set; UnregisterEvents sends a mask of four zero bytes with
    // the same request.
    network::AppendU32(mask, network::code::AttendanceEventFlag);
    const network::Reply reply = channel.Command(network::code::RegisterEvents, mask);
    if (reply.code != network::code::Ok) {
        qCDebug(lcTerminal, "%s: the terminal answered the registration for events with %s",
                qPrintable(channel.Link().Label()), qPrintable(network::ReplyCodeText(reply.code)));
        return TerminalFalse;
    }
    return TerminalTrue;
}

// Uses channel_ directly, not liveChannel: a link the terminal dropped is not reopened just to end
// a registration.
void NetworkTerminal::UnregisterEvents() {
    if (!channel_) {
        return;
    }
    try {
        if (!channel_->Link().ClosedByTerminal()) {
            channel_->Command(network::code::RegisterEvents, QByteArray(4, '\0'),
                              options_.closeTimeout);
        }
    } catch (const platform::TerminalError& error) {
        // Best effort: the registration ends with the session all the same.
        qCDebug(lcTerminal, "the terminal did not take the end of the registration: %s",
                error.what());
    }
}

void NetworkTerminal::SetSilenceLimit(std::chrono::milliseconds limit) {
    // At least 1 ms, so that the silence limit and the keep-alive interval derived from it are
    // never zero.
    silenceLimit_ = std::max(limit, std::chrono::milliseconds(1));
}

QList<PushedEvent> NetworkTerminal::WaitForEvents(std::chrono::steady_clock::time_point deadline) {
    using network::Clock;
    // liveChannel may reconnect, which raises sessions_; the comparison below detects that.
    const quint64 sessionBefore = sessions_;
    CommandChannel* channel = &liveChannel();
    if (sessions_ != sessionBefore) {
        // A new session, not registered: the caller registers again before waiting.
        return handOutEvents();
    }
    // With the default 15 s silence limit and a keepAliveInterval of 10 s, a keep-alive goes out
    // every 5 s, and three go unanswered before the silence is reported.
    const auto keepAliveEvery = std::max(std::min(options_.keepAliveInterval, silenceLimit_ / 3),
                                         std::chrono::milliseconds(1));
    for (;;) {
        // Queued events are checked before any timing, so events already waiting are handed out
        // even when the deadline has passed.
        if (!events_->Waiting().isEmpty()) {
            return handOutEvents();
        }
        const Clock::time_point now = Clock::now();
        // Anything heard since the first unanswered keep-alive clears the silence timer.
        if (unansweredSince_ && channel->LastHeard() >= *unansweredSince_) {
            unansweredSince_.reset();
        }
        if (unansweredSince_ && now - *unansweredSince_ >= silenceLimit_) {
            const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(
                now - std::min(*unansweredSince_, channel->LastHeard()));
            throw network::LinkError(
                network::LinkFailure::NoAnswer,
                QStringLiteral("%1: the terminal has sent nothing for %2 s and does not answer "
                               "the keep-alive requests")
                    .arg(channel->Link().Label())
                    .arg(double(silent.count()) / 1000.0, 0, 'f', 1));
        }
        if (now >= deadline) {
            return {};
        }
        const Clock::time_point keepAliveAt = channel->LastSent() + keepAliveEvery;
        if (now >= keepAliveAt) {
            // A cheap request that changes nothing; its answer, like any packet, shows the
            // terminal is there, and the traffic keeps a TCP link from counting as idle.
            channel->Send(network::code::GetTime, {});
            if (!unansweredSince_) {
                unansweredSince_ = Clock::now();
            }
            continue;
        }
        // Wakes at the earliest of the caller's deadline, the next keep-alive and the moment the
        // silence limit runs out.
        Clock::time_point wake = std::min(deadline, keepAliveAt);
        if (unansweredSince_) {
            wake = std::min(wake, *unansweredSince_ + silenceLimit_);
        }
        channel->Listen(wake);
    }
}

QList<PushedEvent> NetworkTerminal::handOutEvents() {
    // Shared by every lookup of one hand-out, so the user list is downloaded at most once per
    // hand-out.
    bool listRead = false;
    QString listError;
    const SerialLookup lookup = [&](quint16 serial) {
        return userOfSerial(serial, listRead, listError);
    };
    QList<PushedEvent> events;
    // A lookup may fail with the link; the events then stay queued for the next hand-out.
    for (const network::EventPacket& packet : events_->Waiting()) {
        events += DecodeEventPayload(packet.data, lookup);
    }
    // Reached only when every packet has decoded; if a lookup throws, the queue stays as it was
    // and the events decoded so far are dropped.
    events_->Clear();
    return events;
}

SerialUser NetworkTerminal::userOfSerial(quint16 serial, bool& listRead, QString& listError) {
    // A list read in an earlier session counts as stale, so the first event of a new session reads
    // it again.
    const bool current = users_ && usersSession_ == sessions_;
    // An unknown serial 12 triggers a read; if the list still lacks it, a later unknown serial 13
    // in the same hand-out triggers no second read.
    if ((!current || !users_->contains(serial)) && !listRead) {
        listRead = true;
        CommandChannel& channel = liveChannel();
        try {
            users_ = network::DownloadUserList(
                channel, channel.Link().IsStream() ? options_.tcpChunkSize : options_.udpChunkSize);
            usersSession_ = sessions_;
            listError.clear();
        } catch (const network::LinkError&) {
            throw; // the link failed: nothing is handed out, the events wait
        } catch (const platform::TerminalError& error) {
            // The answer for this event: the terminal gave a list that cannot be read.
            users_.reset();
            listError = error.text();
        }
    }
    if (users_ && users_->contains(serial)) {
        return {users_->value(serial), QString()};
    }
    if (!listError.isEmpty()) {
        return {std::nullopt,
                QStringLiteral("its user serial %1 cannot be looked up, as the terminal's user "
                               "list cannot be read: %2")
                    .arg(serial)
                    .arg(listError)};
    }
    return {std::nullopt,
            QStringLiteral("its user serial %1 is not in the terminal's user list").arg(serial)};
}

// Ends the session with Exit, bounded by closeTimeout, unless the terminal has already closed the
// link. address_, events_, sessions_ and report_ are kept, so queued events and the last log
// report survive the close.
void NetworkTerminal::CloseTerminalLink() {
    if (channel_) {
        try {
            if (!channel_->Link().ClosedByTerminal()) {
                channel_->Command(network::code::Exit, {}, options_.closeTimeout);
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
