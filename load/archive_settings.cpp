#include "archive_settings.h"

#include "common/settings_section.h"

namespace load {

namespace {

// A hundred years: longer than any school keeps attendance.
constexpr int kMostDays = 36500;
// A terabyte: far more than a terminal's records fill in a lifetime.
constexpr int kMostMegabytes = 1000000;

} // namespace

ArchiveSettings ReadArchiveSettings(const QString& settingsFile) {
    ArchiveSettings settings;
    const ProfileReader::SettingsSection archive(settingsFile, QStringLiteral("Archive"));
    settings.enabled = archive.Flag(QStringLiteral("Enabled"), settings.enabled);
    settings.keepDays = archive.Number(QStringLiteral("KeepDays"), 1, kMostDays, settings.keepDays,
                                       QStringLiteral("days"));
    settings.maxMegabytes = archive.Number(QStringLiteral("MaxMegabytes"), 1, kMostMegabytes,
                                           settings.maxMegabytes, QStringLiteral("megabytes"));
    return settings;
}

} // namespace load
