#pragma once

#include "bench_school.h"

#include <QString>

namespace bench::live {

// The sign-ins and sign-outs live_bench feeds the terminal: count records of the benchmark
// school's log, taken evenly over its whole school days (so that they are spread over the
// teachers of both sessions, in and out), in the order they happened, each a teacher and
// moment of its own; and the row each becomes. Records in time order are loaded live as a
// batch load loads them, so the school's rows are the expected ones.
school::TerminalLog Events(int count);

// The summary live mode gives after committing the event as the row.
QString ExpectedSummary(const LogRow& row);

} // namespace bench::live
