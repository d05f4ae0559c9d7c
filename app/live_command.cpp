#include "live_command.h"

#include "check_previous.h"
#include "exit_codes.h"
#include "live_session.h"
#include "platform/errors.h"
#include "platform/executable.h"
#include "run_journal.h"
#include "terminal/network/network_terminal.h"

#include <iostream>

load::RunRecord ReconciliationRecord(const QDateTime& started, const LiveDatabase& database,
                                     const QStringList& errors, bool stopped) {
    load::RunRecord record;
    record.kind = load::RunKind::Reconciliation;
    record.started = started;
    record.errors = errors;
    database.DescribeRun(record);
    record.outcome = stopped ? load::RunOutcome::Stopped
                             : load::OutcomeOf(record.summary, !record.errors.isEmpty());
    record.ended = QDateTime::currentDateTime();
    return record;
}

void KeepLiveRecord(const load::RunRecord& record, const QString& settingsFile) {
    // Live mode has no exit code to change per record: FinishRun tells its problems itself.
    FinishRun(record, settingsFile, true, exit_code::kLiveEnded);
}

int RunLiveLoop(LiveParts& parts) {
    std::unique_ptr<terminal::NetworkTerminal> terminal;
    try {
        terminal = std::make_unique<terminal::NetworkTerminal>(
            terminal::ReadTerminalOptions(parts.settingsFile));
    } catch (const platform::LoaderError& error) {
        // The entry point of live mode: wrong terminal settings end it before the terminal is
        // reached.
        TellOnStandardError(error.text());
        return exit_code::kLiveFailed;
    }
    LiveSession session(parts, *terminal);
    return session.Run();
}

int RunLive(const QString& settingsFile) {
    LiveParts parts;
    parts.settingsFile = settingsFile;
    try {
        parts.settings = load::ReadLiveSettings(settingsFile);
    } catch (const platform::LoaderError& error) {
        // The entry point of live mode: a wrong setting ends it before anything is asked.
        TellOnStandardError(error.text());
        return exit_code::kLiveFailed;
    }
    InstanceGuard guard;
    try {
        if (guard.PreviousInstanceRunning(kLiveModeWindow, 1)) {
            TellOnStandardError(
                guard.RefusedByLiveMode()
                    ? QStringLiteral("live mode of this loader is running already; this one did "
                                     "not start")
                    : QStringLiteral("a load of this loader is running; live mode did not "
                                     "start"));
            return exit_code::kLiveBusy;
        }
    } catch (const platform::SystemError& error) {
        TellOnStandardError(error.text());
        return exit_code::kLiveFailed;
    }
    try {
        parts.database = std::make_unique<LiveDatabase>(settingsFile);
    } catch (const platform::LoaderError& error) {
        // The service is started again after a pause (Restart=on-failure): the database may be
        // back by then.
        TellOnStandardError(error.text());
        return exit_code::kLiveFailed;
    }
    return RunLiveLoop(parts);
}
