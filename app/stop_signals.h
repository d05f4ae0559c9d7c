#pragma once

#include <atomic>
#include <pthread.h>
#include <thread>

// SIGTERM, SIGINT and SIGHUP (the service stopped, the machine shutting down, Ctrl+C, the
// terminal closed) ask the load to stop (platform/stop_request.h). Made first thing in main():
// it blocks them in the main thread, before any library call and before any thread starts, so
// that every thread inherits the block - the database client library's own handlers, which
// would close every connection behind the load's back, never run - and takes them on a thread
// of its own with sigwait.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();

private:
    void waitForSignals();

    sigset_t signals_{};
    std::atomic<bool> ending_{false};
    std::thread thread_;
};
