#pragma once

#include "device_clock.h"
#include "served_log.h"
#include "simulator_options.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace simulator {

struct DeviceSettings {
    std::optional<quint32> commKey;
    bool bufferedRead = true;
    qint64 shortTransferBytes = 0; // data sets sent lack their last bytes
    // Faults of transfers of more than one packet:
    int transferPacketSize = 0;    // bytes a data packet carries (0: 1,024 over UDP, all over TCP)
    int endlessAnnouncementMs = 0; // announced again every this many ms, never sent (0: no)
    DataSetChoice hugeTransfer = DataSetChoice::None; // announced as 4 GiB, then a flood
    qint64 clockOffsetSeconds = 0;    // the clock runs this far ahead (negative: behind)
    bool clock = true;                // get time and set time are known
    quint32 recordCapacity = 1000000; // told by get free sizes (0: none told)
    // How long preparing a data set takes before the first packet of the answer to the buffered
    // read's preparation or to a one-shot read.
    int prepareDelayMs = 0;
    bool events = true; // request 500 is known
};

// An event pushed to a session and not answered yet.
struct SentEvent {
    quint16 replyId = 0;
    QByteArray packet; // encoded
    int sends = 0;
    std::chrono::steady_clock::time_point lastSent;
};

// One client's session with the device: its id, what it has proven, the reply ids it used,
// the copy of the last reply and the data prepared for the buffered read.
struct DeviceSession {
    QString peer; // who opened it (UDP sender), so a repeated connect is told from a new one
    bool open = false;
    quint16 id = 0;
    bool authenticated = false;
    std::optional<quint16> lastReplyId;
    quint16 lastCommand = 0;
    QList<QByteArray> lastReply;
    std::optional<QByteArray> prepared;
    bool preparedHuge = false;     // the prepared data were announced as 4 GiB (a fault)
    bool eventsRegistered = false; // for attendance events
    quint16 lastEventId = 0;       // the reply id of the last event pushed
    QList<SentEvent> unanswered;
};

// What the device sends for one request.
struct DeviceAnswer {
    DeviceAnswer() = default;
    DeviceAnswer(QList<QByteArray> sent, bool ends) : packets(std::move(sent)), endLink(ends) {}

    QList<QByteArray> packets; // encoded, in order; none when the request is ignored
    bool endLink = false;      // the session ended (exit)
    // A fault: after the packets, the packets this makes (0, 1, 2, ...) without end, one every
    // endlessIntervalMs (0: as fast as the link takes them), until the next request comes.
    std::function<QByteArray(quint64)> endless;
    int endlessIntervalMs = 0;
    // The device prepares a data set this long before the first packet; it is busy meanwhile.
    int prepareMs = 0;
};

// The terminal's side of the protocol, without the network: requests in, reply packets out.
//
// - A packet with a wrong checksum, or shorter than a header, is dropped.
// - Connect (any reply id) opens a session; with a communication key the reply, like the reply
//   to every other request but authenticate, is "unauthorised" until the key is proven.
// - A request outside the open session (wrong session id) is answered "unauthorised".
// - A request that repeats the previous reply id is answered from the copy of the last reply,
//   without running again (of a transfer only its closing packet is kept); a request with a
//   lower reply id is ignored, except after 65535.
// - Transfers: up to 1,024 bytes in one data packet; more as prepare data, data packets (1,024
//   bytes each over UDP, one packet over TCP; their general field counts 0, 1, 2, ...) and OK.
//   The pause a terminal makes after each data packet is the server's (see PacedOutbox).
// - Preparing a data set (the buffered read's preparation, the one-shot reads) takes the
//   settings' time before the answer's first packet (see PacedOutbox); a retransmission of the
//   request is answered from the copy and prepares nothing.
// - Get free sizes tells the record capacity of the settings, and the space left from it.
// - Get time answers with the device's clock (DeviceClock); set time sets it. A clock outside
//   the years 2000 to 2099, or a time set that is no calendar date, is answered "error".
// - Requests it does not know are answered "unknown command"; so are get time and set time on
//   a device without a clock (a setting), and request 500 on one without events.
// - Request 500 registers the session for attendance events (mask bit 0) or ends that (mask
//   without it). An OK from the client under the reply id of an event pushed to its session is
//   the answer to that event, and no request.
// - Disable device pauses it (with 4 data bytes of seconds not 0, until they have passed);
//   enable device ends the pause. A paused device takes no sign-ins (AddRecord is held back).
// - Faults of the settings: transfers in packets of another size; transfers announced again and
//   again but never sent; a data set announced as 4 GiB (4,294,967,295 bytes), whose one-shot
//   read floods the link with filler packets and whose buffered read answers every chunk of up
//   to 16 MiB, the ones past its real end with filler (a longer chunk is an error).
class SimulatedDevice {
public:
    SimulatedDevice(ServedLog log, DeviceSettings settings);

    DeviceAnswer Handle(DeviceSession& session, const QByteArray& request, bool stream);

    // Told of every request that changes the device, once it is carried out, in words:
    // "disable device", "enable device", "clear data", "clear attendance log", "set time",
    // "events registered", "events unregistered"; of every record appended, "record appended",
    // and of every answer to an event pushed, "event acknowledged".
    void TellChangesTo(std::function<void(const QString&)> tell) { tellChange_ = std::move(tell); }

    // Adds a record (a sign-in) to the log as the options lay records out, and gives its event's
    // payload in the options' event layout; throws platform::InputError, naming source, for a
    // record they cannot hold (the log is then unchanged).
    QByteArray AddRecord(const terminal::DeviceRecord& record, const SimulatorOptions& options,
                         const QString& source);
    // Whether the device is paused (disabled).
    bool Paused() const;
    // The packet of an event for a session registered for events; the session keeps it until
    // it is answered, the oldest dropped beyond a bound.
    QByteArray EventPacketFor(DeviceSession& session, const QByteArray& payload) const;

private:
    void changed(const char* what) const;

    DeviceAnswer run(DeviceSession& session, quint16 command, quint16 replyId,
                     const QByteArray& data, bool stream);
    QByteArray reply(const DeviceSession& session, quint16 code, quint16 replyId,
                     const QByteArray& data = {}) const;
    QList<QByteArray> transfer(const DeviceSession& session, quint16 replyId,
                               const QByteArray& bytes, bool announce, bool stream) const;
    // The transfer as an answer, with the settings' transfer faults.
    DeviceAnswer transferAnswer(const DeviceSession& session, quint16 replyId,
                                const QByteArray& bytes, bool announce, bool stream) const;
    // The endless flood of filler data that follows a 4 GiB announcement.
    DeviceAnswer hugeAnswer(const DeviceSession& session, quint16 replyId, bool stream) const;
    bool isHuge(DataSetChoice dataSet) const { return settings_.hugeTransfer == dataSet; }
    QByteArray served(const QByteArray& dataSet) const;
    QByteArray freeSizes() const;
    void pause(const QByteArray& data);
    DeviceAnswer registerEvents(DeviceSession& session, quint16 replyId, const QByteArray& data);
    void takeAnswer(DeviceSession& session, quint16 replyId) const;

    ServedLog log_;
    DeviceSettings settings_;
    quint16 nextSessionId_ = 0x5A31;
    DeviceClock clock_;
    bool paused_ = false;
    // A pause given seconds ends by itself then.
    std::optional<std::chrono::steady_clock::time_point> pausedUntil_;
    std::function<void(const QString&)> tellChange_;
};

} // namespace simulator
