/*
 * Writes a terminal record's date text with blank-padded fields and reads it back, either from the
 * text by a pattern or straight from the six numbers. Both readers check ranges through
 * validMoment and throw InputError showing the text. So the same numbers fail the same way on
 * either path.
 */
#include "date_text.h"

#include "common/number_text.h"
#include "platform/errors.h"

#include <QRegularExpression>
#include <array>

namespace terminal {

QString DateText(qint32 day, qint32 month, qint32 year, qint32 hour, qint32 minute, qint32 second) {
    // Six fields of at most NumberText::MaxDigits characters and their five separators.
    std::array<char16_t, 6 * NumberText::MaxDigits + 5> text{};
    char16_t* end = text.data();
    // Moves end past each field and its separator. A separator of 0 ends the text with no trailing
    // character.
    const auto field = [&end](qint32 value, int width, char16_t after) {
        end += NumberText::WriteAligned(end, value, width, u' ');
        if (after != 0) {
            *end++ = after;
        }
    };
    field(day, 2, u'/');
    field(month, 2, u'/');
    field(year, 4, u' ');
    field(hour, 2, u':');
    field(minute, 2, u':');
    field(second, 2, 0);
    return QString(reinterpret_cast<const QChar*>(text.data()), end - text.data());
}

namespace {

[[noreturn]] void notADate(const QString& text) {
    throw platform::InputError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

bool validMoment(int year, const QDate& date, const QTime& time) {
    // The year is checked apart from the QDate because QDate also accepts years outside 1 to 9999.
    return year >= 1 && year <= 9999 && date.isValid() && time.isValid();
}

} // namespace

DateFields ReadDateFields(qint32 day, qint32 month, qint32 year, qint32 hour, qint32 minute,
                          qint32 second) {
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!validMoment(year, date, time)) {
        // The error shows DateText of the numbers, the same text ReadDateText would report for
        // them.
        notADate(DateText(day, month, year, hour, minute, second));
    }
    return {date, time};
}

platform::DateTime ReadDateText(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^ *(-?\\d+)/ *(-?\\d+)/ *(-?\\d+) +(-?\\d+): *(-?\\d+): *(-?\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    bool valid = match.hasMatch();
    QDate date;
    QTime time;
    if (valid) {
        const auto number = [&match](int group) {
            bool ok = false;
            const int value = match.captured(group).toInt(&ok);
            // A number too large for int becomes -1, which QDate, QTime or the year check rejects,
            // so an overflow reads as no date.
            return ok ? value : -1;
        };
        const int year = number(3);
        date = QDate(year, number(2), number(1));
        time = QTime(number(4), number(5), number(6));
        valid = validMoment(year, date, time);
    }
    if (!valid) {
        notADate(text);
    }
    return platform::DateTime::FromDateAndTime(date, time);
}

} // namespace terminal
