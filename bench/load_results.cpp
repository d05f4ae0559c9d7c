/*
 * Derives figures from a list of PathResult: finding a measured result by case and path, time
 * ratios between two paths or between the keyless and keyed table, and estimates of a run's wall
 * time from cases already measured. Every function scans the whole list and uses only measured
 * entries, so left-out and failed results never feed a ratio or an estimate. The estimates rely on
 * the smaller and undelayed cases being in the list already, which the case order from
 * SelectedCases provides.
 */
#include "load_results.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace bench {

QString PathResult::StatusName() const {
    switch (status) {
    case Status::Measured:
        return QStringLiteral("measured");
    case Status::LeftOut:
        return QStringLiteral("left out");
    case Status::Failed:
        return QStringLiteral("failed");
    }
    return {};
}

// Returns the first match; any later duplicate is ignored.
std::optional<PathResult> FindMeasured(const QList<PathResult>& results, const LoadCase& loadCase,
                                       LoadPath path) {
    for (const PathResult& result : results) {
        if (result.Measured() && result.loadCase == loadCase && result.path == path) {
            return result;
        }
    }
    return std::nullopt;
}

std::optional<double> TimeRatio(const QList<PathResult>& results, const LoadCase& loadCase,
                                LoadPath over, LoadPath under) {
    const std::optional<PathResult> top = FindMeasured(results, loadCase, over);
    const std::optional<PathResult> bottom = FindMeasured(results, loadCase, under);
    // A zero or negative denominator gives no ratio rather than an infinite or negative one.
    if (!top || !bottom || bottom->seconds <= 0) {
        return std::nullopt;
    }
    return top->seconds / bottom->seconds;
}

std::optional<double> KeylessRatio(const QList<PathResult>& results, const PathResult& result) {
    // Only measured results on the keyless table have a ratio; KeyedTwin gives the same case on
    // the keyed table.
    if (result.loadCase.keyed || !result.Measured()) {
        return std::nullopt;
    }
    const std::optional<PathResult> keyed =
        FindMeasured(results, result.loadCase.KeyedTwin(), result.path);
    if (!keyed || keyed->seconds <= 0) {
        return std::nullopt;
    }
    return result.seconds / keyed->seconds;
}

namespace {

// The measured results of a path on the smaller undelayed cases of the same kind, smallest
// first.
QList<PathResult> smallerCases(const QList<PathResult>& results, const LoadCase& loadCase,
                               LoadPath path) {
    QList<PathResult> smaller;
    for (const PathResult& result : results) {
        const LoadCase& other = result.loadCase;
        // Same table kind and existing share, no delay, and strictly fewer records.
        if (result.Measured() && result.path == path && other.delayUs == 0 &&
            other.keyed == loadCase.keyed && other.existingPercent == loadCase.existingPercent &&
            other.records < loadCase.records) {
            smaller.append(result);
        }
    }
    std::sort(smaller.begin(), smaller.end(), [](const PathResult& a, const PathResult& b) {
        return a.loadCase.records < b.loadCase.records;
    });
    return smaller;
}

std::optional<Estimate> estimateUndelayed(const QList<PathResult>& results,
                                          const LoadCase& loadCase, LoadPath path) {
    const QList<PathResult> smaller = smallerCases(results, loadCase, path);
    if (smaller.isEmpty()) {
        return std::nullopt;
    }
    const PathResult& last = smaller.last();
    // Example: 0.3 s at N=1,000 and 4 s at N=10,000 are 0.0003 and 0.0004 s per record, so growth
    // = ln(4/3) / ln 10 ≈ 0.125; for N=100,000, scale is 10 and the estimate is 4 × 10^1.125 ≈
    // 53.3 s.
    const double scale = double(loadCase.records) / last.loadCase.records;
    double growth = 0;
    QString basis = QStringLiteral("%1 s at N=%2")
                        .arg(last.seconds, 0, 'f', 1)
                        .arg(QLocale(QLocale::English).toString(last.loadCase.records));
    if (smaller.size() >= 2) {
        const PathResult& before = smaller.at(smaller.size() - 2);
        const double perRecordBefore = before.seconds / before.loadCase.records;
        const double perRecordLast = last.seconds / last.loadCase.records;
        // How the time per record grows with the record count (0: it stays the same).
        growth =
            std::max(0.0, std::log(perRecordLast / perRecordBefore) /
                              std::log(double(last.loadCase.records) / before.loadCase.records));
        basis += QStringLiteral(" and %1 s at N=%2 (time per record grows as N^%3)")
                     .arg(before.seconds, 0, 'f', 1)
                     .arg(QLocale(QLocale::English).toString(before.loadCase.records))
                     .arg(growth, 0, 'f', 2);
    }
    return Estimate{last.seconds * std::pow(scale, 1 + growth), basis};
}

} // namespace

std::optional<Estimate> EstimateSeconds(const QList<PathResult>& results, const LoadCase& loadCase,
                                        LoadPath path) {
    if (loadCase.delayUs == 0) {
        return estimateUndelayed(results, loadCase, path);
    }
    // The delay applies in both directions of each round trip: 500 µs each way adds 0.001 s per
    // trip, so 20,000 trips add 20 s.
    const double delayPerTrip = 2.0 * loadCase.delayUs / 1e6;
    const QString delayText = QStringLiteral(" x %1 ms").arg(2 * loadCase.delayUs / 1000.0);
    const QLocale english(QLocale::English);
    // A measured undelayed run is preferred; only its round trips need multiplying by the delay.
    if (const std::optional<PathResult> base = FindMeasured(results, loadCase.Undelayed(), path)) {
        return Estimate{base->seconds + double(base->roundTrips) * delayPerTrip,
                        QStringLiteral("%1 s without the delay, plus %2 round trips")
                                .arg(base->seconds, 0, 'f', 1)
                                .arg(english.toString(base->roundTrips)) +
                            delayText};
    }
    // The undelayed case was left out: its estimate, and the round trips per record of the
    // largest smaller case.
    const std::optional<Estimate> base = estimateUndelayed(results, loadCase.Undelayed(), path);
    if (!base) {
        return std::nullopt;
    }
    // smallerCases is not empty here, since estimateUndelayed gave a value only after finding a
    // case with the same list, case and path.
    const PathResult& smaller = smallerCases(results, loadCase.Undelayed(), path).last();
    // The largest smaller case's round trips per record, scaled to this case's record count.
    const double trips = smaller.RoundTripsPerRecord() * loadCase.records;
    return Estimate{base->seconds + trips * delayPerTrip,
                    QStringLiteral("%1 s without the delay (from %2), plus %3 round trips")
                            .arg(base->seconds, 0, 'f', 1)
                            .arg(base->basis, english.toString(trips, 'f', 0)) +
                        delayText};
}

} // namespace bench
