/*
 * Turns values into the byte messages the Firebird object interface exchanges, and reads column
 * values back out of fetched rows. InputMessage first maps each value to a slot with a server
 * type. It then builds new metadata from the statement's described parameters with those types and
 * writes each value at the offsets that metadata gives. For output, DescribeColumns copies each
 * column's type, scale, character set and offsets once, and the Read functions decode a row buffer
 * by those offsets. A failure the client library reports, or a value that cannot be sent, becomes
 * a DatabaseError.
 */
#include "firebird_message.h"

#include "firebird_client.h"
#include "platform/date_time.h"
#include "platform/errors.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>
#include <cmath>
#include <cstring>
#include <limits>

namespace db::firebird {

namespace {

// The longest text sent as one value; longer texts are refused in slotFor rather than cut.
constexpr unsigned kMaxVaryingLength = 32765;

// Throws the server's text together with the code that says what happened.
[[noreturn]] void raise(Status& status) {
    throw platform::DatabaseError(status.Text(), status.FirstCode());
}

// Copied through memcpy, so the read does not depend on how the message offset is aligned for T.
template <typename T> T readAt(const unsigned char* buffer, unsigned offset) {
    T value{};
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}

template <typename T> void writeAt(unsigned char* buffer, unsigned offset, T value) {
    std::memcpy(buffer + offset, &value, sizeof value);
}

QDate dateOf(ISC_DATE days) {
    return QDate::fromJulianDay(kServerEpochJulianDay + days);
}

// Ticks are ten-thousandths of a second, so dividing by ten gives milliseconds: noon is
// 432,000,000 ticks, 43,200,000 ms; a tick's last digit is dropped.
QTime timeOf(ISC_TIME ticks) {
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ticks / 10));
}

// Days since the server's day zero, e.g. 18 November 1858 gives 2400002 - 2400001 = 1.
ISC_DATE serverDate(QDate date) {
    return static_cast<ISC_DATE>(date.toJulianDay() - kServerEpochJulianDay);
}

// Milliseconds times ten, so a time read back by timeOf keeps the same milliseconds.
ISC_TIME serverTime(QTime time) {
    return static_cast<ISC_TIME>(time.msecsSinceStartOfDay()) * 10U;
}

// What travels for one value, before the layout is known.
struct Slot {
    unsigned type = 0; // SQL_ type without the nullable bit; 0 keeps the described type
    // Declared byte width of a text; set only for SQL_VARYING.
    unsigned length = 0;
    unsigned charSet = 0;
    // With null set, type stays 0, so the described type is kept.
    bool null = false;
    QByteArray bytes; // texts
    long long integer = 0;
    double real = 0;
    ISC_DATE date = 0;
    ISC_TIME time = 0;
};

// A zero DateTime is sent as null, like an invalid or null variant.
Slot slotFor(const QVariant& value) {
    Slot slot;
    if (!value.isValid() || value.isNull()) {
        slot.null = true;
        return slot;
    }
    const QMetaType type = value.metaType();
    if (type == QMetaType::fromType<platform::DateTime>()) {
        const platform::DateTime moment = value.value<platform::DateTime>();
        if (moment.IsZero()) {
            slot.null = true;
            return slot;
        }
        slot.type = SQL_TIMESTAMP;
        slot.date = serverDate(moment.Date());
        slot.time = serverTime(moment.Time());
        return slot;
    }
    // Texts go as UTF-8 and byte arrays as octets, every integer type as 64-bit and both float
    // kinds as double; any other type throws.
    switch (type.id()) {
    case QMetaType::QString:
        slot.type = SQL_VARYING;
        slot.charSet = kCharSetUtf8;
        slot.bytes = value.toString().toUtf8();
        break;
    case QMetaType::QByteArray:
        slot.type = SQL_VARYING;
        slot.charSet = kCharSetOctets;
        slot.bytes = value.toByteArray();
        break;
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        slot.type = SQL_INT64;
        slot.integer = value.toLongLong();
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Converting to a signed number would not say that the value is beyond it: it wraps
        // round to a negative number, which the database would store.
        const qulonglong number = value.toULongLong();
        // E.g. 9223372036854775808, one past the signed limit, is refused here.
        if (number > static_cast<qulonglong>(std::numeric_limits<qint64>::max())) {
            throw platform::DatabaseError(
                QStringLiteral("The value %1 is too large for the database").arg(value.toString()));
        }
        slot.integer = static_cast<long long>(number);
        slot.type = SQL_INT64;
        break;
    }
    case QMetaType::Float:
    case QMetaType::Double:
        slot.type = SQL_DOUBLE;
        slot.real = value.toDouble();
        break;
    case QMetaType::QDateTime: {
        const QDateTime moment = value.toDateTime();
        // Date and time are taken as the QDateTime holds them; no time zone conversion is made.
        slot.type = SQL_TIMESTAMP;
        slot.date = serverDate(moment.date());
        slot.time = serverTime(moment.time());
        break;
    }
    case QMetaType::QDate:
        slot.type = SQL_TYPE_DATE;
        slot.date = serverDate(value.toDate());
        break;
    case QMetaType::QTime:
        slot.type = SQL_TYPE_TIME;
        slot.time = serverTime(value.toTime());
        break;
    default:
        throw platform::DatabaseError(
            QStringLiteral("A value of type %1 cannot be sent to the database")
                .arg(QLatin1String(type.name())));
    }
    // An empty text still declares a width of one byte, while the length written with it stays 0,
    // so it reads back empty.
    if (slot.type == SQL_VARYING) {
        if (slot.bytes.size() > static_cast<qsizetype>(kMaxVaryingLength)) {
            throw platform::DatabaseError(
                QStringLiteral("A text of %1 bytes is longer than the database takes in one value")
                    .arg(slot.bytes.size()));
        }
        slot.length = std::max<unsigned>(1, static_cast<unsigned>(slot.bytes.size()));
    }
    return slot;
}

