/*
 * POSIX socket helpers for the relay: Descriptor owns one file descriptor and closes it once,
 * lookUp turns a host and port into a single socket address through getaddrinfo, and the listen
 * and connect helpers make non-blocking, close-on-exec TCP sockets from such addresses. Failing
 * system calls become platform::SystemError carrying errno; addresses that cannot be used become
 * platform::InputError.
 */
#include "relay_socket.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

namespace relay {

namespace {

// How many finished connections the kernel queues before the relay's thread accepts them.
constexpr int Backlog = 64;

SocketAddress lookUp(const QString& host, quint16 port, int flags) {
    addrinfo hints{};
    // AF_UNSPEC lets the host be IPv4 or IPv6; only the first address getaddrinfo returns is kept.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    const QByteArray name = host.toUtf8();
    const QByteArray service = QByteArray::number(port);
    const int result = ::getaddrinfo(name.constData(), service.constData(), &hints, &found);
    if (result != 0 || found == nullptr) {
        throw platform::InputError(QStringLiteral("'%1' is not an address that can be used: %2")
                                       .arg(host, QString::fromLocal8Bit(::gai_strerror(result))));
    }
    SocketAddress address;
    // sockaddr_storage is large enough for any address family, so ai_addrlen bytes always fit.
    std::memcpy(&address.storage, found->ai_addr, found->ai_addrlen);
    address.length = found->ai_addrlen;
    ::freeaddrinfo(found);
    return address;
}

} // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        reset();
        // The self-check keeps reset() from closing the descriptor about to be taken.
        descriptor_ = other.release();
    }
    return *this;
}

Descriptor::~Descriptor() {
    reset();
}

// Gives up ownership; -1 marks an empty Descriptor, which reset() skips.
int Descriptor::release() {
    const int descriptor = descriptor_;
    descriptor_ = -1;
    return descriptor;
}

void Descriptor::reset() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

SocketAddress NumericAddress(const QString& address, quint16 port) {
    // AI_NUMERICHOST means no name lookup: a name such as "localhost" is refused with InputError
    // rather than resolved.
    return lookUp(address, port, AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE);
}

SocketAddress ResolveAddress(const QString& host, quint16 port) {
    // Host names are looked up here; only the port must be numeric.
    return lookUp(host, port, AI_NUMERICSERV);
}

Descriptor ListenOn(const SocketAddress& address) {
    Descriptor socket(::socket(address.storage.ss_family,
                               SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.valid()) {
        throw platform::SystemError(errno, QStringLiteral("socket"));
    }
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) !=
        0) {
        throw platform::SystemError(errno, QStringLiteral("bind"));
    }
    if (::listen(socket.get(), Backlog) != 0) {
        throw platform::SystemError(errno, QStringLiteral("listen"));
    }
    return socket;
}

quint16 LocalPort(int socket) {
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        throw platform::SystemError(errno, QStringLiteral("getsockname"));
    }
    // The port sits at a different place in IPv4 and IPv6 addresses; ntohs turns network byte
    // order into host order.
    if (bound.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
}

Descriptor StartConnect(const SocketAddress& address) {
    Descriptor socket(::socket(address.storage.ss_family,
                               SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    if (!socket.valid()) {
        throw platform::SystemError(errno, QStringLiteral("socket"));
    }
    SendSmallWritesAtOnce(socket.get());
    // A non-blocking connect normally reports EINPROGRESS and finishes later, its outcome read
    // with ConnectResult; only an immediate failure throws.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.storage),
                  address.length) != 0 &&
        errno != EINPROGRESS) {
        throw platform::SystemError(errno, QStringLiteral("connect"));
    }
    return socket;
}

// Returns 0 once the connect succeeded, otherwise its pending error, or getsockopt's own errno
// when that call fails.
int ConnectResult(int socket) {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    return error;
}

void SendSmallWritesAtOnce(int socket) {
    const int on = 1;
    // Best effort: without it the link is slower, never wrong.
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

} // namespace relay
