#pragma once

#include "device_image.h"
#include "terminal_sdk.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace terminal {

// One attendance event as the terminal pushed it.
struct PushedEvent {
    // The bytes of this event, or of the whole packet when it could not be decoded.
    QByteArray payload;
    // Enrolment, mode (the in/out state), year to second; none when undecodable.
    std::optional<DeviceRecord> record;
    qint32 verification = 0;
    // Why the bytes are no event; empty when decoded.
    QString whyUndecodable;
};

// The terminal operations of live mode, beside TerminalSdk, on the link TerminalSdk opened.
class EventTerminal {
public:
    EventTerminal() = default;
    EventTerminal(const EventTerminal&) = delete;
    EventTerminal& operator=(const EventTerminal&) = delete;
    virtual ~EventTerminal() = default;

    // Registers the open session for attendance events. True: accepted; False: the terminal
    // refused (error, unknown command: firmware without events). Throws
    // platform::TerminalError when the link fails.
    virtual TerminalBool RegisterAttendanceEvents() = 0;
    // Ends the registration; best effort, never throws.
    virtual void UnregisterEvents() = 0;
    // The events pushed (each answered as it came), waiting no later than the deadline; empty
    // when none came. Events that came while another operation waited for its reply come first,
    // at once. While waiting it keeps the link alive (a cheap request when the link has been
    // idle for a few seconds: a terminal drops a TCP link idle for about 8 s), and throws
    // platform::TerminalError when the terminal stays silent longer than the silence limit (no
    // answer to the keep-alives, no packet at all) or the link fails. When the terminal had
    // dropped the link and a new session took its place (SessionCount changed), it returns at
    // once, so the registration can be made again.
    virtual QList<PushedEvent> WaitForEvents(std::chrono::steady_clock::time_point deadline) = 0;
    virtual void SetSilenceLimit(std::chrono::milliseconds limit) = 0;
    // Counts the sessions opened by this object; it changes when a dropped link was opened
    // again (the registration is then gone and must be made again).
    virtual quint64 SessionCount() const = 0;
};

// What the terminal's user list says of a user serial: the user id, or why there is none.
struct SerialUser {
    std::optional<QString> userId;
    QString whyNone;
};
// Looks a serial up in the terminal's user list; may throw platform::TerminalError when the
// link fails while the list is read.
using SerialLookup = std::function<SerialUser(quint16 serial)>;

// The events of one event packet's data. Layouts (little-endian; the moment is 6 bytes: year
// - 2000, month, day, hour, minute, second):
// - 32 bytes: user id as text, 24 bytes NUL-padded; verification kind; in/out state; moment;
// - 36, 37 and 52 bytes: the same, then 4, 5 or 20 bytes not read;
// - 10 bytes: user serial (2), verification, state, moment; 14 bytes: the same and 4 bytes not
//   read; the serial becomes the user id through userOfSerial;
// - 12 bytes: numeric user id (4), verification, state, moment.
// Several events in one packet are read only where no single layout fits: data of two or more
// times 32 or 52 bytes are that many events when every piece is a whole event (user id text
// that is not empty, a moment that exists). A length that both divide (416 bytes and its
// multiples) is taken only when exactly one reading gives whole events. Exact lengths go
// first, so 36 bytes are one event of 36, never three of 12; multiples of the other layouts are
// not read as several events, as too many of them coincide with one another's lengths.
// Anything else, a moment that does not exist (31 February, hour 24) or a user id that is empty,
// not text or not in the user list, gives one undecodable event with the packet's bytes and the
// reason.
QList<PushedEvent> DecodeEventPayload(const QByteArray& data, const SerialLookup& userOfSerial);

} // namespace terminal
