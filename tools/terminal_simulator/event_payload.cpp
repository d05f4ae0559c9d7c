/*
 * Builds the payload of a pushed attendance event for one record, in one of the accepted sizes.
 * EventPayload first checks the moment and the mode. It then writes the identity part chosen by
 * the layout: a 2-byte serial, a 4-byte number from numericId, or the enrolment text padded to
 * IdTextSize. After that come verification, mode and six moment bytes, with filler up to the
 * layout size. A record that does not fit throws through refuse, naming the enrolment and the
 * layout.
 */
#include "event_payload.h"

#include "platform/errors.h"
#include "terminal/network/byte_order.h"
#include "terminal/network/terminal_time.h"

namespace simulator {

namespace {

using terminal::network::IdTextSize;

[[noreturn]] void refuse(const terminal::DeviceRecord& record, int layout, const QString& why) {
    throw platform::InputError(
        QStringLiteral("the record of enrolment '%1' cannot be pushed in %2-byte events: %3")
            .arg(record.enrolment)
            .arg(layout)
            .arg(why));
}

quint32 numericId(const terminal::DeviceRecord& record, int layout) {
    // Only 1 to 10 decimal digits pass; "12a" and "" are refused, and "4294967296" passes the
    // digit test but is refused by the range check below.
    bool digits = !record.enrolment.isEmpty() && record.enrolment.size() <= 10;
    for (const QChar c : record.enrolment) {
        digits = digits && c >= u'0' && c <= u'9';
    }
    const qulonglong value = digits ? record.enrolment.toULongLong() : 0;
    if (!digits || value > 0xFFFFFFFFULL) {
        refuse(record, layout, QStringLiteral("the enrolment is no number from 0 to 4294967295"));
    }
    return static_cast<quint32>(value);
}

} // namespace

bool IsEventLayout(int size) {
    return size == 32 || size == 36 || size == 37 || size == 52 || size == 10 || size == 12 ||
           size == 14;
}

QByteArray EventPayload(const terminal::DeviceRecord& record, int layout, quint8 verification,
                        quint16 serial) {
    const terminal::network::TerminalTime moment{record.year, record.month,  record.day,
                                                 record.hour, record.minute, record.second};
    if (!terminal::network::IsEncodableTerminalTime(moment)) {
        refuse(record, layout,
               QStringLiteral("its moment is outside 2000 to 2099 or out of range"));
    }
    if (record.mode < 0 || record.mode > 255) {
        refuse(record, layout,
               QStringLiteral("its mode %1 does not fit one byte").arg(record.mode));
    }
    QByteArray payload;
    // Layouts 10 and 14 carry the serial in place of any user id.
    if (layout == 10 || layout == 14) {
        terminal::network::AppendU16(payload, serial);
    } else if (layout == 12) {
        terminal::network::AppendU32(payload, numericId(record, layout));
    } else {
        const QByteArray id = record.enrolment.toUtf8();
        if (id.size() > IdTextSize) {
            refuse(record, layout,
                   QStringLiteral("the enrolment is longer than %1 bytes").arg(IdTextSize));
        }
        // An enrolment of exactly IdTextSize bytes fills the field with no NUL after it.
        payload = id.leftJustified(IdTextSize, '\0');
    }
    payload.append(static_cast<char>(verification));
    payload.append(static_cast<char>(record.mode));
    // The year is stored as an offset from 2000, so 2024 becomes 24.
    for (const int field : {record.year - 2000, record.month, record.day, record.hour,
                            record.minute, record.second}) {
        payload.append(static_cast<char>(field));
    }
    // The bytes of unknown meaning some units add: never zero, so a reader that takes them for
    // a field shows it.
    for (qsizetype extra = payload.size(); extra < layout; ++extra) {
        // Example: layout 36 after a 32-byte body fills positions 32 to 35 with 0xC0 to 0xC3;
        // positions only reach 0xA0 to 0xEF.
        payload.append(static_cast<char>(0xA0 + extra % 0x50));
    }
    return payload;
}

} // namespace simulator
