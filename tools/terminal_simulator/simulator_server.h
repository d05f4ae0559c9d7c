#pragma once

#include "fault_injector.h"
#include "paced_outbox.h"
#include "simulated_device.h"
#include "simulator_options.h"

#include <QObject>
#include <QTcpServer>
#include <QUdpSocket>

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

private:
    void acceptLinks();
    void readDatagrams();
    PacedOutbox::Served answerDatagram(const QByteArray& datagram, const QHostAddress& sender,
                                       quint16 senderPort);
    void serveLink(QTcpSocket* socket);
    // The pause after each data packet: the trickle's, or the terminal's own.
    int pauseAfterData() const;

    SimulatorOptions options_;
    SimulatedDevice& device_;
    FaultInjector& faults_;
    QTcpServer tcp_;
    QUdpSocket udp_;
    quint16 port_ = 0;
    DeviceSession udpSession_;
    PacedOutbox* udpOutbox_; // one device answers the datagrams of every sender in turn
};

} // namespace simulator
