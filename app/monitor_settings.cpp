#include "monitor_settings.h"

#include "common/settings_section.h"

#include <algorithm>

namespace {

// A year: a load older than that is no longer a question of a warning.
constexpr int kMostHours = 8760;
// A failure command that needs more than ten minutes holds the next scheduled load back.
constexpr int kMostTimeoutSeconds = 600;

} // namespace

MonitorSettings ReadMonitorSettings(const QString& settingsFile) {
    MonitorSettings settings;
    const ProfileReader::SettingsSection monitor(settingsFile, QStringLiteral("Monitor"));
    const QString hours = QStringLiteral("hours");
    settings.warnAfterHours = monitor.Number(QStringLiteral("WarnAfterHours"), 1, kMostHours,
                                             settings.warnAfterHours, hours);
    // A critical limit below the warning's would skip the warning altogether.
    settings.criticalAfterHours =
        monitor.Number(QStringLiteral("CriticalAfterHours"), settings.warnAfterHours, kMostHours,
                       std::max(settings.criticalAfterHours, settings.warnAfterHours), hours);
    settings.onFailure = monitor.Value(QStringLiteral("OnFailure"));
    settings.onFailureTimeout = std::chrono::seconds(monitor.Number(
        QStringLiteral("OnFailureTimeoutSeconds"), 1, kMostTimeoutSeconds,
        static_cast<int>(settings.onFailureTimeout.count()), QStringLiteral("seconds")));
    return settings;
}
