#pragma once

#include "load_cases.h"

#include <QList>
#include <QString>
#include <optional>

namespace bench {

// What one path did on one case: measured, left out (with the reason), or failed.
struct PathResult {
    enum class Status { Measured, LeftOut, Failed };

    LoadCase loadCase;
    LoadPath path = LoadPath::Batched;
    Status status = Status::Measured;
    QString note; // why it was left out or failed
    double seconds = 0;
    qint64 peakMemoryBytes = 0;
    qint64 roundTrips = 0;
    qint64 bytesToServer = 0;
    qint64 bytesToClient = 0;

    bool Measured() const { return status == Status::Measured; }
    QString StatusName() const;
    double RecordsPerSecond() const { return loadCase.records / seconds; }
    double RoundTripsPerRecord() const { return double(roundTrips) / loadCase.records; }
};

// The measured result of a path on a case, if there is one.
std::optional<PathResult> FindMeasured(const QList<PathResult>& results, const LoadCase& loadCase,
                                       LoadPath path);

// Wall time of one path over another's on the same case, when both were measured.
std::optional<double> TimeRatio(const QList<PathResult>& results, const LoadCase& loadCase,
                                LoadPath over, LoadPath under);
// Wall time of a path on a keyless case over the same path on the keyed case.
std::optional<double> KeylessRatio(const QList<PathResult>& results, const PathResult& result);

// The expected wall time of a loader path on a case, from the cases measured before it, and
// how it was reached. An undelayed case: the time of the largest smaller case of the same kind,
// scaled by the record count and by the growth of the time per record seen between the two
// largest smaller cases (none when only one was measured). A delayed case: the undelayed time
// (measured, else estimated so) plus its round trips (measured, else from the largest smaller
// case) times the delay both ways. Nothing when there is nothing to go by.
struct Estimate {
    double seconds = 0;
    QString basis;
};
std::optional<Estimate> EstimateSeconds(const QList<PathResult>& results, const LoadCase& loadCase,
                                        LoadPath path);

} // namespace bench
