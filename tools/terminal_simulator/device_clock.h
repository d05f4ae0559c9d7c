#pragma once

#include "terminal/network/terminal_time.h"

#include <QtGlobal>
#include <optional>

namespace simulator {

// The simulated terminal's clock: the computer's wall-clock reading moved by an offset. Like a
// terminal's it knows no time zone, and it tells the years 2000 to 2099 only.
class DeviceClock {
public:
    explicit DeviceClock(qint64 offsetSeconds = 0) : offsetSeconds_(offsetSeconds) {}

    // The time now; nothing when it lies outside the years the terminal can tell.
    std::optional<terminal::network::TerminalTime> Now() const;
    // Sets the clock to the time; false for a time that is no calendar date of those years.
    bool Set(const terminal::network::TerminalTime& time);

private:
    qint64 offsetSeconds_;
};

} // namespace simulator