// The width in the message of a value of a fixed-size type.
unsigned fixedLength(unsigned type) {
    // Any type not named here is SQL_INT64 in these messages, eight bytes wide.
    switch (type) {
    case SQL_TYPE_DATE:
        return sizeof(ISC_DATE);
    case SQL_TYPE_TIME:
        return sizeof(ISC_TIME);
    case SQL_TIMESTAMP:
        return sizeof(ISC_DATE) + sizeof(ISC_TIME);
    case SQL_DOUBLE:
        return sizeof(double);
    default:
        return sizeof(ISC_INT64);
    }
}

// Octet texts map each byte to one character, so toLatin1 gives the same bytes back; every other
// character set is read as UTF-8.
QString textFrom(const char* data, unsigned length, unsigned charSet) {
    if (charSet == kCharSetOctets) {
        return QString::fromLatin1(data, static_cast<qsizetype>(length));
    }
    return QString::fromUtf8(data, static_cast<qsizetype>(length));
}

// A fixed-width column comes padded with blanks to its byte width; its declared width in
// characters is what the column holds.
QString fixedText(const char* data, unsigned byteLength, unsigned charSet) {
    // E.g. a UTF-8 CHAR(5) arrives as 20 bytes, read as text plus blanks and cut to 5 characters,
    // so padding past the declared width goes while blanks within it stay; set number 3 counts
    // three bytes per character, others one.
    QString text = textFrom(data, byteLength, charSet);
    const unsigned bytesPerCharacter = charSet == kCharSetUtf8 ? 4U : charSet == 3 ? 3U : 1U;
    const qsizetype characters = static_cast<qsizetype>(byteLength / bytesPerCharacter);
    if (text.size() > characters) {
        text.truncate(characters);
    }
    return text;
}

// Applies the column's decimal scale: 12345 with scale -2 gives 123.45, as a double.
double scaled(long long value, int scale) {
    return static_cast<double>(value) * std::pow(10.0, scale);
}

} // namespace

