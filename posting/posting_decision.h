#pragma once

#include "platform/date_time.h"

#include <QDate>
#include <QString>

namespace posting {

// The log-type letter of a log-type number: 1 "I", 2 "O", 3 "A", any other none.
QString LogTypeLetter(int logTypeNumber);

// The session's start-time column for the weekday of a date: TIMEI_SUN for a Sunday to
// TIMEI_SAT for a Saturday.
QString StartTimeColumn(QDate date);

// What the rules look at for one record.
struct PostingFacts {
    int logTypeNumber = 0;
    platform::DateTime recordTime; // the time of day, on day zero
    // The start time of the teacher's session on the record's weekday, as stored (0: none, or
    // the session is unknown). Looked up only for an "I" record.
    platform::DateTime startTime;
    // Whether an "I" record of this teacher and date was handed on earlier in the run.
    bool signedInBefore = false;
    QString remark; // as passed in
    // Whether the teacher log held a sign-in ("I" or "L") of this teacher earlier on the date:
    // one an earlier load stored, although the terminal no longer holds it. Looked up only for
    // the run's first sign-in of a teacher and date that is after its start time.
    bool signedInEarlierInLog = false;
};

// What becomes of it.
struct PostingDecision {
    QString logType; // the letter, or "L" for a late first sign-in
    QString remark;  // to store: "Lewat" for a late first sign-in without one
    bool late = false;
};

// Whether the record's time is strictly later than a start time that is not 0 (the start time
// compared as stored, date part included): late, if it is the teacher's first sign-in of the
// day.
bool AfterStartTime(const PostingFacts& facts);

// The rules: only an "I" record can be late, and only the teacher's first sign-in of the date,
// after the start time. The first sign-in is the first "I" record of the teacher and date in
// the run, unless the log holds an earlier sign-in of that day: a load after the terminal was
// cleared sees only the records since, and the day's first sign-in may be in the log already.
PostingDecision DecidePosting(const PostingFacts& facts);

} // namespace posting
