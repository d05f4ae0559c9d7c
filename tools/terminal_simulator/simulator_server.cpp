/*
 * Serves a simulated terminal over UDP and TCP on one address and port, and feeds it sign-in
 * records. Datagrams from every sender go through one paced outbox to a single UDP session, which
 * a sender takes over only when its own request opens a session. Each TCP link gets its own
 * session, frame reader, outbox and idle timer, and stays in tcpLinks_ until it disconnects. Every
 * answer passes through the fault injector before it is written. Records that come while the
 * device is paused wait in held_ until a timer adds them; each added record may be pushed as an
 * event, and a second timer resends UDP events left unanswered.
 */
#include "simulator_server.h"

#include "platform/errors.h"
#include "record_feed.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace simulator {

namespace {

// Ports tried when any free port will do, before giving up.
constexpr int FreePortAttempts = 20;
// A terminal sends an unanswered event again about a second later, 3 sends in all.
constexpr auto EventResendAfter = std::chrono::milliseconds(1000);
constexpr int EventSends = 3;
// How often the unanswered UDP events are looked at, so a resend may come up to 100 ms after its
// second has passed.
constexpr int ResendCheckMs = 100;
// How often a paused device is looked at while records wait for its pause to end.
constexpr int HeldCheckMs = 50;
// Records held back while paused: beyond these, a record is told and passed over.
constexpr qsizetype HeldLimit = 100000;

} // namespace

// The UDP outbox's second argument always reports 0, where each TCP link's outbox reports its
// socket's bytesToWrite instead.
SimulatorServer::SimulatorServer(const SimulatorOptions& options, SimulatedDevice& device,
                                 FaultInjector& faults)
    : options_(options), device_(device), faults_(faults),
      udpOutbox_(new PacedOutbox(
          pauseAfterData(), []() { return qint64(0); }, this)) {
    // Both timers run only while they have work: TakeRecord starts heldTimer_ and releaseHeld
    // stops it once held_ is empty; pushEvent starts resendTimer_ and sendUnansweredAgain stops it
    // once nothing is unanswered.
    heldTimer_.setInterval(HeldCheckMs);
    connect(&heldTimer_, &QTimer::timeout, this, &SimulatorServer::releaseHeld);
    resendTimer_.setInterval(ResendCheckMs);
    connect(&resendTimer_, &QTimer::timeout, this, &SimulatorServer::sendUnansweredAgain);
}

void SimulatorServer::TakeRecord(const terminal::DeviceRecord& record, const QString& source) {
    // A record also waits when earlier records are still held after the pause has ended, so it
    // cannot overtake them before releaseHeld has added them.
    if (!held_.isEmpty() || device_.Paused()) {
        // A paused terminal takes no sign-ins: the record is made once it is enabled again.
        if (held_.size() >= HeldLimit) {
            TellInputProblem(QStringLiteral("%1: %2 records wait for the device's pause to end "
                                            "already, passed over")
                                 .arg(source)
                                 .arg(HeldLimit));
            return;
        }
        held_.append({record, source});
        // Starting the timer again while it runs only restarts its interval.
        heldTimer_.start();
        return;
    }
    addRecord(record, source);
}

void SimulatorServer::releaseHeld() {
    // Stops at the first record that finds the device paused again; the rest stay in order for the
    // next tick.
    while (!held_.isEmpty() && !device_.Paused()) {
        const auto [record, source] = held_.takeFirst();
        addRecord(record, source);
    }
    if (held_.isEmpty()) {
        heldTimer_.stop();
    }
}

void SimulatorServer::addRecord(const terminal::DeviceRecord& record, const QString& source) {
    QByteArray payload;
    try {
        // AddRecord both stores the record in the log and returns the payload of its event.
        payload = device_.AddRecord(record, options_, source);
    } catch (const platform::InputError& error) {
        // The answer to a record the device cannot hold: told, and passed over.
        TellInputProblem(error.text() + QStringLiteral(", passed over"));
        return;
    }
    // The record stays in the log even when the fault drops its event.
    if (!faults_.DropEvent()) {
        pushEvent(payload);
    }
}

void SimulatorServer::pushEvent(const QByteArray& payload) {
    // Each link gets a packet built from its own session; links already closing are skipped.
    for (const std::shared_ptr<TcpLinkState>& link : std::as_const(tcpLinks_)) {
        if (!link->closing && link->session.open && link->session.eventsRegistered) {
            link->push(device_.EventPacketFor(link->session, payload));
        }
    }
    if (udpSession_.open && udpSession_.eventsRegistered) {
        // Only the peer that last opened the UDP session gets the event, and the resend check is
        // started for it.
        pushDatagram(device_.EventPacketFor(udpSession_, payload));
        resendTimer_.start();
    }
}

void SimulatorServer::pushDatagram(const QByteArray& packet) {
    for (const QByteArray& sent : faults_.OutgoingDatagrams(packet)) {
        udp_.writeDatagram(sent, udpPeer_, udpPeerPort_);
    }
}

