#include "stall_watch.h"

namespace db {

StallWatch::StallWatch(std::function<void()> onStall) : onStall_(std::move(onStall)) {}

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
        const auto deadline = std::chrono::steady_clock::now() + limit;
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
