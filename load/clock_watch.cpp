/*
 * Compares the terminal's clock with the computer's and dates each handled record against both,
 * for the load's summary line. CompareClocks must come first: it clears the record lists and sets
 * futureFrom_ to the computer's time plus the limit. When the terminal answers, it also sets
 * clockLimit_ to the terminal's time plus the limit. NoteRecord then counts the records past those
 * bounds and keeps their numbers in rising order, so TakeBackTo can rewind the counts to a refused
 * record. ClockSummaryParts turns the findings into text.
 */
#include "clock_watch.h"

#include "terminal/terminal_clock.h"
#include "terminal/terminal_logging.h"

#include <algorithm>

namespace load {

namespace {

const platform::DateTime& firstDayOf2001() {
    static const platform::DateTime day = platform::DateTime::FromDate(QDate(2001, 1, 1));
    return day;
}

// Rounds to the nearest minute: 89 s gives 1 and 90 s gives 2.
qint64 wholeMinutes(qint64 seconds) {
    return (seconds + 30) / 60;
}

// A span of time for a person: whole minutes up to two hours, whole hours up to two days,
// whole days beyond, each rounded to the nearest.
QString span(qint64 seconds) {
    const qint64 minutes = wholeMinutes(seconds);
    // Each step tests the rounded value. 7,170 s rounds to 120 minutes, so it reads "2 h". 172,800
    // s is 48 hours, so it reads "2 days".
    if (minutes < 120) {
        return QStringLiteral("%1 min").arg(minutes);
    }
    const qint64 hours = (seconds + 1800) / 3600;
    if (hours < 48) {
        return QStringLiteral("%1 h").arg(hours);
    }
    return QStringLiteral("%1 days").arg((seconds + 43200) / 86400);
}

QString records(int count, const char* what) {
    return QStringLiteral("%1 %2 %3")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("record") : QStringLiteral("records"))
        .arg(QLatin1String(what));
}

QString skewPart(qint64 aheadSeconds) {
    return aheadSeconds < 0 ? QStringLiteral("terminal clock %1 behind").arg(span(-aheadSeconds))
                            : QStringLiteral("terminal clock %1 ahead").arg(span(aheadSeconds));
}

QString wallClockText(platform::DateTime moment) {
    return moment.ToQDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

} // namespace

QStringList ClockSummaryParts(const ClockFindings& findings) {
    QStringList parts;
    // A clock that did not answer hides any skew. A clock that was never asked adds no part of its
    // own, though future-dated records may still be counted against the computer's clock.
    if (findings.reading == ClockFindings::Reading::Unanswered) {
        parts << QStringLiteral("terminal clock could not be read");
    } else if (findings.skewed) {
        parts << skewPart(findings.aheadSeconds);
    }
    if (findings.newestPastClock) {
        parts << QStringLiteral("newest record %1 after the terminal clock")
                     .arg(span(terminal::SecondsBetween(findings.terminalTime,
                                                        *findings.newestPastClock)));
    }
    if (findings.datedInFuture > 0) {
        parts << records(findings.datedInFuture, "dated in the future");
    }
    if (findings.datedBefore2001 > 0) {
        parts << records(findings.datedBefore2001, "dated before 2001");
    }
    if (findings.setting == ClockFindings::Setting::Set) {
        parts << QStringLiteral("terminal clock set");
    } else if (findings.setting == ClockFindings::Setting::Refused) {
        parts << QStringLiteral("terminal clock could not be set");
    }
    return parts;
}

void ClockWatch::CompareClocks(ClockFindings& findings) {
    const platform::DateTime computerTime = terminal::ComputerClock();
    // With MaxClockSkew at 5 minutes, the bound is 300 s past the computer's clock.
    futureFrom_ = terminal::SecondsLater(computerTime, limitSeconds());
    // These are cleared before the null check. Without a clock, futureFrom_ still dates records
    // against the computer, while clockLimit_ stays empty and nothing is compared with the
    // terminal.
    clockLimit_.reset();
    inFuture_.clear();
    before2001_.clear();
    newestPastClock_.clear();
    if (clock_ == nullptr) {
        return;
    }
    const std::optional<platform::DateTime> terminalTime = clock_->ReadTerminalTime();
    if (!terminalTime) {
        findings.reading = ClockFindings::Reading::Unanswered;
        return;
    }
    // The computer's clock is read again: a slow answer must not count as the terminal's skew.
    const platform::DateTime answeredAt = terminal::ComputerClock();
    findings.reading = ClockFindings::Reading::Read;
    findings.terminalTime = *terminalTime;
    // Positive when the terminal's clock is ahead.
    findings.aheadSeconds = terminal::SecondsBetween(answeredAt, *terminalTime);
    // Off by more than the limit in the whole minutes the summary tells.
    findings.skewed = wholeMinutes(qAbs(findings.aheadSeconds)) > options_.maxSkewMinutes;
    clockLimit_ = terminal::SecondsLater(*terminalTime, limitSeconds());
    if (findings.skewed) {
        qCWarning(terminal::lcTerminal,
                  "%s: the terminal's clock reads %s, the computer's %s "
                  "(MaxClockSkew=%d minutes)",
                  qUtf8Printable(skewPart(findings.aheadSeconds)),
                  qUtf8Printable(wallClockText(*terminalTime)),
                  qUtf8Printable(wallClockText(answeredAt)), options_.maxSkewMinutes);
    }
}

void ClockWatch::NoteRecord(int number, platform::DateTime moment, ClockFindings& findings) {
    // A record past the future bound is not also tested against 2001, so it is counted only once.
    if (futureFrom_ && moment > *futureFrom_) {
        inFuture_.append(number);
        findings.datedInFuture = static_cast<int>(inFuture_.size());
    } else if (moment < firstDayOf2001()) {
        before2001_.append(number);
        findings.datedBefore2001 = static_cast<int>(before2001_.size());
    }
    // A record is added only when it is newer than the last one listed, so both the moments and
    // the numbers in the list rise.
    if (clockLimit_ && moment > *clockLimit_ &&
        (newestPastClock_.isEmpty() || moment > newestPastClock_.constLast().moment)) {
        newestPastClock_.append({number, moment});
        findings.newestPastClock = moment;
    }
}

void ClockWatch::TakeBackTo(int number, ClockFindings& findings) const {
    // The numbers were noted in rising order.
    const auto upTo = [number](const QList<int>& numbers) {
        // Counts the numbers that are not above number: for [3, 7, 9] and 7 it gives 2.
        return static_cast<int>(std::upper_bound(numbers.cbegin(), numbers.cend(), number) -
                                numbers.cbegin());
    };
    findings.datedInFuture = upTo(inFuture_);
    findings.datedBefore2001 = upTo(before2001_);
    findings.newestPastClock.reset();
    // Keeps the last entry at or before number, which is the newest moment the load had seen by
    // then.
    for (const NewestPastClock& newest : newestPastClock_) {
        if (newest.number > number) {
            break;
        }
        findings.newestPastClock = newest.moment;
    }
}

void ClockWatch::SetAfterCommit(ClockFindings& findings) {
    // Otherwise setting stays NotAsked.
    if (!options_.setClock || clock_ == nullptr) {
        return;
    }
    findings.setting = clock_->SetTerminalTime(terminal::ComputerClock())
                           ? ClockFindings::Setting::Set
                           : ClockFindings::Setting::Refused;
}

} // namespace load
