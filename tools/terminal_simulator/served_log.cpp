/*
 * Lays attendance records and user records out as the byte data sets a terminal serves. LogBuilder
 * starts from a ServedLog (an empty one for a fresh build, a copy for an append) and gives each
 * new enrolment the next serial. It appends each record in the layout its record size selects, and
 * finish writes both 4-byte count headers and hands the log back. BuildServedLog adds the image's
 * records in order, then inserts the raw records; AppendServedRecord adds one record to a copy and
 * keeps it only when nothing was refused. Every refusal throws platform::InputError.
 */
#include "served_log.h"

#include "platform/errors.h"
#include "terminal/network/byte_order.h"
#include "terminal/network/terminal_time.h"

#include <QHash>

namespace simulator {

namespace {

using namespace terminal::network;

constexpr qsizetype TextRecordSize = 40;
constexpr qsizetype CountSize = 4;

// Holds the option sizes and a working copy of the log; add and insert can come in any order, but
// the count headers are right only after finish.
class LogBuilder {
public:
    LogBuilder(const SimulatorOptions& options, ServedLog start, QString source)
        : recordSize_(options.recordSize), userRecordSize_(options.userRecordSize),
          verification_(static_cast<char>(options.verification)),
          verifyFirst_(options.record16Order == Record16Order::VerifyFirst),
          keepsUsers_(ServesUserList(options)), imageFile_(std::move(source)),
          log_(std::move(start)), serials_(log_.serials) {
        // An empty data set first gets its 4-byte header reserved, so records always start at byte
        // CountSize.
        if (log_.attendance.isEmpty()) {
            log_.attendance.resize(CountSize);
        }
        if (log_.users.isEmpty()) {
            log_.users.resize(CountSize);
        }
    }

    // Adds the record; gives the serial of its user.
    quint16 add(const terminal::DeviceRecord& record, qsizetype index) {
        // index_ and enrolment_ are kept only so that refuse can name the record.
        index_ = index;
        enrolment_ = record.enrolment;
        const TerminalTime time{record.year, record.month,  record.day,
                                record.hour, record.minute, record.second};
        // Both checks run before any byte is written, so a refused record leaves the attendance
        // bytes untouched.
        if (!IsEncodableTerminalTime(time)) {
            refuse(QStringLiteral("its moment %1-%2-%3 %4:%5:%6 is outside what a terminal "
                                  "counts (2000 to 2099, fields in range)")
                       .arg(record.year)
                       .arg(record.month)
                       .arg(record.day)
                       .arg(record.hour)
                       .arg(record.minute)
                       .arg(record.second));
        }
        if (record.mode < 0 || record.mode > 255) {
            refuse(QStringLiteral("its mode %1 does not fit one byte").arg(record.mode));
        }
        const quint32 moment = EncodeTerminalTime(time);
        const auto mode = static_cast<char>(record.mode);
        // 16-byte records name no serial: their users get one only when events name it.
        const quint16 serial =
            recordSize_ != 16 || keepsUsers_ ? serialOf(record.enrolment) : quint16(0);
        QByteArray& out = log_.attendance;
        const qsizetype at = out.size();
        // The new bytes are zero-filled, so unused enrolment text and padding stay zero.
        out.resize(at + recordSize_, '\0');
        // 40 and 49 bytes: serial at 0, enrolment text at 2, verification at 26, moment at 27,
        // mode at 31. 16 bytes: enrolment number at 0, moment at 4, then verification and mode in
        // the order verifyFirst_ picks. Any other size: serial at 0, verification at 2, moment at
        // 3, mode at 7.
        switch (recordSize_) {
        case 40:
        case 49:
            WriteU16(out, at, serial);
            putText(out, at + 2, record.enrolment);
            out[at + 26] = verification_;
            WriteU32(out, at + 27, moment);
            out[at + 31] = mode;
            // For 49-byte records extra runs from 40 to 48: record 0 gets bytes 41 to 49, and
            // record 1 gets 50 to 58.
            for (qsizetype extra = TextRecordSize; extra < recordSize_; ++extra) {
                // 1 to 255, never 0, moving on by 9 from one record to the next.
                out[at + extra] = static_cast<char>(1 + (index * 9 + extra) % 255);
            }
            break;
        case 16:
            WriteU32(out, at, numberOf(record.enrolment, 16));
            WriteU32(out, at + 4, moment);
            out[at + 8] = verifyFirst_ ? verification_ : mode;
            out[at + 9] = verifyFirst_ ? mode : verification_;
            break;
        default:
            WriteU16(out, at, serial);
            out[at + 2] = verification_;
            WriteU32(out, at + 3, moment);
            out[at + 7] = mode;
            break;
        }
        // recordCount counts records, while the header finish writes counts bytes.
        ++log_.recordCount;
        return serial;
    }

    // The raw record at its place; the records from there on move one place back.
    void insert(const RawRecord& raw) {
        // A raw record may take any place from 1 to one past the last record, where it is
        // appended.
        const quint32 places = log_.recordCount + 1;
        if (raw.position < 1 || raw.position > places) {
            throw platform::InputError(
                QStringLiteral("--raw-record %1: the place must be from 1 to %2, one past the %3 "
                               "records before it")
                    .arg(raw.position)
                    .arg(places)
                    .arg(log_.recordCount));
        }
        if (raw.bytes.size() != recordSize_) {
            throw platform::InputError(
                QStringLiteral("--raw-record %1: %2 bytes given, but a record is %3 bytes "
                               "(--record-size)")
                    .arg(raw.position)
                    .arg(raw.bytes.size())
                    .arg(recordSize_));
        }
        // Place p lands at byte CountSize + (p - 1) * recordSize: with 40-byte records, place 3
        // goes in at byte 84, ahead of the old third record. Raw records get no serial and add no
        // user.
        log_.attendance.insert(CountSize + qsizetype(raw.position - 1) * recordSize_, raw.bytes);
        ++log_.recordCount;
    }

