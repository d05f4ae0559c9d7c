#pragma once

#include "bench_school.h"
#include "live_report.h"

#include <QProcess>
#include <chrono>
#include <functional>

class SimulatorProcess;

namespace bench::live {

// How the events are fed and waited for.
struct FeedPace {
    double rate = 10; // events a second, each due at its own moment from the start
    std::chrono::milliseconds giveUp{5000}; // an event not told this long after its line is lost
};

// Feeds the events to the simulator's standard input at the pace, each when it is due, and
// times each from the moment its line is written to the moment live mode's line for it (written
// after its commit) is read from live's standard output. Ends when every event was told or given
// up, when live mode ends (what it has not told is lost), or when stopRequested says so (the
// events not fed count as lost). Fills the counts and latencies of the result.
void FeedAndTime(SimulatorProcess& simulator, QProcess& live, const school::TerminalLog& events,
                 const FeedPace& pace, const std::function<bool()>& stopRequested,
                 LiveResult& result);

} // namespace bench::live
