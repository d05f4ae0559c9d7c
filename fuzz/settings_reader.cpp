// The settings reader over any bytes: the parsing alone, then the same bytes as a real
// settings file read by the loader's settings readers.

#include "common/profile_reader.h"
#include "db/connection_logon.h"
#include "db/connection_settings.h"
#include "fuzz_check.h"
#include "platform/errors.h"
#include "terminal/network/terminal_options.h"

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <utility>

namespace {

// The names the loader reads, and one of a test's.
const std::array<std::pair<const char*, const char*>, 6> kNames{{
    {"Company List", "Schooldb"},
    {"DEFAULT", "SYSDBA"},
    {"Terminal", "CommKey"},
    {"Terminal", "Transport"},
    {"Terminal", "ClearAfterLoad"},
    {"S", "k"},
}};

// No value can hold a line end, so a result equal to this default says the key was not found.
const QString& notFound() {
    static const QString text = QStringLiteral("\n");
    return text;
}

QString settingsFile() {
    static QTemporaryDir folder;
    return folder.filePath(QStringLiteral("attendance-loader.ini"));
}

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    fuzz::Require(file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                      file.write(content) == content.size(),
                  "the settings file can be written", path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray content = fuzz::Bytes(data, size);
    std::array<QString, kNames.size()> values;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        values.at(i) =
            ProfileReader::FindProfileString(content, QLatin1String(kNames.at(i).first),
                                             QLatin1String(kNames.at(i).second), notFound());
        const QString& value = values.at(i);
        fuzz::Require(value == notFound() || (value.size() <= 2047 && !value.contains(u'\n')),
                      "a value is at most 2047 characters of one line", value);
    }
    if (content.size() > ProfileReader::MaxSettingsFileBytes) {
        return 0;
    }

    const QString path = settingsFile();
    writeFile(path, content);
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        fuzz::Require(ProfileReader::ReadProfileString(path, QLatin1String(kNames.at(i).first),
                                                       QLatin1String(kNames.at(i).second),
                                                       notFound()) == values.at(i),
                      "the file reads as its bytes do");
    }
    const db::ConnectionSettings settings = db::ReadConnectionSettings(path, QStringLiteral("PC"));
    fuzz::Require(settings.connectString.contains(u':'), "a connect string has its host part",
                  settings.connectString);
    fuzz::Require(settings.password.size() <= db::MaxPasswordLength,
                  "a password has at most 16 characters", settings.password);
    try {
        terminal::ReadTerminalOptions(path);
    } catch (const platform::InputError&) {
        // A malformed value of the Terminal section: the loader reports it.
    }
    return 0;
}
