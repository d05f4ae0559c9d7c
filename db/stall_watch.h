#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace db {

// Watches calls to the database server that may hang: a server that was unplugged or a link
// that went silent never answers, and the client library would wait for ever. Each call is
// armed with a time limit; when the limit passes before the call returns, the stall action
// runs once, on the watch's own thread, and cuts the link so that the call returns an error.
// A stop interrupts the watched calls: the interrupt action asks the running call to give up,
// and that call and every later one get no more than the stop's grace before they are cut.
class StallWatch {
public:
    StallWatch(std::function<void()> onStall, std::function<void()> onInterrupt);
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;
    ~StallWatch();

    // Arms the watch for one call. Returns when armed.
    void Arm(std::chrono::milliseconds limit);
    // Disarms it; when the stall action is running, waits for it to end. True when the stall
    // action ran for this call.
    bool Disarm();
    // Runs the interrupt action now if a call is armed, and limits that call and every later
    // one to grace. Called from another thread than the calls'.
    void Interrupt(std::chrono::milliseconds grace);

private:
    void watch();

    std::function<void()> onStall_;
    std::function<void()> onInterrupt_;
    // Once interrupted, the longest any call may take.
    std::optional<std::chrono::milliseconds> graceLimit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool fired_ = false;
    bool stopping_ = false;
    // The watch's thread sleeps without a deadline; only then does arming need to wake it.
    // While it sleeps until a deadline, a later deadline is found when it wakes, so arming a
    // call - once per row fetched - costs no more than taking the lock.
    bool sleepingUntilArmed_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

// Arms a watch for the lifetime of one call.
class WatchedCall {
public:
    WatchedCall(StallWatch& watch, std::chrono::milliseconds limit) : watch_(watch) {
        watch_.Arm(limit);
    }
    WatchedCall(const WatchedCall&) = delete;
    WatchedCall& operator=(const WatchedCall&) = delete;
    ~WatchedCall() {
        if (!done_) {
            watch_.Disarm();
        }
    }
    // Ends the watch; true when the call was cut for taking too long.
    bool Finish() {
        done_ = true;
        return watch_.Disarm();
    }

private:
    StallWatch& watch_;
    bool done_ = false;
};

} // namespace db
