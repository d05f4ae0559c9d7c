// The data of an event packet over any bytes, as the terminal pushes them: every input gives at
// least one event; the events decoded give back the input, piece by piece; an input that does
// not decode whole is one undecodable event with all its bytes and the reason; every decoded
// event has a moment that exists and a user id that is text; the user list is asked at most
// once, and only for the layouts that name a user serial.
//
// Input: the packet's data. The user list answers by the serial: a third of the serials are
// not in it, and of those it holds, some have an empty id or one that is no text, as a user
// list that reaches the terminal broken may give.

#include "fuzz_check.h"
#include "terminal/attendance_event.h"

#include <QDate>
#include <QTime>

namespace {

terminal::SerialUser userOfSerial(quint16 serial) {
    switch (serial % 6) {
    case 0:
    case 3:
        return {std::nullopt, QStringLiteral("serial %1 is not in the user list").arg(serial)};
    case 1:
        return {QString(), QString()};
    case 2:
        return {QStringLiteral("id\x07%1").arg(serial), QString()};
    default:
        return {QString::number(serial + 1000), QString()};
    }
}

bool isSerialLayout(qsizetype size) {
    return size == 10 || size == 14;
}

void requireWholeEvent(const terminal::PushedEvent& event) {
    const terminal::DeviceRecord& record = *event.record;
    fuzz::Require(event.whyUndecodable.isEmpty(), "a decoded event has no reason against it",
                  event.whyUndecodable);
    const QDate date(record.year, record.month, record.day);
    fuzz::Require(date.isValid() && record.year >= 2000 && record.year <= 2099,
                  "a decoded event's day exists",
                  QStringLiteral("%1-%2-%3").arg(record.year).arg(record.month).arg(record.day));
    fuzz::Require(
        QTime::isValid(record.hour, record.minute, record.second),
        "a decoded event's time of day exists",
        QStringLiteral("%1:%2:%3").arg(record.hour).arg(record.minute).arg(record.second));
    fuzz::Require(!record.enrolment.isEmpty(), "a decoded event names a user");
    fuzz::Require(record.enrolment.toUtf8().size() <= 24, "a user id has at most 24 bytes",
                  record.enrolment);
    for (const QChar c : record.enrolment) {
        fuzz::Require(c.category() != QChar::Other_Control, "a user id is text", record.enrolment);
    }
    fuzz::Require(record.mode >= 0 && record.mode <= 255 && event.verification >= 0 &&
                      event.verification <= 255,
                  "state and verification are bytes");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    int lookups = 0;
    const terminal::SerialLookup lookup = [&lookups](quint16 serial) {
        ++lookups;
        return userOfSerial(serial);
    };
    const QList<terminal::PushedEvent> events = terminal::DecodeEventPayload(bytes, lookup);

    fuzz::Require(!events.isEmpty(), "every packet gives at least one event");
    fuzz::Require(lookups <= 1 && (lookups == 0 || isSerialLayout(bytes.size())),
                  "the user list is asked once at most, and only for a serial",
                  QString::number(lookups));
    bool whole = true;
    QByteArray joined;
    for (const terminal::PushedEvent& event : events) {
        fuzz::Require(event.record || !event.whyUndecodable.isEmpty(),
                      "an event without a record says why");
        whole = whole && event.record.has_value();
        joined += event.payload;
        if (event.record) {
            requireWholeEvent(event);
        }
    }
    if (whole) {
        fuzz::Require(joined == bytes, "the decoded events' bytes are the packet's, in order");
    } else {
        fuzz::Require(events.size() == 1 && events.constFirst().payload == bytes,
                      "a packet that does not decode whole is one event with all its bytes",
                      QString::number(events.size()));
    }
    return 0;
}
