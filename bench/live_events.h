#pragma once

#include "bench_school.h"

#include <QByteArray>
#include <QString>

namespace bench::live {

// The sign-ins and sign-outs live_bench feeds the terminal: count records of the benchmark
// school's log, taken evenly over its whole school days (so that they are spread over the
// teachers of both sessions, in and out), in the order they happened, each a teacher and
// moment of its own; and the row each becomes. Records in time order are loaded live as a
// batch load loads them, so the school's rows are the expected ones.
school::TerminalLog Events(int count);

// The record as one line of the simulator's standard input: a line of a device image.
QByteArray FeedLine(const terminal::DeviceRecord& record);

// The beginning of live mode's line for the record, up to its summary: "event <enrolment> at
// <yyyy-MM-dd hh:mm:ss>, mode <m>", what the benchmark knows the line by.
QString EventLineKey(const terminal::DeviceRecord& record);

// The summary live mode gives after committing the event as the row.
QString ExpectedSummary(const LogRow& row);

} // namespace bench::live
