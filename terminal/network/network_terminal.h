#pragma once

#include "attendance_log.h"
#include "command_channel.h"
#include "connect_error.h"
#include "event_queue.h"
#include "socket_address.h"
#include "terminal/attendance_event.h"
#include "terminal/terminal_clock.h"
#include "terminal/terminal_sdk.h"
#include "terminal_options.h"
#include "user_list.h"

#include <memory>
#include <optional>

namespace terminal {

// The terminal operations over the terminal's own network protocol (TCP or UDP, port 4370).
//
// - OpenTerminalLink opens a session (authenticated with the communication key when the
//   terminal asks for it); False when no terminal can be reached, QueryErrorCode then gives
//   one of the ConnectErrorCode values.
// - PrepareLogRead pauses the terminal, downloads its whole attendance log and checks it; it
//   answers False for an empty log and throws TerminalError when the transfer fails. The
//   terminal is enabled again at once, unless the log is to be cleared after the load.
// - The fetches deliver the downloaded records in order; a record they cannot deliver (an 8-byte
//   record of a user the terminal no longer lists, an enrolment that is no number for the
//   numeric fetch) is an UnreadableRecordError, and the next fetch goes on after it. The face
//   fetch gives reserved = 0 and reservedText empty; the numeric fetch gives the machine
//   number asked for as recordingMachine and enrolmentMachine.
// - AfterReadStep1 frees the terminal's prepared data, or with ClearAfterLoad clears its
//   attendance log (refused, False, when the log has grown since the read); AfterReadStep2
//   makes the terminal refresh its data; SetTerminalActive enables or pauses it;
//   CloseTerminalLink ends the session and closes the link, and never throws.
// - The clock: ReadTerminalTime asks for the time (get time); a reply other than OK, or one
//   that holds no time the terminal can keep, tells nothing (the reason goes to the log
//   category loader.terminal). SetTerminalTime sets it (set time); False when refused.
// The machine number is not used: a link reaches one terminal. Every wait is bounded by the
// options' timeouts, every transfer by a deadline that grows with its size and by the size
// limit of a data set (transfer_reader.h). A TCP link the terminal dropped while the loader was
// busy elsewhere is opened again before the next request.
//
// Events (EventTerminal): the registration is request 500 with the attendance flag. Events
// the terminal pushes are answered and queued whatever the object is doing (see
// CommandChannel), in a queue of the object that outlives its links: an event answered on a
// link that then failed is handed out all the same. Events of older units name a user serial;
// the user list that turns it into the user id is read when an event first needs it, kept for
// the session, and read once more for a serial it does not hold (a user enrolled since). The
// keep-alive is get time, sent when nothing has gone to the terminal for the options'
// keepAliveInterval (or a third of the silence limit, when shorter).
class NetworkTerminal final : public TerminalSdk, public TerminalClock, public EventTerminal {
public:
    explicit NetworkTerminal(const TerminalOptions& options = {});
    ~NetworkTerminal() override;

    TerminalBool OpenTerminalLink(const QString& address, qint32 port) override;
    void QueryErrorCode(qint32& code) override;
    TerminalBool PrepareLogRead(qint32 M) override;
    TerminalBool NextFaceLogRecord(qint32 M, QString& enrolment, qint32& verification, qint32& mode,
                                   qint32& year, qint32& month, qint32& day, qint32& hour,
                                   qint32& minute, qint32& second, qint32& workCode,
                                   qint32& reserved, QString& reservedText) override;
    TerminalBool NextTextLogRecord(qint32 M, QString& enrolment, qint32& verification, qint32& mode,
                                   qint32& year, qint32& month, qint32& day, qint32& hour,
                                   qint32& minute, qint32& second, qint32& workCode) override;
    TerminalBool NextNumericLogRecord(qint32 M, qint32& recordingMachine, qint32& enrolment,
                                      qint32& enrolmentMachine, qint32& verification, qint32& mode,
                                      qint32& year, qint32& month, qint32& day, qint32& hour,
                                      qint32& minute) override;
    TerminalBool AfterReadStep1(qint32 M) override;
    TerminalBool AfterReadStep2(qint32 M) override;
    TerminalBool SetTerminalActive(qint32 M, TerminalBool flag) override;
    void CloseTerminalLink() override;

