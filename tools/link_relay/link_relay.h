#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <memory>

namespace relay {

// What crossed a relay since it started or since its counts were last reset. Bytes are
// counted as the relay receives them from each side.
struct RelayCounts {
    qint64 links = 0;          // connections accepted
    qint64 roundTrips = 0;     // times a client sent after its server last sent (or first)
    qint64 bytesToTarget = 0;  // sent by the clients
    qint64 bytesToClients = 0; // sent by the target
};

// A TCP relay between the clients of a local port and one target host:port. Every accepted
// connection is forwarded byte for byte in both directions on the relay's own thread; the
// caller needs no event loop. Stand between a program and its server to count the round
// trips of their exchange, to slow it down, or to stall or break the link.
class LinkRelay {
public:
    // Listens on listenAddress (a numeric address) and listenPort (0: any free port, see
    // Port()); the target is resolved once, here. Throws platform::InputError for an address
    // that cannot be used and platform::SystemError when the port cannot be opened.
    LinkRelay(const QString& listenAddress, quint16 listenPort, const QString& targetHost,
              quint16 targetPort);
    LinkRelay(const LinkRelay&) = delete;
    LinkRelay& operator=(const LinkRelay&) = delete;
    ~LinkRelay();

    quint16 Port() const { return port_; }

    // Each chunk received is handed on no earlier than this long after it arrived, in either
    // direction; applies to chunks received from now on.
    void SetDelay(std::chrono::microseconds delay);

    // A frozen relay forwards nothing and accepts no connection, but keeps every socket open:
    // to both sides the link has stopped answering without closing. Each call returns once
    // the relay's thread has taken the change in.
    void Freeze();
    void Thaw();
    // Closes both sides of every open link; queued bytes are dropped. Works when frozen too.
    void CutLinks();
    // Freezes the relay by itself when a client begins the given round trip (counted since the
    // counts were last reset): the client's request of that round trip reaches the target or
    // not, as passRequest says, and nothing comes back. Thaw() ends it.
    void FreezeAtRoundTrip(qint64 roundTrip, bool passRequest);
    // Whether a freeze set by FreezeAtRoundTrip has come.
    bool FrozenAtRoundTrip() const;

    RelayCounts Counts() const;
    void ResetCounts();
    // Links open at the moment (a link whose target refused is closed at once).
    int OpenLinks() const;
    // Why the relay's thread stopped forwarding, if it failed; empty while it works.
    QString Failure() const;

private:
    class Loop;
    quint16 port_ = 0;
    std::unique_ptr<Loop> loop_;
};

} // namespace relay
