#pragma once

#include <QString>
#include <QtGlobal>
#include <sys/socket.h>

namespace relay {

// Owns one socket (or other descriptor) and closes it.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();

    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }
    int release();
    void reset();

private:
    int descriptor_ = -1;
};

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// A numeric IPv4 or IPv6 address with a port; throws platform::InputError for any other text.
SocketAddress NumericAddress(const QString& address, quint16 port);
// A host name or numeric address with a port, resolved now; throws platform::InputError when
// the name cannot be resolved.
SocketAddress ResolveAddress(const QString& host, quint16 port);

// A non-blocking listening TCP socket on the address; throws platform::SystemError.
Descriptor ListenOn(const SocketAddress& address);
// The port a socket is bound to; throws platform::SystemError.
quint16 LocalPort(int socket);
// A non-blocking TCP connect to the address, under way or made: the caller waits for the
// socket to become writable and then reads ConnectResult. Throws platform::SystemError when
// the connect fails at once.
Descriptor StartConnect(const SocketAddress& address);
// 0 when the connect of the socket succeeded, else its error number.
int ConnectResult(int socket);
// Turns off the delay of small writes, so a relayed link answers as quickly as a direct one.
void SendSmallWritesAtOnce(int socket);

} // namespace relay
