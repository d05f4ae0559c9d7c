/*
 * Owns a socket descriptor and closes it when the owner is destroyed or is given another one.
 * WaitForSocket polls a socket together with the stop notice, so a long wait can be cut short by a
 * stop.
 */
#include "socket_handle.h"

#include "platform/stop_request.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace terminal::network {

// The descriptor held now is closed before the other's is taken over; the other is left at -1, so
// its destructor closes nothing.
SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
    if (this != &other) {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
        descriptor_ = other.release();
    }
    return *this;
}

SocketHandle::~SocketHandle() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

// Hands the descriptor over and forgets it, so closing it is then up to the caller.
int SocketHandle::release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

short WaitForSocket(int descriptor, short events, Deadline deadline) {
    // A stop ends the wait at once: a transfer may otherwise go on for many seconds.
    const bool observing = !platform::StopNoticeIgnored::Active();
    if (observing) {
        platform::ThrowIfStopRequested();
    }
    // A descriptor of -1 makes poll skip the second entry, so a thread that ignores the stop
    // notice waits on the socket alone.
    const int stopNotice = observing ? platform::StopNoticeDescriptor() : -1;
    for (;;) {
        // The time left is rounded up, so 0.4 ms left waits 1 ms rather than 0; a past deadline
        // still polls once with a timeout of 0.
        const auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
        std::array<pollfd, 2> entries{{{descriptor, events, 0}, {stopNotice, POLLIN, 0}}};
        const int ready =
            ::poll(entries.data(), entries.size(), left > 0 ? static_cast<int>(left) : 0);
        if (entries[1].revents != 0) {
            platform::ThrowIfStopRequested();
        }
        if (ready > 0 && entries[0].revents != 0) {
            return entries[0].revents;
        }
        // A poll that returns nothing before the deadline loops and waits again for the time still
        // left.
        if (ready == 0 && left <= 0) {
            return 0;
        }
        // An interrupted poll (EINTR) goes round again; any other poll error is reported to the
        // caller as POLLERR.
        if (ready < 0 && errno != EINTR) {
            return POLLERR;
        }
    }
}

QString SystemErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace terminal::network