// The value count must equal the described parameter count; all slots are made before any
// metadata, so a value that cannot be sent throws first.
InputMessage::InputMessage(Firebird::IMessageMetadata* described, const QVariantList& values) {
    Status status;
    const unsigned count = described->getCount(&status);
    if (status.Failed()) {
        raise(status);
    }
    if (count != static_cast<unsigned>(values.size())) {
        throw platform::DatabaseError(QStringLiteral("The statement takes %1 values, %2 were given")
                                          .arg(count)
                                          .arg(values.size()));
    }
    std::vector<Slot> parts;
    parts.reserve(count);
    for (const QVariant& value : values) {
        parts.push_back(slotFor(value));
    }
    // The builder starts from the described parameters, so what is not set below keeps its
    // described form.
    const Owned<Firebird::IMetadataBuilder> builder(described->getBuilder(&status));
    if (status.Failed()) {
        raise(status);
    }
    for (unsigned i = 0; i < count; ++i) {
        const Slot& slot = parts[i];
        if (slot.type == 0) {
            // A null keeps the type the statement expects; it only needs to allow null.
            builder->setType(&status, i, described->getType(&status, i) | 1U);
            continue;
        }
        builder->setType(&status, i, slot.type | 1U);
        // Subtype and scale are reset, so the bound number is taken as it is, not as a scaled
        // integer.
        builder->setSubType(&status, i, 0);
        builder->setScale(&status, i, 0);
        if (slot.type == SQL_VARYING) {
            builder->setCharSet(&status, i, slot.charSet);
            builder->setLength(&status, i, slot.length);
        } else {
            // A new type keeps the described length (an INTEGER parameter stays 4 bytes wide
            // for a 64-bit value), and the message would be laid out wrongly: the value's own
            // width is set.
            builder->setLength(&status, i, fixedLength(slot.type));
        }
    }
    // Offsets and message length come from this new metadata, not from the described one.
    metadata_.reset(builder->getMetadata(&status));
    if (status.Failed()) {
        raise(status);
    }
    // The buffer starts zeroed; each null indicator is then written as -1 for a null and 0
    // otherwise.
    buffer_.assign(metadata_->getMessageLength(&status), 0);
    for (unsigned i = 0; i < count; ++i) {
        const Slot& slot = parts[i];
        const unsigned offset = metadata_->getOffset(&status, i);
        writeAt<ISC_SHORT>(buffer_.data(), metadata_->getNullOffset(&status, i),
                           slot.null ? -1 : 0);
        if (slot.null) {
            continue;
        }
        switch (slot.type) {
        case SQL_VARYING:
            // A varying text is a two-byte length followed by its bytes, e.g. "ab" is 2, then a
            // and b.
            writeAt<ISC_USHORT>(buffer_.data(), offset, static_cast<ISC_USHORT>(slot.bytes.size()));
            std::memcpy(buffer_.data() + offset + sizeof(ISC_USHORT), slot.bytes.constData(),
                        static_cast<size_t>(slot.bytes.size()));
            break;
        case SQL_INT64:
            writeAt<ISC_INT64>(buffer_.data(), offset, slot.integer);
            break;
        case SQL_DOUBLE:
            writeAt<double>(buffer_.data(), offset, slot.real);
            break;
        case SQL_TIMESTAMP:
            writeAt<ISC_DATE>(buffer_.data(), offset, slot.date);
            writeAt<ISC_TIME>(buffer_.data(), offset + sizeof(ISC_DATE), slot.time);
            break;
        case SQL_TYPE_DATE:
            writeAt<ISC_DATE>(buffer_.data(), offset, slot.date);
            break;
        case SQL_TYPE_TIME:
            writeAt<ISC_TIME>(buffer_.data(), offset, slot.time);
            break;
        default:
            break;
        }
    }
    if (status.Failed()) {
        raise(status);
    }
}

// Copies each column's layout once, so reading a row needs no further calls; the loop stops at the
// first failure, which then throws.
std::vector<ColumnLayout> DescribeColumns(Firebird::IMessageMetadata* metadata) {
    Status status;
    const unsigned count = metadata->getCount(&status);
    std::vector<ColumnLayout> columns;
    for (unsigned i = 0; i < count && !status.Failed(); ++i) {
        ColumnLayout column;
        column.alias = QString::fromUtf8(metadata->getAlias(&status, i));
        // The nullable bit is cleared so the type compares with the plain SQL_ names.
        column.type = metadata->getType(&status, i) & ~1U;
        column.subType = metadata->getSubType(&status, i);
        column.scale = metadata->getScale(&status, i);
        column.length = metadata->getLength(&status, i);
        column.charSet = metadata->getCharSet(&status, i);
        column.offset = metadata->getOffset(&status, i);
        column.nullOffset = metadata->getNullOffset(&status, i);
        columns.push_back(column);
    }
    if (status.Failed()) {
        raise(status);
    }
    return columns;
}

// Any nonzero indicator means null.
bool ColumnIsNull(const ColumnLayout& column, const unsigned char* buffer) {
    return readAt<ISC_SHORT>(buffer, column.nullOffset) != 0;
}

