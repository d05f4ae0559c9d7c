/*
 * Turns SIGTERM, SIGINT and SIGHUP into a stop request, using a thread that waits for them with
 * sigwait.
 */
#include "stop_signals.h"

#include "app_logging.h"
#include "platform/stop_request.h"

#include <csignal>
#include <cstring>

StopSignals::StopSignals() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGHUP);
    // The mask must be set before the thread starts, so that the thread inherits it and sigwait
    // can receive these signals.
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    thread_ = std::thread([this] { waitForSignals(); });
}

StopSignals::~StopSignals() {
    // The thread is woken by one of its own signals, sent to it alone, and ends.
    ending_ = true;
    pthread_kill(thread_.native_handle(), SIGHUP);
    thread_.join();
}

void StopSignals::waitForSignals() {
    for (;;) {
        int signal = 0;
        // A failed wait is retried; it never ends the thread.
        if (sigwait(&signals_, &signal) != 0) {
            continue;
        }
        if (ending_) {
            return;
        }
        // The warning is logged only for the first signal; later signals just ask for the stop
        // again.
        if (!platform::StopRequested()) {
            qCWarning(lcApp, "%s: stopping", strsignal(signal));
        }
        platform::RequestStop();
    }
}
