#pragma once

#include <QString>

namespace db {
class MemorySet;
class SchoolStore;
class Table;
} // namespace db

namespace posting {

// The load window's objects the posting rules work on.
struct PostingTargets {
    db::Table& tblTchSess;  // sessions with their weekday start times, ordered by Code
    db::MemorySet& tblSign; // (TchID, LogDate) of the run's first sign-ins
    db::SchoolStore& store; // the teacher log, in the run's transaction
};

// Turns one accepted terminal record into at most one TCHLOG row, in the run's transaction:
// the log-type letter from the number (1 I, 2 O, 3 A, else none), the late rule for a
// teacher's first "I" of the day, and no row when the teacher already has one at that moment.
// An empty log type or remark is stored as NULL. Errors are not caught.
void PostTchLog(PostingTargets& targets, const QString& dateTimeText, const QString& teacherId,
                const QString& sessionCode, const QString& remark, int logTypeNumber);

} // namespace posting
