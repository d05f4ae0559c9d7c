#include "load_settings.h"

#include "common/profile_reader.h"
#include "platform/errors.h"

namespace db {

namespace {

QString section() {
    return QStringLiteral("Database");
}

[[noreturn]] void malformed(const QString& settingsFile, const QString& key, const QString& value,
                            const QString& expected) {
    throw platform::InputError(
        QStringLiteral("Settings file %1, section [%2]: %3=%4 is not valid; %5 is expected")
            .arg(settingsFile, section(), key, value, expected));
}

std::chrono::seconds seconds(const QString& settingsFile, const QString& key,
                             std::chrono::seconds fallback, int highest) {
    const QString text = ProfileReader::ReadProfileString(settingsFile, section(), key, QString());
    if (text.isEmpty()) {
        return fallback;
    }
    bool number = text.size() <= 6;
    for (const QChar c : text) {
        number = number && c >= u'0' && c <= u'9';
    }
    const int value = number ? text.toInt() : 0;
    if (!number || value < 1 || value > highest) {
        malformed(settingsFile, key, text,
                  QStringLiteral("a number of seconds from 1 to %1").arg(highest));
    }
    return std::chrono::seconds(value);
}

} // namespace

LoadSettings ReadLoadSettings(const QString& settingsFile) {
    LoadSettings settings;
    const QString path =
        ProfileReader::ReadProfileString(settingsFile, section(), QStringLiteral("LoadPath"), {});
    if (path.isEmpty() || path.compare(u"batched", Qt::CaseInsensitive) == 0) {
        settings.path = LoadPath::Batched;
    } else if (path.compare(u"literal", Qt::CaseInsensitive) == 0) {
        settings.path = LoadPath::Literal;
    } else {
        malformed(settingsFile, QStringLiteral("LoadPath"), path,
                  QStringLiteral("batched or literal"));
    }
    settings.lockTimeout =
        seconds(settingsFile, QStringLiteral("LockTimeout"), settings.lockTimeout, 32767);
    settings.stallTimeout =
        seconds(settingsFile, QStringLiteral("StallTimeout"), settings.stallTimeout, 86400);
    return settings;
}

} // namespace db
