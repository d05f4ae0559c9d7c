#pragma once

#include <QString>

namespace ProfileReader {

// One section of the settings file, read key by key with the rules every section's values
// follow: a missing key or an empty value gives the default, and a value that is not what the
// key takes is an InputError naming the file, the section, the key and the value.
class SettingsSection {
public:
    SettingsSection(QString settingsFile, QString section)
        : settingsFile_(std::move(settingsFile)), section_(std::move(section)) {}

    // The value as the file holds it; empty when missing.
    QString Value(const QString& key) const;

    // Throws the error for key=value, which is not what the key takes; expected says what is
    // ("a number from 1 to 100", "0 or 1").
    [[noreturn]] void Refuse(const QString& key, const QString& value,
                             const QString& expected) const;

    // A whole number from low to high, in plain digits (no sign, no unit); missing or empty:
    // fallback. unit, when given, names what it counts in the error ("a number of seconds from
    // 1 to 600").
    int Number(const QString& key, int low, int high, int fallback,
               const QString& unit = QString()) const;
    // A switch: "0" or "1"; missing or empty: fallback.
    bool Flag(const QString& key, bool fallback) const;

private:
    QString settingsFile_;
    QString section_;
};

} // namespace ProfileReader
