/*
 * Reads one section's keys through ReadProfileString, which reads the settings file again on every
 * call. Number and Flag both start from Value, give their fallback on an empty text, and hand a
 * value that does not fit to Refuse, which throws an InputError naming the file, the section, the
 * key and the value.
 */
#include "settings_section.h"

#include "platform/errors.h"
#include "profile_reader.h"

namespace ProfileReader {

namespace {
// More digits than any range here allows, and few enough to fit an int.
constexpr qsizetype kMostDigits = 9;
} // namespace

QString SettingsSection::Value(const QString& key) const {
    return ReadProfileString(settingsFile_, section_, key, QString());
}

void SettingsSection::Refuse(const QString& key, const QString& value,
                             const QString& expected) const {
    throw platform::InputError(
        QStringLiteral("Settings file %1, section [%2]: %3=%4 is not valid; %5 is expected")
            .arg(settingsFile_, section_, key, value, expected));
}

int SettingsSection::Number(const QString& key, int low, int high, int fallback,
                            const QString& unit) const {
    const QString text = Value(key);
    if (text.isEmpty()) {
        return fallback;
    }
    // Nine digits at most keep toInt clear of overflow, since 999999999 is below the int maximum;
    // a sign, a blank or a tenth digit fails the test, while leading zeros pass ("007" reads as
    // 7).
    bool digits = text.size() <= kMostDigits;
    for (const QChar c : text) {
        digits = digits && c >= u'0' && c <= u'9';
    }
    const int parsed = digits ? text.toInt() : 0;
    if (!digits || parsed < low || parsed > high) {
        const QString number =
            unit.isEmpty() ? QStringLiteral("a number") : QStringLiteral("a number of ") + unit;
        // Refuse never returns, so a parsed value outside low to high is never returned.
        Refuse(key, text, QStringLiteral("%1 from %2 to %3").arg(number).arg(low).arg(high));
    }
    return parsed;
}

bool SettingsSection::Flag(const QString& key, bool fallback) const {
    const QString text = Value(key);
    if (text.isEmpty()) {
        return fallback;
    }
    if (text != u"0" && text != u"1") {
        Refuse(key, text, QStringLiteral("0 or 1"));
    }
    return text == u"1";
}

} // namespace ProfileReader
