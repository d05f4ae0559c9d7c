/*
 * Reads the optional section "Terminal" of a settings file into the terminal, clock and
 * log-warning options. Each read goes through a SettingsSection made afresh for the file and
 * section. An empty or missing value keeps the struct's default, and a value a key does not allow
 * goes to Refuse through malformed, which is declared not to return. Fields not read here, such as
 * the timeouts other than PrepareTimeout, keep the defaults of the option structs.
 */
#include "terminal_options.h"

#include "common/settings_section.h"

namespace terminal {

namespace {

ProfileReader::SettingsSection section(const QString& settingsFile) {
    return {settingsFile, QStringLiteral("Terminal")};
}

// Declared noreturn, so callers need no value or branch after a call.
[[noreturn]] void malformed(const QString& settingsFile, const QString& key, const QString& value,
                            const QString& expected) {
    section(settingsFile).Refuse(key, value, expected);
}

QString value(const QString& settingsFile, const QString& key) {
    return section(settingsFile).Value(key);
}

// A key of 0 or 1; empty or missing: false.
bool flag(const QString& settingsFile, const QString& key) {
    const QString text = value(settingsFile, key);
    // Only the exact texts "0" and "1" pass; "yes" or "true" is refused.
    if (!text.isEmpty() && text != u"0" && text != u"1") {
        malformed(settingsFile, key, text, QStringLiteral("0 or 1"));
    }
    return text == u"1";
}

// A whole number from low to high; empty or missing: the default.
int number(const QString& settingsFile, const QString& key, int low, int high, int fallback) {
    return section(settingsFile).Number(key, low, high, fallback);
}

// The longest clock skew that can be allowed: a day. The shortest is a minute, as a terminal
// tells whole seconds and its answer takes a while.
constexpr int kMaxClockSkewLimit = 1440;
// Public clients wait up to a minute for a terminal to prepare its log; ten minutes is the
// most a scheduled load may sit waiting for one.
constexpr int kPrepareTimeoutLimit = 600;
constexpr int kDefaultPrepareSeconds = 60;

constexpr QLatin1String kRecord16OrderKey("Record16Order");

QString orderName(network::Record16Order order) {
    return order == network::Record16Order::VerifyFirst ? QStringLiteral("verify-first")
                                                        : QStringLiteral("state-first");
}

} // namespace

TerminalOptions ReadTerminalOptions(const QString& settingsFile) {
    TerminalOptions options;

    const QString key = value(settingsFile, QStringLiteral("CommKey"));
    if (!key.isEmpty()) {
        // The digits are checked one by one, so signs, spaces and hex are refused, and the limit
        // of ten digits keeps the value inside 64 bits.
        bool digits = key.size() <= 10;
        for (const QChar c : key) {
            digits = digits && c >= u'0' && c <= u'9';
        }
        const qulonglong number = digits ? key.toULongLong() : 0;
        // Ten digits can still exceed 32 bits: 4294967295 is taken and 4294967296 is refused.
        if (!digits || number > 0xFFFFFFFFULL) {
            malformed(settingsFile, QStringLiteral("CommKey"), key,
                      QStringLiteral("a number from 0 to 4294967295"));
        }
        options.commKey = static_cast<quint32>(number);
    }

    const QString transport = value(settingsFile, QStringLiteral("Transport"));
    // Transport names match regardless of case: "TCP" and "Tcp" both select TCP; an empty value
    // means auto.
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
    // The value is given in seconds and kept in milliseconds: 90 becomes 90000 ms; 0 or 601 is
    // refused.
    options.prepareTimeout =
        std::chrono::seconds(number(settingsFile, QStringLiteral("PrepareTimeout"), 1,
                                    kPrepareTimeoutLimit, kDefaultPrepareSeconds));

    const QString order = value(settingsFile, kRecord16OrderKey);
    // The accepted names come from orderName, so the names matched here and the ones shown in
    // messages and in Record16OrderSetting are the same.
    if (order.isEmpty() ||
        order.compare(orderName(network::Record16Order::VerifyFirst), Qt::CaseInsensitive) == 0) {
        options.record16Order = network::Record16Order::VerifyFirst;
    } else if (order.compare(orderName(network::Record16Order::StateFirst), Qt::CaseInsensitive) ==
               0) {
        options.record16Order = network::Record16Order::StateFirst;
    } else {
        malformed(settingsFile, kRecord16OrderKey, order,
                  QStringLiteral("%1 or %2")
                      .arg(orderName(network::Record16Order::VerifyFirst),
                           orderName(network::Record16Order::StateFirst)));
    }
    return options;
}

ClockOptions ReadClockOptions(const QString& settingsFile) {
    ClockOptions options;
    // The fallback is the struct's own maxSkewMinutes, so the default is set only where
    // ClockOptions defines it.
    options.maxSkewMinutes = number(settingsFile, QStringLiteral("MaxClockSkew"), 1,
                                    kMaxClockSkewLimit, options.maxSkewMinutes);
    options.setClock = flag(settingsFile, QStringLiteral("SetClock"));
    return options;
}

QString Record16OrderSetting(network::Record16Order order) {
    // For example, StateFirst gives "Record16Order=state-first".
    return kRecord16OrderKey + QLatin1Char('=') + orderName(order);
}

int ReadWarnLogFull(const QString& settingsFile) {
    // Percent from 1 to 100; empty or missing gives DefaultWarnLogFull, 80.
    return number(settingsFile, QStringLiteral("WarnLogFull"), 1, 100, DefaultWarnLogFull);
}

} // namespace terminal
