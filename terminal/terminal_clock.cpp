#include "terminal_clock.h"

#include <cmath>

namespace terminal {

db::DateTime ComputerClock() {
    return db::DateTime::FromQDateTime(QDateTime::currentDateTime());
}

db::DateTime SecondsLater(db::DateTime moment, qint64 seconds) {
    return db::DateTime::FromQDateTime(moment.ToQDateTime().addSecs(seconds));
}

qint64 SecondsBetween(db::DateTime from, db::DateTime to) {
    return std::llround(static_cast<double>(from.ToQDateTime().msecsTo(to.ToQDateTime())) / 1000.0);
}

} // namespace terminal
