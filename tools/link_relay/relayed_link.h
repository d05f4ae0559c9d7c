#pragma once

#include "relay_socket.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <deque>
#include <optional>

namespace relay {

using Clock = std::chrono::steady_clock;

// The relay's counters, written by its thread and read by anyone.
struct Counters {
    std::atomic<qint64> links{0};
    std::atomic<qint64> roundTrips{0};
    std::atomic<qint64> bytesToTarget{0};
    std::atomic<qint64> bytesToClients{0};
    // The round trip at which the relay freezes by itself (0: none), and whether the client's
    // request of that round trip still reaches the target; set once the freeze has come.
    std::atomic<qint64> freezeAtRoundTrip{0};
    std::atomic<bool> freezePassesRequest{false};
    std::atomic<bool> freezeReached{false};
};

// What one side of a link sent, waiting for its delivery time and for the other side to
// take it.
struct Flow {
    struct Chunk {
        QByteArray bytes;
        qsizetype delivered = 0;
        Clock::time_point due;
    };
    std::deque<Chunk> chunks;
    qint64 queuedBytes = 0;
    bool ended = false;    // the sending side has closed its end
    bool shutDown = false; // the end was passed on to the receiving side

    bool Empty() const { return chunks.empty(); }
    bool Finished() const { return ended && Empty(); }
    // The first chunk is due and not yet taken.
    bool Deliverable(Clock::time_point now) const { return !Empty() && chunks.front().due <= now; }
};

// One accepted client connection and its connection to the target.
class RelayedLink {
public:
    RelayedLink(Descriptor client, Descriptor server);

    int ClientSocket() const { return client_.get(); }
    int ServerSocket() const { return server_.get(); }

    // The poll events each side waits for now.
    short ClientEvents(Clock::time_point now) const;
    short ServerEvents(Clock::time_point now) const;
    // The earliest delivery time still ahead, if any.
    std::optional<Clock::time_point> NextDue(Clock::time_point now) const;

    // Takes in what poll reported for both sides: receives, delivers what is due, passes
    // ends on and closes the link when both directions are over or a side fails.
    void Handle(short clientEvents, short serverEvents, std::chrono::microseconds delay,
                Counters& counters);

    bool Closed() const { return !client_.valid(); }
    void Close();
    // Lets held bytes go again after a freeze that came at a round trip.
    void Release() {
        holdRequests_ = false;
        holdReplies_ = false;
    }

private:
    enum class Side { None, Client, Server };

    void receive(Descriptor& from, Flow& flow, Side side, std::chrono::microseconds delay,
                 Counters& counters);
    void deliver(Descriptor& to, Flow& flow);
    void passEndOn(Descriptor& to, Flow& flow);

    Descriptor client_;
    Descriptor server_;
    bool connecting_ = true;
    Flow toServer_;
    Flow toClient_;
    Side lastSender_ = Side::None;
    bool holdRequests_ = false; // nothing more reaches the target
    bool holdReplies_ = false;  // nothing more reaches the client
};

} // namespace relay
