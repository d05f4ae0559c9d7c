#pragma once

#include "command_channel.h"
#include "protocol_codes.h"
#include "transfer_assembly.h"

#include <functional>
#include <map>

namespace terminal::network {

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

// Takes the packets that answer the tries of one read (transfer_reader.h) into one assembly,
// try after try, until the read's deadline. Over a stream link each packet comes once and in
// order, so a transfer's bytes follow each other and any gap or excess is a broken transfer;
// over a datagram link packets may be lost, repeated or reordered, so each data packet goes
// where its index puts it and what is missing is left for the next try. Both take the same
// announcements, within the same waits and limits. Throws LinkError (Garbled) for a transfer
// that breaks the protocol or the size limits.
class TransferReceiver {
public:
    TransferReceiver(CommandChannel& channel, Clock::time_point start, Deadline deadline)
        : channel_(channel), start_(start), deadline_(deadline) {}

    // The packets that answer one try, until its end.
    TryOutcome Receive(const TryRequest& request);

    std::optional<TransferAssembly> assembly;
    bool PastDeadline() const { return Clock::now() >= deadline_; }
    Clock::duration Allowed() const { return deadline_ - start_; }

private:
    // What one try has learnt of its transfer so far.
    struct TryProgress {
        // The bytes the transfer carries, once known: asked for, announced now, or announced
        // by an earlier try of the same request.
        std::optional<quint32> length;
        quint32 packetSize = 0;
        int announcements = 0;
        bool started = false; // an announcement or a data packet of the transfer came
    };

    TryOutcome receiveStream(const TryRequest& request);
    TryOutcome receiveDatagrams(const TryRequest& request);
    TryProgress startTry(const TryRequest& request) const;
    // The try's next packet, or nothing when none came within its wait.
    std::optional<Packet> nextPacket(const TryRequest& request, TryOutcome& outcome);
    // Takes an announcement into the try's progress; true when the pieces kept before made the
    // transfer whole.
    bool takeAnnouncement(const Packet& packet, const TryRequest& request, TryProgress& progress,
                          TryOutcome& outcome);
    // Takes an announcement: the transfer's length and packet size; gives the bytes of kept
    // pieces it lets be placed.
    quint32 announce(const Packet& packet, const TryRequest& request, quint32& length,
                     quint32& packetSize);
    // Places the pieces kept without announcement where the announced transfer puts them.
    quint32 placeUnplaced(quint32 length, quint32 packetSize);
    // Keeps a data packet of a transfer whose size is not known yet (its announcement was
    // lost) until an announcement tells where it goes; gives the bytes that were new.
    quint32 keepUnplaced(const Packet& packet);
    // Refuses a data packet without announcement larger than a data set may be.
    void refuseOversized(const Packet& packet) const;
    // Places the bytes of a data packet at `at` of the transfer; true when the try is over:
    // the transfer is complete, or its last packet came and what is still missing was lost.
    bool placeData(const TryRequest& request, const TryProgress& progress, quint64 at,
                   const QByteArray& bytes, TryOutcome& outcome);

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

} // namespace terminal::network
