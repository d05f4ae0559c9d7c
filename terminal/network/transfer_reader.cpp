#include "transfer_reader.h"

#include "byte_order.h"
#include "protocol_codes.h"
#include "transfer_assembly.h"

#include <algorithm>

namespace terminal::network {

namespace {

// Over UDP a packet index is 16 bits wide, so a transfer of more packets cannot be placed.
constexpr quint64 PacketIndexLimit = 65536;

// Tries in a row that bring no new bytes although the terminal answers them, as a multiple of
// the channel's tries: at 10% loss the one packet a try asks for again is lost again one time
// in ten, so tries that answer but lose their bytes need more room than silent ones. The
// transfer's deadline bounds them as well.
constexpr int AnsweredTriesFactor = 4;

QByteArray chunkRequest(quint32 offset, quint32 length) {
    QByteArray data;
    AppendU32(data, offset);
    AppendU32(data, length);
    return data;
}

QString secondsText(Clock::duration span) {
    return QString::number(std::chrono::duration<double>(span).count(), 'f', 1);
}

// How one request's answer ended.
enum class TryEnd {
    Finished, // its transfer ended (its last packet or its closing reply came)
    Silent,   // nothing more came in time
    Reply,    // a reply ended the request without a transfer
    Whole,    // one data packet without announcement held the whole answer
};

struct TryOutcome {
    TryEnd end = TryEnd::Silent;
    bool answered = false; // a packet of the try came
    quint32 newBytes = 0;  // bytes that were missing and came with this try
    std::optional<Packet> reply;
    QByteArray whole;
};

// What a request asks and expects of its answer.
struct TryRequest {
    quint16 replyId = 0;
    quint32 base = 0;             // where the transfer's first byte goes in the assembly
    std::optional<quint32> asked; // the bytes asked for (a chunk), when known beforehand
    bool alwaysTransfer = false;
    const std::function<bool(const QByteArray&)>* isWhole = nullptr;
    // The terminal prepares its answer first, which can take far longer than a reply: the
    // first packet gets the channel's prepare timeout.
    bool prepares = false;
};

// Takes the packets of transfers into one assembly, try after try, until its deadline.
class TransferReader {
public:
    TransferReader(CommandChannel& channel, Clock::time_point start, Deadline deadline)
        : channel_(channel), start_(start), deadline_(deadline) {}

    TryOutcome receive(const TryRequest& request);

    std::optional<TransferAssembly> assembly;
    bool pastDeadline() const { return Clock::now() >= deadline_; }
    Clock::duration allowed() const { return deadline_ - start_; }

private:
    // Takes an announcement: the transfer's length and packet size; gives the bytes of kept
    // pieces it lets be placed.
    quint32 announce(const Packet& packet, const TryRequest& request, quint32& length,
                     quint32& packetSize);
    // Keeps a data packet of a transfer whose size is not known yet (its announcement was
    // lost) until an announcement tells where it goes; gives the bytes that were new.
    quint32 keepUnplaced(const Packet& packet);