    QByteArray LastRecordBytes() const override;
    LogReport LastLogReport() const override { return report_; }
    bool KeepLogAfterRead() override;

    TerminalClock* Clock() override { return this; }
    std::optional<platform::DateTime> ReadTerminalTime() override;
    bool SetTerminalTime(platform::DateTime moment) override;

    TerminalBool RegisterAttendanceEvents() override;
    void UnregisterEvents() override;
    QList<PushedEvent> WaitForEvents(std::chrono::steady_clock::time_point deadline) override;
    void SetSilenceLimit(std::chrono::milliseconds limit) override;
    quint64 SessionCount() const override { return sessions_; }

    // The silence limit until SetSilenceLimit: several keep-alives unanswered.
    static constexpr std::chrono::milliseconds DefaultSilenceLimit{15000};

    // Why the last connect failed, in words (empty after a successful one).
    QString LastErrorText() const { return errorText_; }
    // The open link, in words ("Terminal 192.168.1.201:4370 over TCP"); empty when none is.
    QString LinkLabel() const;

    // How many records the terminal's log holds and can hold (get free sizes), asked of it as
    // it stands: nothing is paused, prepared or changed, so a look at a terminal in use leaves
    // it as it was. Throws TerminalError when the terminal does not tell.
    LogReport ReadLogCounts();

private:
    // The session's channel, opened again first when the terminal has dropped the link. Called
    // once at the start of an operation: a reconnect replaces the channel.
    network::CommandChannel& liveChannel();
    // The first step after a read. When the options ask for the log to be cleared and no
    // record was kept back, clears the attendance log that was read (only when it has not grown
    // since) and frees the transfer buffer the terminal prepared for the read; true when the
    // log was cleared. Otherwise frees the buffer alone; true when that succeeded.
    bool clearLogWhenAskedAndFreeBuffer();
    // The second step after a read: makes the terminal refresh its data (refresh data).
    bool refreshTerminalData();
    bool nextRecord(network::LogRecord& record);
    // Takes a new session's channel: its events go to this object's queue.
    void adoptChannel(std::unique_ptr<network::CommandChannel> channel);
    // The queued events, decoded; the queue is emptied only once all are.
    QList<PushedEvent> handOutEvents();
    // The user id of a serial from the session's user list, read when needed, and once more in a
    // hand-out for a serial it does not hold; listRead and listError tell what this hand-out
    // has read (a list read in vain is not read again).
    SerialUser userOfSerial(quint16 serial, bool& listRead, QString& listError);

    TerminalOptions options_;
    std::optional<network::SocketAddress> address_;
    TerminalTransport linkTransport_ = TerminalTransport::Auto;
    std::unique_ptr<network::CommandChannel> channel_;
    qint32 errorCode_ = ConnectOk;
    QString errorText_;
    std::optional<network::AttendanceLog> log_;
    qsizetype nextRecord_ = 0;
    LogReport report_;
    // The log is not to be cleared after this read, although the options say so.
    bool keepLog_ = false;

    std::shared_ptr<network::EventQueue> events_ = std::make_shared<network::EventQueue>();
    quint64 sessions_ = 0;
    std::chrono::milliseconds silenceLimit_ = DefaultSilenceLimit;
    // When the first keep-alive went out that nothing has come after; none while the terminal
    // answers.
    std::optional<network::Clock::time_point> unansweredSince_;
    // The user list of the session sessions_ counted when it was read.
    std::optional<network::UserList> users_;
    quint64 usersSession_ = 0;
};

} // namespace terminal
