// link-relay: forwards the TCP connections made to a local port to a target host:port, byte for
// byte, optionally slowed by a delay each way, and on SIGTERM or SIGINT prints how many round
// trips and bytes it passed on. Put it between the loader and its database server to see how
// chatty their exchange is, or how it fares on a slower network.

#include "link_relay.h"
#include "platform/errors.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <cmath>
#include <csignal>
#include <iostream>

namespace {

// Exit code for bad command-line input, kept apart from 1, which main returns for failures while
// relaying.
constexpr int RefusedExitCode = 2;
// Upper bound on --delay-ms: one minute.
constexpr double MaxDelayMs = 60000;

struct Endpoint {
    QString host;
    quint16 port = 0;
};

// "host:port", "[v6-address]:port", or (when a default host is given) a bare port.
Endpoint parseEndpoint(const QString& option, const QString& text, const QString& defaultHost) {
    // Group 1 is a bracketed IPv6 address, group 2 a host with no colons or brackets, group 3 the
    // port after either, group 4 a bare port; "[::1]:5432" gives 1 = "::1" and 3 = "5432", while
    // "8000" fills only 4.
    static const QRegularExpression form(
        QStringLiteral(R"(^(?:\[([^\]]+)\]|([^:\[\]]+)):(\d{1,5})$|^(\d{1,5})$)"));
    const QRegularExpressionMatch match = form.match(text);
    const QString portText =
        match.hasMatch() ? (match.captured(3).isEmpty() ? match.captured(4) : match.captured(3))
                         : QString();
    bool ok = false;
    // The pattern allows up to five digits, so "99999" matches it but is refused by the > 65535
    // check below.
    const uint port = portText.toUInt(&ok);
    if (!match.hasMatch() || !ok || port > 65535 ||
        (!match.captured(4).isEmpty() && defaultHost.isEmpty())) {
        throw platform::InputError(
            QStringLiteral("--%1 %2: HOST:PORT is expected").arg(option, text));
    }
    // At most one of groups 1 and 2 is set, so joining them yields whichever matched; the result
    // is empty only for a bare port.
    QString host = match.captured(1) + match.captured(2);
    return {host.isEmpty() ? defaultHost : host, static_cast<quint16>(port)};
}

int refuse(const QString& reason) {
    std::cerr << "link-relay: " << reason.toStdString() << "\nTry link-relay --help.\n";
    return RefusedExitCode;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Forwards TCP connections to a target, counting round trips and bytes; "
                       "prints the counts on SIGTERM or SIGINT."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("listen"),
                      QStringLiteral("Where to listen: [ADDRESS:]PORT, 0 for a free port "
                                     "(default 127.0.0.1:0)."),
                      QStringLiteral("ENDPOINT"), QStringLiteral("127.0.0.1:0")});
    parser.addOption({QStringLiteral("target"),
                      QStringLiteral("Where to forward to: HOST:PORT (required)."),
                      QStringLiteral("ENDPOINT")});
    parser.addOption({QStringLiteral("delay-ms"),
                      QStringLiteral("Milliseconds added to every byte in each direction."),
                      QStringLiteral("MS"), QStringLiteral("0")});
    // process() answers --help and rejects unknown options itself, ending the program before any
    // signal or socket is set up.
    parser.process(application);

    // The relay's thread inherits the blocked signals, so they are left for sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This must come before LinkRelay starts its thread; a thread made earlier would not inherit
    // the block and could take a signal's default action, ending the process before the counts are
    // printed.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        if (!parser.isSet(QStringLiteral("target"))) {
            throw platform::InputError(QStringLiteral("--target HOST:PORT is required"));
        }
        const Endpoint listen =
            parseEndpoint(QStringLiteral("listen"), parser.value(QStringLiteral("listen")),
                          QStringLiteral("127.0.0.1"));
        const Endpoint target = parseEndpoint(QStringLiteral("target"),
                                              parser.value(QStringLiteral("target")), QString());
        bool ok = false;
        const double delayMs = parser.value(QStringLiteral("delay-ms")).toDouble(&ok);
        if (!ok || !std::isfinite(delayMs) || delayMs < 0 || delayMs > MaxDelayMs) {
            throw platform::InputError(QStringLiteral("--delay-ms %1: 0 to %2 is expected")
                                           .arg(parser.value(QStringLiteral("delay-ms")))
                                           .arg(MaxDelayMs));
        }
        relay::LinkRelay relay(listen.host, listen.port, target.host, target.port);
        // Milliseconds become rounded microseconds: 1.5 gives 1500.
        relay.SetDelay(std::chrono::microseconds(std::llround(delayMs * 1000)));
        // Port() rather than listen.port, so that with a listen port of 0 the port the system
        // picked is printed.
        std::cout << "link-relay ready on " << listen.host.toStdString() << ':' << relay.Port()
                  << " -> " << target.host.toStdString() << ':' << target.port << std::endl;
        int signal = 0;
        // Blocks here until SIGINT or SIGTERM arrives; the relay keeps forwarding on its own
        // thread meanwhile.
        sigwait(&stopSignals, &signal);
        const relay::RelayCounts counts = relay.Counts();
        std::cout << "link-relay stopped: links " << counts.links << ", round trips "
                  << counts.roundTrips << ", bytes to target " << counts.bytesToTarget
                  << ", bytes to clients " << counts.bytesToClients << std::endl;
        // A failure of the relay's thread is reported after the counts and ends the run with 1.
        if (!relay.Failure().isEmpty()) {
            std::cerr << "link-relay: " << relay.Failure().toStdString() << std::endl;
            return 1;
        }
    } catch (const platform::InputError& error) {
        // Input errors, from parsing or from the relay's address lookup, exit with 2 and the help
        // hint; other loader errors exit with 1.
        return refuse(error.text());
    } catch (const platform::LoaderError& error) {
        std::cerr << "link-relay: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
