/*
 * A loopback peer that binds a free port and speaks encoded terminal packets over UDP or TCP, with
 * its script running on its own thread. Every wait goes through await in 50 ms slices, so setting
 * stopping_ ends it within one slice. Over UDP, each received datagram's sender is stored in
 * client_, which Send then answers. Over TCP, the first Receive accepts one connection and frames_
 * reassembles packets across reads. The destructor stops and joins the script before it closes any
 * socket.
 */
#include "scripted_terminal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using terminal::network::Packet;

namespace {

using Clock = std::chrono::steady_clock;

// Each wait is cut in slices this long, so that a stop is seen soon.
constexpr std::chrono::milliseconds Slice{50};

// Waits for the events on the descriptor until the end or a stop; true when they came.
bool await(int descriptor, short events, Clock::time_point end, const std::atomic<bool>& stop) {
    while (!stop) {
        // The time left is recomputed on each pass and rounded up, so a fraction of a millisecond
        // still polls. For example, 120 ms left polls for 50, 50 and then 20 ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd watched{descriptor, events, 0};
        // A positive result also covers error or hang-up conditions on the socket, which the
        // caller's recv then meets. An interrupted or empty poll just loops.
        if (::poll(&watched, 1, static_cast<int>(std::min(left, Slice).count())) > 0) {
            return true;
        }
    }
    return false;
}

} // namespace

ScriptedTerminal::ScriptedTerminal(Transport transport) : transport_(transport) {
    socket_ = ::socket(AF_INET,
                       (transport == Transport::Udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    // The zero-filled address has port 0, so bind picks a free port, and getsockname reads it back
    // into address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket_ < 0 || ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
        (transport == Transport::Tcp && ::listen(socket_, 1) != 0) ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // qFatal ends the whole test process, so the constructor never returns a peer without a
        // socket.
        qFatal("scripted terminal: no socket on the loopback address: %s", strerror(errno));
    }
    port_ = ntohs(address.sin_port);
}

ScriptedTerminal::~ScriptedTerminal() {
    // stopping_ is set before the join, so any wait in the script ends within a slice and join
    // returns.
    stopping_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    if (connection_ >= 0) {
        ::close(connection_);
    }
    ::close(socket_);
}

void ScriptedTerminal::Run(Script script) {
    thread_ = std::thread([this, script = std::move(script)] {
        script(*this);
        // finished_ is set only after the script returns, and it is atomic, so Finished on another
        // thread sees it.
        finished_ = true;
    });
}

bool ScriptedTerminal::Finished(std::chrono::milliseconds wait) {
    const Clock::time_point end = Clock::now() + wait;
    while (!finished_ && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return finished_;
}

std::optional<Packet> ScriptedTerminal::Receive(std::chrono::milliseconds wait) {
    const Clock::time_point end = Clock::now() + wait;
    if (transport_ == Transport::Udp) {
        // The 65536-byte buffer is enough for any UDP datagram, and left(got) trims it to what
        // arrived.
        QByteArray datagram(65536, '\0');
        while (await(socket_, POLLIN, end, stopping_)) {
            // recvfrom overwrites length and client_ on every read. A datagram that then fails to
            // decode still changes who Send answers.
            socklen_t length = sizeof client_;
            const ssize_t got = ::recvfrom(socket_, datagram.data(), datagram.size(), 0,
                                           reinterpret_cast<sockaddr*>(&client_), &length);
            if (got < 0) {
                continue;
            }
            if (std::optional<Packet> packet =
                    terminal::network::DecodePacket(datagram.left(got))) {
                return packet;
            }
        }
        return std::nullopt;
    }
    if (connection_ < 0) {
        if (!await(socket_, POLLIN, end, stopping_)) {
            return std::nullopt;
        }
        // A non-blocking connection is accepted only once; later calls reuse it until the peer is
        // destroyed.
        connection_ = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    }
    QByteArray packet;
    // The loop reads until frames_ holds a whole packet. Bytes past that packet stay in frames_
    // for the next Receive.
    while (frames_.Next(packet) != terminal::network::TcpFrameReader::Status::Packet) {
        char piece[4096];
        if (!await(connection_, POLLIN, end, stopping_)) {
            return std::nullopt;
        }
        const ssize_t got = ::recv(connection_, piece, sizeof piece, 0);
        // A recv of 0 means the client closed its side of the connection.
        if (got == 0) {
            return std::nullopt;
        }
        if (got > 0) {
            frames_.Append(piece, got);
        }
    }
    return terminal::network::DecodePacket(packet);
}

bool ScriptedTerminal::Send(const Packet& packet) {
    const QByteArray bytes = terminal::network::EncodePacket(packet);
    if (transport_ == Transport::Udp) {
        return ::sendto(socket_, bytes.constData(), bytes.size(), 0,
                        reinterpret_cast<const sockaddr*>(&client_), sizeof client_) >= 0;
    }
    return sendBytes(terminal::network::FrameTcpPacket(bytes));
}

bool ScriptedTerminal::sendBytes(const QByteArray& bytes) {
    qsizetype sent = 0;
    // A client that has stopped reading takes nothing more: a few seconds, then the send fails.
    const Clock::time_point end = Clock::now() + std::chrono::seconds(5);
    // With no accepted connection the loop never runs, so a non-empty send returns false.
    while (connection_ >= 0 && sent < bytes.size()) {
        const ssize_t written = ::send(connection_, bytes.constData() + sent,
                                       static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            continue;
        }
        // A zero or would-block write means the socket buffer is full, so it waits for room until
        // the 5 s end. Any other error fails at once.
        const bool full = written == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (!full || !await(connection_, POLLOUT, end, stopping_)) {
            return false;
        }
    }
    return sent == bytes.size();
}
