/*
 * Relays bytes between one client socket and its target socket through two queues, one per
 * direction, where each chunk waits until a delivery time fixed when it was read. The poll loop
 * asks ClientEvents, ServerEvents and NextDue what to wait for, then hands the poll results to
 * Handle. Handle finishes the non-blocking connect, receives, delivers what is due, passes a
 * half-close on, and closes the whole link on a failure or once both directions are done. The
 * Counters are shared with other threads: a client read that follows a server read, or is the
 * first read, counts a round trip, and the chosen round trip sets hold flags that stop delivery
 * until Release.
 */
#include "relayed_link.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace relay {

namespace {

// Each recv takes at most 64 KiB, and each read becomes one chunk.
constexpr qsizetype ReadSize = qsizetype(64) * 1024;
// A side whose bytes wait in this amount for the other side is not read until they are taken.
constexpr qint64 QueueLimit = qint64(4) * 1024 * 1024;

// Either side reporting one of these bits closes the link.
constexpr short Failed = POLLERR | POLLNVAL;

// EINTR is treated like a full or empty socket: the call is simply tried again on a later poll
// round.
bool wouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Reading stops once the incoming flow has ended or holds QueueLimit bytes, so a slow receiver
// holds back the sender; one read can still pass the limit by up to ReadSize. Writing is asked for
// only when the first outgoing chunk is due.
short flowEvents(const Flow& incoming, const Flow& outgoing, Clock::time_point now) {
    short events = 0;
    if (!incoming.ended && incoming.queuedBytes < QueueLimit) {
        events |= POLLIN;
    }
    if (outgoing.Deliverable(now)) {
        events |= POLLOUT;
    }
    return events;
}

} // namespace

RelayedLink::RelayedLink(Descriptor client, Descriptor server)
    : client_(std::move(client)), server_(std::move(server)) {}

short RelayedLink::ClientEvents(Clock::time_point now) const {
    return flowEvents(toServer_, toClient_, now);
}

short RelayedLink::ServerEvents(Clock::time_point now) const {
    // While the connect is under way, writability is the sign that it has finished, with or
    // without success.
    if (connecting_) {
        return POLLOUT;
    }
    return flowEvents(toClient_, toServer_, now);
}

// Only the front chunk of each flow counts, and only if it is due later than now; a chunk already
// due is reported through POLLOUT instead. Example: toServer_ due in 5 ms and toClient_ due in 2
// ms gives now + 2 ms.
std::optional<Clock::time_point> RelayedLink::NextDue(Clock::time_point now) const {
    std::optional<Clock::time_point> next;
    for (const Flow* flow : {&toServer_, &toClient_}) {
        if (!flow->Empty() && flow->chunks.front().due > now &&
            (!next || flow->chunks.front().due < *next)) {
            next = flow->chunks.front().due;
        }
    }
    return next;
}

void RelayedLink::Handle(short clientEvents, short serverEvents, std::chrono::microseconds delay,
                         Counters& counters) {
    // A hang-up or error also ends the wait for the connect; ConnectResult decides whether it
    // worked.
    if (connecting_ && (serverEvents & (POLLOUT | POLLHUP | Failed)) != 0) {
        if (ConnectResult(server_.get()) != 0) {
            // The target refused or cannot be reached: the client sees its link closed.
            Close();
            return;
        }
        connecting_ = false;
        // Clearing the events keeps the POLLOUT or POLLHUP that reported the connect from being
        // taken as a failure or a read in this round.
        serverEvents = 0;
    }
    if ((clientEvents & Failed) != 0 || (serverEvents & Failed) != 0) {
        Close();
        return;
    }
    // POLLHUP triggers a read too, so the recv returns 0 and marks the flow ended.
    if ((clientEvents & (POLLIN | POLLHUP)) != 0 && !toServer_.ended) {
        receive(client_, toServer_, Side::Client, delay, counters);
    }
    if (!Closed() && !connecting_ && (serverEvents & (POLLIN | POLLHUP)) != 0 && !toClient_.ended) {
        receive(server_, toClient_, Side::Server, delay, counters);
    }
    // Requests are also kept queued while the target connect is still under way.
    if (!Closed() && !connecting_ && !holdRequests_) {
        deliver(server_, toServer_);
    }
    if (!Closed() && !holdReplies_) {
        deliver(client_, toClient_);
    }
    if (Closed()) {
        return;
    }
    // A side that has hung up altogether can take nothing more: what is still meant for it
    // would wait for ever.
    if (((clientEvents & POLLHUP) != 0 && toServer_.ended && !toClient_.Finished()) ||
        ((serverEvents & POLLHUP) != 0 && toClient_.ended && !toServer_.Finished())) {
        Close();
        return;
    }
    // The end of the client's stream reaches the target only after the connect has finished.
    if (!connecting_) {
        passEndOn(server_, toServer_);
    }
    passEndOn(client_, toClient_);
    if (toServer_.Finished() && toClient_.Finished()) {
        Close();
    }
}

