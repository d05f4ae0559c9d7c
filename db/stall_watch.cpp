#include "stall_watch.h"

#include <algorithm>

namespace db {

StallWatch::StallWatch(std::function<void()> onStall, std::function<void()> onInterrupt)
    : onStall_(std::move(onStall)), onInterrupt_(std::move(onInterrupt)) {}

StallWatch::~StallWatch() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void StallWatch::Arm(std::chrono::milliseconds limit) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        armed_ = true;
        fired_ = false;
        const auto deadline = std::chrono::steady_clock::now() +
                              (graceLimit_ ? std::min(limit, *graceLimit_) : limit);
        // A deadline earlier than the one the thread sleeps towards needs it awake too.
        wake = sleepingUntilArmed_ || deadline < deadline_;
        deadline_ = deadline;
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { watch(); });
        }
    }
    if (wake) {
        changed_.notify_all();
    }
}

bool StallWatch::Disarm() {
    // The stall action runs under the lock, so once this returns it has either run to its end
    // or will not run for this call.
    const std::lock_guard lock(mutex_);
    armed_ = false;
    return fired_;
}

void StallWatch::Interrupt(std::chrono::milliseconds grace) {
    {
        // Under the lock, as the stall action: a call disarmed is past its end, and the
        // interrupt action reaches nothing of it.
        const std::lock_guard lock(mutex_);
        graceLimit_ = grace;
        if (!armed_) {
            return;
        }
        onInterrupt_();
        deadline_ = std::min(deadline_, std::chrono::steady_clock::now() + grace);
    }
    changed_.notify_all();
}

void StallWatch::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            sleepingUntilArmed_ = true;
            changed_.wait(lock);
            sleepingUntilArmed_ = false;
            continue;
        }
        const auto deadline = deadline_;
        changed_.wait_until(lock, deadline);
        if (armed_ && !stopping_ && std::chrono::steady_clock::now() >= deadline_) {
            armed_ = false;
            fired_ = true;
            onStall_();
        }
    }
}

} // namespace db
