/*
 * Carries packets to a terminal over a non-blocking TCP socket. Connect opens the connection
 * within a deadline, Send wraps each packet in a frame and writes until all of it has gone, and
 * Receive feeds what arrives into a frame reader until a whole packet comes out. Every wait goes
 * through WaitForSocket, so it ends at the deadline or at a stop, and each failure is thrown as a
 * LinkError with a failure kind and the link's label. The frame reader lives as long as the link,
 * so bytes read past one packet serve the next Receive.
 */
#include "tcp_link.h"

#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>

namespace terminal::network {

namespace {

// What one read takes from the socket at most; a large frame arrives in several.
constexpr qsizetype ReadPiece = qsizetype(64) * 1024;

// A timed-out attempt is NoAnswer; any other connect error, such as a refusal or an unreachable
// network, is Refused.
LinkFailure failureOfConnectError(int error) {
    return error == ETIMEDOUT ? LinkFailure::NoAnswer : LinkFailure::Refused;
}

// A reset or a broken pipe means the terminal closed its end; other stream errors count as Broken.
LinkFailure failureOfStreamError(int error) {
    return (error == ECONNRESET || error == EPIPE) ? LinkFailure::Closed : LinkFailure::Broken;
}

} // namespace

TcpLink::TcpLink(SocketHandle socket, QString peer)
    : socket_(std::move(socket)), peer_(std::move(peer)) {}

void TcpLink::fail(LinkFailure failure, const QString& what) const {
    throw LinkError(failure, QStringLiteral("%1: %2").arg(Label(), what));
}

std::unique_ptr<TcpLink> TcpLink::Connect(const SocketAddress& address, Deadline deadline) {
    // No link exists yet to give a label, so the messages are built from the address text.
    const auto fail = [&address](LinkFailure failure, const QString& what) {
        throw LinkError(failure,
                        QStringLiteral("Terminal %1 over TCP: %2").arg(address.text, what));
    };
    SocketHandle socket(
        ::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        fail(LinkFailure::Broken, SystemErrorText(errno));
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.storage),
                  address.length) != 0) {
        const int error = errno;
        // A non-blocking connect normally returns EINPROGRESS; its outcome is only known once the
        // socket becomes writable.
        if (error != EINPROGRESS) {
            fail(failureOfConnectError(error), SystemErrorText(error));
        }
        if (WaitForSocket(socket.get(), POLLOUT, deadline) == 0) {
            fail(LinkFailure::NoAnswer, QStringLiteral("no answer to the connection request"));
        }
        // SO_ERROR holds how the pending connect ended: 0 means connected, otherwise the error
        // number. If getsockopt itself fails, its own errno is taken as the failure.
        int pending = 0;
        socklen_t size = sizeof pending;
        if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
            pending = errno;
        }
        if (pending != 0) {
            fail(failureOfConnectError(pending), SystemErrorText(pending));
        }
    }
    // Requests are small and each waits for its reply: sending them at once matters more than
    // filling packets.
    const int on = 1;
    ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return std::unique_ptr<TcpLink>(new TcpLink(std::move(socket), address.text));
}

void TcpLink::Send(const QByteArray& packet, Deadline deadline) {
    const QByteArray frame = FrameTcpPacket(packet);
    qsizetype sent = 0;
    // send may take only part of the frame, so the loop goes on from where it stopped;
    // MSG_NOSIGNAL makes a closed peer give EPIPE rather than a signal.
    while (sent < frame.size()) {
        const ssize_t written = ::send(socket_.get(), frame.constData() + sent,
                                       static_cast<size_t>(frame.size() - sent), MSG_NOSIGNAL);
        if (written >= 0) {
            sent += written;
            continue;
        }
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) {
            fail(failureOfStreamError(error), SystemErrorText(error));
        }
        // A full send buffer waits for room; if the deadline comes first, the terminal counts as
        // not answering.
        if (WaitForSocket(socket_.get(), POLLOUT, deadline) == 0) {
            fail(LinkFailure::NoAnswer, QStringLiteral("the terminal takes no more data"));
        }
    }
}

std::optional<QByteArray> TcpLink::Receive(Deadline deadline) {
    QByteArray packet;
    char piece[ReadPiece];
    for (;;) {
        // Bytes left from earlier reads are tried first, so a packet already buffered is returned
        // without touching the socket.
        switch (reader_.Next(packet)) {
        case TcpFrameReader::Status::Packet:
            return packet;
        case TcpFrameReader::Status::ForeignProtocol:
            // fail does not return, so these cases need no break.
            fail(LinkFailure::ForeignProtocol,
                 QStringLiteral("the answer is in another protocol (frames starting AA 01)"));
        case TcpFrameReader::Status::Garbled:
            fail(LinkFailure::Garbled, QStringLiteral("the answer is not a frame of the "
                                                      "terminal protocol"));
        case TcpFrameReader::Status::NeedMore:
            break;
        }
        // Reaching the deadline without a whole packet is no error: it gives nothing and keeps any
        // partial frame in the reader for the next call.
        if (WaitForSocket(socket_.get(), POLLIN, deadline) == 0) {
            return std::nullopt;
        }
        const ssize_t got = ::recv(socket_.get(), piece, sizeof piece, 0);
        if (got > 0) {
            reader_.Append(piece, got);
            continue;
        }
        // recv returning 0 means the terminal closed its end; the message tells whether part of a
        // frame was left unread.
        if (got == 0) {
            fail(LinkFailure::Closed,
                 reader_.Pending() > 0
                     ? QStringLiteral("the terminal closed the link in the middle of a packet")
                     : QStringLiteral("the terminal closed the link"));
        }
        const int error = errno;
        // EINTR and EAGAIN (a wakeup with nothing to read) go back to the loop and wait again for
        // the same deadline.
        if (error != EINTR && error != EAGAIN && error != EWOULDBLOCK) {
            fail(failureOfStreamError(error), SystemErrorText(error));
        }
    }
}

bool TcpLink::ClosedByTerminal() {
    // A deadline of now makes this a check that does not wait; POLLRDHUP reports that the terminal
    // has shut its sending side.
    const short events = WaitForSocket(socket_.get(), POLLIN | POLLRDHUP, Clock::now());
    if ((events & (POLLHUP | POLLRDHUP | POLLERR)) != 0) {
        return true;
    }
    if ((events & POLLIN) != 0) {
        char byte = 0;
        // Peeking one byte tells incoming data (a positive count) from the end of the stream (0)
        // without taking the byte, so the next Receive still gets it.
        const ssize_t got = ::recv(socket_.get(), &byte, 1, MSG_PEEK);
        return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    }
    return false;
}

} // namespace terminal::network
