#pragma once

#include "terminal_time.h"
#include "user_list.h"

#include <QByteArray>
#include <QString>

namespace terminal::network {

// One attendance record, as the fetch operations deliver it.
struct LogRecord {
    QString enrolment;       // the user id as text
    quint8 verification = 0; // 0 password, 1 fingerprint, 2 card, 15 face
    quint8 state = 0;        // the in/out state
    TerminalTime time;
    quint32 workCode = 0;
};

// Where a 16-byte record keeps its verification kind and its in/out state: verification at
// byte 8 and state at byte 9 on the units in the field, the other way round on a few.
enum class Record16Order { VerifyFirst, StateFirst };

// The attendance records of one download, kept as the terminal sent them and decoded one at a
// time, so a large log costs little more than its own bytes.
//
// Record sizes: 40 bytes (user id as text), 49 bytes (the same, and 9 more bytes that nothing
// here reads), 16 bytes (numeric user id) and 8 bytes (the user's serial, turned into the user
// id with the terminal's user list).
class AttendanceLog {
public:
    // The records of a whole data set that holds recordCount of them; throws TerminalError when
    // its size does not divide into records of a known size. source names the terminal; order
    // is how 16-byte records are read.
    AttendanceLog(QByteArray dataSet, quint32 recordCount, QString source,
                  Record16Order order = Record16Order::VerifyFirst);

    int RecordSize() const { return recordSize_; }
    bool NeedsUserList() const { return recordSize_ == SerialRecordSize; }
    // Takes the user list (a whole data set of userCount users of 28 or 72 bytes) that turns
    // the serials of 8-byte records into user ids; throws TerminalError when it is malformed.
    void SetUserList(const QByteArray& dataSet, quint32 userCount);

    qsizetype Size() const { return count_; }
    // Throws UnreadableRecordError for an 8-byte record whose serial the user list does not
    // hold (a user removed from the terminal after the record was made).
    LogRecord Record(qsizetype index) const;
    // The record's bytes as the terminal sent them.
    QByteArray RecordBytes(qsizetype index) const;

    // For 16-byte records: whether the order they are read in gives states outside 0 to 5
    // (the states a terminal knows) for most of them, while the other order would not. Such a
    // terminal most likely keeps the two bytes the other way round.
    bool OtherOrderLikely() const { return otherOrderLikely_; }

    static constexpr int TextRecordSize = 40;
    static constexpr int LongTextRecordSize = 49;
    static constexpr int NumericRecordSize = 16;
    static constexpr int SerialRecordSize = 8;

private:
    [[noreturn]] void fail(const QString& what) const;
    bool judgeOtherOrder() const;

    QByteArray data_;
    int recordSize_ = 0;
    qsizetype count_ = 0;
    Record16Order order_ = Record16Order::VerifyFirst;
    bool otherOrderLikely_ = false;
    UserList users_;
    QString source_;
};

// The enrolment as a number: only a plain number (decimal digits) from 0 to 2147483647 is one;
// anything else is an UnreadableRecordError naming the enrolment.
qint32 NumericEnrolment(const QString& enrolment);

} // namespace terminal::network