void SimulatorServer::sendUnansweredAgain() {
    const auto now = std::chrono::steady_clock::now();
    QList<SentEvent>& unanswered = udpSession_.unanswered;
    // The index moves on only when the event is kept, because removeAt shifts the next event into
    // the current place.
    for (qsizetype index = 0; index < unanswered.size();) {
        SentEvent& event = unanswered[index];
        if (now - event.lastSent < EventResendAfter) {
            ++index;
        } else if (event.sends >= EventSends) {
            // An event whose sends count has reached 3 is dropped at the first check a second
            // after its last send.
            unanswered.removeAt(index); // given up: it stays in the log
        } else {
            ++event.sends;
            event.lastSent = now;
            pushDatagram(event.packet);
            ++index;
        }
    }
    if (unanswered.isEmpty()) {
        resendTimer_.stop();
    }
}

int SimulatorServer::pauseAfterData() const {
    // Trickle wins over the terminal's own pause: trickleMs 200 with packetDelayMs 20 gives 200.
    return options_.faults.trickleMs > 0 ? options_.faults.trickleMs : options_.packetDelayMs;
}

void SimulatorServer::Start() {
    QHostAddress address;
    // setAddress accepts only a literal address, so a host name such as localhost is refused here.
    if (!address.setAddress(options_.address)) {
        throw platform::InputError(
            QStringLiteral("--address %1: not a numeric network address").arg(options_.address));
    }
    const auto failure = [this](const QString& transport, const QString& reason) {
        return platform::InputError(QStringLiteral("cannot listen on %1:%2 over %3: %4")
                                        .arg(options_.address)
                                        .arg(options_.port)
                                        .arg(transport, reason));
    };
    // Only port 0 retries; a fixed port gets one attempt, so any failure throws at once.
    const int attempts = options_.port == 0 ? FreePortAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        quint16 port = options_.port;
        if (options_.tcp) {
            // With port 0, listen picks a free port, and serverPort gives that number so UDP binds
            // the same one.
            if (!tcp_.listen(address, port)) {
                throw failure(QStringLiteral("TCP"), tcp_.errorString());
            }
            port = tcp_.serverPort();
        }
        // With UDP off the TCP port is kept; with UDP on, port_ is UDP's local port, which equals
        // TCP's whenever TCP listened too.
        if (!options_.udp || udp_.bind(address, port)) {
            port_ = options_.udp ? udp_.localPort() : port;
            break;
        }
        // With a free port chosen for TCP, the same UDP port may be taken: try another.
        tcp_.close();
        if (attempt + 1 == attempts) {
            throw failure(QStringLiteral("UDP"), udp_.errorString());
        }
    }
    // Connected only after listening succeeded, so a throw above leaves no handlers behind.
    connect(&tcp_, &QTcpServer::newConnection, this, &SimulatorServer::acceptLinks);
    connect(&udp_, &QUdpSocket::readyRead, this, &SimulatorServer::readDatagrams);
}

QString SimulatorServer::Endpoint() const {
    const QString transports = options_.tcp && options_.udp ? QStringLiteral("tcp+udp")
                               : options_.tcp               ? QStringLiteral("tcp")
                                                            : QStringLiteral("udp");
    return QStringLiteral("%1:%2 (%3)").arg(options_.address).arg(port_).arg(transports);
}

void SimulatorServer::readDatagrams() {
    while (udp_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = udp_.receiveDatagram();
        // The fault injector's copy count decides how many times the datagram is answered, so a
        // duplicated datagram is served twice.
        const int copies = faults_.IncomingCopies();
        for (int copy = 0; copy < copies; ++copy) {
            // The bytes and sender are captured by value, because the request may be served later,
            // after the answers queued before it.
            udpOutbox_->Serve([this, bytes = datagram.data(), sender = datagram.senderAddress(),
                               port = static_cast<quint16>(datagram.senderPort())]() {
                return answerDatagram(bytes, sender, port);
            });
        }
    }
}

PacedOutbox::Served SimulatorServer::answerDatagram(const QByteArray& datagram,
                                                    const QHostAddress& sender,
                                                    quint16 senderPort) {
    PacedOutbox::Served served;
    // Answers go back to this request's sender, not to udpPeer_, so a sender without the session
    // still gets its reply.
    served.write = [this, sender, senderPort](const QByteArray& packet) {
        for (const QByteArray& sent : faults_.OutgoingDatagrams(packet)) {
            udp_.writeDatagram(sent, sender, senderPort);
        }
    };
    // The device is not consulted, so the UDP session stays as it was.
    if (faults_.ForeignProtocol()) {
        served.answer.packets = {FaultInjector::ForeignFrame()};
        return served;
    }
    const QString peer = QStringLiteral("%1:%2").arg(sender.toString()).arg(senderPort);
    if (udpSession_.peer != peer) {
        // Another sender: only a connect of its own gives it a session.
        DeviceSession fresh;
        fresh.peer = peer;
        served.answer = device_.Handle(fresh, datagram, false);
        // The fresh session replaces the current one, and with it the peer that events go to, only
        // when Handle left it open.
        if (fresh.open) {
            udpSession_ = fresh;
            udpPeer_ = sender;
            udpPeerPort_ = senderPort;
        }
    } else {
        served.answer = device_.Handle(udpSession_, datagram, false);
    }
    return served;
}

