// terminal-simulator: serves a device image file as an attendance terminal does, over the
// terminal's network protocol, for tests, benchmarks and demonstrations of the loader without
// a terminal. `terminal-simulator --help` describes the command line.

#include "platform/errors.h"
#include "terminal/device_image.h"
#include "terminal_simulator/fault_injector.h"
#include "terminal_simulator/record_feed.h"
#include "terminal_simulator/served_log.h"
#include "terminal_simulator/simulated_device.h"
#include "terminal_simulator/simulator_options.h"
#include "terminal_simulator/simulator_server.h"
#include "terminal_simulator/stop_signals.h"

#include <QCoreApplication>
#include <iostream>
#include <memory>

namespace {

// Returned for a refused command line and for any run that fails; success returns 0.
constexpr int RefusedExitCode = 2;

// The help hint is printed only for command-line errors.
int refuse(const QString& reason, bool pointToHelp) {
    std::cerr << "terminal-simulator: " << reason.toStdString() << '\n';
    if (pointToHelp) {
        std::cerr << "Try terminal-simulator --help.\n";
    }
    return RefusedExitCode;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    simulator::CommandLine line;
    try {
        // A bad command line throws InputError, reported with the hint to --help.
        line = simulator::ParseCommandLine(QCoreApplication::arguments());
    } catch (const platform::InputError& error) {
        return refuse(error.text(), true);
    }
    // Help is printed before any image file is read.
    if (line.help) {
        std::cout << simulator::HelpText().toStdString() << std::flush;
        return 0;
    }
    const simulator::SimulatorOptions& options = line.options;
    try {
        const simulator::FaultOptions& faults = options.faults;
        // From here on, any LoaderError, from reading the image through building the device to
        // running the server, ends the program with exit code 2 and no hint to --help.
        simulator::SimulatedDevice device(
            simulator::BuildServedLog(terminal::ReadDeviceImage(options.imageFile), options),
            {options.commKey, !faults.noBufferedRead, faults.shortTransferBytes,
             faults.trickleMs > 0 ? 1 : 0, faults.endlessAnnouncementMs, faults.hugeTransfer,
             options.clockOffsetSeconds, !faults.noClock, options.recordCapacity,
             options.prepareDelayMs, !faults.noEvents});
        if (options.tellChanges) {
            // Each change is printed as its own line and flushed by endl.
            device.TellChangesTo([](const QString& what) {
                std::cout << "terminal-simulator: " << what.toStdString() << std::endl;
            });
        }
        // The injector, server and device live on this block's stack until exec returns.
        simulator::FaultInjector injector(faults);
        simulator::SimulatorServer server(options, device, injector);
        server.Start();
        std::unique_ptr<simulator::RecordFeed> feed;
        if (options.eventsFromStdin) {
            // The lambda holds server by reference; feed is declared after server and is destroyed
            // first.
            feed = std::make_unique<simulator::RecordFeed>(
                [&server](const terminal::DeviceRecord& record, const QString& source) {
                    server.TakeRecord(record, source);
                });
        }
        // Constructed before the event loop starts and kept until exec returns.
        simulator::StopSignals stop;
        // This line is printed only after Start has returned, so a script reading standard output
        // learns the endpoint once the server runs.
        std::cout << "terminal-simulator ready on " << server.Endpoint().toStdString() << std::endl;
        QCoreApplication::exec();
        std::cout << "terminal-simulator stopped" << std::endl;
    } catch (const platform::LoaderError& error) {
        return refuse(error.text(), false);
    }
    return 0;
}
