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
    {
        const std::lock_guard lock(mutex_);
        armed_ = true;
        fired_ = false;
        deadline_ = std::chrono::steady_clock::now() + limit;
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { watch(); });
        }
    }
    changed_.notify_all();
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
            changed_.wait(lock);
            continue;
        }
        if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ &&
            std::chrono::steady_clock::now() >= deadline_) {
            armed_ = false;
            fired_ = true;
            onStall_();
        }
    }
}

} // namespace db
