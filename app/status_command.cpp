/*
 * Reports load status from the run history and the [Monitor] settings, as text or compact JSON.
 * Any loader error on the way becomes an UNKNOWN status, and the status level becomes the exit
 * code.
 */
#include "status_command.h"

#include "app_logging.h"
#include "db/connection_settings.h"
#include "load/state_folder.h"
#include "load_status.h"
#include "platform/errors.h"
#include "platform/executable.h"

#include <QJsonDocument>
#include <iostream>

int ShowLoadStatus(bool json) {
    UseProgramMessagePattern(platform::ApplicationTitle());
    MonitorSettings settings;
    QString historyFile;
    LoadStatus status;
    try {
        // If reading fails here, settings keeps its default value and historyFile may stay empty.
        // Both are still passed to the output below.
        settings = ReadMonitorSettings(db::SettingsFileName(platform::ExecutablePath()));
        historyFile = load::HistoryFile();
        status =
            JudgeStatus(load::ReadHistory(historyFile), settings, QDateTime::currentDateTime());
    } catch (const platform::LoaderError& error) {
        // The answer itself: what keeps the status from being known is the reason of UNKNOWN.
        status = UnknownStatus(error.text());
    }
    const QString output =
        json ? QString::fromUtf8(QJsonDocument(StatusJson(status, settings, historyFile))
                                     .toJson(QJsonDocument::Compact))
             : StatusText(status, settings, historyFile);
    std::cout << output.toStdString() << std::endl;
    // The level's numeric value is the monitoring exit code, so its enumerators must keep 0 to 3
    // in order.
    return static_cast<int>(status.level);
}
