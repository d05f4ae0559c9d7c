#pragma once

#include "platform/date_time.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

namespace db {

// The teacher log's rows that are sign-ins, on time ("I") or late ("L"), as a condition.
inline constexpr QLatin1String kSignInCondition("LOGTYPE IN ('I', 'L')");

// One teacher log row as the posting rules decided it.
struct LogRow {
    QDate date; // the moment, to the second
    QTime time;
    QString teacherId;
    QString logType; // "I", "O", "A", "L", or empty: stored as NULL
    QString remark;  // empty: stored as NULL
    bool late = false;

    platform::DateTime Moment() const { return platform::DateTime::FromDateAndTime(date, time); }
};

// Where in the run a row comes from, so that a row whose fate is decided later can still be
// told apart: the terminal record's number from 1, and how many records were passed over
// before it.
struct RecordPlace {
    int number = 0;
    int passedOver = 0;
};

// What the run's rows came to so far.
struct StoreCounts {
    int inserted = 0;       // new rows in the teacher log
    int alreadyPresent = 0; // rows whose teacher and moment were in the log already
    int late = 0;           // inserted as a late first sign-in
};

// A row the database refused: where it came from, and its teacher.
struct RefusedRow {
    RecordPlace place;
    QString teacherId;
};

// Everything the download and the posting rules ask of the school database during a run, on
// the run's one transaction:
// - the teacher code of a terminal enrolment number;
// - whether the teacher log holds a row for a teacher and moment (by the database's own rules
//   of comparison), and the row added when it does not; a row added earlier in the run counts
//   as there;
// - whether the log held a sign-in ("I" or "L") of a teacher earlier on a record's day;
// - the run's transaction: begun once the terminal has been read, committed once after the
//   last record, rolled back on any other ending.
// Two ways stand behind it: one that asks the database record by record, and one that asks it
// in bulk with the same results.
class SchoolStore {
public:
    SchoolStore() = default;
    SchoolStore(const SchoolStore&) = delete;
    SchoolStore& operator=(const SchoolStore&) = delete;
    virtual ~SchoolStore() = default;

    // Starts the run's transaction.
    virtual void BeginRun() = 0;
    // Rolls back whatever is still open.
    virtual void EndRun() = 0;
    virtual bool InTransaction() const = 0;

    // The record the rows that follow come from.
    virtual void StartRecord(const RecordPlace& place) = 0;
    // The run's records fall on the days from first to last. A store that reads the log in
    // bulk reads what it needs of those days now, at once; a later question about another day
    // is still answered.
    virtual void ExpectDays(QDate first, QDate last) = 0;
    // Whether the log holds a row of the teacher with log type "I" or "L" earlier on the date
    // than the time: a sign-in an earlier load stored, the terminal since cleared.
    virtual bool SignedInEarlier(const QString& teacherId, QDate date, QTime time) = 0;
    // The CODE of the first teacher with this enrolment number (a plain decimal number), or an
    // empty text when no teacher has it.
    virtual QString TeacherCode(const QString& enrolmentNumber) = 0;
    // The row, unless the log holds one for its teacher and moment.
    virtual void AddLogRow(const LogRow& row) = 0;
    // Every row added so far is decided and, where new, written (uncommitted). A row the
    // database refuses ends it with the database's error; RefusedRowOf then tells which.
    virtual void Flush() = 0;
    virtual void Commit() = 0;

    // The counts of the rows decided so far.
    virtual StoreCounts Counts() const = 0;
    // The row whose refusal ended the last Flush, when it was a row added before the record
    // being read.
    virtual std::optional<RefusedRow> RefusedRowOf() const = 0;
};

} // namespace db
