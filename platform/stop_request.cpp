/*
 * Keeps one process-wide stop flag, an eventfd notice and a list of hook pointers in a
 * never-destroyed state. RequestStop sets the flag once, writes the eventfd, then runs the hooks
 * while holding the mutex. StopHook adds and removes itself by address under that same mutex, so
 * its destructor waits for a running hook to finish.
 */
#include "stop_request.h"

#include "errors.h"
#include "stop_outcome.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The request, its notice and its hooks; made on first use and kept until the process ends,
// as the stopping thread may use them at any time.
struct StopState {
    std::atomic<bool> requested{false};
    // Nonblocking, so the write in RequestStop never stalls; -1 when creation failed, which
    // RequestStop checks before writing.
    int notice = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::mutex hooksMutex;
    std::vector<const std::function<void()>*> hooks;
};

StopState& state() {
    static auto* const kept = new StopState; // never destroyed: see above
    return *kept;
}

// Counts this thread's live StopNoticeIgnored objects, so such scopes can nest.
thread_local int noticeIgnored = 0;

} // namespace

void RequestStop() {
    StopState& stop = state();
    // The exchange lets only the first caller go on, even when requests race.
    if (stop.requested.exchange(true)) {
        return;
    }
    if (stop.notice >= 0) {
        const eventfd_t one = 1;
        [[maybe_unused]] const int written = ::eventfd_write(stop.notice, one);
    }
    const std::lock_guard lock(stop.hooksMutex);
    for (const std::function<void()>* hook : stop.hooks) {
        (*hook)();
    }
}

bool StopRequested() {
    return state().requested.load();
}

void ThrowIfStopRequested() {
    if (StopRequested()) {
        throw StopRequestedError(StopText(CommitState::None));
    }
}

int StopNoticeDescriptor() {
    return state().notice;
}

StopHook::StopHook(std::function<void()> action) : action_(std::move(action)) {
    StopState& stop = state();
    const std::lock_guard lock(stop.hooksMutex);
    stop.hooks.push_back(&action_);
}

StopHook::~StopHook() {
    StopState& stop = state();
    const std::lock_guard lock(stop.hooksMutex);
    stop.hooks.erase(std::remove(stop.hooks.begin(), stop.hooks.end(), &action_), stop.hooks.end());
}

StopNoticeIgnored::StopNoticeIgnored() {
    ++noticeIgnored;
}

StopNoticeIgnored::~StopNoticeIgnored() {
    --noticeIgnored;
}

bool StopNoticeIgnored::Active() {
    return noticeIgnored > 0;
}

} // namespace platform
