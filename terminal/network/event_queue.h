#pragma once

#include <QByteArray>
#include <QList>

namespace terminal::network {

// One event packet as the terminal pushed it: its reply id and its data.
struct EventPacket {
    quint16 replyId = 0;
    QByteArray data;

    friend bool operator==(const EventPacket&, const EventPacket&) = default;
};

// The events answered and not handed out yet are never more than this: a client that does not
// take them while the terminal goes on pushing is told so, rather than losing any.
constexpr qsizetype EventQueueLimit = 10000;
// Nor more bytes than this: an event is some 50 bytes, but a packet's length is the terminal's
// to say (a TCP frame may announce megabytes), and the count alone would let a few thousand
// such packets take all the memory there is.
constexpr qsizetype EventQueueByteLimit = qsizetype(16) * 1024 * 1024;

// The attendance events a terminal pushed, each answered as it came, waiting to be handed out.
// It outlives the links of one terminal object, so a link opened again loses none of them.
class EventQueue {
public:
    // Whether the packet repeats one of the last answered: a terminal sends an event again over
    // UDP when the answer to it was lost, under the same reply id and with the same data.
    bool Repeats(const EventPacket& packet) const;
    bool Full() const {
        return waiting_.size() >= EventQueueLimit || waitingBytes_ >= EventQueueByteLimit;
    }
    // Keeps the event (the caller has checked Full), and remembers it as answered when it may
    // come again (over a datagram link).
    void Add(EventPacket packet, bool mayRepeat);
    // Forgets the events answered: a new link begins, and what was sent on the old one is not
    // sent again on it, so the same reply id and data there are another event.
    void ForgetAnswered() { answered_.clear(); }

    // The events in the order they came; handed out with Clear once the taker has them.
    const QList<EventPacket>& Waiting() const { return waiting_; }
    qsizetype WaitingBytes() const { return waitingBytes_; }
    void Clear() {
        waiting_.clear();
        waitingBytes_ = 0;
    }

private:
    QList<EventPacket> waiting_;
    qsizetype waitingBytes_ = 0;
    // The last few answered, for Repeats: a repeat comes about a second after the event.
    QList<EventPacket> answered_;
};

} // namespace terminal::network
