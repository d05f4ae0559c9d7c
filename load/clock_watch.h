#pragma once

#include "platform/date_time.h"
#include "terminal/clock_options.h"

#include <QStringList>
#include <optional>

namespace terminal {
class TerminalClock;
} // namespace terminal

namespace load {

// What a load found out about the terminal's clock, for its summary line.
struct ClockFindings {
    enum class Reading {
        NotAsked,   // the terminal has no clock, or the link never opened
        Unanswered, // the terminal did not tell its time
        Read,
    };
    enum class Setting { NotAsked, Set, Refused };

    Reading reading = Reading::NotAsked;
    platform::DateTime terminalTime; // as read
    qint64 aheadSeconds = 0; // the terminal's clock ahead of the computer's (negative: behind)
    bool skewed = false;     // off by more than the limit
    // The newest record dated past the terminal's clock, beyond the limit: the clock has gone
    // back since.
    std::optional<platform::DateTime> newestPastClock;
    int datedInFuture = 0;   // records past the computer's clock, beyond the limit
    int datedBefore2001 = 0; // records of a clock that restarted in 2000
    Setting setting = Setting::NotAsked;
};

// The parts the findings add to the summary line, in order; none when nothing is to be told.
QStringList ClockSummaryParts(const ClockFindings& findings);

// Watches the terminal's clock through one load: compares it with the computer's clock once the
// link is open, dates every record against both, and sets it after a committed load when the
// options ask for it. Nothing it finds changes the load. All moments are wall-clock readings.
//
// A load whose rows are written in bulk learns of a refused row only after it has handled the
// records behind it; the record findings are then taken back to that record, as the load's
// counts are, so that either way of writing tells the same.
class ClockWatch {
public:
    // clock: nullptr when the terminal has none.
    ClockWatch(terminal::TerminalClock* clock, terminal::ClockOptions options)
        : clock_(clock), options_(options) {}

    // Reads the terminal's time and compares it with the computer's clock; a clock off by more
    // than the limit is told on standard error at once. A link failure passes on.
    void CompareClocks(ClockFindings& findings);
    // Dates a record handled by the load (its number counts from 1 up) against the computer's
    // clock and the terminal's.
    void NoteRecord(int number, platform::DateTime moment, ClockFindings& findings);
    // The record findings as they stood when the record of this number had been noted.
    void TakeBackTo(int number, ClockFindings& findings) const;
    // Sets the terminal's clock from the computer's, when the options ask for it. Only for a
    // load whose records are committed. A link failure passes on.
    void SetAfterCommit(ClockFindings& findings);

private:
    qint64 limitSeconds() const { return qint64(options_.maxSkewMinutes) * 60; }

    terminal::TerminalClock* clock_;
    terminal::ClockOptions options_;
    std::optional<platform::DateTime> futureFrom_; // a record past this is dated in the future
    std::optional<platform::DateTime> clockLimit_; // a record past this is newer than the
                                                   // terminal's clock allows
    // The numbers of the records counted, and each record that became the newest past the
    // terminal's clock: few, unless the clock is wrong.
    QList<int> inFuture_;
    QList<int> before2001_;
    struct NewestPastClock {
        int number;
        platform::DateTime moment;
    };
    QList<NewestPastClock> newestPastClock_;
};

} // namespace load
