/*
 * Carries packets to and from one terminal as single datagrams over a connected, non-blocking UDP
 * socket. Open creates and connects the socket, enlarges its receive buffer and hands it to the
 * link. Send and Receive then retry until the socket is ready or the deadline passes, waiting
 * through WaitForSocket. System errors are turned into LinkError through failureOfError and fail,
 * each message headed by the link's label.
 */
#include "udp_link.h"

#include "packet.h"

#include <cerrno>
#include <poll.h>

namespace terminal::network {

namespace {

// A datagram is never longer.
constexpr qsizetype DatagramLimit = 65536;

// Room for a whole chunk of transfer packets that arrive faster than they are taken.
constexpr int ReceiveBufferBytes = 4 * 1024 * 1024;

// Errors that mean the address cannot be reached become Refused, and every other code becomes
// Broken; on a connected UDP socket such errors can also surface on a later send or receive.
LinkFailure failureOfError(int error) {
    return (error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH)
               ? LinkFailure::Refused
               : LinkFailure::Broken;
}

} // namespace

// The scratch buffer is sized once to the datagram limit, so each receive can take any datagram
// whole without allocating.
UdpLink::UdpLink(SocketHandle socket, QString peer)
    : socket_(std::move(socket)), peer_(std::move(peer)), scratch_(DatagramLimit) {}

void UdpLink::fail(LinkFailure failure, const QString& what) const {
    throw LinkError(failure, QStringLiteral("%1: %2").arg(Label(), what));
}

std::unique_ptr<UdpLink> UdpLink::Open(const SocketAddress& address) {
    SocketHandle socket(
        ::socket(address.storage.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    // errno is read at once, before any later call can overwrite it.
    const int error = socket.get() < 0 ? errno : 0;
    // Connecting the socket keeps other senders' datagrams out and lets the system report an
    // address that refuses them.
    if (error != 0 || ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.storage),
                                address.length) != 0) {
        // The cause is the socket creation's error when there is one, otherwise the error left by
        // connect.
        const int cause = error != 0 ? error : errno;
        throw LinkError(
            failureOfError(cause),
            QStringLiteral("Terminal %1 over UDP: %2").arg(address.text, SystemErrorText(cause)));
    }
    // setsockopt takes the option by address, so the size is held in a local int.
    const int size = ReceiveBufferBytes;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return std::unique_ptr<UdpLink>(new UdpLink(std::move(socket), address.text));
}

void UdpLink::Send(const QByteArray& packet, Deadline deadline) {
    for (;;) {
        if (::send(socket_.get(), packet.constData(), static_cast<size_t>(packet.size()),
                   MSG_NOSIGNAL) >= 0) {
            return;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) {
            fail(failureOfError(error), SystemErrorText(error));
        }
        // A 0 from WaitForSocket means the socket did not become writable by the deadline.
        if (WaitForSocket(socket_.get(), POLLOUT, deadline) == 0) {
            fail(LinkFailure::NoAnswer, QStringLiteral("the system takes no more datagrams"));
        }
    }
}

std::optional<QByteArray> UdpLink::Receive(Deadline deadline) {
    for (;;) {
        // When no datagram arrives by the deadline, Receive gives nothing instead of throwing.
        if (WaitForSocket(socket_.get(), POLLIN, deadline) == 0) {
            return std::nullopt;
        }
        const ssize_t got = ::recv(socket_.get(), scratch_.data(), scratch_.size(), 0);
        if (got >= 0) {
            // Only the received bytes are copied, so an empty datagram yields an empty array.
            QByteArray datagram(scratch_.data(), got);
            if (IsForeignProtocolFrame(datagram)) {
                fail(LinkFailure::ForeignProtocol,
                     QStringLiteral("the answer is in another protocol (frames starting AA 01)"));
            }
            return datagram;
        }
        const int error = errno;
        if (error != EINTR && error != EAGAIN && error != EWOULDBLOCK) {
            fail(failureOfError(error), SystemErrorText(error));
        }
    }
}

} // namespace terminal::network
