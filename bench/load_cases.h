#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace bench {

// How the rows get into TCHLOG: the loader with its LoadPath setting, or the benchmark's own
// floor (the new rows alone, through one prepared INSERT reused in one transaction).
enum class LoadPath { Batched, Literal, Floor };

QString PathName(LoadPath path);
std::optional<LoadPath> PathNamed(const QString& name);
const QList<LoadPath>& AllPaths();

// One situation the paths are measured in.
struct LoadCase {
    int records = 0;         // on the terminal
    int existingPercent = 0; // of them already in TCHLOG before the load
    bool keyed = true;       // TCHLOG with its primary key, or without any key or index
    int delayUs = 0;         // added by the relay to every byte, each way

    int ExistingRecords() const {
        return static_cast<int>(qint64(records) * existingPercent / 100);
    }
    int NewRecords() const { return records - ExistingRecords(); }
    QString TableName() const;
    // "N=10,000 E=95% keyed +0.5 ms".
    QString Name() const;
    // The same case on the other kind of table, or without the delay.
    LoadCase KeyedTwin() const;
    LoadCase Undelayed() const;
    bool operator==(const LoadCase&) const = default;
};

// Which cases to run.
struct CaseSelection {
    QList<int> records{1000, 10000, 100000};
    QList<int> existingPercents{0, 95};
    QList<bool> tables{true, false};
    // The delayed cases: N = DelayedRecords on the keyed table, for each share selected.
    bool delayed = true;
};

constexpr int DelayedRecords = 10000;
constexpr int DelayUsEachWay = 500;

// The cases of a selection, smallest first, each delayed case after its undelayed one, so that
// every case comes after those its estimates are made from.
QList<LoadCase> SelectedCases(const CaseSelection& selection);

} // namespace bench
