/*
 * Reads the loader's database settings from the settings file's database section and fills a
 * LoadSettings, starting from its defaults. Each key is read through a fresh section object.
 * Timeouts pass their lowest and highest accepted values to the section's number reader.
 */
#include "load_settings.h"

#include "common/settings_section.h"

namespace db {

namespace {

ProfileReader::SettingsSection section(const QString& settingsFile) {
    return {settingsFile, QString(DatabaseSection)};
}

std::chrono::seconds seconds(const QString& settingsFile, const QString& key,
                             std::chrono::seconds fallback, int highest) {
    return std::chrono::seconds(section(settingsFile)
                                    .Number(key, 1, highest, static_cast<int>(fallback.count()),
                                            QStringLiteral("seconds")));
}

} // namespace

LoadSettings ReadLoadSettings(const QString& settingsFile) {
    LoadSettings settings;
    const QString path = section(settingsFile).Value(QStringLiteral("LoadPath"));
    // An empty value keeps the default, and the comparison ignores case, so "Literal" and
    // "LITERAL" both select the literal path.
    if (path.isEmpty() || path.compare(u"batched", Qt::CaseInsensitive) == 0) {
        settings.path = LoadPath::Batched;
    } else if (path.compare(u"literal", Qt::CaseInsensitive) == 0) {
        settings.path = LoadPath::Literal;
    } else {
        section(settingsFile)
            .Refuse(QStringLiteral("LoadPath"), path, QStringLiteral("batched or literal"));
    }
    // The fallback is the struct's own default (120 seconds here, 180 below), so a missing key
    // leaves it unchanged.
    settings.lockTimeout =
        seconds(settingsFile, QStringLiteral("LockTimeout"), settings.lockTimeout, 32767);
    settings.stallTimeout =
        seconds(settingsFile, QStringLiteral("StallTimeout"), settings.stallTimeout, 86400);
    return settings;
}

} // namespace db
