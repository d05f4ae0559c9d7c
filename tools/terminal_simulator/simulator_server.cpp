#include "simulator_server.h"

#include "platform/errors.h"
#include "terminal/network/tcp_frame.h"

#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace simulator {

namespace {

// Ports tried when any free port will do, before giving up.
constexpr int FreePortAttempts = 20;

} // namespace

SimulatorServer::SimulatorServer(const SimulatorOptions& options, SimulatedDevice& device,
                                 FaultInjector& faults)
    : options_(options), device_(device), faults_(faults),
      udpOutbox_(new PacedOutbox(
          pauseAfterData(), []() { return qint64(0); }, this)) {}

int SimulatorServer::pauseAfterData() const {
    return options_.faults.trickleMs > 0 ? options_.faults.trickleMs : options_.packetDelayMs;
}

void SimulatorServer::Start() {
    QHostAddress address;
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
    const int attempts = options_.port == 0 ? FreePortAttempts : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        quint16 port = options_.port;
        if (options_.tcp) {
            if (!tcp_.listen(address, port)) {
                throw failure(QStringLiteral("TCP"), tcp_.errorString());
            }
            port = tcp_.serverPort();
        }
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
        const int copies = faults_.IncomingCopies();
        for (int copy = 0; copy < copies; ++copy) {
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
    served.write = [this, sender, senderPort](const QByteArray& packet) {
        for (const QByteArray& sent : faults_.OutgoingDatagrams(packet)) {
            udp_.writeDatagram(sent, sender, senderPort);
        }
    };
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
        if (fresh.open) {
            udpSession_ = fresh;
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
    struct Link {
        DeviceSession session;
        terminal::network::TcpFrameReader reader;
        bool closing = false;
    };
    auto link = std::make_shared<Link>();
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
        const FaultInjector::StreamBytes out = faults_.OutgoingStream(packet);
        socket->write(out.bytes);
        if (out.closeLink) {
            close();
        }
    };
    connect(socket, &QTcpSocket::readyRead, this,
            [this, socket, link, idle, send, close, outbox]() {
                const QByteArray bytes = socket->readAll();
                if (link->closing) {
                    return;
                }
                if (options_.faults.idleTimeoutMs > 0) {
                    idle->start(options_.faults.idleTimeoutMs);
                }
                if (faults_.ForeignProtocol()) {
                    socket->write(FaultInjector::ForeignFrame());
                    return;
                }
                link->reader.Append(bytes.constData(), bytes.size());
                QByteArray packet;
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
                        if (link->closing) {
                            return served;
                        }
                        served.answer = device_.Handle(link->session, packet, true);
                        if (served.answer.endLink) {
                            served.whenSent = close;
                        }
                        return served;
                    });
                }
            });
}

} // namespace simulator
