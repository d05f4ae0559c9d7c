#include "terminal_options.h"

#include "common/profile_reader.h"
#include "platform/errors.h"

namespace terminal {

namespace {

QString section() {
    return QStringLiteral("Terminal");
}

[[noreturn]] void malformed(const QString& settingsFile, const QString& key, const QString& value,
                            const QString& expected) {
    throw platform::InputError(
        QStringLiteral("Settings file %1, section [%2]: %3=%4 is not valid; %5 is expected")
            .arg(settingsFile, section(), key, value, expected));
}

QString value(const QString& settingsFile, const QString& key) {
    return ProfileReader::ReadProfileString(settingsFile, section(), key, QString());
}

// A key of 0 or 1; empty or missing: false.
bool flag(const QString& settingsFile, const QString& key) {
    const QString text = value(settingsFile, key);
    if (!text.isEmpty() && text != u"0" && text != u"1") {
        malformed(settingsFile, key, text, QStringLiteral("0 or 1"));
    }
    return text == u"1";
}

// The longest clock skew that can be allowed: a day. The shortest is a minute, as a terminal
// tells whole seconds and its answer takes a while.
constexpr int kMaxClockSkewLimit = 1440;

} // namespace

TerminalOptions ReadTerminalOptions(const QString& settingsFile) {
    TerminalOptions options;

    const QString key = value(settingsFile, QStringLiteral("CommKey"));
    if (!key.isEmpty()) {
        bool digits = key.size() <= 10;
        for (const QChar c : key) {
            digits = digits && c >= u'0' && c <= u'9';
        }
        const qulonglong number = digits ? key.toULongLong() : 0;
        if (!digits || number > 0xFFFFFFFFULL) {
            malformed(settingsFile, QStringLiteral("CommKey"), key,
                      QStringLiteral("a number from 0 to 4294967295"));
        }
        options.commKey = static_cast<quint32>(number);
    }

    const QString transport = value(settingsFile, QStringLiteral("Transport"));
    if (transport.isEmpty() || transport.compare(u"auto", Qt::CaseInsensitive) == 0) {
        options.transport = TerminalTransport::Auto;
    } else if (transport.compare(u"tcp", Qt::CaseInsensitive) == 0) {
        options.transport = TerminalTransport::Tcp;
    } else if (transport.compare(u"udp", Qt::CaseInsensitive) == 0) {
        options.transport = TerminalTransport::Udp;
    } else {
        malformed(settingsFile, QStringLiteral("Transport"), transport,
                  QStringLiteral("auto, tcp or udp"));
    }

    options.clearAfterLoad = flag(settingsFile, QStringLiteral("ClearAfterLoad"));
    return options;
}

ClockOptions ReadClockOptions(const QString& settingsFile) {
    ClockOptions options;
    const QString skew = value(settingsFile, QStringLiteral("MaxClockSkew"));
    if (!skew.isEmpty()) {
        bool digits = skew.size() <= 4;
        for (const QChar c : skew) {
            digits = digits && c >= u'0' && c <= u'9';
        }
        const int minutes = digits ? skew.toInt() : 0;
        if (minutes < 1 || minutes > kMaxClockSkewLimit) {
            malformed(settingsFile, QStringLiteral("MaxClockSkew"), skew,
                      QStringLiteral("a number of minutes from 1 to %1").arg(kMaxClockSkewLimit));
        }
        options.maxSkewMinutes = minutes;
    }
    options.setClock = flag(settingsFile, QStringLiteral("SetClock"));
    return options;
}

} // namespace terminal
