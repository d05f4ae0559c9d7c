#pragma once

#include "platform/date_time.h"

#include <optional>

namespace terminal {

// The clock of a terminal, beside its ten operations: the time it stamps its records with. A
// terminal keeps a wall-clock reading without a time zone, so the moments here are wall-clock
// readings too. A terminal that has no clock has no such object.
class TerminalClock {
public:
    TerminalClock() = default;
    TerminalClock(const TerminalClock&) = delete;
    TerminalClock& operator=(const TerminalClock&) = delete;
    virtual ~TerminalClock() = default;

    // The terminal's time now; nothing when the terminal does not tell it (it answers the
    // request with an error, or with no time). Throws platform::TerminalError when the link
    // fails.
    virtual std::optional<platform::DateTime> ReadTerminalTime() = 0;
    // Sets the terminal's clock to the moment; false when the terminal refuses. Throws
    // platform::TerminalError when the link fails.
    virtual bool SetTerminalTime(platform::DateTime moment) = 0;
};

// The computer's wall-clock reading now, as the terminal's clock is compared with it.
platform::DateTime ComputerClock();

// The moment so many seconds later (earlier when negative), counted on the wall clock.
platform::DateTime SecondsLater(platform::DateTime moment, qint64 seconds);

// Whole seconds from one moment to the other, rounded to the nearest.
qint64 SecondsBetween(platform::DateTime from, platform::DateTime to);

} // namespace terminal
