/*
 * Keeps the simulated terminal's clock as an offset in seconds from the computer's wall-clock
 * reading: Set stores the difference between the given time and the reading, and Now adds it back.
 * Both go through wallClock, which labels the local reading as UTC, so the arithmetic meets no
 * daylight-saving shift.
 */
#include "device_clock.h"

#include <QDateTime>
#include <QTimeZone>

namespace simulator {

namespace {

using terminal::network::TerminalTime;

// The computer's wall-clock reading, kept in UTC so that no daylight-saving change moves it.
QDateTime wallClock() {
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date(), now.time(), QTimeZone::utc()};
}

} // namespace

std::optional<TerminalTime> DeviceClock::Now() const {
    // Example: offset -3600 with a reading of 12:00 gives 11:00.
    const QDateTime moment = wallClock().addSecs(offsetSeconds_);
    const TerminalTime time{moment.date().year(), moment.date().month(),  moment.date().day(),
                            moment.time().hour(), moment.time().minute(), moment.time().second()};
    if (!terminal::network::IsEncodableTerminalTime(time)) {
        return std::nullopt;
    }
    return time;
}

bool DeviceClock::Set(const TerminalTime& time) {
    const QDateTime moment(QDate(time.year, time.month, time.day),
                           QTime(time.hour, time.minute, time.second), QTimeZone::utc());
    // QDateTime validity rejects a date like 30 February, which the encodable check alone may
    // pass.
    if (!terminal::network::IsEncodableTerminalTime(time) || !moment.isValid()) {
        return false;
    }
    // When Set returns false, the offset is left as it was.
    offsetSeconds_ = wallClock().secsTo(moment);
    return true;
}

} // namespace simulator
