/*
 * Answers decoded terminal requests for one simulated device. Handle decodes a request and checks
 * it against the session: connect, session id, reply-id order and authentication. It sends the
 * last reply again for a repeated reply id and passes new commands to run, which builds a
 * DeviceAnswer from the ServedLog, the settings and the clock. Data sets go out through transfer
 * and transferAnswer as announced packet series, or, when the settings make them huge, as an
 * endless flood. PrepareBufferedRead and ReadBufferChunk let a client read a prepared copy in
 * chunks, and AddRecord and EventPacketFor grow the log and track events not yet acknowledged.
 */
#include "simulated_device.h"

#include "event_payload.h"
#include "platform/errors.h"
#include "terminal/network/byte_order.h"
#include "terminal/network/comm_key.h"
#include "terminal/network/packet.h"
#include "terminal/network/protocol_codes.h"
#include "terminal/network/terminal_time.h"

#include <iostream>

namespace simulator {

namespace {

using namespace terminal::network;

constexpr qsizetype FreeSizesLength = 92;
constexpr quint32 UserCapacity = 3000;
constexpr quint32 FingerprintCapacity = 3000;
constexpr qsizetype BufferedReadLength = 11;
// The size a 4 GiB data set is announced with, and the packets of its flood.
constexpr quint32 HugeSize = 0xFFFFFFFFU;
constexpr qsizetype FloodPacketOverUdp = 1024;
constexpr qsizetype FloodPacketOverTcp = 65536;
// The longest chunk of such a data set served: its filler is made whole in memory, so a chunk
// of the announced 4 GiB would exhaust it. Clients ask for 16 or 64 KiB at a time.
constexpr qint64 HugeChunkLimit = qint64(16) << 20;
// Events a session keeps unanswered: a client that never answers cannot fill the memory.
constexpr qsizetype UnansweredLimit = 1000;

// A 32-bit sum times 31 plus each byte, wrapping on overflow: bytes 1 and 2 give 1, then 1 * 31 +
// 2 = 33. It is sent in the buffered-read description.
quint32 checksumOf(const QByteArray& bytes) {
    quint32 sum = 0;
    for (const char byte : bytes) {
        sum = sum * 31 + static_cast<quint8>(byte);
    }
    return sum;
}

} // namespace

SimulatedDevice::SimulatedDevice(ServedLog log, DeviceSettings settings)
    : log_(std::move(log)), settings_(settings), clock_(settings.clockOffsetSeconds) {}

QByteArray SimulatedDevice::reply(const DeviceSession& session, quint16 code, quint16 replyId,
                                  const QByteArray& data) const {
    // Every reply carries the session id in its field and echoes the request's reply id.
    return EncodePacket({code, session.id, replyId, data});
}

QByteArray SimulatedDevice::served(const QByteArray& dataSet) const {
    // Drops settings_.shortTransferBytes from the end, so the client gets fewer bytes than the
    // count header states; a cut larger than the set gives an empty set rather than a negative
    // length.
    return dataSet.left(std::max<qint64>(0, dataSet.size() - settings_.shortTransferBytes));
}

QList<QByteArray> SimulatedDevice::transfer(const DeviceSession& session, quint16 replyId,
                                            const QByteArray& bytes, bool announce,
                                            bool stream) const {
    // The packet size is the setting when it is positive; over a stream it is the whole set in one
    // packet (at least 1, so the loop below moves on); otherwise it is the UDP limit.
    const qsizetype packetSize = settings_.transferPacketSize > 0 ? settings_.transferPacketSize
                                 : stream ? std::max<qsizetype>(1, bytes.size())
                                          : terminal::network::code::UdpPacketDataLimit;
    // An unannounced set that fits one packet goes out as a single Data packet with field 0, with
    // no PrepareData and no closing Ok.
    if (!announce && bytes.size() <= terminal::network::code::UdpPacketDataLimit) {
        return {EncodePacket({terminal::network::code::Data, 0, replyId, bytes})};
    }
    // The announcement carries the total size, then the packet size, each as 32 bits.
    QByteArray size;
    AppendU32(size, static_cast<quint32>(bytes.size()));
    AppendU32(size, static_cast<quint32>(packetSize));
    QList<QByteArray> packets{reply(session, terminal::network::code::PrepareData, replyId, size)};
    quint16 index = 0;
    // Data packets are numbered from 0 in their field: 2500 bytes with a packet size of 1024 give
    // packets of 1024, 1024 and 452 bytes. An empty set gives only PrepareData and Ok.
    for (qsizetype at = 0; at < bytes.size(); at += packetSize) {
        packets.append(EncodePacket(
            {terminal::network::code::Data, index++, replyId, bytes.mid(at, packetSize)}));
    }
    packets.append(reply(session, terminal::network::code::Ok, replyId));
    return packets;
}

DeviceAnswer SimulatedDevice::transferAnswer(const DeviceSession& session, quint16 replyId,
                                             const QByteArray& bytes, bool announce,
                                             bool stream) const {
    DeviceAnswer answer(transfer(session, replyId, bytes, announce, stream), false);
    // A one-packet answer has no announcement to repeat, so it is left as it is.
    if (settings_.endlessAnnouncementMs > 0 && answer.packets.size() > 1) {
        // Only the announcement, again and again.
        answer.endless = [announcement = answer.packets.first()](quint64) { return announcement; };
        answer.endlessIntervalMs = settings_.endlessAnnouncementMs;
        answer.packets.clear();
    }
    return answer;
}

DeviceAnswer SimulatedDevice::hugeAnswer(const DeviceSession& session, quint16 replyId,
                                         bool stream) const {
    const qsizetype packetSize = stream ? FloodPacketOverTcp : FloodPacketOverUdp;
    QByteArray size;
    AppendU32(size, HugeSize);
    AppendU32(size, static_cast<quint32>(packetSize));
    // The announced size is HugeSize whatever the log holds, and no closing Ok follows the flood.
    DeviceAnswer answer({reply(session, terminal::network::code::PrepareData, replyId, size)},
                        false);
    // Each flood packet takes the low 16 bits of its index as its number, so 65536 becomes 0. The
    // filler is built once and shared by every packet.
    answer.endless = [replyId, filler = QByteArray(packetSize, 'F')](quint64 index) {
        return EncodePacket({terminal::network::code::Data, static_cast<quint16>(index & 0xFFFFU),
                             replyId, filler});
    };
    return answer;
}

QByteArray SimulatedDevice::freeSizes() const {
    // Offsets not written stay zero. The fields at 72 and 76 hold the room left, and min stops
    // them from wrapping: 120 records against a capacity of 100 give 0.
    QByteArray sizes(FreeSizesLength, '\0');
    WriteU32(sizes, 16, log_.userCount);
    WriteU32(sizes, 24, 0);
    WriteU32(sizes, 32, log_.recordCount);
    WriteU32(sizes, 56, FingerprintCapacity);
    WriteU32(sizes, 60, UserCapacity);
    const quint32 recordCapacity = settings_.recordCapacity;
    WriteU32(sizes, 64, recordCapacity);
    WriteU32(sizes, 68, FingerprintCapacity);
    WriteU32(sizes, 72, UserCapacity - std::min(UserCapacity, log_.userCount));
    WriteU32(sizes, 76, recordCapacity - std::min(recordCapacity, log_.recordCount));
    return sizes;
}

DeviceAnswer SimulatedDevice::Handle(DeviceSession& session, const QByteArray& request,
                                     bool stream) {
    namespace code = terminal::network::code;
    const std::optional<Packet> packet = DecodePacket(request);
    // Bytes that do not decode as a packet get no answer at all.
    if (!packet) {
        return {};
    }
    if (packet->code == code::Ok) {
        // The client's answer to an event, never a request: nothing goes back.
        if (session.open && packet->field == session.id) {
            takeAnswer(session, packet->replyId);
        }
        return {};
    }
    if (packet->code == code::Connect) {
        // The same Connect again gets the stored reply and keeps its session id, instead of
        // opening another session.
        if (session.open && session.lastCommand == code::Connect &&
            session.lastReplyId == packet->replyId) {
            return {session.lastReply, false};
        }
        session.open = true;
        session.id = nextSessionId_++;
        // Session ids skip 0 when the counter wraps.
        if (nextSessionId_ == 0) {
            nextSessionId_ = 1;
        }
        // Without a comm key every session is authenticated on connect; with one, Connect answers
        // Unauthorised, and the client must Authenticate first.
        session.authenticated = !settings_.commKey;
        session.lastReplyId = packet->replyId;
        session.lastCommand = code::Connect;
        session.prepared.reset();
        session.lastReply = {
            reply(session, session.authenticated ? code::Ok : code::Unauthorised, packet->replyId)};
        return {session.lastReply, false};
    }
    if (!session.open || packet->field != session.id) {
        return {{reply(session, code::Unauthorised, packet->replyId)}, false};
    }
    // Reply ids must grow. The same id as the last one gets the stored reply again, and a lower
    // one is dropped, unless the last one was 0xFFFF, where the counter wraps and any id is taken.
    if (session.lastReplyId) {
        if (packet->replyId == *session.lastReplyId) {
            return {session.lastReply, false};
        }
        if (packet->replyId < *session.lastReplyId && *session.lastReplyId != 0xFFFF) {
            return {};
        }
    }
    session.lastReplyId = packet->replyId;
    session.lastCommand = packet->code;
    // Before authentication only Authenticate runs; every other command gets Unauthorised.
    DeviceAnswer answer =
        (session.authenticated || packet->code == code::Authenticate)
            ? run(session, packet->code, packet->replyId, packet->data, stream)
            : DeviceAnswer{{reply(session, code::Unauthorised, packet->replyId)}, false};
    // Transfer bytes are never sent twice: of a transfer only its closing packet is kept.
    session.lastReply.clear();
    // For a transfer of PrepareData, Data... and Ok, the kept reply ends up as the Ok alone. A
    // lone Data packet leaves nothing to send again, and an endless answer keeps nothing.
    for (const QByteArray& sent : answer.endless ? QList<QByteArray>() : answer.packets) {
        if (ReadU16(sent, 0) == code::Data) {
            session.lastReply.clear();
        } else if (answer.packets.size() == 1 || ReadU16(sent, 0) != code::PrepareData) {
            session.lastReply = {sent};
        }
    }
    // Once the session is closed, later requests on it get Unauthorised until a new Connect.
    if (answer.endLink) {
        session.open = false;
    }
    return answer;
}

void SimulatedDevice::takeAnswer(DeviceSession& session, quint16 replyId) const {
    // Only the first event with that reply id is removed; an unknown id changes nothing and is not
    // reported.
    for (qsizetype index = 0; index < session.unanswered.size(); ++index) {
        if (session.unanswered.at(index).replyId == replyId) {
            session.unanswered.removeAt(index);
            changed("event acknowledged");
            return;
        }
    }
}

QByteArray SimulatedDevice::AddRecord(const terminal::DeviceRecord& record,
                                      const SimulatorOptions& options, const QString& source) {
    // The log grows on a copy and is swapped in only after the event payload is built as well, so
    // a refusal from either step leaves log_ as it was.
    ServedLog grown = log_;
    const quint16 serial = AppendServedRecord(grown, record, options, source);
    QByteArray payload;
    try {
        payload = EventPayload(record, options.eventLayout, options.verification, serial);
    } catch (const platform::InputError& error) {
        // Named as the log's own refusals are.
        throw platform::InputError(QStringLiteral("%1: %2").arg(source, error.text()));
    }
    log_ = std::move(grown);
    changed("record appended");
    return payload;
}

bool SimulatedDevice::Paused() const {
    // A deadline that has passed ends the pause without clearing paused_; EnableDevice clears it.
    return paused_ && (!pausedUntil_ || std::chrono::steady_clock::now() < *pausedUntil_);
}

void SimulatedDevice::pause(const QByteArray& data) {
    paused_ = true;
    pausedUntil_.reset();
    // The first four data bytes of DisableDevice give seconds: 30 pauses the device for thirty
    // seconds from now, while 0 or a shorter payload pauses it until EnableDevice.
    const quint32 seconds = data.size() >= 4 ? ReadU32(data, 0) : 0;
    if (seconds > 0) {
        pausedUntil_ = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    }
}

QByteArray SimulatedDevice::EventPacketFor(DeviceSession& session,
                                           const QByteArray& payload) const {
    // Event reply ids come from the session's own 16-bit counter, which wraps after 65535 and is
    // apart from the client's reply ids.
    const quint16 replyId = ++session.lastEventId;
    QByteArray packet =
        EncodePacket({terminal::network::code::Event, session.id, replyId, payload});
    // At UnansweredLimit the oldest unanswered event is dropped to make room, so the list never
    // holds more than 1000.
    if (session.unanswered.size() >= UnansweredLimit) {
        session.unanswered.removeFirst();
    }
    session.unanswered.append({replyId, packet, 1, std::chrono::steady_clock::now()});
    return packet;
}

DeviceAnswer SimulatedDevice::registerEvents(DeviceSession& session, quint16 replyId,
                                             const QByteArray& data) {
    namespace code = terminal::network::code;
    // Without events in the settings the command is unknown, and a payload shorter than four bytes
    // is an error.
    if (!settings_.events) {
        return {{reply(session, code::UnknownCommand, replyId)}, false};
    }
    if (data.size() < 4) {
        return {{reply(session, code::Error, replyId)}, false};
    }
    // Only the attendance flag counts; a mask without it unregisters the session.
    session.eventsRegistered = (ReadU32(data, 0) & code::AttendanceEventFlag) != 0;
    changed(session.eventsRegistered ? "events registered" : "events unregistered");
    return {{reply(session, code::Ok, replyId)}, false};
}

void SimulatedDevice::changed(const char* what) const {
    if (tellChange_) {
        tellChange_(QLatin1String(what));
    }
}

DeviceAnswer SimulatedDevice::run(DeviceSession& session, quint16 command, quint16 replyId,
                                  const QByteArray& data, bool stream) {
    namespace code = terminal::network::code;
    const auto answer = [&](quint16 value, const QByteArray& bytes = {}) {
        return DeviceAnswer{{reply(session, value, replyId, bytes)}, false};
    };
    // An answer that comes only after the device has prepared its data set.
    const auto afterPreparing = [this](DeviceAnswer prepared) {
        prepared.prepareMs = settings_.prepareDelayMs;
        return prepared;
    };
    switch (command) {
    case code::Exit:
        return {{reply(session, code::Ok, replyId)}, true};
    case code::EnableDevice:
        paused_ = false;
        changed("enable device");
        return answer(code::Ok);
    case code::DisableDevice:
        pause(data);
        changed("disable device");
        return answer(code::Ok);
    case code::RegisterEvents:
        return registerEvents(session, replyId, data);
    case code::RefreshData:
        return answer(code::Ok);
    case code::GetVersion:
        // The version text ends with a NUL byte, which is part of the data.
        return answer(code::Ok, QByteArrayLiteral("Ver 6.60 simulator\0"));
    case code::Authenticate:
        if (!settings_.commKey || AuthenticationMatches(data, *settings_.commKey, session.id)) {
            session.authenticated = true;
            return answer(code::Ok);
        }
        return answer(code::Unauthorised);
    case code::ReadOption:
        // Only the serial number option is known; any other name is an error.
        if (data.startsWith("~SerialNumber")) {
            return answer(code::Ok, QByteArrayLiteral("~SerialNumber=SIM0001\0"));
        }
        return answer(code::Error);
    case code::GetFreeSizes:
        return answer(code::Ok, freeSizes());
    case code::GetTime: {
        if (!settings_.clock) {
            return answer(code::UnknownCommand);
        }
        const std::optional<TerminalTime> now = clock_.Now();
        if (!now) {
            return answer(code::Error);
        }
        QByteArray moment;
        AppendU32(moment, EncodeTerminalTime(*now));
        return answer(code::Ok, moment);
    }
    case code::SetTime:
        if (!settings_.clock) {
            return answer(code::UnknownCommand);
        }
        // A payload shorter than four bytes, or a moment the clock refuses, answers Error.
        if (data.size() < 4 || !clock_.Set(DecodeTerminalTime(ReadU32(data, 0)))) {
            return answer(code::Error);
        }
        changed("set time");
        return answer(code::Ok);
    case code::ClearData:
    case code::ClearAttendanceLog:
        // Both commands clear only the attendance records; the user list stays.
        log_ = ClearedLog(log_);
        changed(command == code::ClearData ? "clear data" : "clear attendance log");
        return answer(code::Ok);
    case code::FreeData:
        // Drops the prepared copy, so ReadBufferChunk fails until the next PrepareBufferedRead.
        session.prepared.reset();
        return answer(code::Ok);
    case code::PrepareBufferedRead: {
        if (!settings_.bufferedRead) {
            return answer(code::UnknownCommand);
        }
        // Byte 0 must be 1, bytes 1 and 2 name the command to prepare, and byte 3 names the user
        // data kind for users; at least eleven bytes are needed.
        if (data.size() < BufferedReadLength || data.at(0) != 1) {
            return answer(code::Error);
        }
        const quint16 inner = ReadU16(data, 1);
        if (inner == code::ReadAttendanceLog) {
            // The copy is taken now, so records added or cleared later do not change what the
            // chunks return.
            session.prepared = served(log_.attendance);
            session.preparedHuge = isHuge(DataSetChoice::Attendance);
        } else if (inner == code::ReadAllUsers && data.at(3) == char(code::UserData)) {
            session.prepared = served(log_.users);
            session.preparedHuge = isHuge(DataSetChoice::Users);
        } else {
            return answer(code::Error);
        }
        const QByteArray& prepared = *session.prepared;
        // A small set that is not huge is sent at once as an unannounced transfer; any other set
        // is described, and the client reads it in chunks.
        if (prepared.size() <= code::UdpPacketDataLimit && !session.preparedHuge) {
            return afterPreparing({transfer(session, replyId, prepared, false, stream), false});
        }
        // The description is a zero byte, the size twice, then the checksum. A huge set announces
        // HugeSize, but its checksum covers only the real bytes.
        const auto size = session.preparedHuge ? HugeSize : static_cast<quint32>(prepared.size());
        QByteArray description(1, '\0');
        AppendU32(description, size);
        AppendU32(description, size);
        AppendU32(description, checksumOf(prepared));
        return afterPreparing(answer(code::Ok, description));
    }
    case code::ReadBufferChunk: {
        if (!session.prepared || data.size() < 8) {
            return answer(code::Error);
        }
        const qint64 offset = ReadU32(data, 0);
        const qint64 length = ReadU32(data, 4);
        const qint64 size = session.preparedHuge ? qint64(HugeSize) : session.prepared->size();
        // A chunk must not be empty and must end within the size. For a huge set with 100 real
        // bytes, offset 90 and length 20 pass and give 10 real bytes, then 10 'F' bytes; any chunk
        // above 16 MiB is refused.
        if (length == 0 || offset + length > size ||
            (session.preparedHuge && length > HugeChunkLimit)) {
            return answer(code::Error);
        }
        QByteArray bytes = session.prepared->mid(offset, length);
        bytes.resize(length, 'F'); // past the real end of a data set announced as 4 GiB
        return transferAnswer(session, replyId, bytes, false, stream);
    }
    case code::ReadAttendanceLog:
        if (isHuge(DataSetChoice::Attendance)) {
            return afterPreparing(hugeAnswer(session, replyId, stream));
        }
        return afterPreparing(
            transferAnswer(session, replyId, served(log_.attendance), true, stream));
    case code::ReadAllUsers:
        // The first data byte must name the user data kind.
        if (data.size() < 1 || data.at(0) != char(code::UserData)) {
            return answer(code::Error);
        }
        if (isHuge(DataSetChoice::Users)) {
            return afterPreparing(hugeAnswer(session, replyId, stream));
        }
        return afterPreparing(transferAnswer(session, replyId, served(log_.users), true, stream));
    default:
        return answer(code::UnknownCommand);
    }
}

} // namespace simulator
