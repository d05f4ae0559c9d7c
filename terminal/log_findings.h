#pragma once

#include <QString>
#include <QStringList>

namespace terminal {

// What a terminal told of its attendance log with its last read.
struct LogReport {
    quint32 records = 0;  // records it holds
    quint32 capacity = 0; // records it can hold; 0 when it told none that can be right
    // The setting that would read its 16-byte records with in/out states it knows, when the
    // setting in force gives unknown states for most of them ("Record16Order=state-first");
    // empty when nothing points that way.
    QString likelierRecordOrder;
};

// What a load found of the terminal's log, for its summary line.
struct LogFindings {
    LogReport report;
    // The fill level above which the summary tells it, in percent.
    int warnFullPercent = 80;
    // Records passed over because they cannot be loaded (an impossible date, an enrolment
    // number that is empty or no number), each told on standard error.
    int unreadable = 0;
    // The terminal was to be cleared after the load, and was not, as it holds those records.
    bool keptForUnreadable = false;
};

// The parts the findings add to the summary line, in order; none when nothing is to be told:
//   "2 unreadable records passed over"
//   "terminal not cleared: it holds unreadable records"
//   "most in/out states unknown: try Record16Order=state-first in section [Terminal]"
//   "terminal log 92% full (92,000 of 100,000)"
QStringList LogSummaryParts(const LogFindings& findings);

} // namespace terminal
