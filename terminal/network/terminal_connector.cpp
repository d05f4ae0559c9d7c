/*
 * Opens a command session with a terminal over TCP, over UDP, or over both in turn, and turns
 * every link failure into an outcome with an error code and a text instead of an exception. For
 * one transport the link is opened, wrapped in a CommandChannel and asked to connect; an
 * Unauthorised reply is followed by authentication with the configured key. In automatic mode TCP
 * goes first and UDP is tried only when TCP drew no connect reply; when both fail, the weightier
 * code is kept and both texts are joined.
 */
#include "terminal_connector.h"

#include "comm_key.h"
#include "protocol_codes.h"
#include "tcp_link.h"
#include "udp_link.h"

namespace terminal::network {

namespace {

// A link that went silent or was closed becomes ConnectNoAnswer, a wrong framing becomes
// ConnectWrongProtocol, and refusals and other errors become ConnectRefused.
qint32 codeOfFailure(LinkFailure failure) {
    switch (failure) {
    case LinkFailure::NoAnswer:
    case LinkFailure::Closed:
        return ConnectNoAnswer;
    case LinkFailure::ForeignProtocol:
    case LinkFailure::Garbled:
        return ConnectWrongProtocol;
    case LinkFailure::Refused:
    case LinkFailure::Broken:
        break;
    }
    return ConnectRefused;
}

// The more telling of two failures: what answered says more than what did not.
int weight(qint32 errorCode) {
    switch (errorCode) {
    case ConnectWrongProtocol:
        return 5;
    case ConnectUnauthorised:
        return 4;
    case ConnectRejected:
        return 3;
    case ConnectRefused:
        return 2;
    default:
        return 1;
    }
}

ConnectOutcome failed(qint32 errorCode, const QString& text) {
    return {nullptr, errorCode, text};
}

ConnectOutcome connectOver(bool tcp, const SocketAddress& address, const TerminalOptions& options) {
    try {
        std::unique_ptr<PacketLink> link;
        if (tcp) {
            link = TcpLink::Connect(address, DeadlineIn(options.connectTimeout));
        } else {
            link = UdpLink::Open(address);
        }
        // The label is read here because the link is moved into the channel on the next line.
        const QString label = link->Label();
        auto channel = std::make_unique<CommandChannel>(
            std::move(link), ChannelTimeouts{options.replyTimeout, options.prepareTimeout,
                                             options.udpTries, options.slowestTransferRate});
        // The connect reply waits connectTimeout, not the reply timeout given to the channel.
        const Reply reply = channel->OpenSession(options.connectTimeout);
        if (reply.code == code::Ok) {
            return {std::move(channel), ConnectOk, QString()};
        }
        if (reply.code != code::Unauthorised) {
            return failed(ConnectRejected, QStringLiteral("%1: the terminal answered the connect "
                                                          "request with %2")
                                               .arg(label, ReplyCodeText(reply.code)));
        }
        if (!options.commKey) {
            return failed(ConnectUnauthorised,
                          QStringLiteral("%1: the terminal asks for its communication key, and "
                                         "none is set (CommKey in section [Terminal])")
                              .arg(label));
        }
        // The key goes together with the session number that OpenSession obtained, so this step
        // has to follow the connect on the same channel.
        const Reply proof = channel->Command(
            code::Authenticate, AuthenticationData(*options.commKey, channel->Session()));
        if (proof.code != code::Ok) {
            return failed(ConnectUnauthorised,
                          QStringLiteral("%1: the terminal refused the communication key (%2)")
                              .arg(label, ReplyCodeText(proof.code)));
        }
        return {std::move(channel), ConnectOk, QString()};
    } catch (const LinkError& error) {
        // The terminal's interface answers a connect with an error code, not an error: the
        // failure becomes the outcome's code, its text the outcome's text.
        return failed(codeOfFailure(error.Failure()), error.text());
    }
}

} // namespace

ConnectOutcome ConnectTerminal(const SocketAddress& address, const TerminalOptions& options) {
    if (options.transport != TerminalTransport::Auto) {
        return connectOver(options.transport == TerminalTransport::Tcp, address, options);
    }
    // A failing TCP attempt may take up to connectTimeout for the connection and as long again for
    // the connect reply before UDP is started.
    ConnectOutcome overTcp = connectOver(true, address, options);
    // A connect reply, even a refusal, shows the terminal speaks TCP.
    if (overTcp.channel || overTcp.errorCode == ConnectUnauthorised ||
        overTcp.errorCode == ConnectRejected) {
        return overTcp;
    }
    ConnectOutcome overUdp = connectOver(false, address, options);
    if (overUdp.channel) {
        return overUdp;
    }
    // For example, TCP refused (weight 2) and UDP garbled (ConnectWrongProtocol, weight 5) give
    // ConnectWrongProtocol; on equal weights TCP's code is kept.
    const qint32 errorCode = weight(overTcp.errorCode) >= weight(overUdp.errorCode)
                                 ? overTcp.errorCode
                                 : overUdp.errorCode;
    // Both texts are kept, TCP first, so the message shows why each transport failed.
    return failed(errorCode, overTcp.errorText + QStringLiteral("; ") + overUdp.errorText);
}

} // namespace terminal::network
