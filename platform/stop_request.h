#pragma once

#include <QString>
#include <functional>

namespace platform {

// The program's one stop request: a signal (the service stopped, the machine shutting down,
// Ctrl+C) asks the running load to stop. The request comes on another thread than the load's;
// the load sees it at its own checks, in every wait on a terminal, and through the hooks that
// break off what the load's thread is blocked in (a call to the database server).

// Asks for the stop: from now on StopRequested() is true, the stop notice's descriptor is
// readable, and every stop hook runs once, on the calling thread. A second request does nothing.
void RequestStop();

bool StopRequested();

// Throws StopRequestedError (nothing committed) once a stop was asked for.
void ThrowIfStopRequested();

// A descriptor that becomes readable when a stop is asked for, for waits that poll; -1 when the
// system could not make one (the checks between steps still see the request).
int StopNoticeDescriptor();

// What runs on the stopping thread when a stop is asked for, as long as this object lives: it
// breaks off a blocking call of the load's thread. It must not wait long, nor throw.
class StopHook {
public:
    explicit StopHook(std::function<void()> action);
    StopHook(const StopHook&) = delete;
    StopHook& operator=(const StopHook&) = delete;
    // Once this returns, the action is not running and will not run.
    ~StopHook();

private:
    std::function<void()> action_;
};

// While it lives, this thread's waits do not end at the stop notice: the few bounded steps that
// give back what a stopped run holds (the terminal enabled again) still get their answers.
class StopNoticeIgnored {
public:
    StopNoticeIgnored();
    StopNoticeIgnored(const StopNoticeIgnored&) = delete;
    StopNoticeIgnored& operator=(const StopNoticeIgnored&) = delete;
    ~StopNoticeIgnored();

    // Whether this thread ignores the stop notice now.
    static bool Active();
};

} // namespace platform
