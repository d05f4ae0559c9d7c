#pragma once

#include "platform/date_time.h"

#include <QString>

namespace posting {

// The moment of a record as the download hands it to the posting rules:
// "dd/mm/yyyy hh:mm:ss AM/PM", 22 characters, day first, 12-hour clock. The texts are written
// and read by these fixed rules, whatever the machine's own date settings are.
QString PostingText(platform::DateTime moment);

// The first 10 characters read as a calendar date (a value without time of day).
platform::DateTime ReadPostingDate(const QString& text);
// The last 11 characters ("hh:mm:ss AM") read as a time of day (a value on day zero).
platform::DateTime ReadPostingTime(const QString& text);
// The whole text as one value.
platform::DateTime ReadPostingMoment(const QString& text);

// The whole text read once: its calendar date and its time of day.
struct PostingMoment {
    QDate date;
    QTime time;
};
PostingMoment ReadPostingText(const QString& text);

} // namespace posting
