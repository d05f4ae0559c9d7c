/*
 * Keeps one download of attendance records as raw bytes and decodes a record only when asked: a
 * 4-byte little-endian byte count, then records of one size. The constructor checks the count
 * against the data, takes the record size from it and accepts four sizes. For 16-byte records it
 * also judges, once, whether the other byte order fits the states better. For 8-byte records
 * SetUserList must come before Record, since their user ids come only from that list.
 */
#include "attendance_log.h"

#include "byte_order.h"
#include "platform/errors.h"
#include "user_list.h"

#include <limits>

namespace terminal::network {

namespace {

constexpr qsizetype CountSize = 4;
// The highest in/out state a terminal knows: check-in, check-out, break-out, break-in,
// overtime-in, overtime-out.
constexpr quint8 HighestState = 5;
// Where the two bytes of a 16-byte record sit.
constexpr qsizetype FirstFlagByte = 8;
constexpr qsizetype SecondFlagByte = 9;

} // namespace

AttendanceLog::AttendanceLog(QByteArray dataSet, quint32 recordCount, QString source,
                             Record16Order order)
    : data_(std::move(dataSet)), order_(order), source_(std::move(source)) {
    // Data shorter than the count reads as 0 bytes and then fails the check below, as 0 plus 4
    // cannot equal a size under 4.
    const quint32 bytes = data_.size() >= CountSize ? ReadU32(data_, 0) : 0;
    // The sum is widened to 64 bits so a count near the 32-bit limit cannot wrap, and a record
    // count of 0 is refused before it could divide. Example: a count of 1600 with 1604 bytes and
    // 100 records passes.
    if (recordCount == 0 || qint64(bytes) + CountSize != data_.size() || bytes % recordCount != 0) {
        fail(QStringLiteral("its attendance log of %1 bytes does not hold its %2 records")
                 .arg(bytes)
                 .arg(recordCount));
    }
    // Continuing the example, 1600 / 100 gives 16-byte records; any size other than the four known
    // ones throws.
    const quint32 size = bytes / recordCount;
    if (size != TextRecordSize && size != LongTextRecordSize && size != NumericRecordSize &&
        size != SerialRecordSize) {
        fail(QStringLiteral("its attendance records are %1 bytes long, a size not known here")
                 .arg(size));
    }
    recordSize_ = static_cast<int>(size);
    count_ = recordCount;
    otherOrderLikely_ = judgeOtherOrder();
}

// Counts the records whose state byte, in the order in force, lies above 5, and those whose other
// flag byte would. Example with 100 records: 80 and 10 give 160 > 100 and 20 <= 100, so true.
// Exactly half out of range in the order in force is not enough.
bool AttendanceLog::judgeOtherOrder() const {
    if (recordSize_ != NumericRecordSize) {
        return false;
    }
    const bool verifyFirst = order_ == Record16Order::VerifyFirst;
    const qsizetype stateByte = verifyFirst ? SecondFlagByte : FirstFlagByte;
    const qsizetype otherByte = verifyFirst ? FirstFlagByte : SecondFlagByte;
    qsizetype outOfRange = 0;
    qsizetype otherOutOfRange = 0;
    // The constructor made the data exactly the count plus whole records, so byte 9 of each record
    // is in range.
    for (qsizetype at = CountSize; at < data_.size(); at += recordSize_) {
        outOfRange += static_cast<quint8>(data_.at(at + stateByte)) > HighestState ? 1 : 0;
        otherOutOfRange += static_cast<quint8>(data_.at(at + otherByte)) > HighestState ? 1 : 0;
    }
    return outOfRange * 2 > count_ && otherOutOfRange * 2 <= count_;
}

void AttendanceLog::fail(const QString& what) const {
    throw platform::TerminalError(QStringLiteral("%1: %2").arg(source_, what));
}

void AttendanceLog::SetUserList(const QByteArray& dataSet, quint32 userCount) {
    users_ = ReadUserList(dataSet, userCount, source_);
}

// index must lie from 0 to Size() - 1; record 2 of 16-byte records starts at 4 + 2 × 16 = 36.
LogRecord AttendanceLog::Record(qsizetype index) const {
    const qsizetype at = CountSize + index * recordSize_;
    LogRecord record;
    switch (recordSize_) {
    case TextRecordSize:
    case LongTextRecordSize:
        // 49-byte records are read exactly like 40-byte ones; the id ends at its first NUL or
        // after 24 bytes.
        record.enrolment = ReadIdText(data_, at + 2);
        record.verification = static_cast<quint8>(data_.at(at + 26));
        record.time = DecodeTerminalTime(ReadU32(data_, at + 27));
        record.state = static_cast<quint8>(data_.at(at + 31));
        record.workCode = ReadU32(data_, at + 32);
        break;
    case NumericRecordSize:
        record.enrolment = QString::number(ReadU32(data_, at));
        record.time = DecodeTerminalTime(ReadU32(data_, at + 4));
        if (order_ == Record16Order::VerifyFirst) {
            record.verification = static_cast<quint8>(data_.at(at + FirstFlagByte));
            record.state = static_cast<quint8>(data_.at(at + SecondFlagByte));
        } else {
            record.state = static_cast<quint8>(data_.at(at + FirstFlagByte));
            record.verification = static_cast<quint8>(data_.at(at + SecondFlagByte));
        }
        record.workCode = ReadU32(data_, at + 12);
        break;
    default: {
        const quint16 serial = ReadU16(data_, at);
        const auto user = users_.constFind(serial);
        record.verification = static_cast<quint8>(data_.at(at + 2));
        record.time = DecodeTerminalTime(ReadU32(data_, at + 3));
        record.state = static_cast<quint8>(data_.at(at + 7));
        // The other fields are decoded before this test so the error can name them for the record
        // passed over.
        if (user == users_.cend()) {
            const TerminalTime& t = record.time;
            throw platform::UnreadableRecordError(
                QStringLiteral("its user serial %1 is not in the terminal's user list "
                               "(verification %2, state %3, time %4-%5-%6 %7:%8:%9)")
                    .arg(serial)
                    .arg(record.verification)
                    .arg(record.state)
                    .arg(t.year)
                    .arg(t.month, 2, 10, QLatin1Char('0'))
                    .arg(t.day, 2, 10, QLatin1Char('0'))
                    .arg(t.hour, 2, 10, QLatin1Char('0'))
                    .arg(t.minute, 2, 10, QLatin1Char('0'))
                    .arg(t.second, 2, 10, QLatin1Char('0')));
        }
        record.enrolment = *user;
        break;
    }
    }
    return record;
}

QByteArray AttendanceLog::RecordBytes(qsizetype index) const {
    return data_.mid(CountSize + index * recordSize_, recordSize_);
}

// Example: "0012" gives 12, while "", "-5" and "12a" fail the digit test. "2147483648" passes it
// but lies above the limit, so it throws too. Ten digits cannot overflow the 64-bit parse.
qint32 NumericEnrolment(const QString& enrolment) {
    bool plain = !enrolment.isEmpty() && enrolment.size() <= 10;
    for (const QChar c : enrolment) {
        plain = plain && c >= u'0' && c <= u'9';
    }
    const qint64 value = plain ? enrolment.toLongLong() : -1;
    if (!plain || value > std::numeric_limits<qint32>::max()) {
        throw platform::UnreadableRecordError(
            QStringLiteral("its enrolment number '%1' is not a number from 0 to %2, so the "
                           "numeric fetch cannot deliver it")
                .arg(enrolment)
                .arg(std::numeric_limits<qint32>::max()));
    }
    return static_cast<qint32>(value);
}

} // namespace terminal::network
