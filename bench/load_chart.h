#pragma once

#include "load_results.h"

#include <QList>
#include <QString>

namespace bench {

// Draws the wall time of every path on every case as horizontal bars on a logarithmic scale,
// one group of bars per case, and saves it as a PNG. Left-out and failed runs are named in
// place of their bars. Needs a QGuiApplication (any platform, offscreen included); throws
// platform::InputError when the file cannot be written.
void DrawLoadChart(const QList<PathResult>& results, const QString& fileName);

} // namespace bench
