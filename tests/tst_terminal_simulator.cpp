// The terminal simulator as a program: its command line, its start-up refusals, its clean stop,
// and the protocol rules it keeps, seen through raw UDP and TCP sockets.

#include "simulator_process.h"
#include "terminal/device_image.h"
#include "terminal/network/byte_order.h"
#include "terminal/network/comm_key.h"
#include "terminal/network/packet.h"
#include "terminal/network/protocol_codes.h"
#include "terminal/network/tcp_frame.h"
#include "terminal/network/terminal_time.h"
#include "terminal_test_images.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUdpSocket>
#include <csignal>
#include <optional>

using namespace terminal::network;

namespace {

constexpr int AnswerWaitMs = 3000;
// How long a request that must stay unanswered is watched.
constexpr int SilenceMs = 300;

// A raw UDP client: sends packets as given and reads what comes back.
class RawUdp {
public:
    RawUdp(const QString& address, quint16 port) : address_(address), port_(port) {
        socket_.bind(QHostAddress(address), 0);
    }

    void send(const Packet& packet) { sendBytes(EncodePacket(packet)); }
    void sendBytes(const QByteArray& bytes) {
        socket_.writeDatagram(bytes, address_, port_);
        socket_.waitForBytesWritten(AnswerWaitMs);
    }
    // The next packet, or nothing within the wait.
    std::optional<Packet> receive(int waitMs = AnswerWaitMs) {
        if (!socket_.hasPendingDatagrams() && !socket_.waitForReadyRead(waitMs)) {
            return std::nullopt;
        }
        QByteArray datagram(static_cast<qsizetype>(socket_.pendingDatagramSize()), '\0');
        socket_.readDatagram(datagram.data(), datagram.size());
        return DecodePacket(datagram);
    }
    // Every packet that arrives until a quiet spell.
    QList<Packet> receiveAll() {
        QList<Packet> packets;
        while (std::optional<Packet> packet = receive(SilenceMs)) {
            packets.append(*packet);
        }
        return packets;
    }

private:
    QUdpSocket socket_;
    QHostAddress address_;
    quint16 port_;
};

} // namespace

// Opens a session over the raw link; the session id, or nothing.
std::optional<quint16> connectRaw(RawUdp& link) {
    link.send({code::Connect, 0, 0, {}});
    const std::optional<Packet> connected = link.receive();
    if (!connected || connected->code != code::Ok) {
        return std::nullopt;
    }
    return connected->field;
}

QByteArray prepareAttendance() {
    QByteArray prepare(11, '\0');
    prepare[0] = 1;
    WriteU16(prepare, 1, code::ReadAttendanceLog);
    return prepare;
}

// The computer's wall-clock reading, as a terminal's clock keeps it (no time zone).
QDateTime wallClock() {
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date(), now.time(), QTimeZone::utc()};
}

QDateTime wholeSeconds(const QDateTime& moment) {
    return moment.addMSecs(-moment.time().msec());
}

QDateTime momentOf(const TerminalTime& time) {
    return {QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second),
            QTimeZone::utc()};
}

QByteArray chunkOf(quint32 offset, quint32 length) {
    QByteArray chunk;
    AppendU32(chunk, offset);
    AppendU32(chunk, length);
    return chunk;
}

class TerminalSimulatorTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QString image_;

    struct Run {
        int exitCode = -1;
        QString output;
        QString errors;
    };
    static Run run(const QStringList& arguments) {
        QProcess program;
        program.start(QStringLiteral(SIMULATOR), arguments);
        if (!program.waitForFinished(AnswerWaitMs * 5) ||
            program.exitStatus() != QProcess::NormalExit) {
            program.kill();
            program.waitForFinished();
            return {};
        }
        return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
                QString::fromUtf8(program.readAllStandardError())};
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        image_ = WriteDeviceImage(folder_.filePath("image.txt"), terminal_images::NumericMany(100));
    }

    void helpDescribesEveryOption_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h") << QStringList{"-h"};
        QTest::newRow("with other options, no image")
            << QStringList{"--port", "0", "--help", "--tcp-only"};
    }
    void helpDescribesEveryOption() {
        QFETCH(QStringList, arguments);
        const Run help = run(arguments);
        QCOMPARE(help.exitCode, 0);
        QCOMPARE(help.errors, QString());
        // Each option on a line of its own with its value, if any, and whether it is a fault.
        const QList<std::pair<const char*, bool>> options{{"image", false},
                                                          {"address", false},
                                                          {"port", false},
                                                          {"record-size", false},
                                                          {"user-record-size", false},
                                                          {"comm-key", false},
                                                          {"tcp-only", false},
                                                          {"udp-only", false},
                                                          {"packet-delay-ms", false},
                                                          {"clock-offset", false},
                                                          {"help", false},
                                                          {"drop", true},
                                                          {"duplicate", true},
                                                          {"corrupt-checksums", true},
                                                          {"seed", true},
                                                          {"delay", true},
                                                          {"stop-after", true},
                                                          {"close-after", true},
                                                          {"garbage-after", true},
                                                          {"short-transfer", true},
                                                          {"foreign-protocol", true},
                                                          {"no-buffered-read", true},
                                                          {"idle-timeout", true},
                                                          {"endless-prepare", true},
                                                          {"trickle", true},
                                                          {"drop-announcements", true},
                                                          {"huge-transfer", true},
                                                          {"no-clock", true}};
        for (const auto& [option, fault] : options) {
            const QRegularExpression line(
                QStringLiteral("^  (?:-h, )?--%1(?: <[A-Z]+>)?  +(Fault: )?\\S")
                    .arg(QRegularExpression::escape(QLatin1String(option))),
                QRegularExpression::MultilineOption);
            const QRegularExpressionMatch match = line.match(help.output);
            QVERIFY2(match.hasMatch(), option);
            QVERIFY2(match.hasCaptured(1) == fault, option);
        }
        for (const char* part : {"--image FILE", "ready on ADDRESS:PORT", "SIGTERM",
                                 "enrolment,mode,year,month,day,hour,minute,second",
                                 "Exit codes: 0", "2 for a wrong command line"}) {
            QVERIFY2(help.output.contains(QLatin1String(part)), part);
        }
    }

    void stopsCleanlyOnSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void stopsCleanlyOnSignal() {
        QFETCH(int, signal);
        SimulatorProcess simulator;
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR), {QStringLiteral("--image"), image_}),
                 qPrintable(simulator.error()));
        QCOMPARE(simulator.stop(signal), 0);
        QVERIFY(simulator.output().contains("terminal-simulator stopped"));
    }

    void refusesWhatItCannotServe_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("text enrolment in 16-byte records")
            << QStringList{"--record-size", "16"} << "record 1 (enrolment 'A-17')";
        QTest::newRow("text enrolment in 28-byte user records")
            << QStringList{"--record-size", "8"} << "record 1 (enrolment 'A-17')";
        QTest::newRow("no image") << QStringList() << "--image FILE is required";
        QTest::newRow("unknown option") << QStringList{"--fast"} << "Unknown option 'fast'";
        QTest::newRow("argument without option")
            << QStringList{"4370"} << "unexpected argument '4370'";
        QTest::newRow("empty image") << QStringList{"--image", ""} << "--image FILE is required";
        QTest::newRow("record size 20") << QStringList{"--record-size", "20"} << "40, 16 or 8";
        QTest::newRow("share above 1") << QStringList{"--drop", "1.5"} << "share from 0 to 1";
        QTest::newRow("value missing") << QStringList{"--port"} << "Missing value after '--port'";
        QTest::newRow("port beyond 65535")
            << QStringList{"--port", "65536"} << "--port 65536: a whole number from 0 to 65535";
        QTest::newRow("both only") << QStringList{"--tcp-only", "--udp-only"} << "exclude";
        QTest::newRow("huge transfer of nothing known")
            << QStringList{"--huge-transfer", "fingerprints"} << "attendance or users";
        QTest::newRow("trickle of 0 ms") << QStringList{"--trickle", "0"} << "from 1 to 60000";
        QTest::newRow("host name")
            << QStringList{"--address", "localhost"} << "not a numeric network address";
        QTest::newRow("clock offset of more than a century")
            << QStringList{"--clock-offset", "-4000000000"} << "a whole number from";
        QTest::newRow("clock beyond 2099")
            << QStringList{"--clock-offset", "3000000000"} << "leave the years 2000 to 2099";
        QTest::newRow("clock before 2000")
            << QStringList{"--clock-offset", "-1500000000"} << "leave the years 2000 to 2099";
        QTest::newRow("clock offset no number")
            << QStringList{"--clock-offset", "-1h"} << "a whole number from";
    }
    void refusesWhatItCannotServe() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const QString textImage =
            WriteDeviceImage(folder_.filePath("text.txt"), terminal_images::TextFew());
        const bool needsImage = message != u"--image FILE is required";
        const Run refused =
            run(needsImage ? QStringList{"--image", textImage} + arguments : arguments);
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.errors.startsWith(QStringLiteral("terminal-simulator: ")),
                 qPrintable(refused.errors));
        QVERIFY2(refused.errors.contains(message), qPrintable(refused.errors));
        QVERIFY(!refused.output.contains(QStringLiteral("ready")));
    }

    void refusesAnImageItCannotRead() {
        const Run refused = run({QStringLiteral("--image"), folder_.filePath("absent.txt")});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.errors.contains(QStringLiteral("absent.txt")), qPrintable(refused.errors));
    }

    void keepsTheReplyIdRules() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR), {QStringLiteral("--image"), image_}),
                 qPrintable(simulator.error()));
        RawUdp link(simulator.address(), simulator.port());

        link.send({code::Connect, 0, 0, {}});
        const std::optional<Packet> connected = link.receive();
        QVERIFY(connected.has_value());
        QCOMPARE(connected->code, code::Ok);
        const quint16 session = connected->field;

        // A checksum that does not fit: dropped without an answer.
        QByteArray damaged = EncodePacket({code::GetFreeSizes, session, 1, {}});
        damaged[2] = static_cast<char>(damaged.at(2) ^ 1);
        link.sendBytes(damaged);
        QVERIFY(!link.receive(SilenceMs).has_value());

        // Unknown requests are named so.
        link.send({4242, session, 1, {}});
        std::optional<Packet> reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::UnknownCommand);
        QCOMPARE(reply->replyId, quint16(1));

        // Prepare the log and read a chunk: a transfer.
        QByteArray prepare(11, '\0');
        prepare[0] = 1;
        WriteU16(prepare, 1, code::ReadAttendanceLog);
        link.send({code::PrepareBufferedRead, session, 2, prepare});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Ok);
        QCOMPARE(ReadU32(reply->data, 1), quint32(4 + 100 * 40));
        QByteArray chunk;
        AppendU32(chunk, 0);
        AppendU32(chunk, 2048);
        link.send({code::ReadBufferChunk, session, 3, chunk});
        const QList<Packet> transfer = link.receiveAll();
        QCOMPARE(transfer.size(), 4); // prepare data, two data packets, OK
        QCOMPARE(transfer.at(0).code, code::PrepareData);
        QCOMPARE(transfer.at(1).code, code::Data);
        QCOMPARE(transfer.at(1).field, quint16(0));
        QCOMPARE(transfer.at(2).field, quint16(1));
        QCOMPARE(transfer.at(3).code, code::Ok);

        // The same reply id again: the copy of the last reply, no transfer bytes again.
        link.send({code::ReadBufferChunk, session, 3, chunk});
        const QList<Packet> repeated = link.receiveAll();
        QCOMPARE(repeated.size(), 1);
        QCOMPARE(repeated.at(0).code, code::Ok);
        QCOMPARE(repeated.at(0).replyId, quint16(3));

        // A lower reply id is ignored.
        link.send({code::GetFreeSizes, session, 2, {}});
        QVERIFY(!link.receive(SilenceMs).has_value());

        // A read past the end of the prepared data is an error.
        QByteArray beyond;
        AppendU32(beyond, 4000);
        AppendU32(beyond, 100);
        link.send({code::ReadBufferChunk, session, 4, beyond});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Error);

        // Another session id is no session.
        link.send({code::GetFreeSizes, static_cast<quint16>(session + 1), 5, {}});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Unauthorised);

        // After 65535 any reply id goes.
        link.send({code::GetFreeSizes, session, 65535, {}});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Ok);
        QCOMPARE(ReadU32(reply->data, 32), quint32(100));
        link.send({code::GetFreeSizes, session, 0, {}});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Ok);
    }

    // Get time tells the device's clock, the computer's wall clock moved by --clock-offset;
    // set time sets it, and later answers go on from there. A time that is no date is refused
    // and changes nothing; firmware without a clock knows neither request.
    void clockTellsAndTakesTheTime() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--clock-offset"), QStringLiteral("-3600")}),
                 qPrintable(simulator.error()));
        RawUdp link(simulator.address(), simulator.port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        quint16 replyId = 0;
        const auto told = [&]() -> std::optional<QDateTime> {
            link.send({code::GetTime, *session, ++replyId, {}});
            const std::optional<Packet> reply = link.receive();
            if (!reply || reply->code != code::Ok || reply->data.size() != 4) {
                return std::nullopt;
            }
            return momentOf(DecodeTerminalTime(ReadU32(reply->data, 0)));
        };
        const auto set = [&](const TerminalTime& time) {
            QByteArray data;
            AppendU32(data, EncodeTerminalTime(time));
            link.send({code::SetTime, *session, ++replyId, data});
            const std::optional<Packet> reply = link.receive();
            return reply ? reply->code : quint16(0);
        };

        const QDateTime before = wholeSeconds(wallClock());
        const std::optional<QDateTime> behind = told();
        const QDateTime after = wallClock();
        QVERIFY(behind.has_value());
        QVERIFY2(*behind >= before.addSecs(-3600) && *behind <= after.addSecs(-3600),
                 qPrintable(behind->toString(Qt::ISODate)));

        const QDateTime restart(QDate(2000, 1, 1), QTime(8, 0), QTimeZone::utc());
        const QDateTime setAt = wallClock();
        QCOMPARE(set({2000, 1, 1, 8, 0, 0}), code::Ok);
        QCOMPARE(set({2024, 2, 30, 8, 0, 0}), code::Error);
        const std::optional<QDateTime> afterSet = told();
        const qint64 since = setAt.secsTo(wallClock()) + 1;
        QVERIFY(afterSet.has_value());
        QVERIFY2(*afterSet >= restart && *afterSet <= restart.addSecs(since),
                 qPrintable(afterSet->toString(Qt::ISODate)));

        SimulatorProcess withoutClock;
        QVERIFY2(withoutClock.start(QStringLiteral(SIMULATOR), {QStringLiteral("--image"), image_,
                                                                QStringLiteral("--no-clock")}),
                 qPrintable(withoutClock.error()));
        RawUdp plain(withoutClock.address(), withoutClock.port());
        const std::optional<quint16> plainSession = connectRaw(plain);
        QVERIFY(plainSession.has_value());
        for (const quint16 request : {code::GetTime, code::SetTime}) {
            QByteArray data;
            AppendU32(data, EncodeTerminalTime({2024, 3, 11, 7, 0, 0}));
            plain.send({request, *plainSession, request, data});
            const std::optional<Packet> reply = plain.receive();
            QVERIFY(reply.has_value());
            QCOMPARE(reply->code, code::UnknownCommand);
        }
    }

    void servesOneRequestAtATime() {
        // At a real terminal's pace a request that comes during a transfer is answered after it.
        SimulatorProcess simulator;
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--packet-delay-ms"), QStringLiteral("50")}),
                 qPrintable(simulator.error()));
        RawUdp link(simulator.address(), simulator.port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        link.send({code::PrepareBufferedRead, *session, 1, prepareAttendance()});
        QVERIFY(link.receive().has_value());
        link.send({code::ReadBufferChunk, *session, 2, chunkOf(0, 3072)});
        link.send({code::GetFreeSizes, *session, 3, {}});
        const QList<Packet> packets = link.receiveAll();
        QList<quint16> codes;
        for (const Packet& packet : packets) {
            codes.append(packet.code);
        }
        QCOMPARE(codes, (QList<quint16>{code::PrepareData, code::Data, code::Data, code::Data,
                                        code::Ok, code::Ok}));
        QCOMPARE(packets.at(4).replyId, quint16(2));
        QCOMPARE(packets.at(5).replyId, quint16(3));
        QCOMPARE(ReadU32(packets.at(5).data, 32), quint32(100));
    }

    void endlessAnnouncementLastsUntilTheNextRequest() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--endless-prepare"), QStringLiteral("20")}),
                 qPrintable(simulator.error()));
        RawUdp link(simulator.address(), simulator.port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        link.send({code::PrepareBufferedRead, *session, 1, prepareAttendance()});
        QVERIFY(link.receive().has_value());
        link.send({code::ReadBufferChunk, *session, 2, chunkOf(0, 2048)});
        for (int announcement = 0; announcement < 10; ++announcement) {
            const std::optional<Packet> packet = link.receive();
            QVERIFY(packet.has_value());
            QCOMPARE(packet->code, code::PrepareData);
            QCOMPARE(packet->replyId, quint16(2));
            QCOMPARE(ReadU32(packet->data, 0), quint32(2048));
        }
        link.send({code::GetFreeSizes, *session, 3, {}});
        QList<Packet> after = link.receiveAll();
        // Announcements already on their way, then the answer, then nothing more.
        QVERIFY(!after.isEmpty());
        QCOMPARE(after.last().code, code::Ok);
        QCOMPARE(after.last().replyId, quint16(3));
        for (qsizetype at = 0; at + 1 < after.size(); ++at) {
            QCOMPARE(after.at(at).code, code::PrepareData);
        }
    }

    void trickleSendsAByteAPacket() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_, QStringLiteral("--trickle"),
                                  QStringLiteral("1")}),
                 qPrintable(simulator.error()));
        RawUdp link(simulator.address(), simulator.port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        link.send({code::PrepareBufferedRead, *session, 1, prepareAttendance()});
        QVERIFY(link.receive().has_value());
        link.send({code::ReadBufferChunk, *session, 2, chunkOf(0, 1100)});
        const QList<Packet> packets = link.receiveAll();
        QCOMPARE(packets.size(), 1 + 1100 + 1);
        QCOMPARE(packets.first().code, code::PrepareData);
        QCOMPARE(ReadU32(packets.first().data, 0), quint32(1100));
        QCOMPARE(ReadU32(packets.first().data, 4), quint32(1));
        QByteArray bytes;
        for (qsizetype at = 1; at <= 1100; ++at) {
            QCOMPARE(packets.at(at).code, code::Data);
            QCOMPARE(packets.at(at).field, quint16(at - 1));
            QCOMPARE(packets.at(at).data.size(), 1);
            bytes += packets.at(at).data;
        }
        QCOMPARE(packets.last().code, code::Ok);
        QCOMPARE(ReadU32(bytes, 0), quint32(100 * 40)); // the data set's own count
    }

    void hugeTransferIsAnnouncedAndFloods() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--huge-transfer"), QStringLiteral("attendance")}),
                 qPrintable(simulator.error()));
        RawUdp link(simulator.address(), simulator.port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());

        // The buffered read announces 4 GiB and serves chunks past the real end.
        link.send({code::PrepareBufferedRead, *session, 1, prepareAttendance()});
        std::optional<Packet> reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Ok);
        QCOMPARE(ReadU32(reply->data, 1), 0xFFFFFFFFU);
        link.send({code::ReadBufferChunk, *session, 2, chunkOf(1000000, 2048)});
        const QList<Packet> chunk = link.receiveAll();
        QCOMPARE(chunk.size(), 4);
        QCOMPARE(chunk.at(1).data, QByteArray(1024, 'F'));

        // The one-shot read announces 4 GiB and floods until the next request.
        link.send({code::ReadAttendanceLog, *session, 3, {}});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::PrepareData);
        QCOMPARE(ReadU32(reply->data, 0), 0xFFFFFFFFU);
        for (int packet = 0; packet < 100; ++packet) {
            reply = link.receive();
            QVERIFY(reply.has_value());
            QCOMPARE(reply->code, code::Data);
            QCOMPARE(reply->replyId, quint16(3));
        }
        link.send({code::GetFreeSizes, *session, 4, {}});
        // The flood ends with the answer; what comes before it was on its way.
        bool answered = false;
        for (int packet = 0; packet < 100000 && !answered; ++packet) {
            reply = link.receive();
            QVERIFY(reply.has_value());
            answered = reply->code == code::Ok && reply->replyId == 4;
        }
        QVERIFY(answered);
        QVERIFY(!link.receive(SilenceMs).has_value());
    }

    void wantsTheCommunicationKey() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_, QStringLiteral("--comm-key"),
                                  QStringLiteral("654321")}),
                 qPrintable(simulator.error()));
        RawUdp link(simulator.address(), simulator.port());
        link.send({code::Connect, 0, 0, {}});
        std::optional<Packet> reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Unauthorised);
        const quint16 session = reply->field;

        link.send({code::GetFreeSizes, session, 1, {}});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Unauthorised);

        link.send({code::Authenticate, session, 2, AuthenticationData(654320, session)});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Unauthorised);

        link.send({code::Authenticate, session, 3, AuthenticationData(654321, session, 0x77)});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Ok);

        link.send({code::GetFreeSizes, session, 4, {}});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Ok);
    }

    void readsTcpFramesInAnyPieces() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_, QStringLiteral("--tcp-only")}),
                 qPrintable(simulator.error()));
        QTcpSocket socket;
        socket.connectToHost(simulator.address(), simulator.port());
        QVERIFY(socket.waitForConnected(AnswerWaitMs));
        TcpFrameReader reader;
        const auto nextPacket = [&]() -> std::optional<Packet> {
            QByteArray bytes;
            for (;;) {
                const TcpFrameReader::Status status = reader.next(bytes);
                if (status == TcpFrameReader::Status::Packet) {
                    return DecodePacket(bytes);
                }
                if (status != TcpFrameReader::Status::NeedMore ||
                    !socket.waitForReadyRead(AnswerWaitMs)) {
                    return std::nullopt;
                }
                const QByteArray piece = socket.readAll();
                reader.append(piece.constData(), piece.size());
            }
        };

        // A frame byte by byte.
        const QByteArray connect = FrameTcpPacket(EncodePacket({code::Connect, 0, 0, {}}));
        for (const char byte : connect) {
            socket.write(&byte, 1);
            socket.flush();
            socket.waitForBytesWritten(AnswerWaitMs);
        }
        const std::optional<Packet> connected = nextPacket();
        QVERIFY(connected.has_value());
        QCOMPARE(connected->code, code::Ok);
        const quint16 session = connected->field;

        // Two frames in one write: both answered, in order.
        socket.write(FrameTcpPacket(EncodePacket({code::GetFreeSizes, session, 1, {}})) +
                     FrameTcpPacket(EncodePacket({code::RefreshData, session, 2, {}})));
        socket.waitForBytesWritten(AnswerWaitMs);
        const std::optional<Packet> first = nextPacket();
        const std::optional<Packet> second = nextPacket();
        QVERIFY(first.has_value() && second.has_value());
        QCOMPARE(first->replyId, quint16(1));
        QCOMPARE(ReadU32(first->data, 32), quint32(100));
        QCOMPARE(second->replyId, quint16(2));
        QCOMPARE(second->code, code::Ok);
    }
};

QTEST_GUILESS_MAIN(TerminalSimulatorTest)
#include "tst_terminal_simulator.moc"
