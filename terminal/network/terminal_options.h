#pragma once

#include "attendance_log.h"
#include "terminal/clock_options.h"

#include <QString>
#include <chrono>
#include <optional>

namespace terminal {

enum class TerminalTransport {
    Auto, // TCP, and UDP when TCP brings no real connect reply
    Tcp,
    Udp,
};

// How the loader talks to its terminal.
struct TerminalOptions {
    // The terminal's communication key, when one is set on it.
    std::optional<quint32> commKey;
    TerminalTransport transport = TerminalTransport::Auto;
    // Clear the terminal's attendance log once its records are committed.
    bool clearAfterLoad = false;
    // How 16-byte records are read.
    network::Record16Order record16Order = network::Record16Order::VerifyFirst;

    // Waits: a TCP connection, the connect reply, any other reply (or the next packet of a
    // transfer). Over UDP a request is given udpTries reply timeouts, copies of it going out
    // meanwhile, and a transfer ends after udpTries tries in a row that bring nothing.
    std::chrono::milliseconds connectTimeout{2000};
    std::chrono::milliseconds replyTimeout{3000};
    // The first answer to a request that makes the terminal prepare a data set (the buffered
    // read, the one-shot reads) waits this long: a unit with a large log takes many seconds to
    // prepare it. Over UDP the request is meanwhile only repeated under its own reply id, which
    // the terminal answers from its copy without preparing again.
    std::chrono::milliseconds prepareTimeout{60000};
    int udpTries = 3;
    // While live mode waits for events, a keep-alive goes to the terminal when nothing has gone
    // to it for this long: a terminal drops a TCP link idle for about 8 s.
    std::chrono::milliseconds keepAliveInterval{3000};
    // The exit request of the close waits no longer.
    std::chrono::milliseconds closeTimeout{1000};
    // The slowest transfer taken, in bytes a second: a transfer may take its bytes at this rate
    // plus a reply timeout for each try, and is given up after that. A terminal sends about
    // 50 KB a second (1,024 bytes, then a pause of about 20 ms); this leaves it six times that.
    quint32 slowestTransferRate = 8192;

    // The terminal is paused (disabled) while its log is read, with a time after which it
    // enables itself, so a loader that dies mid-read leaves it paused only that long. Without
    // clearing it is enabled again right after the download; with clearing it stays paused
    // until the records are committed and the log cleared, which takes longer.
    quint32 readPauseSeconds = 60;
    quint32 clearPauseSeconds = 600;

    // Bytes asked for in one read of the prepared data.
    quint32 tcpChunkSize = 65472;
    quint32 udpChunkSize = 16384;
};

// The options of the optional section "Terminal" of the settings file:
//   CommKey=<number from 0 to 4294967295>   (none: the terminal has no key)
//   Transport=auto|tcp|udp                  (default auto)
//   ClearAfterLoad=0|1                      (default 0)
//   PrepareTimeout=<seconds from 1 to 600>  (default 60)
//   Record16Order=verify-first|state-first  (default verify-first)
// A missing file, section or key gives the default; a malformed value is an InputError naming
// the file, the key and the value.
TerminalOptions ReadTerminalOptions(const QString& settingsFile);

// The clock options of the same section, alike:
//   MaxClockSkew=<minutes from 1 to 1440>   (default 5)
//   SetClock=0|1                            (default 0)
ClockOptions ReadClockOptions(const QString& settingsFile);

// The fill level of the terminal's log above which a load tells it, in percent, from the same
// section: WarnLogFull=<percent from 1 to 100> (default 80).
int ReadWarnLogFull(const QString& settingsFile);

// The setting's line for an order of 16-byte records: "Record16Order=state-first".
QString Record16OrderSetting(network::Record16Order order);
constexpr int DefaultWarnLogFull = 80;

} // namespace terminal
