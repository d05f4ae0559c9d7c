#pragma once

#include "terminal/network/packet.h"
#include "terminal/network/tcp_frame.h"

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <thread>

// A peer on the loopback address that says what its script says, for what the terminal
// simulator will not do: flood the client, push packets of any size, repeat itself. It speaks
// the packets of the terminal protocol over one transport; its script runs on a thread of its
// own, from Run to its end, or until the peer is destroyed (the script then sees Stopping and
// every wait of it ends).
class ScriptedTerminal {
public:
    enum class Transport { Udp, Tcp };
    using Script = std::function<void(ScriptedTerminal&)>;

    explicit ScriptedTerminal(Transport transport);
    ScriptedTerminal(const ScriptedTerminal&) = delete;
    ScriptedTerminal& operator=(const ScriptedTerminal&) = delete;
    ~ScriptedTerminal();

    quint16 Port() const { return port_; }
    void Run(Script script);
    // Waits for the script to end, for at most the wait; true when it has.
    bool Finished(std::chrono::milliseconds wait);

    // For the script. The next packet from the client (a datagram with a wrong checksum or a
    // frame that is none is skipped), or nothing within the wait. Over UDP the sender becomes
    // the one Send answers: a client that opens a new link is answered on it.
    std::optional<terminal::network::Packet> Receive(std::chrono::milliseconds wait);
    // False when the client takes nothing more (or the peer is stopping).
    bool Send(const terminal::network::Packet& packet);
    bool Stopping() const { return stopping_; }

private:
    bool sendBytes(const QByteArray& bytes);

    Transport transport_;
    int socket_ = -1;     // the UDP socket, or the TCP listener
    int connection_ = -1; // the TCP connection accepted
    quint16 port_ = 0;
    sockaddr_in client_{};
    terminal::network::TcpFrameReader frames_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> finished_{false};
    std::thread thread_;
};
