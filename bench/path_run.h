#pragma once

#include "bench_school.h"
#include "load_cases.h"
#include "load_results.h"

#include <QString>
#include <chrono>

namespace bench {

// Where the benchmark finds its programs and servers.
struct BenchSetup {
    QString loaderProgram;
    QString floorProgram;
    QString terminalAddress; // where the simulated terminal of the case listens, on port 4370
    QString serverHost;      // the Firebird server
    quint16 serverPort = 3050;
    QString workFolder; // for the runs' folders, emptied as they end
    std::chrono::seconds runTimeout{900};
    // Whether the loader keeps its archive of each read (as it does by default), so that its
    // cost can be measured as the difference.
    bool archive = true;
};

// Measures one path on one case: a new database on the server with the school, its TCHLOG
// (keyed or keyless) holding the case's existing rows; a relay in front of the server with the
// case's delay; then the loader (or the floor) through the relay, timed from its start to its
// end. Afterwards TCHLOG must hold exactly the rows of every record, each once, and the loader
// must have said so in its summary line. The terminal simulator serving the case's records
// runs already. Throws platform::LoaderError when the run fails or its result is wrong.
PathResult RunPath(const BenchSetup& setup, const LoadCase& loadCase, LoadPath path,
                   const school::TerminalLog& log);

} // namespace bench
