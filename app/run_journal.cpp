#include "run_journal.h"

#include "app_logging.h"
#include "exit_codes.h"
#include "failure_command.h"
#include "load/run_history.h"
#include "load/state_folder.h"
#include "monitor_settings.h"
#include "platform/errors.h"

#include <QJsonDocument>
#include <optional>

int FinishRun(const load::RunRecord& record, const QString& settingsFile, bool unattended,
              int exitCode) {
    bool problem = false;
    const QJsonObject json = load::RunRecordJson(record);
    try {
        load::AppendToHistory(load::HistoryFile(), json);
    } catch (const platform::LoaderError& error) {
        // The load has ended as it ended; a history that cannot be kept is told beside it.
        qCWarning(lcApp, "%s", error.what());
        problem = true;
    }
    std::optional<MonitorSettings> monitor;
    try {
        monitor = ReadMonitorSettings(settingsFile);
    } catch (const platform::LoaderError& error) {
        // Told at every load, not only when a failure needs the command, so that a mistake
        // in the section is found before the failure it is there for.
        qCWarning(lcApp, "%s", error.what());
        problem = true;
    }
    const bool failed = !load::IsSuccess(record.outcome);
    if (failed && monitor && !monitor->onFailure.isEmpty()) {
        RunFailureCommand(monitor->onFailure, monitor->onFailureTimeout,
                          QJsonDocument(json).toJson(QJsonDocument::Compact) + '\n',
                          load::OutcomeName(record.outcome));
    }
    if (problem && unattended && exitCode == exit_code::kNormal) {
        return exit_code::kUnattendedReported;
    }
    return exitCode;
}
