#pragma once

#include "platform/date_time.h"

#include <QString>

namespace terminal {

// The date text of a terminal record: "%2d/%2d/%4d %2d:%2d:%2d" filled with day, month,
// year, hour, minute and second, each number right-aligned in its width with blanks.
QString DateText(qint32 day, qint32 month, qint32 year, qint32 hour, qint32 minute, qint32 second);

// The date text read back, day first, blanks before a number skipped. Throws InputError for a
// text that is no valid date and time (a day, month, hour, minute or second out of range).
platform::DateTime ReadDateText(const QString& text);

// The same reading straight from the numbers the date text is made of, without making and
// parsing the text: the same date and time, and the same error for the same numbers.
struct DateFields {
    QDate date;
    QTime time;
};
DateFields ReadDateFields(qint32 day, qint32 month, qint32 year, qint32 hour, qint32 minute,
                          qint32 second);

} // namespace terminal
