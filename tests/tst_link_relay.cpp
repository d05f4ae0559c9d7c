// The link relay between a client and a server, both real sockets on the loopback interface:
// what it forwards, what a frozen or cut link looks like to both sides, and what it counts.

#include "link_relay.h"
#include "platform/errors.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>

namespace {

constexpr int WaitMs = 10000;
// How long a side must stay without news to count as silent.
constexpr int SilenceMs = 300;

QByteArray payload(qsizetype size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = static_cast<char>(random.bounded(256));
    }
    return bytes;
}

// Reads size bytes at one socket, driving the writes of the other one (if any) meanwhile,
// both without an event loop; what arrived within the wait.
QByteArray receive(QTcpSocket& to, qsizetype size, QTcpSocket* from = nullptr) {
    QByteArray received;
    const QDeadlineTimer deadline(WaitMs);
    while (received.size() < size && !deadline.hasExpired()) {
        if (from != nullptr && from->bytesToWrite() > 0) {
            from->waitForBytesWritten(10);
        }
        if (to.bytesAvailable() == 0) {
            to.waitForReadyRead(10);
        }
        received += to.read(size - received.size());
    }
    return received;
}

// Sends bytes from one socket and reads them at the other.
QByteArray transfer(QTcpSocket& from, QTcpSocket& to, const QByteArray& bytes) {
    from.write(bytes);
    return receive(to, bytes.size(), &from);
}

// True when nothing arrives within SilenceMs and the socket is still connected.
bool staysSilentButOpen(QTcpSocket& socket) {
    return !socket.waitForReadyRead(SilenceMs) && socket.bytesAvailable() == 0 &&
           socket.state() == QAbstractSocket::ConnectedState;
}

// Waits for the relay's own view of its links to reach a count.
bool openLinksBecome(const relay::LinkRelay& relay, int count) {
    const QDeadlineTimer deadline(WaitMs);
    while (relay.OpenLinks() != count && !deadline.hasExpired()) {
        QTest::qSleep(5);
    }
    return relay.OpenLinks() == count;
}

} // namespace

class LinkRelayTest : public QObject {
    Q_OBJECT

    // A server, a relay in front of it and a client connected through it.
    struct Linked {
        QTcpServer server;
        std::unique_ptr<relay::LinkRelay> relay;
        QTcpSocket client;
        QTcpSocket* served = nullptr;
    };

