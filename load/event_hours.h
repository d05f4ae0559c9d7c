#pragma once

#include "run_record.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace load {

// The run history of live mode's sign-ins: each pushed record is loaded on its own, and one
// history line per event would push a week of scheduled loads out of the history in a day.
// The events of one hour of the clock become one record of kind "events": the counts summed
// over them, started at the hour's first event, ended at its last, failed when any event
// failed (its errors in order), else committed when any row went in, else nothing-new.
class EventHours {
public:
    // One event's load has ended at this moment: its summary (none when it never began),
    // what it reported, the terminal's address. Gives the record of the hour before when this
    // event falls in another hour.
    std::optional<RunRecord> Add(const QDateTime& ended, const std::optional<RunSummary>& summary,
                                 const QStringList& errors, const QString& terminalAddress);
    // The record of the hour gathered so far, when it has ended by now; none while it runs or
    // when no event came.
    std::optional<RunRecord> TakeEnded(const QDateTime& now);
    // The record of the hour gathered so far, ended or not (when live mode ends); none when no
    // event came.
    std::optional<RunRecord> Take();

private:
    std::optional<RunRecord> hour_;
    QDateTime hourStart_;
    QList<UnknownEnrolment> unknown_;
    bool allCommitted_ = true;
};

} // namespace load