void SimulatorServer::acceptLinks() {
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        serveLink(socket);
    }
}

void SimulatorServer::serveLink(QTcpSocket* socket) {
    // The state is shared by tcpLinks_ and the lambdas below; the disconnected handler takes it
    // out of the hash.
    auto link = std::make_shared<TcpLinkState>();
    tcpLinks_.insert(socket, link);
    connect(socket, &QTcpSocket::disconnected, this,
            [this, socket]() { tcpLinks_.remove(socket); });
    // The idle timer is the socket's child, so it goes with the socket; with idleTimeoutMs 0 it is
    // never started.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    if (options_.faults.idleTimeoutMs > 0) {
        idle->start(options_.faults.idleTimeoutMs);
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);

    auto* outbox = new PacedOutbox(
        pauseAfterData(), [socket]() { return socket->bytesToWrite(); }, socket);
    connect(idle, &QTimer::timeout, socket, [this, socket, idle, outbox]() {
        // A device that prepares a data set is at work on the link, not idle; the wait starts
        // again with the answer's first packet.
        if (outbox->Preparing()) {
            idle->start(options_.faults.idleTimeoutMs);
            return;
        }
        socket->disconnectFromHost();
    });
    // closing is set first so that send, push and readyRead ignore everything that follows.
    const auto close = [socket, link, outbox]() {
        link->closing = true;
        outbox->Stop();
        socket->disconnectFromHost();
    };
    connect(socket, &QTcpSocket::disconnected, outbox, &PacedOutbox::Stop);

    const auto send = [this, socket, link, idle, close](const QByteArray& packet) {
        if (link->closing) {
            return;
        }
        // Traffic either way keeps the link from counting as idle.
        if (options_.faults.idleTimeoutMs > 0) {
            idle->start(options_.faults.idleTimeoutMs);
        }
        // OutgoingStream may change the bytes and may ask for the link to be closed once a byte
        // limit is passed.
        const FaultInjector::StreamBytes out = faults_.OutgoingStream(packet);
        socket->write(out.bytes);
        if (out.closeLink) {
            close();
        }
    };
    // An event pushed is the terminal's own traffic: unlike a reply it does not keep the link
    // from counting as idle, which the client's requests (and answers to events) do.
    // It holds its state weakly: the state holds it.
    link->push = [this, socket, outbox,
                  state = std::weak_ptr<TcpLinkState>(link)](const QByteArray& packet) {
        // Once the link state is gone, the lock fails and nothing is written.
        const std::shared_ptr<TcpLinkState> alive = state.lock();
        if (!alive || alive->closing) {
            return;
        }
        const FaultInjector::StreamBytes out = faults_.OutgoingStream(packet);
        socket->write(out.bytes);
        if (out.closeLink) {
            alive->closing = true;
            outbox->Stop();
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QTcpSocket::readyRead, this,
            [this, socket, link, idle, send, close, outbox]() {
                // Read even when closing, so the socket's buffer is emptied and the bytes are
                // dropped.
                const QByteArray bytes = socket->readAll();
                if (link->closing) {
                    return;
                }
                if (options_.faults.idleTimeoutMs > 0) {
                    idle->start(options_.faults.idleTimeoutMs);
                }
                if (faults_.ForeignProtocol()) {
                    // Written straight to the socket, past the outbox and the stream faults, and
                    // the reader is never fed.
                    socket->write(FaultInjector::ForeignFrame());
                    return;
                }
                link->reader.Append(bytes.constData(), bytes.size());
                QByteArray packet;
                // One read may hold several frames or part of one; each whole packet is queued,
                // and NeedMore leaves the partial frame in the reader.
                for (;;) {
                    const auto status = link->reader.Next(packet);
                    if (status == terminal::network::TcpFrameReader::Status::NeedMore) {
                        return;
                    }
                    if (status != terminal::network::TcpFrameReader::Status::Packet) {
                        // Not this protocol: a terminal hangs up.
                        close();
                        return;
                    }
                    outbox->Serve([this, link, send, close, packet]() {
                        PacedOutbox::Served served;
                        served.write = send;
                        // Checked again when served, because the link may have closed while
                        // earlier answers were being paced.
                        if (link->closing) {
                            return served;
                        }
                        // true tells Handle that the request came over TCP.
                        served.answer = device_.Handle(link->session, packet, true);
                        if (served.answer.endLink) {
                            // An answer that ends the link closes it only after the answer has
                            // been sent.
                            served.whenSent = close;
                        }
                        return served;
                    });
                }
            });
}

} // namespace simulator
