#pragma once

#include <QList>
#include <QString>

namespace bench::live {

// Live mode is meant to commit a pushed sign-in within this time, as the median.
constexpr double GoalMedianMs = 200;

// What one live_bench run found.
struct LiveResult {
    int events = 0;
    double rate = 0;         // events fed a second
    QList<double> latencies; // ms from the line fed to live mode's line read, per event told
    int lost = 0;            // fed (or due) but never told within the wait
    int toldLate = 0;        // told after the wait had given the event up (among the lost)
    int unexpectedLines = 0; // lines on live mode's output that tell no event fed, or again
    int wrongSummaries = 0;  // events told with another summary than their row's
    qint64 peakMemoryBytes = 0;
    QString rowsDifference; // empty when TCHLOG holds exactly one row per event
};

// Nearest-rank percentile (0 < share <= 1) of the values; 0 when there are none.
double Percentile(QList<double> values, double share);

// Whether the run was right: nothing lost or told twice or wrongly, and the rows as expected.
bool Sound(const LiveResult& result);
bool GoalMet(const LiveResult& result);

// The figures as lines for the terminal.
QStringList ReportLines(const LiveResult& result);

// One header line and one line of figures; throws platform::InputError when it cannot be
// written.
void WriteCsv(const QString& fileName, const LiveResult& result);

} // namespace bench::live
