/*
 * Reads the computer's wall clock and shifts or compares wall-clock moments in whole seconds.
 */
#include "terminal_clock.h"

#include <cmath>

namespace terminal {

platform::DateTime ComputerClock() {
    return platform::DateTime::FromQDateTime(QDateTime::currentDateTime());
}

platform::DateTime SecondsLater(platform::DateTime moment, qint64 seconds) {
    return platform::DateTime::FromQDateTime(moment.ToQDateTime().addSecs(seconds));
}

qint64 SecondsBetween(platform::DateTime from, platform::DateTime to) {
    // llround rounds halves away from zero, so 1500 ms gives 2 and -1500 ms gives -2.
    return std::llround(static_cast<double>(from.ToQDateTime().msecsTo(to.ToQDateTime())) / 1000.0);
}

} // namespace terminal