// A varying column is read up to its stored length, a fixed one is cut by fixedText to its
// declared width, and any other type throws.
QString ReadText(const ColumnLayout& column, const unsigned char* buffer) {
    const auto* data = reinterpret_cast<const char*>(buffer + column.offset);
    if (column.type == SQL_VARYING) {
        return textFrom(data + sizeof(ISC_USHORT), readAt<ISC_USHORT>(buffer, column.offset),
                        column.charSet);
    }
    if (column.type == SQL_TEXT) {
        return fixedText(data, column.length, column.charSet);
    }
    throw platform::DatabaseError(
        QStringLiteral("Column %1 is not a text column").arg(column.alias));
}

// Points into the row buffer, so the view lasts only as long as that row; a fixed column keeps its
// padding blanks.
std::string_view ReadTextBytes(const ColumnLayout& column, const unsigned char* buffer) {
    const auto* data = reinterpret_cast<const char*>(buffer + column.offset);
    if (column.type == SQL_VARYING) {
        return {data + sizeof(ISC_USHORT), readAt<ISC_USHORT>(buffer, column.offset)};
    }
    if (column.type == SQL_TEXT) {
        return {data, column.length};
    }
    throw platform::DatabaseError(
        QStringLiteral("Column %1 is not a text column").arg(column.alias));
}

// Days times ticks per day plus the time's ticks: day 1 at 00:00:01 gives 864,000,000 + 10,000 =
// 864,010,000.
long long ReadTicks(const ColumnLayout& column, const unsigned char* buffer) {
    return static_cast<long long>(readAt<ISC_DATE>(buffer, column.offset)) * kTicksPerDay +
           static_cast<long long>(readAt<ISC_TIME>(buffer, column.offset + sizeof(ISC_DATE)));
}

// Computed as ReadTicks computes a column, so a value made here compares directly with one read
// from a row.
long long TicksOf(QDate date, QTime time) {
    return static_cast<long long>(serverDate(date)) * kTicksPerDay +
           static_cast<long long>(serverTime(time));
}

QVariant ReadColumn(const ColumnLayout& column, const unsigned char* buffer,
                    const BlobReader& readBlob) {
    // A null column gives an invalid QVariant whatever its type.
    if (ColumnIsNull(column, buffer)) {
        return {};
    }
    const unsigned offset = column.offset;
    const int scale = column.scale;
    switch (column.type) {
    case SQL_TEXT:
    case SQL_VARYING:
        // An octet text comes back as a QByteArray of its raw bytes.
        if (column.charSet == kCharSetOctets) {
            return ReadText(column, buffer).toLatin1();
        }
        return ReadText(column, buffer);
    case SQL_SHORT: {
        const auto value = readAt<ISC_SHORT>(buffer, offset);
        // Scale 0 gives a whole number; a scaled column comes back as a double.
        return scale == 0 ? QVariant(static_cast<int>(value)) : QVariant(scaled(value, scale));
    }
    case SQL_LONG: {
        const auto value = readAt<ISC_LONG>(buffer, offset);
        return scale == 0 ? QVariant(static_cast<int>(value)) : QVariant(scaled(value, scale));
    }
    case SQL_INT64: {
        const auto value = readAt<ISC_INT64>(buffer, offset);
        return scale == 0 ? QVariant(static_cast<qlonglong>(value))
                          : QVariant(scaled(value, scale));
    }
    case SQL_FLOAT:
        return static_cast<double>(readAt<float>(buffer, offset));
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        return readAt<double>(buffer, offset);
    case SQL_TIMESTAMP:
        // Read as UTC, so no local time zone shifts the stored moment.
        return QDateTime(dateOf(readAt<ISC_DATE>(buffer, offset)),
                         timeOf(readAt<ISC_TIME>(buffer, offset + sizeof(ISC_DATE))),
                         QTimeZone::utc());
    case SQL_TYPE_DATE:
        return dateOf(readAt<ISC_DATE>(buffer, offset));
    case SQL_TYPE_TIME:
        return timeOf(readAt<ISC_TIME>(buffer, offset));
    case SQL_BOOLEAN:
        return readAt<unsigned char>(buffer, offset) != 0;
    case SQL_BLOB:
        // The blob id is handed to the caller's reader; subtype 1 asks it for text.
        return readBlob(buffer + offset, column.subType == 1);
    case SQL_NULL:
        return {};
    // An unknown type throws with its type number rather than returning an empty value.
    default:
        throw platform::DatabaseError(
            QStringLiteral("Column %1 has a type the loader cannot read (%2)")
                .arg(column.alias)
                .arg(column.type));
    }
}

} // namespace db::firebird