    CommandChannel& channel_;
    Clock::time_point start_;
    Deadline deadline_;
    // The time the terminal took to prepare its data, before the transfer's own allowance.
    Clock::duration grace_ = Clock::duration::zero();
    bool prepared_ = false;
    std::map<quint16, QByteArray> unplaced_; // by packet index
    quint64 unplacedBytes_ = 0;
    // The packet size the last announcement gave, for a try whose announcement is lost.
    quint32 packetSize_ = code::UdpPacketDataLimit;
};

quint32 TransferReader::keepUnplaced(const Packet& packet) {
    if (unplaced_.count(packet.field) != 0) {
        return 0;
    }
    unplacedBytes_ += static_cast<quint64>(packet.data.size());
    if (unplacedBytes_ > DataSetLimit) {
        channel_.fail(LinkFailure::Garbled,
                      QStringLiteral("the terminal sent more than %1 bytes without announcing "
                                     "their transfer")
                          .arg(DataSetLimit));
    }
    unplaced_.emplace(packet.field, packet.data);
    // The bytes that came give the transfer time, as an announced size would.
    deadline_ = std::max(deadline_, start_ + grace_ + TransferAllowance(channel_, unplacedBytes_));
    return static_cast<quint32>(packet.data.size());
}

quint32 TransferReader::announce(const Packet& packet, const TryRequest& request, quint32& length,
                                 quint32& packetSize) {
    if (packet.data.size() < 4) {
        channel_.fail(LinkFailure::Garbled, QStringLiteral("a transfer announcement without size"));
    }
    const quint32 announced = ReadU32(packet.data, 0);
    if (announced > DataSetLimit) {
        channel_.fail(LinkFailure::Garbled,
                      QStringLiteral("the terminal announced a transfer of %1 bytes, more than "
                                     "the %2 bytes taken from a terminal")
                          .arg(announced)
                          .arg(DataSetLimit));
    }
    if (request.asked && announced != *request.asked) {
        channel_.fail(LinkFailure::Garbled, QStringLiteral("%1 bytes announced where %2 were asked")
                                                .arg(announced)
                                                .arg(*request.asked));
    }
    const quint32 size = packet.data.size() >= 8 ? ReadU32(packet.data, 4) : 0;
    if (size > 0) {
        packetSize = size;
        packetSize_ = size;
    }
    if (!channel_.link().isStream() &&
        (quint64(announced) + packetSize - 1) / packetSize > PacketIndexLimit) {
        channel_.fail(LinkFailure::Garbled,
                      QStringLiteral("the terminal announced %1 bytes in packets of %2, more "
                                     "packets than their 16-bit index counts")
                          .arg(announced)
                          .arg(packetSize));
    }
    if (!assembly) {
        assembly.emplace(announced);
        // The transfer's deadline grows with its size, once that is known.
        deadline_ = std::max(deadline_, start_ + grace_ + TransferAllowance(channel_, announced));
    } else if (!request.asked && announced != assembly->size()) {
        channel_.fail(LinkFailure::Garbled,
                      QStringLiteral("%1 bytes announced where an earlier try announced %2")
                          .arg(announced)
                          .arg(assembly->size()));
    }
    length = announced;
    // Pieces an earlier try brought without its announcement: the same bytes in the same
    // packets, as every try of the request reads the same data.
    quint32 placed = 0;
    for (const auto& [index, piece] : unplaced_) {
        const quint64 at = quint64(index) * packetSize;
        const auto size = static_cast<quint64>(piece.size());
        if (at < announced && size == std::min<quint64>(packetSize, announced - at)) {
            placed += assembly->place(static_cast<quint32>(at), piece);
        }
    }
    unplaced_.clear();
    return placed;
}

TryOutcome TransferReader::receive(const TryRequest& request) {
    const bool stream = channel_.link().isStream();
    TryOutcome outcome;
    // The bytes this request's transfer carries, once known: asked for, announced now, or
    // announced by an earlier try of the same request.
    std::optional<quint32> length = request.asked;
    if (!length && assembly) {
        length = assembly->size();
    }
    quint32 packetSize = packetSize_;
    int announcements = 0;
    quint32 streamed = 0;
    bool started = false;
    for (;;) {
        const milliseconds wait = request.prepares && !outcome.answered
                                      ? channel_.timeouts().prepare
                                      : channel_.timeouts().reply;
        const Deadline silence = std::min(deadline_, DeadlineIn(wait));
        std::optional<Packet> packet = channel_.await(request.replyId, silence, true);
        if (!packet) {
            outcome.end = TryEnd::Silent;
            return outcome;
        }
        if (request.prepares && !outcome.answered && !prepared_) {
            // The terminal has prepared its data: the transfer's own time counts from here.
            prepared_ = true;
            grace_ = Clock::now() - start_;
            deadline_ = start_ + grace_ + TransferAllowance(channel_, unplacedBytes_);
        }
        outcome.answered = true;
        if (packet->code == code::PrepareData) {
            if (++announcements > AnnouncementLimit) {
                channel_.fail(LinkFailure::Garbled,
                              QStringLiteral("the terminal announced its transfer %1 times "
                                             "without ending it")
                                  .arg(announcements));
            }
            quint32 announced = 0;
            outcome.newBytes += announce(*packet, request, announced, packetSize);
            length = announced;
            started = true;
            if (assembly->complete()) {
                outcome.end = TryEnd::Finished; // the pieces kept before made it whole
                return outcome;
            }
            continue;
        }
        if (packet->code == code::Data) {
            const auto size = static_cast<quint32>(packet->data.size());
            if (!length) {
                // Without announcement the whole answer comes in this one packet.
                if (size > DataSetLimit) {
                    channel_.fail(LinkFailure::Garbled,
                                  QStringLiteral("the terminal sent %1 bytes in one packet, "
                                                 "more than the %2 bytes taken from a terminal")
                                      .arg(size)
                                      .arg(DataSetLimit));
                }
                if (stream || (request.isWhole && (*request.isWhole)(packet->data))) {
                    outcome.end = TryEnd::Whole;
                    outcome.whole = std::move(packet->data);
                    return outcome;
                }
                if (request.alwaysTransfer) {
                    // A piece of a transfer whose announcement was lost.
                    outcome.newBytes += keepUnplaced(*packet);
                }
                continue;
            }
            started = true;
            quint64 at = 0;
            if (stream) {
                if (size > *length - streamed) {
                    channel_.fail(
                        LinkFailure::Garbled,
                        QStringLiteral("more transfer bytes than the %1 announced").arg(*length));
                }
                at = streamed;
                streamed += size;
            } else {
                // Over UDP the data packets count 0, 1, 2, ... and all but the last carry the
                // packet size: the index tells where the bytes go. A packet that fits no place
                // (of another layout, or past the end) is dropped like a damaged one.
                at = quint64(packet->field) * packetSize;
                if (at >= *length || size != std::min<quint64>(packetSize, *length - at)) {
                    continue;
                }
            }
            outcome.newBytes +=
                assembly->place(request.base + static_cast<quint32>(at), packet->data);
            if (assembly->complete() || at + size == *length) {
                // Complete, or its last packet came: what is still missing was lost.
                outcome.end = TryEnd::Finished;
                return outcome;
            }
            continue;
        }
        if (started) {
            if (stream) {
                channel_.fail(LinkFailure::Garbled,
                              QStringLiteral("the transfer ended (%1) after %2 of %3 bytes")
                                  .arg(ReplyCodeText(packet->code))
                                  .arg(streamed)
                                  .arg(length.value_or(0)));
            }
            outcome.end = TryEnd::Finished; // data packets were lost before its end
            return outcome;
        }
        if (!stream && request.alwaysTransfer && packet->code == code::Ok) {
            outcome.end = TryEnd::Finished; // a transfer none of whose packets arrived
            return outcome;
        }
        outcome.end = TryEnd::Reply;
        outcome.reply = std::move(packet);
        return outcome;
    }
}

// The run to ask for next: the first one missing. Over UDP a run of up to 1,024 bytes would
// come as one data packet without announcement or closing reply, so that its loss would only
// show after a reply timeout; one byte more makes it a transfer that ends with OK.
TransferAssembly::Run nextRun(const TransferAssembly& assembly, bool stream) {
    TransferAssembly::Run run = assembly.firstGap();
    constexpr auto Announced = quint32(code::UdpPacketDataLimit) + 1;
    if (!stream && run.length < Announced && assembly.size() >= Announced) {
        const quint32 end = std::min(assembly.size(), run.offset + Announced);
        run.offset = end - Announced;
        run.length = Announced;
    }
    return run;
}

// Counts the tries of one transfer that bring nothing new: a transfer whose tries in a row
// either get no answer at all, or get answers without new bytes, is given up.
class FruitlessTries {
public:
    explicit FruitlessTries(const CommandChannel& channel) : limit_(channel.tries()) {}