    static void link(Linked& linked) {
        QVERIFY(linked.server.listen(QHostAddress::LocalHost));
        linked.relay = std::make_unique<relay::LinkRelay>(QStringLiteral("127.0.0.1"), 0,
                                                          QStringLiteral("127.0.0.1"),
                                                          linked.server.serverPort());
        QVERIFY(linked.relay->Port() != 0);
        QVERIFY(linked.relay->Port() != linked.server.serverPort());
        linked.client.connectToHost(QHostAddress::LocalHost, linked.relay->Port());
        QVERIFY(linked.client.waitForConnected(WaitMs));
        QVERIFY(linked.server.waitForNewConnection(WaitMs));
        linked.served = linked.server.nextPendingConnection();
        QVERIFY(linked.served != nullptr);
    }

private slots:
    // Every byte arrives unchanged and in order, each way, with and without a delay; the
    // client's close reaches the server.
    void forwardsBothWays_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("delayUs");
        QTest::newRow("one byte") << 1 << 0;
        QTest::newRow("64 KiB") << 64 * 1024 << 0;
        QTest::newRow("8 MiB, more than the relay queues") << 8 * 1024 * 1024 << 0;
        QTest::newRow("64 KiB, 2 ms each way") << 64 * 1024 << 2000;
        QTest::newRow("1 MiB, 0.5 ms each way") << 1024 * 1024 << 500;
    }
    void forwardsBothWays() {
        QFETCH(int, size);
        QFETCH(int, delayUs);
        Linked linked;
        link(linked);
        linked.relay->SetDelay(std::chrono::microseconds(delayUs));
        const QByteArray request = payload(size, 1);
        const QByteArray answer = payload(size, 2);
        QCOMPARE(transfer(linked.client, *linked.served, request), request);
        QCOMPARE(transfer(*linked.served, linked.client, answer), answer);

        const relay::RelayCounts counts = linked.relay->Counts();
        QCOMPARE(counts.links, 1);
        QCOMPARE(counts.bytesToTarget, size);
        QCOMPARE(counts.bytesToClients, size);
        QCOMPARE(counts.roundTrips, 1);
        QCOMPARE(linked.relay->OpenLinks(), 1);

        linked.client.close();
        QVERIFY(linked.served->state() == QAbstractSocket::UnconnectedState ||
                linked.served->waitForDisconnected(WaitMs));
        QVERIFY(openLinksBecome(*linked.relay, 0));
        QVERIFY(linked.relay->Failure().isEmpty());
    }

    // A frozen relay passes nothing on and takes no new link, yet both sides stay connected;
    // thawed, it delivers what waited and the link goes on.
    void freezeKeepsLinksOpenButSilent() {
        Linked linked;
        link(linked);
        QCOMPARE(transfer(linked.client, *linked.served, "hello"), QByteArray("hello"));

        linked.relay->Freeze();
        linked.client.write("ping");
        QVERIFY(linked.client.waitForBytesWritten(WaitMs));
        QVERIFY(staysSilentButOpen(*linked.served));
        linked.served->write("pong");
        QVERIFY(linked.served->waitForBytesWritten(WaitMs));
        QVERIFY(staysSilentButOpen(linked.client));
        QCOMPARE(linked.relay->OpenLinks(), 1);
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, linked.relay->Port());
        QVERIFY(!linked.server.waitForNewConnection(SilenceMs));

        linked.relay->Thaw();
        QCOMPARE(receive(*linked.served, 4), QByteArray("ping"));
        QCOMPARE(receive(linked.client, 4), QByteArray("pong"));
        QVERIFY(linked.server.waitForNewConnection(WaitMs));
        QCOMPARE(transfer(linked.client, *linked.served, "more"), QByteArray("more"));
    }

    // Cutting closes both sides of the link, frozen or not; the relay then takes new links.
    void cutClosesBothSides_data() {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("forwarding") << false;
        QTest::newRow("frozen") << true;
    }
    void cutClosesBothSides() {
        QFETCH(bool, frozen);
        Linked linked;
        link(linked);
        QCOMPARE(transfer(linked.client, *linked.served, "hello"), QByteArray("hello"));
        if (frozen) {
            linked.relay->Freeze();
        }
        linked.relay->CutLinks();
        QCOMPARE(linked.relay->OpenLinks(), 0);
        QVERIFY(linked.client.waitForDisconnected(WaitMs));
        QVERIFY(linked.served->waitForDisconnected(WaitMs));

        linked.relay->Thaw();
        QTcpSocket again;
        again.connectToHost(QHostAddress::LocalHost, linked.relay->Port());
        QVERIFY(again.waitForConnected(WaitMs));
        QVERIFY(linked.server.waitForNewConnection(WaitMs));
        QTcpSocket* servedAgain = linked.server.nextPendingConnection();
        QCOMPARE(transfer(again, *servedAgain, "again"), QByteArray("again"));
    }

    // A round trip is each time the client sends after the server last sent, or first: the
    // script's letters are turns of the client (C) and the server (S).
    void countsRoundTrips_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<qint64>("roundTrips");
        QTest::newRow("one request") << "C" << qint64(1);
        QTest::newRow("request and answer") << "CS" << qint64(1);
        QTest::newRow("two exchanges") << "CSCS" << qint64(2);
        QTest::newRow("two client writes before the answer") << "CCS" << qint64(1);
        QTest::newRow("server speaks first") << "SCS" << qint64(1);
        QTest::newRow("long exchange") << "CSCSSCCSCSSSC" << qint64(5);
    }
    void countsRoundTrips() {
        QFETCH(QString, script);
        QFETCH(qint64, roundTrips);
        Linked linked;
        link(linked);
        qint64 clientBytes = 0;
        qint64 serverBytes = 0;
        for (qsizetype turn = 0; turn < script.size(); ++turn) {
            // Each turn is received before the next one starts, so none of them merge.
            const QByteArray bytes = QByteArray::number(turn) + ';';
            if (script.at(turn) == QLatin1Char('C')) {
                QCOMPARE(transfer(linked.client, *linked.served, bytes), bytes);
                clientBytes += bytes.size();
            } else {
                QCOMPARE(transfer(*linked.served, linked.client, bytes), bytes);
                serverBytes += bytes.size();
            }
        }
        const relay::RelayCounts counts = linked.relay->Counts();
        QCOMPARE(counts.roundTrips, roundTrips);
        QCOMPARE(counts.bytesToTarget, clientBytes);
        QCOMPARE(counts.bytesToClients, serverBytes);

        // Counting starts again from nothing, the link's turns going on as they were.
        linked.relay->ResetCounts();
        QCOMPARE(linked.relay->Counts().roundTrips, 0);
        QCOMPARE(linked.relay->Counts().bytesToTarget, 0);
        QCOMPARE(transfer(*linked.served, linked.client, "y"), QByteArray("y"));
        QCOMPARE(transfer(linked.client, *linked.served, "x"), QByteArray("x"));
        QCOMPARE(transfer(linked.client, *linked.served, "z"), QByteArray("z"));
        QCOMPARE(linked.relay->Counts().roundTrips, 1);
        QCOMPARE(linked.relay->Counts().bytesToTarget, 2);
    }

    // A client whose target refuses sees its link closed, and the relay keeps working.
    void closesTheClientWhenTheTargetRefuses() {
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost));
        const quint16 port = gone.serverPort();
        gone.close();
        relay::LinkRelay relay(QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"), port);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, relay.Port());
        QVERIFY(client.waitForConnected(WaitMs));
        QVERIFY(client.waitForDisconnected(WaitMs));
        QVERIFY(openLinksBecome(relay, 0));
        QCOMPARE(relay.Counts().links, 1);
        QVERIFY(relay.Failure().isEmpty());
    }

    // A port already taken and an address that is not one are refused at once.
    void refusesWhatItCannotListenOn() {
        relay::LinkRelay first(QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"), 9);
        QVERIFY_THROWS_EXCEPTION(platform::SystemError,
                                 relay::LinkRelay(QStringLiteral("127.0.0.1"), first.Port(),
                                                  QStringLiteral("127.0.0.1"), 9));
        QVERIFY_THROWS_EXCEPTION(
            platform::InputError,
            relay::LinkRelay(QStringLiteral("dbserver"), 0, QStringLiteral("127.0.0.1"), 9));
        QVERIFY_THROWS_EXCEPTION(platform::InputError,
                                 relay::LinkRelay(QStringLiteral("127.0.0.1"), 0,
                                                  QStringLiteral("no.such.host.invalid"), 9));
    }
};

QTEST_GUILESS_MAIN(LinkRelayTest)
#include "tst_link_relay.moc"
