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
};

// What becomes of it.
struct PostingDecision {
    QString logType; // the letter, or "L" for a late first sign-in
    QString remark;  // to store: "Lewat" for a late first sign-in without one
    bool late = false;
};

// The rules: only an "I" record can be late, and only the first one of a teacher and date in
// the run, when its time is strictly later than a start time that is not 0 (the start time
// compared as stored, date part included).
PostingDecision DecidePosting(const PostingFacts& facts);

} // namespace posting