    ServedLog finish() {
        // The header holds the byte length of the records, not their number: two 40-byte records
        // give 80.
        WriteU32(log_.attendance, 0, static_cast<quint32>(log_.attendance.size() - CountSize));
        // Without a served user list, users drops back to a bare header and userCount to 0, but
        // the serials that serialOf gave are kept.
        if (!keepsUsers_) {
            log_.users.resize(CountSize);
            log_.userCount = 0;
        }
        WriteU32(log_.users, 0, static_cast<quint32>(log_.users.size() - CountSize));
        // Copying the serials back lets a later append find the users that are already known.
        log_.serials = serials_;
        return log_;
    }

private:
    [[noreturn]] void refuse(const QString& why) const {
        throw platform::InputError(
            QStringLiteral("%1: record %2 (enrolment '%3') cannot be served in %4-byte records: "
                           "%5")
                .arg(imageFile_)
                .arg(index_ + 1)
                .arg(enrolment_)
                .arg(recordSize_)
                .arg(why));
    }

    void putText(QByteArray& out, qsizetype at, const QString& text) const {
        const QByteArray bytes = text.toUtf8();
        // The limit is in UTF-8 bytes, not characters, so an enrolment with non-ASCII characters
        // reaches it sooner. Only the text's own bytes are replaced; the rest of the field stays
        // zero.
        if (bytes.size() > IdTextSize) {
            refuse(QStringLiteral("the enrolment is longer than %1 bytes").arg(IdTextSize));
        }
        out.replace(at, bytes.size(), bytes);
    }

    quint32 numberOf(const QString& enrolment, int size) const {
        // At most ten ASCII digits, then a range check: "4294967295" passes, "4294967296" has ten
        // digits but is refused, and "" or "12a" fails the digit test.
        bool digits = !enrolment.isEmpty() && enrolment.size() <= 10;
        for (const QChar c : enrolment) {
            digits = digits && c >= u'0' && c <= u'9';
        }
        const qulonglong value = digits ? enrolment.toULongLong() : 0;
        if (!digits || value > 0xFFFFFFFFULL) {
            refuse(size == 28
                       ? QStringLiteral("a 28-byte user record holds only an enrolment that is "
                                        "a number from 0 to 4294967295; serve such an "
                                        "image with --user-record-size 72 or --record-size "
                                        "40")
                       : QStringLiteral("a 16-byte record holds only an enrolment that is a "
                                        "number from 0 to 4294967295; serve such an image "
                                        "with --record-size 40"));
        }
        return static_cast<quint32>(value);
    }

    // The serial of the enrolment's user, who joins the user list at first sight.
    quint16 serialOf(const QString& enrolment) {
        const auto known = serials_.constFind(enrolment);
        if (known != serials_.cend()) {
            return *known;
        }
        // Serials are 16-bit and start at 1, so 65535 users is the most; serial 0 is left for
        // 16-byte records that name no user.
        if (serials_.size() >= 65535) {
            refuse(QStringLiteral("more than 65535 users"));
        }
        const auto serial = static_cast<quint16>(serials_.size() + 1);
        serials_.insert(enrolment, serial);
        if (keepsUsers_) {
            QByteArray& users = log_.users;
            const qsizetype at = users.size();
            // A 28-byte user record has the serial at 0 and the enrolment number at 24; the other
            // size has the serial at 0 and the enrolment text at 48.
            users.resize(at + userRecordSize_, '\0');
            WriteU16(users, at, serial);
            if (userRecordSize_ == 28) {
                WriteU32(users, at + 24, numberOf(enrolment, 28));
            } else {
                putText(users, at + 48, enrolment);
            }
            ++log_.userCount;
        }
        return serial;
    }

    int recordSize_;
    int userRecordSize_;
    char verification_;
    bool verifyFirst_; // of a 16-byte record: verification at byte 8, state at byte 9
    bool keepsUsers_;
    QString imageFile_;
    ServedLog log_;
    QHash<QString, quint16> serials_;
    qsizetype index_ = 0;
    QString enrolment_;
};

} // namespace

ServedLog BuildServedLog(const QList<terminal::DeviceRecord>& records,
                         const SimulatorOptions& options) {
    // An empty start log: the builder reserves both headers.
    LogBuilder builder(options, {}, options.imageFile);
    for (qsizetype index = 0; index < records.size(); ++index) {
        builder.add(records.at(index), index);
    }
    // Raw records go in after all image records, so a place counts the image records and the raw
    // records inserted before it; place 1 puts a record ahead of all of them.
    for (const RawRecord& raw : options.rawRecords) {
        builder.insert(raw);
    }
    return builder.finish();
}

bool ServesUserList(const SimulatorOptions& options) {
    return options.recordSize == 8 || options.eventLayout == 10 || options.eventLayout == 14;
}

quint16 AppendServedRecord(ServedLog& log, const terminal::DeviceRecord& record,
                           const SimulatorOptions& options, const QString& source) {
    // Built on a copy: a record refused half-way leaves the log as it was.
    LogBuilder builder(options, log, source);
    const quint16 serial = builder.add(record, log.recordCount);
    log = builder.finish();
    return serial;
}

// Only attendance is emptied, down to a zero byte count. Users, userCount and serials stay, so
// records added later keep the serials their users already have.
ServedLog ClearedLog(const ServedLog& log) {
    ServedLog cleared = log;
    cleared.attendance = QByteArray(4, '\0');
    cleared.recordCount = 0;
    return cleared;
}

} // namespace simulator
