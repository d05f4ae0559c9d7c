#include "app_logging.h"
#include "command_line.h"
#include "database_steps.h"
#include "db/connection_settings.h"
#include "exit_codes.h"
#include "live_command.h"
#include "platform/errors.h"
#include "platform/executable.h"
#include "replay_command.h"
#include "setup_check.h"
#include "startup.h"
#include "status_command.h"
#include "stop_signals.h"
#include "terminal/network/network_terminal.h"

#include <QCoreApplication>
#include <iostream>

int main(int argc, char** argv) {
    // Before anything else, so that no thread of the program's libraries ever takes these
    // signals.
    const StopSignals stopSignals;
    QStringList arguments;
    for (int at = 0; at < argc; ++at) {
        arguments.append(QString::fromLocal8Bit(argv[at]));
    }
    CommandLine line;
    try {
        line = ParseCommandLine(arguments);
    } catch (const platform::InputError& error) {
        std::cerr << platform::ApplicationTitle().toStdString() << ": " << error.what() << '\n'
                  << CommandLineUsage().toStdString() << std::endl;
        return exit_code::kUsage;
    }
    switch (line.mode) {
    case ProgramMode::Load:
        break;
    case ProgramMode::Check:
        // Looks only: no window, no message box and no single-instance place, so it runs
        // without a display and keeps no load from starting.
        try {
            const QCoreApplication application(argc, argv);
            UseProgramMessagePattern(platform::ApplicationTitle());
            return RunSetupCheck(db::SettingsFileName(platform::ExecutablePath()), std::cout);
        } catch (const platform::LoaderError& error) {
            std::cerr << platform::ApplicationTitle().toStdString() << ": " << error.what()
                      << std::endl;
            return exit_code::kCheckFailed;
        }
    case ProgramMode::Status:
        return ShowLoadStatus(line.json);
    case ProgramMode::Replay: {
        // Needs the database and the settings file, but no window and no terminal.
        const QCoreApplication application(argc, argv);
        UseProgramMessagePattern(platform::ApplicationTitle());
        return RunReplay(line.archives, db::SettingsFileName(platform::ExecutablePath()));
    }
    case ProgramMode::Live: {
        // A service of its own: no window, ever.
        const QCoreApplication application(argc, argv);
        UseProgramMessagePattern(platform::ApplicationTitle());
        return RunLive(db::SettingsFileName(platform::ExecutablePath()));
    }
    }
    // The terminal on the network, tuned by the settings file's optional Terminal section.
    DatabaseSteps steps{QString(), [] {
                            const QString settings =
                                db::SettingsFileName(platform::ExecutablePath());
                            return std::make_unique<terminal::NetworkTerminal>(
                                terminal::ReadTerminalOptions(settings));
                        }};
    return RunAttendanceLoader(argc, argv, steps);
}
