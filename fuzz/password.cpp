// The stored password's decoding over any text: unmasking is its own inverse, a decoded
// password keeps its limits, and every password the scrambler accepts comes back, also through
// a settings file's text.

#include "common/profile_reader.h"
#include "db/connection_logon.h"
#include "db/connection_settings.h"
#include "fuzz_check.h"
#include "platform/errors.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <cstring>

namespace {

void checkDecoding(const QString& scrambled) {
    const QString unmasked = db::UnmaskText(scrambled);
    fuzz::Require(unmasked.size() == scrambled.size(), "unmasking keeps the length");
    fuzz::Require(db::UnmaskText(unmasked) == scrambled, "unmasking twice gives the text back");

    const QString password = db::DecodePassword(scrambled);
    fuzz::Require(password.size() <= db::MaxPasswordLength, "a password has at most 16 characters",
                  password);
    fuzz::Require(password.isEmpty() ||
                      (password.front().unicode() > 32 && password.back().unicode() > 32),
                  "a password has no blank or control character at its ends", password);
}

void checkScrambling(const QString& password, quint32 seed) {
    QRandomGenerator random(seed);
    QString scrambled;
    try {
        scrambled = db::ScramblePassword(password, random);
    } catch (const platform::InputError&) {
        return; // no password the settings file can carry
    }
    fuzz::Require(db::DecodePassword(scrambled) == password, "a scrambled password comes back",
                  password);
    const QByteArray settings =
        "[DEFAULT]\nSYSDBA=" + db::QuotedSettingsValue(scrambled).toUtf8() + "\n";
    const QString stored = ProfileReader::FindProfileString(settings, QStringLiteral("DEFAULT"),
                                                            QStringLiteral("SYSDBA"), QString());
    fuzz::Require(db::DecodePassword(stored) == password,
                  "a scrambled password comes back from the settings file", password);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    // The text as the settings file gives it, and as any UTF-16 code units, lone surrogates
    // included.
    const QString text = QString::fromUtf8(bytes);
    QString units(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(units.data(), bytes.constData(), units.size() * sizeof(QChar));
    const quint32 seed = size >= 4 ? qFromLittleEndian<quint32>(data) : 0;
    for (const QString& scrambled : {text, units}) {
        checkDecoding(scrambled);
        checkScrambling(scrambled, seed);
        checkScrambling(db::DecodePassword(scrambled), seed);
    }
    return 0;
}
