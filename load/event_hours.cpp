/*
 * Gathers live mode's event loads into one run record per clock hour. Add folds each event's
 * summary into the record of the current hour, and hands back the previous hour's record when the
 * event ends in a new hour. TakeEnded hands the record back once the clock has left its hour; Take
 * hands it back in any case. The hour's start, its merged unknown enrolment numbers and whether
 * every event committed are kept beside the record, and are reset whenever a new hour opens.
 */
#include "event_hours.h"

#include <algorithm>

namespace load {

namespace {

// The moment cut to its hour: 07:45:30 on a day gives 07:00:00 that day, so two moments share an
// hour only when these are equal.
QDateTime hourOf(const QDateTime& moment) {
    return {moment.date(), QTime(moment.time().hour(), 0)};
}

// Merges by enrolment number. With sum {A:3} and more {B:5, A:2}, B is appended and A grows to 5,
// giving {A:5, B:5}; the stable sort keeps A before B.
void addUnknown(QList<UnknownEnrolment>& sum, const QList<UnknownEnrolment>& more) {
    for (const UnknownEnrolment& number : more) {
        const auto known = std::find_if(sum.begin(), sum.end(), [&](const UnknownEnrolment& n) {
            return n.enrolment == number.enrolment;
        });
        if (known == sum.end()) {
            sum.append(number);
        } else {
            known->records += number.records;
        }
    }
    // The most records first, as a load tells them; equal counts in the order first met.
    std::stable_sort(
        sum.begin(), sum.end(),
        [](const UnknownEnrolment& a, const UnknownEnrolment& b) { return a.records > b.records; });
}

} // namespace

std::optional<RunRecord> EventHours::Add(const QDateTime& ended,
                                         const std::optional<RunSummary>& summary,
                                         const QStringList& errors,
                                         const QString& terminalAddress) {
    std::optional<RunRecord> before;
    // An event in another hour closes the hour gathered so far, and this event then opens a fresh
    // record below.
    if (hour_ && hourOf(ended) != hourStart_) {
        before = Take();
    }
    if (!hour_) {
        hour_.emplace();
        hour_->kind = RunKind::Events;
        hour_->started = ended;
        hour_->summary.emplace();
        hourStart_ = hourOf(ended);
        unknown_.clear();
        allCommitted_ = true;
    }
    RunRecord& hour = *hour_;
    hour.ended = ended;
    if (!terminalAddress.isEmpty()) {
        hour.terminalAddress = terminalAddress;
    }
    hour.errors += errors;
    RunSummary& sum = *hour.summary;
    if (summary) {
        sum.read += summary->read;
    }
    // A failed event's rows were rolled back: only what it read counts.
    if (summary && summary->committed) {
        sum.passedOver += summary->passedOver;
        sum.inserted += summary->inserted;
        sum.alreadyPresent += summary->alreadyPresent;
        sum.late += summary->late;
        sum.log.unreadable += summary->log.unreadable;
        addUnknown(unknown_, summary->unknownEnrolments);
        // unknown_ holds the hour's running merge, so the summary's list is replaced with it
        // rather than appended to.
        sum.unknownEnrolments = unknown_;
    }
    // One event without a summary, or one that did not commit, keeps the hour uncommitted: only a
    // new hour sets allCommitted_ back to true.
    allCommitted_ = allCommitted_ && summary && summary->committed;
    sum.committed = allCommitted_;
    // An event's rows count only once it has committed them; one that failed reported why.
    if (!hour.errors.isEmpty()) {
        hour.outcome = RunOutcome::Failed;
    } else {
        hour.outcome = sum.inserted > 0 ? RunOutcome::Committed : RunOutcome::NothingNew;
    }
    return before;
}

std::optional<RunRecord> EventHours::TakeEnded(const QDateTime& now) {
    // Nothing to hand back before any event, or while now still lies in the gathered hour.
    if (!hour_ || hourOf(now) == hourStart_) {
        return std::nullopt;
    }
    return Take();
}

std::optional<RunRecord> EventHours::Take() {
    std::optional<RunRecord> hour;
    // The swap leaves hour_ empty, so the next Add opens a new hour.
    hour.swap(hour_);
    return hour;
}

} // namespace load
