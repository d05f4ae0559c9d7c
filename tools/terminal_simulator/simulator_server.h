#pragma once

#include "fault_injector.h"
#include "paced_outbox.h"
#include "simulated_device.h"
#include "simulator_options.h"
#include "terminal/network/tcp_frame.h"

#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <QUdpSocket>
#include <memory>

namespace simulator {

// The simulated terminal on the network: UDP datagrams and TCP links on one address and port,
// each request handed to the device and its answer sent back through the fault injector, at
// the device's pace (PacedOutbox).
class SimulatorServer : public QObject {
    Q_OBJECT

public:
    SimulatorServer(const SimulatorOptions& options, SimulatedDevice& device,
                    FaultInjector& faults);

    // Starts listening; throws platform::InputError when the address or port cannot be used.
    void Start();
    // "ADDRESS:PORT (tcp+udp)", once started.
    QString Endpoint() const;

    // A sign-in: the record goes into the device's log and is pushed as an attendance event to
    // every session registered for events (unless the faults drop it); while the device is
    // paused it waits, and goes in once the pause ends. A record the device cannot hold is told
    // on standard error, naming source, and passed over.
    void TakeRecord(const terminal::DeviceRecord& record, const QString& source);

private:
    // One TCP link: its session, the frames read so far, and how an event is pushed on it.
    struct TcpLinkState {
        DeviceSession session;
        terminal::network::TcpFrameReader reader;
        bool closing = false;
        std::function<void(const QByteArray&)> push;
    };

    void acceptLinks();
    void readDatagrams();
    PacedOutbox::Served answerDatagram(const QByteArray& datagram, const QHostAddress& sender,
                                       quint16 senderPort);
    void serveLink(QTcpSocket* socket);
    // The pause after each data packet: the trickle's, or the terminal's own.
    int pauseAfterData() const;
    void addRecord(const terminal::DeviceRecord& record, const QString& source);
    void pushEvent(const QByteArray& payload);
    void pushDatagram(const QByteArray& packet);
    // Adds the records held back once the device's pause has ended.
    void releaseHeld();
    // Sends again, over UDP, the events still unanswered a second after their last send.
    void sendUnansweredAgain();

    SimulatorOptions options_;
    SimulatedDevice& device_;
    FaultInjector& faults_;
    // Before the server, so it outlives the links: a link the server's end closes still takes
    // itself out of it.
    QHash<QTcpSocket*, std::shared_ptr<TcpLinkState>> tcpLinks_;
    QTcpServer tcp_;
    QUdpSocket udp_;
    quint16 port_ = 0;
    DeviceSession udpSession_;
    QHostAddress udpPeer_;
    quint16 udpPeerPort_ = 0;
    PacedOutbox* udpOutbox_; // one device answers the datagrams of every sender in turn
    // Records that came while the device was paused, in their order, with their sources.
    QList<std::pair<terminal::DeviceRecord, QString>> held_;
    QTimer heldTimer_;
    QTimer resendTimer_;
};

} // namespace simulator
