#include "attendance_event.h"

#include "network/byte_order.h"
#include "network/terminal_time.h"

#include <QDate>
#include <QStringDecoder>
#include <algorithm>

namespace terminal {

namespace {

using network::IdTextSize;

enum class UserField { Text, Numeric, Serial };

struct EventLayout {
    qsizetype size;
    UserField user;
};

constexpr qsizetype TextLayoutSize = 32;
constexpr qsizetype LongTextLayoutSize = 52;

// Every layout a whole packet may have.
constexpr EventLayout Layouts[] = {
    {TextLayoutSize, UserField::Text},
    {36, UserField::Text},
    {37, UserField::Text},
    {LongTextLayoutSize, UserField::Text},
    {10, UserField::Serial},
    {12, UserField::Numeric},
    {14, UserField::Serial},
};

qsizetype userFieldSize(UserField user) {
    switch (user) {
    case UserField::Text:
        return IdTextSize;
    case UserField::Numeric:
        return 4;
    case UserField::Serial:
        break;
    }
    return 2;
}

bool holdsControl(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The user id text of a 24-byte field, or why it is none.
SerialUser idText(const QByteArray& piece) {
    const qsizetype end = piece.indexOf('\0');
    const QByteArray bytes = piece.left(end < 0 || end > IdTextSize ? IdTextSize : end);
    if (bytes.isEmpty()) {
        return {std::nullopt, QStringLiteral("its user id is empty")};
    }
    // Stateless: a character cut off at the end of the field is an error, not one held back
    // for bytes that never come (which would cut the id short without a word).
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError() || holdsControl(text)) {
        return {std::nullopt, QStringLiteral("its user id is not text")};
    }
    return {text, QString()};
}

// The user id the user list gives for the serial, held to what an id given as text must be:
// the list comes from the terminal as well, and an entry of it can be empty or garbled.
SerialUser listedId(quint16 serial, const SerialLookup& userOfSerial) {
    SerialUser user = userOfSerial(serial);
    if (!user.userId && user.whyNone.isEmpty()) {
        user.whyNone =
            QStringLiteral("its user serial %1 is not in the terminal's user list").arg(serial);
    }
    if (user.userId && user.userId->isEmpty()) {
        return {std::nullopt,
                QStringLiteral("its user serial %1 has an empty user id in the terminal's user "
                               "list")
                    .arg(serial)};
    }
    if (user.userId && holdsControl(*user.userId)) {
        return {std::nullopt, QStringLiteral("its user serial %1 has a user id in the terminal's "
                                             "user list that is not text")
                                  .arg(serial)};
    }
    return user;
}

// One event of the layout in the piece; undecodable with the reason when it is no event.
PushedEvent decodePiece(const QByteArray& piece, const EventLayout& layout,
                        const SerialLookup& userOfSerial) {
    PushedEvent event;
    event.payload = piece;
    const qsizetype at = userFieldSize(layout.user);
    const auto byte = [&piece](qsizetype index) { return static_cast<quint8>(piece.at(index)); };
    event.verification = byte(at);
    const network::TerminalTime moment{2000 + byte(at + 2), byte(at + 3), byte(at + 4),
                                       byte(at + 5),        byte(at + 6), byte(at + 7)};
    if (!network::IsEncodableTerminalTime(moment) ||
        !QDate(moment.year, moment.month, moment.day).isValid()) {
        event.whyUndecodable = QStringLiteral("its moment %1-%2-%3 %4:%5:%6 does not exist")
                                   .arg(moment.year)
                                   .arg(moment.month, 2, 10, QLatin1Char('0'))
                                   .arg(moment.day, 2, 10, QLatin1Char('0'))
                                   .arg(moment.hour, 2, 10, QLatin1Char('0'))
                                   .arg(moment.minute, 2, 10, QLatin1Char('0'))
                                   .arg(moment.second, 2, 10, QLatin1Char('0'));
        return event;
    }
    // The moment first: a serial is looked up (and the user list perhaps read) only for an
    // event that can be one.
    SerialUser user;
    switch (layout.user) {
    case UserField::Text:
        user = idText(piece);
        break;
    case UserField::Numeric:
        user.userId = QString::number(network::ReadU32(piece, 0));
        break;
    case UserField::Serial:
        user = listedId(network::ReadU16(piece, 0), userOfSerial);
        break;
    }
    if (!user.userId) {
        event.whyUndecodable = user.whyNone;
        return event;
    }
    event.record = DeviceRecord{*user.userId, byte(at + 1), moment.year,   moment.month,
                                moment.day,   moment.hour,  moment.minute, moment.second};
    return event;
}

PushedEvent undecodable(const QByteArray& data, const QString& why) {
    PushedEvent event;
    event.payload = data;
    event.whyUndecodable = why;
    return event;
}

// The data as several events of the size; none when a piece is no whole event (why says of the
// first such piece).
std::optional<QList<PushedEvent>> severalEvents(const QByteArray& data, qsizetype size,
                                                QString& why) {
    const EventLayout layout{size, UserField::Text};
    const qsizetype count = data.size() / size;
    QList<PushedEvent> events;
    for (qsizetype index = 0; index < count; ++index) {
        PushedEvent event = decodePiece(data.mid(index * size, size), layout, {});
        if (!event.record) {
            why = QStringLiteral("read as %1 events of %2 bytes, event %3 is none: %4")
                      .arg(count)
                      .arg(size)
                      .arg(index + 1)
                      .arg(event.whyUndecodable);
            return std::nullopt;
        }
        events.append(std::move(event));
    }
    return events;
}

bool holdsSeveral(const QByteArray& data, qsizetype size) {
    return data.size() >= 2 * size && data.size() % size == 0;
}

} // namespace

QList<PushedEvent> DecodeEventPayload(const QByteArray& data, const SerialLookup& userOfSerial) {
    for (const EventLayout& layout : Layouts) {
        if (data.size() == layout.size) {
            PushedEvent event = decodePiece(data, layout, userOfSerial);
            if (!event.record) {
                event.whyUndecodable = QStringLiteral("an event of %1 bytes: %2")
                                           .arg(data.size())
                                           .arg(event.whyUndecodable);
            }
            return {event};
        }
    }
    const bool as32 = holdsSeveral(data, TextLayoutSize);
    const bool as52 = holdsSeveral(data, LongTextLayoutSize);
    if (!as32 && !as52) {
        return {undecodable(data, QStringLiteral("a packet of %1 bytes, a length no event has "
                                                 "(10, 12, 14, 32, 36, 37 or 52 bytes, or "
                                                 "several events of 32 or 52)")
                                      .arg(data.size()))};
    }
    QString why32;
    QString why52;
    std::optional<QList<PushedEvent>> events32 =
        as32 ? severalEvents(data, TextLayoutSize, why32) : std::nullopt;
    std::optional<QList<PushedEvent>> events52 =
        as52 ? severalEvents(data, LongTextLayoutSize, why52) : std::nullopt;
    if (events32 && events52) {
        return {undecodable(data, QStringLiteral("a packet of %1 bytes, which holds %2 events "
                                                 "of 32 bytes as well as %3 of 52: which it is "
                                                 "cannot be told")
                                      .arg(data.size())
                                      .arg(data.size() / TextLayoutSize)
                                      .arg(data.size() / LongTextLayoutSize))};
    }
    if (events32) {
        return *events32;
    }
    if (events52) {
        return *events52;
    }
    const QString why = why32.isEmpty()   ? why52
                        : why52.isEmpty() ? why32
                                          : why32 + QStringLiteral("; ") + why52;
    return {
        undecodable(data, QStringLiteral("a packet of %1 bytes: %2").arg(data.size()).arg(why))};
}

} // namespace terminal
