#pragma once

#include "terminal/log_report.h"

#include <QStringList>

namespace load {

// What a load found of the terminal's log, for its summary line.
struct LogFindings {
    terminal::LogReport report;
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

} // namespace load
