#include "live_settings.h"

#include "common/settings_section.h"

namespace load {

namespace {

// A day: live mode reconciles at least once between two school days.
constexpr int kMostReconcileMinutes = 1440;
// Below this a terminal busy with a long transfer would be taken for dead; above an hour a
// dead link would go unnoticed for most of a morning.
constexpr int kFewestSilenceSeconds = 5;
constexpr int kMostSilenceSeconds = 3600;

} // namespace

LiveSettings ReadLiveSettings(const QString& settingsFile) {
    LiveSettings settings;
    const ProfileReader::SettingsSection live(settingsFile, QStringLiteral("Live"));
    settings.reconcileMinutes =
        live.Number(QStringLiteral("ReconcileMinutes"), 1, kMostReconcileMinutes,
                    settings.reconcileMinutes, QStringLiteral("minutes"));
    settings.silenceSeconds =
        live.Number(QStringLiteral("SilenceSeconds"), kFewestSilenceSeconds, kMostSilenceSeconds,
                    settings.silenceSeconds, QStringLiteral("seconds"));
    return settings;
}

} // namespace load
