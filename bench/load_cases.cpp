#include "load_cases.h"

#include <QLocale>
#include <algorithm>

namespace bench {

QString PathName(LoadPath path) {
    switch (path) {
    case LoadPath::Batched:
        return QStringLiteral("batched");
    case LoadPath::Literal:
        return QStringLiteral("literal");
    case LoadPath::Floor:
        return QStringLiteral("floor");
    }
    return {};
}

std::optional<LoadPath> PathNamed(const QString& name) {
    for (const LoadPath path : AllPaths()) {
        if (PathName(path) == name) {
            return path;
        }
    }
    return std::nullopt;
}

const QList<LoadPath>& AllPaths() {
    static const QList<LoadPath> paths{LoadPath::Batched, LoadPath::Literal, LoadPath::Floor};
    return paths;
}

QString LoadCase::TableName() const {
    return keyed ? QStringLiteral("keyed") : QStringLiteral("keyless");
}

QString LoadCase::Name() const {
    QString text = QStringLiteral("N=%1 E=%2% %3")
                       .arg(QLocale(QLocale::English).toString(records))
                       .arg(existingPercent)
                       .arg(TableName());
    if (delayUs > 0) {
        text += QStringLiteral(" +%1 ms").arg(delayUs / 1000.0);
    }
    return text;
}

LoadCase LoadCase::KeyedTwin() const {
    LoadCase twin = *this;
    twin.keyed = true;
    return twin;
}

LoadCase LoadCase::Undelayed() const {
    LoadCase twin = *this;
    twin.delayUs = 0;
    return twin;
}

QList<LoadCase> SelectedCases(const CaseSelection& selection) {
    QList<int> records = selection.records;
    std::sort(records.begin(), records.end());
    QList<LoadCase> cases;
    for (const int count : records) {
        for (const bool keyed : selection.tables) {
            for (const int percent : selection.existingPercents) {
                cases.append({count, percent, keyed, 0});
            }
        }
        if (count == DelayedRecords && selection.delayed && selection.tables.contains(true)) {
            for (const int percent : selection.existingPercents) {
                cases.append({count, percent, true, DelayUsEachWay});
            }
        }
    }
    return cases;
}

} // namespace bench
