/*
 * Writes and reads the fixed "dd/mm/yyyy hh:mm:ss AM/PM" record text, whatever the locale settings
 * are. PostingText builds the text field by field with zero padding. The readers take the first 10
 * and the last 11 characters, check separators and digits by position, and throw InputError
 * through unreadable for anything off. ReadPostingText checks the 22-character length and the
 * middle blank first. ReadPostingDate and ReadPostingTime look only at their own part of the text.
 */
#include "posting_text.h"

#include "common/number_text.h"
#include "platform/errors.h"

namespace posting {

namespace {

constexpr int kDateLength = 10;
constexpr int kTimeLength = 11;

[[noreturn]] void unreadable(const QString& text) {
    throw platform::InputError(
        QStringLiteral("'%1' is not a valid date and time (dd/mm/yyyy hh:mm:ss AM/PM)").arg(text));
}

// The number of the two or four digits at a place of the text, or -1 when any is no digit.
int digitsAt(QStringView text, qsizetype at, qsizetype count) {
    int value = 0;
    for (qsizetype i = at; i < at + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "dd/mm/yyyy"
QDate readDate(const QString& whole, QStringView part) {
    if (part.size() != kDateLength || part.at(2) != QLatin1Char('/') ||
        part.at(5) != QLatin1Char('/')) {
        unreadable(whole);
    }
    // A month or day of -1 from a non-digit makes an invalid QDate. A year of -1 can still give a
    // valid QDate, so year() < 1 is also checked below.
    const QDate date(digitsAt(part, 6, 4), digitsAt(part, 3, 2), digitsAt(part, 0, 2));
    if (!date.isValid() || date.year() < 1) {
        unreadable(whole);
    }
    return date;
}

// "hh:mm:ss AM" on the 12-hour clock
QTime readTime(const QString& whole, QStringView part) {
    if (part.size() != kTimeLength || part.at(2) != QLatin1Char(':') ||
        part.at(5) != QLatin1Char(':') || part.at(8) != QLatin1Char(' ')) {
        unreadable(whole);
    }
    const QStringView half = part.mid(9);
    const bool afternoon = half == QLatin1String("PM");
    if (!afternoon && half != QLatin1String("AM")) {
        unreadable(whole);
    }
    const int clockHour = digitsAt(part, 0, 2);
    const int minute = digitsAt(part, 3, 2);
    const int second = digitsAt(part, 6, 2);
    // This check catches -1 from a non-digit and an hour outside 1 to 12. A minute or second above
    // 59, such as 75, is left to the QTime check below.
    if (clockHour < 1 || clockHour > 12 || minute < 0 || second < 0) {
        unreadable(whole);
    }
    // 12 AM is the hour after midnight, 12 PM the hour after noon.
    const QTime time(clockHour % 12 + (afternoon ? 12 : 0), minute, second);
    if (!time.isValid()) {
        unreadable(whole);
    }
    return time;
}

} // namespace

QString PostingText(platform::DateTime moment) {
    const QDate date = moment.Date();
    const QTime time = moment.Time();
    // Hour 0 prints as 12 and hour 13 as 01. The AM/PM suffix below comes from the 24-hour value,
    // so hour 12 gives "12 ... PM" and hour 0 gives "12 ... AM".
    const int clockHour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    QString text;
    text.reserve(kDateLength + 1 + kTimeLength);
    NumberText::AppendAligned(text, date.day(), 2, QLatin1Char('0'));
    text.append(QLatin1Char('/'));
    NumberText::AppendAligned(text, date.month(), 2, QLatin1Char('0'));
    text.append(QLatin1Char('/'));
    NumberText::AppendAligned(text, date.year(), 4, QLatin1Char('0'));
    text.append(QLatin1Char(' '));
    NumberText::AppendAligned(text, clockHour, 2, QLatin1Char('0'));
    text.append(QLatin1Char(':'));
    NumberText::AppendAligned(text, time.minute(), 2, QLatin1Char('0'));
    text.append(QLatin1Char(':'));
    NumberText::AppendAligned(text, time.second(), 2, QLatin1Char('0'));
    text.append(time.hour() < 12 ? QLatin1String(" AM") : QLatin1String(" PM"));
    return text;
}

platform::DateTime ReadPostingDate(const QString& text) {
    // The length is not checked here, so anything after the first 10 characters is ignored, and a
    // shorter text fails the size check in readDate.
    return platform::DateTime::FromDate(readDate(text, QStringView(text).left(kDateLength)));
}

platform::DateTime ReadPostingTime(const QString& text) {
    // Only the last 11 characters are read, so whatever comes before them is never looked at.
    return platform::DateTime::FromTime(readTime(text, QStringView(text).right(kTimeLength)));
}

PostingMoment ReadPostingText(const QString& text) {
    // The text must be exactly 10 + 1 + 11 = 22 characters with a blank at index 10, as in
    // "05/03/2024 07:45:12 AM".
    if (text.size() != kDateLength + 1 + kTimeLength || text.at(kDateLength) != QLatin1Char(' ')) {
        unreadable(text);
    }
    return {readDate(text, QStringView(text).left(kDateLength)),
            readTime(text, QStringView(text).right(kTimeLength))};
}

platform::DateTime ReadPostingMoment(const QString& text) {
    const PostingMoment moment = ReadPostingText(text);
    return platform::DateTime::FromDateAndTime(moment.date, moment.time);
}

} // namespace posting
