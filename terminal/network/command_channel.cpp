/*
 * Runs requests and replies with a terminal over one packet link. Send encodes a request under the
 * next reply id and remembers it. Await then reads packets until one with that id fits, answering
 * and queueing event packets on the way. Over a datagram link, Await also resends the remembered
 * request on a timer worked out from measured round trips. OpenSession resets the reply ids and
 * session, and its reply sets the session id that later requests carry. The round-trip estimate,
 * the last request and the event queue are state shared by every call on the channel.
 */
#include "command_channel.h"

#include "protocol_codes.h"

#include <algorithm>

namespace terminal::network {

namespace {

// Packets discarded while one reply is awaited, before the link counts as flooded with
// packets that belong to nothing asked.
constexpr int DiscardLimit = 256;

// The first copy of a request waits at least this long: a terminal on the local network answers
// within a few milliseconds, and a copy sent too soon only costs a repeated reply.
constexpr milliseconds MinimumCopyWait{250};
// The wait before the first copy while no round trip has been seen.
constexpr milliseconds FirstCopyWait{1000};

} // namespace

QString ReplyCodeText(quint16 value) {
    switch (value) {
    case code::Ok:
        return QStringLiteral("OK");
    case code::Error:
        return QStringLiteral("error");
    case code::DataReply:
        return QStringLiteral("data");
    case code::Retry:
        return QStringLiteral("retry");
    case code::Repeat:
        return QStringLiteral("repeat");
    case code::Unauthorised:
        return QStringLiteral("unauthorised");
    case code::UnknownCommand:
        return QStringLiteral("unknown command");
    case code::CommandError:
        return QStringLiteral("command error");
    case code::InitialisationError:
        return QStringLiteral("initialisation error");
    case code::DataError:
        return QStringLiteral("data error");
    default:
        return QStringLiteral("reply %1").arg(value);
    }
}

CommandChannel::CommandChannel(std::unique_ptr<PacketLink> link, ChannelTimeouts timeouts)
    : link_(std::move(link)), timeouts_(timeouts) {}

void CommandChannel::Fail(LinkFailure failure, const QString& what) const {
    throw LinkError(failure, QStringLiteral("%1: %2").arg(link_->Label(), what));
}

// A stream loses nothing, so one send is enough; a configured count of 0 or less still gives one
// try.
int CommandChannel::Tries() const {
    return link_->IsStream() ? 1 : std::max(1, timeouts_.tries);
}

// Before any round trip the wait is 1000 ms; afterwards it is the smoothed round trip plus four
// times its variation, held between 250 ms and the reply timeout. Example: a first round trip of
// 40 ms gives 40 + 4 × 20 = 120 ms, raised to 250 ms. The cap is at least 1 ms, so a zero timeout
// still gives a positive wait.
milliseconds CommandChannel::copyWait() const {
    const milliseconds cap = std::max(timeouts_.reply, milliseconds(1));
    if (!smoothedRoundTrip_) {
        return std::min(FirstCopyWait, cap);
    }
    const auto estimate =
        std::chrono::ceil<milliseconds>(*smoothedRoundTrip_ + 4 * roundTripVariation_);
    return std::min(std::max(estimate, MinimumCopyWait), cap);
}

// The first sample sets the estimate, and half of it as the variation. Later samples move the
// variation a quarter of the way and the estimate an eighth. Example: from 40 ms and 20 ms, a 60
// ms trip gives variation (3 × 20 + 20) / 4 = 20 ms and estimate (280 + 60) / 8 = 42.5 ms.
void CommandChannel::noteRoundTrip(Clock::duration taken) {
    if (!smoothedRoundTrip_) {
        smoothedRoundTrip_ = taken;
        roundTripVariation_ = taken / 2;
        return;
    }
    const Clock::duration difference =
        taken > *smoothedRoundTrip_ ? taken - *smoothedRoundTrip_ : *smoothedRoundTrip_ - taken;
    roundTripVariation_ = (3 * roundTripVariation_ + difference) / 4;
    smoothedRoundTrip_ = (7 * *smoothedRoundTrip_ + taken) / 8;
}

void CommandChannel::send(const QByteArray& packet) {
    link_->Send(packet, DeadlineIn(timeouts_.reply));
    lastSent_ = Clock::now();
}

quint16 CommandChannel::Send(quint16 request, const QByteArray& data) {
    const quint16 replyId = ++lastReplyId_;
    lastRequest_ = EncodePacket({request, session_, replyId, data});
    send(lastRequest_);
    // Marking the request unanswered and clearing the copy count arms the copies in Await for this
    // request only.
    lastAnswered_ = false;
    lastSentAt_ = Clock::now();
    copiesSent_ = 0;
    nextCopyAt_ = lastSentAt_ + copyWait();
    return replyId;
}

void CommandChannel::sendCopy() {
    send(lastRequest_);
    ++copiesSent_;
    const milliseconds cap = std::max(timeouts_.reply, milliseconds(1));
    milliseconds wait = copyWait();
    // Each copy already sent doubles the wait once more, stopping at the cap. With 250 ms and a
    // 3000 ms timeout, copies follow the request after 250, 500, 1000, 2000 and then every 3000
    // ms.
    for (int doubled = 0; doubled < copiesSent_ && wait < cap; ++doubled) {
        wait *= 2;
    }
    nextCopyAt_ = Clock::now() + std::min(wait, cap);
}

std::optional<Packet> CommandChannel::Await(quint16 replyId, Deadline deadline,
                                            bool transferPackets) {
    int discarded = 0;
    for (;;) {
        // Copies go out only over a datagram link, only for the request last sent, and only until
        // something answers it. An Await for an older id just waits.
        const bool copying = !link_->IsStream() && replyId == lastReplyId_ && !lastAnswered_;
        const Deadline wake = copying ? std::min(deadline, nextCopyAt_) : deadline;
        const std::optional<QByteArray> bytes = link_->Receive(wake);
        if (!bytes) {
            // A timeout before the caller's deadline was only the copy timer, so a copy goes out
            // and the wait goes on; once the caller's deadline passes, nothing is returned.
            if (copying && wake < deadline) {
                sendCopy();
                continue;
            }
            return std::nullopt;
        }
        lastHeard_ = Clock::now();
        std::optional<Packet> packet = DecodePacket(*bytes);
        if (!packet && link_->IsStream()) {
            // A stream loses nothing, so a bad checksum means the sender is broken.
            Fail(LinkFailure::Garbled, QStringLiteral("a reply with a wrong checksum"));
        }
        if (packet && packet->code == code::Event) {
            // A new event costs nothing against the limit, but a repeated one does. A peer that
            // repeats one event therefore cannot hold the wait open.
            if (takeEvent(*packet) && ++discarded > DiscardLimit) {
                return std::nullopt;
            }
            continue;
        }
        const bool fits = packet && (code::IsReplyCode(packet->code) ||
                                     (transferPackets && (packet->code == code::PrepareData ||
                                                          packet->code == code::Data)));
        if (fits && packet->replyId == replyId) {
            if (replyId == lastReplyId_ && !lastAnswered_) {
                lastAnswered_ = true;
                if (copiesSent_ == 0) {
                    // Only a reply to the one request sent times the round trip: after copies
                    // it is not known which of them it answers.
                    noteRoundTrip(Clock::now() - lastSentAt_);
                }
            }
            return packet;
        }
        // Over a stream, that many stray packets mean the peer is broken and the link fails; over
        // a datagram link the caller just gets nothing.
        if (++discarded > DiscardLimit) {
            if (link_->IsStream()) {
                Fail(LinkFailure::Garbled, QStringLiteral("more than %1 packets that answer "
                                                          "nothing asked")
                                               .arg(DiscardLimit));
            }
            return std::nullopt;
        }
    }
}

bool CommandChannel::takeEvent(const Packet& packet) {
    EventPacket event{packet.replyId, packet.data};
    // Over a stream nothing comes twice: the same packet again is another event.
    const bool repeat = !link_->IsStream() && events_->Repeats(event);
    // The full check comes before the OK, so an event that cannot be kept stays unanswered in the
    // terminal. A repeat is answered even when the queue is full, as it is not added.
    if (!repeat && events_->Full()) {
        throw platform::TerminalError(
            QStringLiteral("%1: %2 attendance events (%3 bytes) wait to be handed out, the most "
                           "kept is %4 events or %5 bytes, and the terminal pushes more; the next "
                           "stays unanswered in the terminal's log")
                .arg(link_->Label())
                .arg(events_->Waiting().size())
                .arg(events_->WaitingBytes())
                .arg(EventQueueLimit)
                .arg(EventQueueByteLimit));
    }
    send(EncodePacket({code::Ok, session_, packet.replyId, {}}));
    if (!repeat) {
        events_->Add(std::move(event), !link_->IsStream());
    }
    return repeat;
}

bool CommandChannel::Listen(Deadline deadline) {
    const std::optional<QByteArray> bytes = link_->Receive(deadline);
    if (!bytes) {
        return false;
    }
    lastHeard_ = Clock::now();
    const std::optional<Packet> packet = DecodePacket(*bytes);
    if (!packet && link_->IsStream()) {
        Fail(LinkFailure::Garbled, QStringLiteral("a packet with a wrong checksum"));
    }
    if (packet && packet->code == code::Event) {
        takeEvent(*packet);
    }
    return true;
}

void CommandChannel::UseEventQueue(std::shared_ptr<EventQueue> queue) {
    // Handing the channel its own queue again must do nothing: the loop below would add the
    // queue's waiting events to itself.
    if (queue == events_) {
        return;
    }
    queue->ForgetAnswered();
    const bool mayRepeat = !link_->IsStream();
    for (const EventPacket& event : events_->Waiting()) {
        queue->Add(event, mayRepeat);
    }
    events_ = std::move(queue);
}

Reply CommandChannel::OpenSession(milliseconds wait) {
    // With lastAnswered_ true, Await makes no copies of the connect request; this loop resends it
    // instead, each try with its own wait.
    session_ = 0;
    lastReplyId_ = 0;
    lastAnswered_ = true;
    const QByteArray request = EncodePacket({code::Connect, 0, 0, {}});
    for (int attempt = 0; attempt < Tries(); ++attempt) {
        const Clock::time_point sentAt = Clock::now();
        link_->Send(request, DeadlineIn(wait));
        lastSent_ = sentAt;
        if (std::optional<Packet> reply = Await(0, DeadlineIn(wait), false)) {
            // Only a reply to the first try is a clean round-trip sample; after a resend it is not
            // known which send it answers.
            if (attempt == 0) {
                noteRoundTrip(Clock::now() - sentAt);
            }
            if (reply->code == code::Ok || reply->code == code::Unauthorised) {
                session_ = reply->field;
            }
            return {reply->code, reply->field, reply->data};
        }
    }
    Fail(LinkFailure::NoAnswer, QStringLiteral("no answer to the connect request"));
}

Reply CommandChannel::Command(quint16 request, const QByteArray& data, milliseconds wait) {
    // The deadline spans all tries, so with a 3000 ms wait and 3 tries a request gets 9000 ms,
    // within which Await sends its copies.
    const milliseconds replyWait = wait.count() > 0 ? wait : timeouts_.reply;
    const quint16 replyId = Send(request, data);
    if (std::optional<Packet> reply = Await(replyId, DeadlineIn(replyWait * Tries()), false)) {
        return {reply->code, reply->field, reply->data};
    }
    Fail(LinkFailure::NoAnswer, QStringLiteral("no answer to request %1").arg(request));
}

} // namespace terminal::network
