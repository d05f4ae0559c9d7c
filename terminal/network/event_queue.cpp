#include "event_queue.h"

namespace terminal::network {

namespace {

// Events remembered as answered. A terminal repeats an unanswered event about a second later,
// at most twice, so only the events of the last few seconds can come again.
constexpr qsizetype AnsweredRemembered = 64;

} // namespace

bool EventQueue::Repeats(const EventPacket& packet) const {
    return answered_.contains(packet);
}

void EventQueue::Add(EventPacket packet, bool mayRepeat) {
    if (mayRepeat) {
        if (answered_.size() >= AnsweredRemembered) {
            answered_.removeFirst();
        }
        answered_.append(packet);
    }
    waitingBytes_ += packet.data.size();
    waiting_.append(std::move(packet));
}

} // namespace terminal::network
