#pragma once

#include "event_queue.h"
#include "link_error.h"
#include "packet.h"
#include "packet_link.h"

#include <memory>

namespace terminal::network {

struct ChannelTimeouts {
    // How long a reply, or the next packet of a transfer, may take.
    milliseconds reply{3000};
    // How long the first answer to a request that makes the terminal prepare a data set may
    // take: a unit with a large log takes many seconds for it.
    milliseconds prepare{60000};
    // How often a request goes out over a datagram link before the terminal counts as silent;
    // for transfers, how many tries in a row may bring nothing.
    int tries = 3;
    // The slowest transfer taken, in bytes a second: a transfer that takes longer than its
    // bytes at this rate (plus the tries' reply timeouts) is given up.
    quint32 slowestTransferRate = 8192;
};

// The reply that ended a request, or (code Data) the bytes a transfer delivered.
struct Reply {
    quint16 code = 0;
    quint16 field = 0;
    QByteArray data;
};

// The readable name of a reply code, for messages: "error 2001", "unknown command", ...
QString ReplyCodeText(quint16 value);

// Requests and their replies over one link to a terminal, within one session.
//
// Every request carries the next reply id, and only packets that carry it and fit the request
// count as its reply; anything else (late or repeated packets of earlier requests, packets
// with a wrong checksum) is discarded, up to a bound. Over a datagram link, while nothing at
// all has come back for the request last sent, copies of it go out under the same reply id
// (the terminal answers such a retransmission from its copy of its last reply, without running
// the request again): the first after a wait worked out from the round trips seen so far,
// each next one after twice the wait before, none further apart than the reply timeout. A
// lost request so costs a fraction of a second, not a whole reply timeout.
//
// A session registered for events gets, besides the replies, event packets the terminal sends
// unasked, at any time: while a request waits for its reply and in the middle of a transfer as
// well as between requests. Each is answered at once (OK under its reply id) and kept in the
// event queue, unless it repeats one just answered on this link. A new event does not count
// against the bound of packets discarded; a repeat does, as a peer that sends the same packet
// over and over must not hold a request beyond its deadline. A queue already holding
// EventQueueLimit events, or EventQueueByteLimit bytes, is a TerminalError, before the event is
// answered: the terminal keeps it in its log.
//
// The transfers of bulk data are read with the functions of transfer_reader.h.
class CommandChannel {
public:
    CommandChannel(std::unique_ptr<PacketLink> link, ChannelTimeouts timeouts);

    // Starts the session: connect, with session 0. The reply (OK, or Unauthorised when the
    // terminal wants its communication key) brings the session id.
    Reply OpenSession(milliseconds wait);

    // A request answered by one reply packet; wait replaces the usual reply timeout (over a
    // datagram link the request is given tries times that wait in all).
    Reply Command(quint16 request, const QByteArray& data = {},
                  milliseconds wait = milliseconds(0));

    // Sends a request under the next reply id, and gives that id.
    quint16 Send(quint16 request, const QByteArray& data);
    // The next packet that answers the reply id: a reply, or with transferPackets also the
    // packets of a transfer (prepare data, data). Nothing when the deadline comes first, or,
    // over a datagram link, when too many packets that answer nothing asked came instead.
    std::optional<Packet> Await(quint16 replyId, Deadline deadline, bool transferPackets);

    // Waits until the deadline for a packet the terminal sends unasked (an event, answered and
    // queued, or a late reply, passed over); true when one came.
    bool Listen(Deadline deadline);
    // Where the events go: the queue of the terminal object, kept across its links. Events
    // already queued here move along; the events answered on the queue's earlier links are
    // forgotten, as none of them can come again on this one.
    void UseEventQueue(std::shared_ptr<EventQueue> queue);
    EventQueue& Events() { return *events_; }
    // When the last packet came from the terminal (or the channel was made), and when the last
    // one went to it.
    Clock::time_point LastHeard() const { return lastHeard_; }
    Clock::time_point LastSent() const { return lastSent_; }

    PacketLink& Link() { return *link_; }
    const ChannelTimeouts& Timeouts() const { return timeouts_; }
    quint16 Session() const { return session_; }
    // How often a request goes out: 1 over a stream link, the timeouts' tries otherwise.
    int Tries() const;

    // Throws LinkError, the link's label before the text.
    [[noreturn]] void Fail(LinkFailure failure, const QString& what) const;

private:
    // The wait before the first copy of a request, from the round trips seen so far.
    milliseconds copyWait() const;
    void noteRoundTrip(Clock::duration taken);
    void sendCopy();
    void send(const QByteArray& packet);
    // Answers an event packet and queues it (a repeat only answered); true for a repeat.
    bool takeEvent(const Packet& packet);

    std::unique_ptr<PacketLink> link_;
    ChannelTimeouts timeouts_;
    quint16 session_ = 0;
    quint16 lastReplyId_ = 0;
    std::shared_ptr<EventQueue> events_ = std::make_shared<EventQueue>();
    Clock::time_point lastHeard_ = Clock::now();
    Clock::time_point lastSent_ = Clock::now();

    // The request last sent, for its copies, and whether anything has answered it yet.
    QByteArray lastRequest_;
    bool lastAnswered_ = true;
    Clock::time_point lastSentAt_;
    int copiesSent_ = 0;
    Clock::time_point nextCopyAt_;

    // Smoothed round trip and its variation, as TCP keeps them (RFC 6298).
    std::optional<Clock::duration> smoothedRoundTrip_;
    Clock::duration roundTripVariation_{};
};

} // namespace terminal::network