    // Takes the try's outcome; true when the transfer is to be given up.
    bool exhausted(const TryOutcome& outcome) {
        if (outcome.newBytes > 0) {
            silent_ = 0;
            fruitless_ = 0;
            return false;
        }
        silent_ = outcome.answered ? 0 : silent_ + 1;
        ++fruitless_;
        return silent_ >= limit_ || fruitless_ >= AnsweredTriesFactor * limit_;
    }
    int inRow() const { return fruitless_; }

private:
    int limit_;
    int silent_ = 0;
    int fruitless_ = 0;
};

} // namespace

milliseconds TransferAllowance(const CommandChannel& channel, quint64 bytes) {
    const quint64 rate = std::max<quint32>(1, channel.timeouts().slowestTransferRate);
    return channel.timeouts().reply * (channel.tries() + 1) +
           milliseconds(static_cast<qint64>(bytes * 1000 / rate));
}

Reply ReadTransfer(CommandChannel& channel, quint16 request, const QByteArray& data,
                   const std::function<bool(const QByteArray&)>& isWhole, bool alwaysTransfer) {
    const Clock::time_point start = Clock::now();
    const milliseconds prepare = channel.timeouts().prepare;
    TransferReader reader(channel, start, start + prepare + TransferAllowance(channel, 0));
    FruitlessTries fruitless(channel);
    for (bool first = true;; first = false) {
        // Only a request under a new reply id makes the terminal prepare again; the first goes
        // out once, and over UDP only its copies under the same reply id follow it.
        const quint16 replyId = channel.send(request, data);
        TryOutcome outcome =
            reader.receive({replyId, 0, std::nullopt, alwaysTransfer, &isWhole, true});
        if (first && !outcome.answered) {
            channel.fail(LinkFailure::NoAnswer,
                         QStringLiteral("the terminal did not answer request %1 within %2 s, the "
                                        "time it is given to prepare its data (PrepareTimeout "
                                        "in section [Terminal])")
                             .arg(request)
                             .arg(secondsText(prepare)));
        }
        if (outcome.end == TryEnd::Reply) {
            return {outcome.reply->code, outcome.reply->field, outcome.reply->data};
        }
        if (outcome.end == TryEnd::Whole) {
            return {code::Data, 0, outcome.whole};
        }
        const quint32 present = reader.assembly ? reader.assembly->present() : 0;
        if (reader.assembly && reader.assembly->complete()) {
            return {code::Data, 0, reader.assembly->bytes()};
        }
        const QString size = reader.assembly ? QString::number(reader.assembly->size())
                                             : QStringLiteral("unannounced");
        if (reader.pastDeadline()) {
            channel.fail(LinkFailure::NoAnswer,
                         QStringLiteral("the transfer of request %1 did not end within %2 s "
                                        "(%3 of %4 bytes arrived)")
                             .arg(request)
                             .arg(secondsText(reader.allowed()))
                             .arg(present)
                             .arg(size));
        }
        if (channel.link().isStream()) {
            channel.fail(LinkFailure::NoAnswer,
                         QStringLiteral("the terminal stopped answering during the transfer of "
                                        "request %1, after %2 bytes")
                             .arg(request)
                             .arg(present));
        }
        if (fruitless.exhausted(outcome)) {
            channel.fail(LinkFailure::NoAnswer,
                         QStringLiteral("the transfer of request %1 stayed incomplete (%2 of %3 "
                                        "bytes) after %4 tries in a row that brought nothing")
                             .arg(request)
                             .arg(present)
                             .arg(size)
                             .arg(fruitless.inRow()));
        }
    }
}

void ReadBufferChunk(CommandChannel& channel, quint32 offset, quint32 length, QByteArray& sink,
                     Deadline deadline) {
    const Clock::time_point start = Clock::now();
    TransferReader reader(channel, start,
                          std::min(deadline, start + TransferAllowance(channel, length)));
    TransferAssembly& chunk = reader.assembly.emplace(length);
    const bool stream = channel.link().isStream();
    FruitlessTries fruitless(channel);
    while (!chunk.complete()) {
        const TransferAssembly::Run run = nextRun(chunk, stream);
        const quint16 replyId =
            channel.send(code::ReadBufferChunk, chunkRequest(offset + run.offset, run.length));
        const TryOutcome outcome =
            reader.receive({replyId, run.offset, run.length, true, nullptr, false});
        if (outcome.end == TryEnd::Reply) {
            throw platform::TerminalError(
                QStringLiteral("%1: the terminal refused to read bytes %2 to %3 of its prepared "
                               "data (%4)")
                    .arg(channel.link().label())
                    .arg(offset + run.offset)
                    .arg(offset + run.offset + run.length)
                    .arg(ReplyCodeText(outcome.reply->code)));
        }
        if (chunk.complete()) {
            break;
        }
        if (reader.pastDeadline()) {
            channel.fail(LinkFailure::NoAnswer,
                         QStringLiteral("bytes %1 to %2 of the prepared data did not arrive "
                                        "within the %3 s left to them (%4 of them did)")
                             .arg(offset)
                             .arg(offset + length)
                             .arg(secondsText(reader.allowed()))
                             .arg(chunk.present()));
        }
        if (stream) {
            channel.fail(LinkFailure::NoAnswer,
                         QStringLiteral("the terminal stopped answering during the transfer, "
                                        "after %1 bytes")
                             .arg(offset + chunk.present()));
        }
        if (fruitless.exhausted(outcome)) {
            channel.fail(LinkFailure::NoAnswer,
                         QStringLiteral("no more transfer bytes after %1 bytes and %2 tries")
                             .arg(offset + chunk.present())
                             .arg(fruitless.inRow()));
        }
    }
    sink.append(chunk.bytes());
}

} // namespace terminal::network
