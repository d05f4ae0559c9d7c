/*
 * Picks the live benchmark's events from the school log and predicts the summary line that live
 * mode reports for each one.
 */
#include "live_events.h"

#include "load/download_run.h"

namespace bench::live {

namespace {

// A school day of the benchmark's log: a sign-in and a sign-out of every teacher.
constexpr int RecordsPerDay = 2 * school::Teachers;

} // namespace

school::TerminalLog Events(int count) {
    // Whole days are rounded up. For 1000 events that is 2 days, or 1200 records, and event i
    // takes record i*1200/1000: 0, 1, 2, 3, 4, 6 and so on. The step is at least one, so no record
    // repeats and time order is kept.
    const int days = (count + RecordsPerDay - 1) / RecordsPerDay;
    const school::TerminalLog whole = school::Log(days * RecordsPerDay);
    school::TerminalLog events;
    events.records.reserve(count);
    events.rows.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const auto at = static_cast<qsizetype>(i * whole.records.size() / count);
        events.records.append(whole.records.at(at));
        events.rows.append(whole.rows.at(at));
    }
    return events;
}

QString ExpectedSummary(const LogRow& row) {
    load::RunSummary summary;
    summary.read = 1;
    summary.inserted = 1;
    summary.late = row.logType == QLatin1String("L") ? 1 : 0;
    summary.committed = true;
    return load::SummaryLine(summary);
}

} // namespace bench::live
