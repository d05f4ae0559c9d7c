#pragma once

#include "load_results.h"

#include <QList>
#include <QString>

namespace bench {

// The progress line of one result.
QString ResultLine(const PathResult& result);

// Every result as a text table, with the ratios between the paths of each case and, for the
// keyless table, the ratio to the same path on the keyed one.
QString ResultTable(const QList<PathResult>& results);

// The results as CSV with a header line; throws platform::InputError when the file cannot be
// written.
void WriteCsv(const QString& fileName, const QList<PathResult>& results);

} // namespace bench