// Queued bytes are dropped, and Closed() reports true from here on because client_ is reset.
void RelayedLink::Close() {
    client_.reset();
    server_.reset();
    toServer_ = Flow{};
    toClient_ = Flow{};
}

void RelayedLink::receive(Descriptor& from, Flow& flow, Side side, std::chrono::microseconds delay,
                          Counters& counters) {
    // The buffer is allocated at full size and cut down to what recv returned.
    QByteArray bytes(ReadSize, Qt::Uninitialized);
    const ssize_t received = ::recv(from.get(), bytes.data(), static_cast<size_t>(bytes.size()), 0);
    if (received < 0) {
        if (!wouldBlock(errno)) {
            Close();
        }
        return;
    }
    // Zero means the sender closed its write end; chunks already queued are still delivered before
    // the end is passed on.
    if (received == 0) {
        flow.ended = true;
        return;
    }
    bytes.truncate(received);
    if (side == Side::Client) {
        // Example: client sends, target answers, client sends again gives round trips 1 and 2,
        // while two client reads in a row count once.
        if (lastSender_ != Side::Client) {
            const qint64 roundTrip = counters.roundTrips.fetch_add(1) + 1;
            if (roundTrip == counters.freezeAtRoundTrip.load()) {
                // From this round trip on the link is silent: the request stays here, or
                // reaches the target whose answer stays here.
                holdReplies_ = true;
                // The hold flags are set before this read is queued, so without
                // freezePassesRequest the request of that round trip stays here too.
                holdRequests_ = !counters.freezePassesRequest.load();
                counters.freezeReached = true;
            }
        }
        counters.bytesToTarget.fetch_add(received, std::memory_order_relaxed);
    } else {
        counters.bytesToClients.fetch_add(received, std::memory_order_relaxed);
    }
    lastSender_ = side;
    flow.queuedBytes += received;
    // The delivery time is counted from the moment of the read, so a zero delay makes the chunk
    // deliverable in this same Handle call.
    flow.chunks.push_back({std::move(bytes), 0, Clock::now() + delay});
}

void RelayedLink::deliver(Descriptor& to, Flow& flow) {
    const Clock::time_point now = Clock::now();
    // A partial send leaves the chunk at the front with its offset moved on; MSG_NOSIGNAL turns a
    // closed peer into an error return, which closes the link.
    while (flow.Deliverable(now)) {
        Flow::Chunk& chunk = flow.chunks.front();
        const ssize_t sent =
            ::send(to.get(), chunk.bytes.constData() + chunk.delivered,
                   static_cast<size_t>(chunk.bytes.size() - chunk.delivered), MSG_NOSIGNAL);
        if (sent < 0) {
            if (!wouldBlock(errno)) {
                Close();
            }
            return;
        }
        chunk.delivered += sent;
        // queuedBytes falls byte by byte, so reading resumes as soon as the flow drops below
        // QueueLimit.
        flow.queuedBytes -= sent;
        if (chunk.delivered == chunk.bytes.size()) {
            flow.chunks.pop_front();
        }
    }
}

void RelayedLink::passEndOn(Descriptor& to, Flow& flow) {
    // The write end is shut once, only after every byte of the ended flow has gone, so the
    // receiver sees the end of the stream after the last byte.
    if (flow.Finished() && !flow.shutDown) {
        ::shutdown(to.get(), SHUT_WR);
        flow.shutDown = true;
    }
}

} // namespace relay
