/*
 * Turns a run into the JSON object written to the run history, and converts outcomes and kinds to
 * and from their names. One table per enum serves both directions, so a name written by
 * OutcomeName or KindName is read back by OutcomeFromName or KindFromName. RunRecordJson takes its
 * counts from a default RunSummary when the run has none, and then writes null for the summary,
 * clock and log. Run start and end carry their UTC offset through IsoMoment, while terminal
 * moments are written as zone-less wall-clock text.
 */
#include "run_record.h"

#include <QJsonArray>
#include <array>
#include <utility>

namespace load {

namespace {

// A value missing from this table gets an empty name from OutcomeName, and a name missing from it
// is unknown to OutcomeFromName.
constexpr std::array<std::pair<RunOutcome, const char*>, 4> kOutcomeNames{{
    {RunOutcome::Committed, "committed"},
    {RunOutcome::NothingNew, "nothing-new"},
    {RunOutcome::Failed, "failed"},
    {RunOutcome::Stopped, "stopped"},
}};

constexpr std::array<std::pair<RunKind, const char*>, 3> kKindNames{{
    {RunKind::Load, "load"},
    {RunKind::Reconciliation, "reconciliation"},
    {RunKind::Events, "events"},
}};

// Read, and any value outside the listed cases, reaches the final return and gives "read".
QString readingName(ClockFindings::Reading reading) {
    switch (reading) {
    case ClockFindings::Reading::NotAsked:
        return QStringLiteral("not-asked");
    case ClockFindings::Reading::Unanswered:
        return QStringLiteral("unanswered");
    case ClockFindings::Reading::Read:
        break;
    }
    return QStringLiteral("read");
}

// Refused, and any value outside the listed cases, falls through to "refused".
QString settingName(ClockFindings::Setting setting) {
    switch (setting) {
    case ClockFindings::Setting::NotAsked:
        return QStringLiteral("not-asked");
    case ClockFindings::Setting::Set:
        return QStringLiteral("set");
    case ClockFindings::Setting::Refused:
        break;
    }
    return QStringLiteral("refused");
}

// The terminal's moments are wall-clock readings of its own clock, with no zone to tell.
QString wallClock(platform::DateTime moment) {
    // Date, a literal T, then the time to the second, with no offset suffix.
    return moment.Date().toString(Qt::ISODate) + QLatin1Char('T') +
           moment.Time().toString(QStringLiteral("HH:mm:ss"));
}

// An absent moment becomes JSON null, not an empty string.
QJsonValue momentOrNull(const std::optional<platform::DateTime>& moment) {
    return moment ? QJsonValue(wallClock(*moment)) : QJsonValue(QJsonValue::Null);
}

// terminalTime and aheadSeconds depend on the reading being Read. The flags and the setting are
// written whatever the reading.
QJsonObject clockJson(const ClockFindings& clock) {
    const bool read = clock.reading == ClockFindings::Reading::Read;
    return {
        {QStringLiteral("reading"), readingName(clock.reading)},
        {QStringLiteral("terminalTime"),
         read ? QJsonValue(wallClock(clock.terminalTime)) : QJsonValue(QJsonValue::Null)},
        // A clock that was not read has no offset: null, not a zero that says "on time".
        {QStringLiteral("aheadSeconds"),
         read ? QJsonValue(static_cast<double>(clock.aheadSeconds)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("skewed"), clock.skewed},
        {QStringLiteral("newestPastClock"), momentOrNull(clock.newestPastClock)},
        {QStringLiteral("datedInFuture"), clock.datedInFuture},
        {QStringLiteral("datedBefore2001"), clock.datedBefore2001},
        {QStringLiteral("setting"), settingName(clock.setting)},
    };
}

QJsonObject logJson(const LogFindings& log) {
    const terminal::LogReport& report = log.report;
    // The fill level only where the terminal told a capacity that can be right.
    const QJsonValue percent =
        report.capacity == 0
            ? QJsonValue(QJsonValue::Null)
            : QJsonValue(static_cast<qint64>(quint64(report.records) * 100U / report.capacity));
    return {
        {QStringLiteral("records"), static_cast<double>(report.records)},
        {QStringLiteral("capacity"), report.capacity == 0
                                         ? QJsonValue(QJsonValue::Null)
                                         : QJsonValue(static_cast<double>(report.capacity))},
        {QStringLiteral("fillPercent"), percent},
        {QStringLiteral("warnFullPercent"), log.warnFullPercent},
        {QStringLiteral("unreadable"), log.unreadable},
        {QStringLiteral("keptForUnreadable"), log.keptForUnreadable},
        {QStringLiteral("likelierRecordOrder"), report.likelierRecordOrder.isEmpty()
                                                    ? QJsonValue(QJsonValue::Null)
                                                    : QJsonValue(report.likelierRecordOrder)},
    };
}

} // namespace

// A linear search of the table. An outcome the table lacks gives an empty string.
QString OutcomeName(RunOutcome outcome) {
    for (const auto& [value, name] : kOutcomeNames) {
        if (value == outcome) {
            return QLatin1String(name);
        }
    }
    return {};
}

// An exact, case-sensitive match. Anything else gives nullopt, which entryOf treats as a damaged
// line.
std::optional<RunOutcome> OutcomeFromName(const QString& name) {
    for (const auto& [value, text] : kOutcomeNames) {
        if (name == QLatin1String(text)) {
            return value;
        }
    }
    return std::nullopt;
}

QString KindName(RunKind kind) {
    for (const auto& [value, name] : kKindNames) {
        if (value == kind) {
            return QLatin1String(name);
        }
    }
    return {};
}

// Unlike OutcomeFromName, an empty name is accepted.
std::optional<RunKind> KindFromName(const QString& name) {
    if (name.isEmpty()) {
        // Written before live mode: every record then told of a load.
        return RunKind::Load;
    }
    for (const auto& [value, text] : kKindNames) {
        if (name == QLatin1String(text)) {
            return value;
        }
    }
    return std::nullopt;
}

// Failed and Stopped are the failures.
bool IsSuccess(RunOutcome outcome) {
    return outcome == RunOutcome::Committed || outcome == RunOutcome::NothingNew;
}

// reported outranks everything. Committed needs a summary that committed at least one inserted
// record, so a commit of zero rows or a missing summary gives NothingNew. Stopped is never
// returned here.
RunOutcome OutcomeOf(const std::optional<RunSummary>& summary, bool reported) {
    if (reported) {
        return RunOutcome::Failed;
    }
    if (summary && summary->committed && summary->inserted > 0) {
        return RunOutcome::Committed;
    }
    return RunOutcome::NothingNew;
}

QString IsoMoment(const QDateTime& moment) {
    const int offset = moment.offsetFromUtc();
    // The offset is in seconds. Its sign is split off so that minutes stays non-negative for the
    // hours and minutes fields.
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    // For an offset of -19800 seconds, minutes is 330, written as "-05:30". UTC gives "+00:00".
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("%1%2:%3")
               .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
               .arg(minutes / 60, 2, 10, QLatin1Char('0'))
               .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QJsonObject RunRecordJson(const RunRecord& record) {
    // With no summary, every count reads as a default RunSummary's value.
    const RunSummary none;
    const RunSummary& counts = record.summary ? *record.summary : none;
    QJsonArray unknown;
    // Each unknown enrolment number with its record count. This is an empty array when there are
    // none or no summary.
    for (const UnknownEnrolment& number : counts.unknownEnrolments) {
        unknown.append(QJsonObject{{QStringLiteral("enrolment"), number.enrolment},
                                   {QStringLiteral("records"), number.records}});
    }
    const QJsonValue null(QJsonValue::Null);
    return {
        {QStringLiteral("kind"), KindName(record.kind)},
        {QStringLiteral("started"), IsoMoment(record.started)},
        {QStringLiteral("ended"), IsoMoment(record.ended)},
        {QStringLiteral("outcome"), OutcomeName(record.outcome)},
        {QStringLiteral("terminal"),
         record.terminalAddress.isEmpty() ? null : QJsonValue(record.terminalAddress)},
        {QStringLiteral("read"), counts.read},
        {QStringLiteral("passedOver"), counts.passedOver},
        {QStringLiteral("inserted"), counts.inserted},
        {QStringLiteral("alreadyPresent"), counts.alreadyPresent},
        {QStringLiteral("late"), counts.late},
        {QStringLiteral("committed"), counts.committed},
        {QStringLiteral("summary"),
         record.summary ? QJsonValue(SummaryLine(*record.summary)) : null},
        {QStringLiteral("errors"), QJsonArray::fromStringList(record.errors)},
        {QStringLiteral("clock"), record.summary ? QJsonValue(clockJson(counts.clock)) : null},
        {QStringLiteral("log"), record.summary ? QJsonValue(logJson(counts.log)) : null},
        {QStringLiteral("unknownEnrolments"), unknown},
        {QStringLiteral("archive"),
         record.archiveFile.isEmpty() ? null : QJsonValue(record.archiveFile)},
    };
}

} // namespace load
