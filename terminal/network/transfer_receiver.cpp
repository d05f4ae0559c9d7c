#include "transfer_receiver.h"

#include "byte_order.h"
#include "transfer_reader.h"

#include <algorithm>

namespace terminal::network {

namespace {

// Over UDP a packet index is 16 bits wide, so a transfer of more packets cannot be placed.
constexpr quint64 PacketIndexLimit = 65536;

TryOutcome endedBy(TryOutcome outcome, TryEnd end) {
    outcome.end = end;
    return outcome;
}

} // namespace

TryOutcome TransferReceiver::Receive(const TryRequest& request) {
    return channel_.Link().IsStream() ? receiveStream(request) : receiveDatagrams(request);
}

// A stream link brings every packet once and in order: the data packets of a transfer follow
// each other, and a reply before its last byte ends it broken.
TryOutcome TransferReceiver::receiveStream(const TryRequest& request) {
    TryOutcome outcome;
    TryProgress progress = startTry(request);
    quint32 streamed = 0; // the transfer's bytes that came so far
    for (;;) {
        std::optional<Packet> packet = nextPacket(request, outcome);
        if (!packet) {
            return endedBy(std::move(outcome), TryEnd::Silent);
        }
        if (packet->code == code::PrepareData) {
            if (takeAnnouncement(*packet, request, progress, outcome)) {
                return endedBy(std::move(outcome), TryEnd::Finished);
            }
            continue;
        }
        if (packet->code == code::Data) {
            if (!progress.length) {
                // Without announcement the whole answer comes in this one packet.
                refuseOversized(*packet);
                outcome.whole = std::move(packet->data);
                return endedBy(std::move(outcome), TryEnd::Whole);
            }
            progress.started = true;
            const auto size = static_cast<quint32>(packet->data.size());
            if (size > *progress.length - streamed) {
                channel_.Fail(LinkFailure::Garbled,
                              QStringLiteral("more transfer bytes than the %1 announced")
                                  .arg(*progress.length));
            }
            const quint32 at = streamed;
            streamed += size;
            if (placeData(request, progress, at, packet->data, outcome)) {
                return endedBy(std::move(outcome), TryEnd::Finished);
            }
            continue;
        }
        if (progress.started) {
            channel_.Fail(LinkFailure::Garbled,
                          QStringLiteral("the transfer ended (%1) after %2 of %3 bytes")
                              .arg(ReplyCodeText(packet->code))
                              .arg(streamed)
                              .arg(progress.length.value_or(0)));
        }
        outcome.reply = std::move(packet);
        return endedBy(std::move(outcome), TryEnd::Reply);
    }
}

// A datagram link may lose, repeat or reorder packets: each data packet goes where its index
// puts it, and a reply after the transfer began ends it with what came.
TryOutcome TransferReceiver::receiveDatagrams(const TryRequest& request) {
    TryOutcome outcome;
    TryProgress progress = startTry(request);
    for (;;) {
        std::optional<Packet> packet = nextPacket(request, outcome);
        if (!packet) {
            return endedBy(std::move(outcome), TryEnd::Silent);
        }
        if (packet->code == code::PrepareData) {
            if (takeAnnouncement(*packet, request, progress, outcome)) {
                return endedBy(std::move(outcome), TryEnd::Finished);
            }
            continue;
        }
        if (packet->code == code::Data) {
            if (!progress.length) {
                refuseOversized(*packet);
                if (request.isWhole && (*request.isWhole)(packet->data)) {
                    outcome.whole = std::move(packet->data);
                    return endedBy(std::move(outcome), TryEnd::Whole);
                }
                if (request.alwaysTransfer) {
                    // A piece of a transfer whose announcement was lost.
                    outcome.newBytes += keepUnplaced(*packet);
                }
                continue;
            }
            progress.started = true;
            // The data packets count 0, 1, 2, ... and all but the last carry the packet size:
            // the index tells where the bytes go. A packet that fits no place (of another
            // layout, or past the end) is dropped like a damaged one.
            const quint64 at = quint64(packet->field) * progress.packetSize;
            const auto size = static_cast<quint64>(packet->data.size());
            if (at >= *progress.length ||
                size != std::min<quint64>(progress.packetSize, *progress.length - at)) {
                continue;
            }
            if (placeData(request, progress, at, packet->data, outcome)) {
                return endedBy(std::move(outcome), TryEnd::Finished);
            }
            continue;
        }
        if (progress.started) {
            return endedBy(std::move(outcome), TryEnd::Finished); // data packets were lost
        }
        if (request.alwaysTransfer && packet->code == code::Ok) {
            // A transfer none of whose packets arrived.
            return endedBy(std::move(outcome), TryEnd::Finished);
        }
        outcome.reply = std::move(packet);
        return endedBy(std::move(outcome), TryEnd::Reply);
    }
}

TransferReceiver::TryProgress TransferReceiver::startTry(const TryRequest& request) const {
    TryProgress progress;
    progress.length = request.asked;
    if (!progress.length && assembly) {
        progress.length = assembly->Size();
    }
    progress.packetSize = packetSize_;
    return progress;
}

// Each packet may take the reply timeout, the first of a request that prepares the prepare
// timeout; none past the read's deadline.
std::optional<Packet> TransferReceiver::nextPacket(const TryRequest& request, TryOutcome& outcome) {
    const bool preparing = request.prepares && !outcome.answered;
    const milliseconds wait = preparing ? channel_.Timeouts().prepare : channel_.Timeouts().reply;
    std::optional<Packet> packet =
        channel_.Await(request.replyId, std::min(deadline_, DeadlineIn(wait)), true);
    if (!packet) {
        return packet;
    }
    if (preparing && !prepared_) {
        // The terminal has prepared its data: the transfer's own time counts from here.
        prepared_ = true;
        grace_ = Clock::now() - start_;
        deadline_ = start_ + grace_ + TransferAllowance(channel_, unplacedBytes_);
    }
    outcome.answered = true;
    return packet;
}

bool TransferReceiver::takeAnnouncement(const Packet& packet, const TryRequest& request,
                                        TryProgress& progress, TryOutcome& outcome) {
    if (++progress.announcements > AnnouncementLimit) {
        channel_.Fail(LinkFailure::Garbled,
                      QStringLiteral("the terminal announced its transfer %1 times without "
                                     "ending it")
                          .arg(progress.announcements));
    }
    quint32 announced = 0;
    outcome.newBytes += announce(packet, request, announced, progress.packetSize);
    progress.length = announced;
    progress.started = true;
    return assembly->Complete();
}

quint32 TransferReceiver::announce(const Packet& packet, const TryRequest& request, quint32& length,
                                   quint32& packetSize) {
    if (packet.data.size() < 4) {
        channel_.Fail(LinkFailure::Garbled, QStringLiteral("a transfer announcement without size"));
    }
    const quint32 announced = ReadU32(packet.data, 0);
    if (announced > DataSetLimit) {
        channel_.Fail(LinkFailure::Garbled,
                      QStringLiteral("the terminal announced a transfer of %1 bytes, more than "
                                     "the %2 bytes taken from a terminal")
                          .arg(announced)
                          .arg(DataSetLimit));
    }
    if (request.asked && announced != *request.asked) {
        channel_.Fail(LinkFailure::Garbled, QStringLiteral("%1 bytes announced where %2 were asked")
                                                .arg(announced)
                                                .arg(*request.asked));
    }
    const quint32 size = packet.data.size() >= 8 ? ReadU32(packet.data, 4) : 0;
    if (size > 0) {
        packetSize = size;
        packetSize_ = size;
    }
    if (!channel_.Link().IsStream() &&
        (quint64(announced) + packetSize - 1) / packetSize > PacketIndexLimit) {
        channel_.Fail(LinkFailure::Garbled,
                      QStringLiteral("the terminal announced %1 bytes in packets of %2, more "
                                     "packets than their 16-bit index counts")
                          .arg(announced)
                          .arg(packetSize));
    }
    if (!assembly) {
        assembly.emplace(announced);
        // The transfer's deadline grows with its size, once that is known.
        deadline_ = std::max(deadline_, start_ + grace_ + TransferAllowance(channel_, announced));
    } else if (!request.asked && announced != assembly->Size()) {
        channel_.Fail(LinkFailure::Garbled,
                      QStringLiteral("%1 bytes announced where an earlier try announced %2")
                          .arg(announced)
                          .arg(assembly->Size()));
    }
    length = announced;
    return placeUnplaced(announced, packetSize);
}

// Pieces an earlier try brought without its announcement: the same bytes in the same packets,
// as every try of the request reads the same data.
quint32 TransferReceiver::placeUnplaced(quint32 length, quint32 packetSize) {
    quint32 placed = 0;
    for (const auto& [index, piece] : unplaced_) {
        const quint64 at = quint64(index) * packetSize;
        const auto size = static_cast<quint64>(piece.size());
        if (at < length && size == std::min<quint64>(packetSize, length - at)) {
            placed += assembly->Place(static_cast<quint32>(at), piece);
        }
    }
    unplaced_.clear();
    return placed;
}

quint32 TransferReceiver::keepUnplaced(const Packet& packet) {
    if (unplaced_.count(packet.field) != 0) {
        return 0;
    }
    unplacedBytes_ += static_cast<quint64>(packet.data.size());
    if (unplacedBytes_ > DataSetLimit) {
        channel_.Fail(LinkFailure::Garbled,
                      QStringLiteral("the terminal sent more than %1 bytes without announcing "
                                     "their transfer")
                          .arg(DataSetLimit));
    }
    unplaced_.emplace(packet.field, packet.data);
    // The bytes that came give the transfer time, as an announced size would.
    deadline_ = std::max(deadline_, start_ + grace_ + TransferAllowance(channel_, unplacedBytes_));
    return static_cast<quint32>(packet.data.size());
}

void TransferReceiver::refuseOversized(const Packet& packet) const {
    const auto size = static_cast<quint32>(packet.data.size());
    if (size > DataSetLimit) {
        channel_.Fail(LinkFailure::Garbled,
                      QStringLiteral("the terminal sent %1 bytes in one packet, more than the %2 "
                                     "bytes taken from a terminal")
                          .arg(size)
                          .arg(DataSetLimit));
    }
}

bool TransferReceiver::placeData(const TryRequest& request, const TryProgress& progress, quint64 at,
                                 const QByteArray& bytes, TryOutcome& outcome) {
    outcome.newBytes += assembly->Place(request.base + static_cast<quint32>(at), bytes);
    const auto size = static_cast<quint32>(bytes.size());
    return assembly->Complete() || at + size == progress.length.value_or(0);
}

} // namespace terminal::network
