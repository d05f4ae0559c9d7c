#pragma once

#include "platform/date_time.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>

namespace db {
class MemorySet;
class SchoolStore;
class Table;
} // namespace db

namespace posting {

// The load window's objects the posting rules work on, and what the rules remember of the
// sessions during one run.
struct PostingTargets {
    db::Table& tblTchSess;  // sessions with their weekday start times, ordered by Code
    db::MemorySet& tblSign; // (TchID, LogDate) of the run's first sign-ins
    db::SchoolStore& store; // the teacher log, in the run's transaction

    // The start times of each session looked up so far, Sunday first; empty for a session
    // that TCHSESS does not hold. The sessions do not change during a run, and a run looks up
    // the same few sessions for every sign-in.
    QHash<QString, QList<platform::DateTime>> startTimes = {};
};

// Turns one accepted terminal record into at most one TCHLOG row, in the run's transaction:
// the log-type letter from the number (1 I, 2 O, 3 A, else none), the late rule for a
// teacher's first "I" of the day, and no row when the teacher already has one at that moment.
// An empty log type or remark is stored as NULL. Errors are not caught.
void PostTchLog(PostingTargets& targets, const QString& dateTimeText, const QString& teacherId,
                const QString& sessionCode, const QString& remark, int logTypeNumber);

// The same for a record whose moment is known already: the download makes the text from the
// record's date and time and the rules read it back, so a caller that has both skips the
// round trip through the text, which costs more than the rest when a terminal holds a hundred
// thousand records.
void PostRecord(PostingTargets& targets, QDate date, QTime time, const QString& teacherId,
                const QString& sessionCode, const QString& remark, int logTypeNumber);

} // namespace posting
