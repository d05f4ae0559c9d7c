// The terminal simulator as a program: its command line, its start-up refusals, its clean stop,
// and the protocol rules it keeps, seen through raw UDP and TCP sockets.

#include "data_row.h"
#include "simulator_process.h"
#include "terminal/device_image.h"
#include "terminal/network/byte_order.h"
#include "terminal/network/comm_key.h"
#include "terminal/network/packet.h"
#include "terminal/network/protocol_codes.h"
#include "terminal/network/tcp_frame.h"
#include "terminal/network/terminal_time.h"
#include "terminal_test_images.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUdpSocket>
#include <csignal>
#include <memory>
#include <optional>

using namespace terminal::network;

namespace {

// How long, in milliseconds, each wait for an expected answer lasts. The TCP link's constructor
// and both links' writes use it as their limit too, and run() waits five times as long, 15
// seconds, for the program to end.
constexpr int AnswerWaitMs = 3000;
// How long a request that must stay unanswered is watched.
constexpr int SilenceMs = 300;

// A raw client of the simulator over one transport: sends packets as given and reads what
// comes back.
class RawLink {
public:
    RawLink() = default;
    // Links are neither copied nor assigned. Each derived link owns its socket and, for TCP, the
    // bytes read so far that belong to the next frame.
    RawLink(const RawLink&) = delete;
    RawLink& operator=(const RawLink&) = delete;
    // The destructor is virtual so that the std::unique_ptr<RawLink> handed out by rawLink
    // destroys the derived link and closes its socket.
    virtual ~RawLink() = default;

    // Sends the packet exactly as given, with no check of its session or reply id, so tests can
    // send what the simulator must refuse or ignore.
    virtual void send(const Packet& packet) = 0;
    // The next packet, or nothing within the wait.
    virtual std::optional<Packet> receive(int waitMs = AnswerWaitMs) = 0;
    // Every packet that arrives until a quiet spell.
    QList<Packet> receiveAll() {
        // Collects packets in arrival order; an empty list means nothing came within SilenceMs.
        QList<Packet> packets;
        // Each wait is SilenceMs, so the loop ends after the first 300 ms without a packet. A
        // stream that never pauses keeps it reading, which is why the flood test reads with a
        // bounded loop instead.
        while (std::optional<Packet> packet = receive(SilenceMs)) {
            packets.append(*packet);
        }
        return packets;
    }
};

// Sends each packet as one datagram to the simulator's address and port, and reads each answer
// datagram as one packet.
class RawUdp : public RawLink {
public:
    RawUdp(const QString& address, quint16 port) : address_(address), port_(port) {
        // Binds to the simulator's own address on port 0, so the system picks a free local port
        // and the simulator's replies come back to this socket.
        socket_.bind(QHostAddress(address), 0);
    }

    // send encodes the packet first; sendBytes is public so a test can also send bytes that no
    // longer form a valid packet, such as one with a damaged checksum.
    void send(const Packet& packet) override { sendBytes(EncodePacket(packet)); }
    void sendBytes(const QByteArray& bytes) {
        socket_.writeDatagram(bytes, address_, port_);
        // Waiting for the write keeps a request on its way before the following receive starts
        // counting its wait.
        socket_.waitForBytesWritten(AnswerWaitMs);
    }
    std::optional<Packet> receive(int waitMs = AnswerWaitMs) override {
        // A datagram already queued is read at once. Only when none is queued does it wait, up to
        // waitMs, and a silence gives nothing.
        if (!socket_.hasPendingDatagrams() && !socket_.waitForReadyRead(waitMs)) {
            return std::nullopt;
        }
        // The buffer is sized to the pending datagram so the whole datagram is read in one call.
        QByteArray datagram(static_cast<qsizetype>(socket_.pendingDatagramSize()), '\0');
        socket_.readDatagram(datagram.data(), datagram.size());
        return DecodePacket(datagram);
    }

private:
    QUdpSocket socket_;
    QHostAddress address_;
    quint16 port_;
};

// Writes each encoded packet inside a TCP frame, and gathers incoming bytes in a TcpFrameReader
// until it holds one whole frame.
class RawTcp : public RawLink {
public:
    RawTcp(const QString& address, quint16 port) {
        socket_.connectToHost(address, port);
        // The result of the connect wait is not checked here; connected() and the first answer
        // show whether the link came up.
        socket_.waitForConnected(AnswerWaitMs);
    }

    void send(const Packet& packet) override {
        socket_.write(FrameTcpPacket(EncodePacket(packet)));
        socket_.waitForBytesWritten(AnswerWaitMs);
    }
    std::optional<Packet> receive(int waitMs = AnswerWaitMs) override {
        // One deadline covers the whole call, so a frame that arrives in several pieces still gets
        // waitMs in all, not waitMs for each piece.
        const QDeadlineTimer deadline(waitMs);
        QByteArray bytes;
        for (;;) {
            // The reader is asked before any wait because bytes from an earlier read may already
            // hold the next frame, as when two frames arrive in one piece.
            const TcpFrameReader::Status status = reader_.Next(bytes);
            if (status == TcpFrameReader::Status::Packet) {
                return DecodePacket(bytes);
            }
            // Any status other than Packet or NeedMore, or no new bytes before the deadline, ends
            // the call with nothing. Bytes of a partial frame stay in the reader for the next
            // call.
            if (status != TcpFrameReader::Status::NeedMore ||
                !socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                return std::nullopt;
            }
            // Everything that has arrived is handed to the reader, which splits it into frames on
            // the next Next call.
            const QByteArray piece = socket_.readAll();
            reader_.Append(piece.constData(), piece.size());
        }
    }
    // True only while the socket is still connected; it goes false once the simulator has closed
    // its end and the socket has seen that.
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    // Whether the simulator ends the link within the wait.
    bool closedWithin(int waitMs) { return !connected() || socket_.waitForDisconnected(waitMs); }

private:
    QTcpSocket socket_;
    TcpFrameReader reader_;
};

// The row value "tcp" gives a TCP link. Any other string, including "udp", gives a UDP link, both
// to the simulator's address and port.
std::unique_ptr<RawLink> rawLink(const QString& transport, const SimulatorProcess& simulator) {
    if (transport == u"tcp") {
        return std::make_unique<RawTcp>(simulator.Address(), simulator.Port());
    }
    return std::make_unique<RawUdp>(simulator.Address(), simulator.Port());
}

} // namespace

// Opens a session over the raw link; the session id, or nothing.
std::optional<quint16> connectRaw(RawLink& link) {
    // Connect goes out with session 0 and reply id 0, since there is no session yet.
    link.send({code::Connect, 0, 0, {}});
    const std::optional<Packet> connected = link.receive();
    // Any answer other than Ok counts as failure, including Unauthorised when a communication key
    // is set, even though the session id also comes back then.
    if (!connected || connected->code != code::Ok) {
        return std::nullopt;
    }
    // The session id is returned in the reply's second member, the same member in which requests
    // carry their session.
    return connected->field;
}

// The data for PrepareBufferedRead that asks for the attendance log: 11 bytes, the first set to 1
// and the one-shot attendance read's code written as 16 bits at offset 1. The remaining 8 bytes
// stay zero.
QByteArray prepareAttendance() {
    QByteArray prepare(11, '\0');
    prepare[0] = 1;
    WriteU16(prepare, 1, code::ReadAttendanceLog);
    return prepare;
}

// The computer's wall-clock reading, as a terminal's clock keeps it (no time zone).
QDateTime wallClock() {
    // Keeps the local date and time but labels them UTC, so they compare directly with momentOf
    // results, which are also UTC, with no zone shift in between.
    const QDateTime now = QDateTime::currentDateTime();
    return {now.date(), now.time(), QTimeZone::utc()};
}

QDateTime wholeSeconds(const QDateTime& moment) {
    // Drops the milliseconds, so 12:00:00.750 becomes 12:00:00. This makes a lower bound that a
    // clock counting whole seconds can equal.
    return moment.addMSecs(-moment.time().msec());
}

// Turns the decoded terminal time into a UTC QDateTime field by field, so it compares with
// wallClock readings and fixed moments.
QDateTime momentOf(const TerminalTime& time) {
    return {QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second),
            QTimeZone::utc()};
}

// The 8-byte data of ReadBufferChunk: the offset into the prepared data, then the length, each as
// 32 bits. chunkOf(0, 2048) asks for the first 2048 bytes.
QByteArray chunkOf(quint32 offset, quint32 length) {
    QByteArray chunk;
    AppendU32(chunk, offset);
    AppendU32(chunk, length);
    return chunk;
}

// The whole attendance data set through the buffered read: prepare, then chunks of up to 16 KiB
// until the announced size; nothing when an answer is missing or not what the protocol says.
std::optional<QByteArray> readAttendance(RawLink& link, quint16 session, quint16& replyId) {
    // replyId is incremented before every send and passed by reference, so the caller's numbering
    // carries on after the read. Starting from 1, the preparation goes out under 2 and the first
    // chunk under 3.
    link.send({code::PrepareBufferedRead, session, ++replyId, prepareAttendance()});
    const std::optional<Packet> prepared = link.receive();
    // A Data answer to the preparation carries the whole data set at once, and no chunks are read.
    if (prepared && prepared->code == code::Data) {
        return prepared->data;
    }
    // An Ok answer must hold at least 5 bytes, because the data set size is read as 32 bits at
    // offset 1.
    if (!prepared || prepared->code != code::Ok || prepared->data.size() < 5) {
        return std::nullopt;
    }
    // For 100 records of 40 bytes this is 4004: a 4-byte count followed by 4000 bytes of records.
    const quint32 size = ReadU32(prepared->data, 1);
    QByteArray dataSet;
    while (dataSet.size() < size) {
        // Each chunk asks for what is still missing, capped at 16384 bytes. 4004 bytes take one
        // chunk; 20000 would take 16384 and then 3616.
        const auto length = std::min<quint32>(size - static_cast<quint32>(dataSet.size()), 16384);
        link.send({code::ReadBufferChunk, session, ++replyId,
                   chunkOf(static_cast<quint32>(dataSet.size()), length)});
        const std::optional<Packet> first = link.receive();
        // A single Data answer carries the chunk's bytes whole.
        if (first && first->code == code::Data) {
            dataSet += first->data;
            continue;
        }
        // Otherwise the chunk must start with a PrepareData announcement. Data packets then follow
        // until an Ok closes the chunk, and the outer loop asks for the next chunk.
        if (!first || first->code != code::PrepareData) {
            return std::nullopt;
        }
        for (;;) {
            const std::optional<Packet> packet = link.receive();
            // Any other code, or AnswerWaitMs without a packet, ends the whole read with nothing,
            // even if bytes were already gathered.
            if (!packet || (packet->code != code::Data && packet->code != code::Ok)) {
                return std::nullopt;
            }
            if (packet->code == code::Ok) {
                break;
            }
            dataSet += packet->data;
        }
    }
    return dataSet;
}

// The data of the reply to get free sizes, or nothing.
std::optional<QByteArray> freeSizes(RawLink& link, quint16 session, quint16 replyId) {
    // The reply id is used as given and not incremented; the caller picks it.
    link.send({code::GetFreeSizes, session, replyId, {}});
    const std::optional<Packet> reply = link.receive();
    // Fewer than 80 bytes count as no answer, because tests read 32-bit values up to offset 76,
    // and 76 + 4 = 80.
    if (!reply || reply->code != code::Ok || reply->data.size() < 80) {
        return std::nullopt;
    }
    return reply->data;
}

// A --raw-record value: the place, then the bytes in hexadecimal.
QString rawValue(int place, const QByteArray& bytes) {
    // rawValue(3, bytes) gives "3:" followed by two lowercase hexadecimal digits for each byte,
    // the form --raw-record takes.
    return QStringLiteral("%1:%2").arg(place).arg(QString::fromLatin1(bytes.toHex()));
}

// The record's time in the same 32-bit encoding as the served log, so tests compare words directly
// instead of decoded dates.
quint32 timeOf(const terminal::DeviceRecord& record) {
    return EncodeTerminalTime(
        {record.year, record.month, record.day, record.hour, record.minute, record.second});
}

// Each test starts its own simulator through SimulatorProcess, or runs the program through run()
// when only the exit and its texts matter. The images are written once in initTestCase.
class TerminalSimulatorTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QString image_; // NumericMany(100)
    QString few_;   // NumericFew()

    // What run() reports. The defaults, exit code -1 and empty texts, are what it returns when the
    // program does not end normally.
    struct Run {
        int exitCode = -1;
        QString output;
        QString errors;
    };
    static Run run(const QStringList& arguments) {
        QProcess program;
        program.start(QStringLiteral(SIMULATOR), arguments);
        // Gives the program up to 15 seconds. A crash or an end by signal counts the same as a
        // time-out.
        if (!program.waitForFinished(AnswerWaitMs * 5) ||
            program.exitStatus() != QProcess::NormalExit) {
            // The program is killed and awaited so no process outlives the test. The returned -1
            // makes any exit-code comparison fail.
            program.kill();
            program.waitForFinished();
            return {};
        }
        // Both streams are read only after the program has ended, so each holds everything the
        // program wrote.
        return {program.exitCode(), QString::fromUtf8(program.readAllStandardOutput()),
                QString::fromUtf8(program.readAllStandardError())};
    }

private slots:
    void initTestCase() {
        // Without a usable temporary folder no image can be written, so every test would fail for
        // that reason.
        QVERIFY(folder_.isValid());
        // Stores what WriteDeviceImage returns as the value later given to --image.
        image_ = WriteDeviceImage(folder_.filePath("image.txt"), terminal_images::NumericMany(100));
        few_ = WriteDeviceImage(folder_.filePath("few.txt"), terminal_images::NumericFew());
    }

    void helpDescribesEveryOption_data() {
        QTest::addColumn<QStringList>("arguments");
        // The long and the short form of the help option.
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h") << QStringList{"-h"};
        // Shows that --help wins over other options, including one that would otherwise need
        // --image, and still exits with 0.
        QTest::newRow("with other options, no image")
            << QStringList{"--port", "0", "--help", "--tcp-only"};
    }
    void helpDescribesEveryOption() {
        QFETCH(QStringList, arguments);
        const Run help = run(arguments);
        // Help is a success: exit code 0 and nothing on the error stream.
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
                                                          {"verification", false},
                                                          {"record16-order", false},
                                                          {"raw-record", false},
                                                          {"capacity", false},
                                                          {"prepare-delay", false},
                                                          {"tell-changes", false},
                                                          {"events-from-stdin", false},
                                                          {"event-layout", false},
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
                                                          {"no-clock", true},
                                                          {"no-events", true},
                                                          {"drop-events", true}};
        for (const auto& [option, fault] : options) {
            // Each option must have a line of its own: two spaces, an optional "-h, ", the option,
            // an optional value in angle brackets made of capitals and colons, at least two
            // spaces, an optional captured "Fault: ", then text. The multiline option lets ^ match
            // at every line start.
            const QRegularExpression line(
                QStringLiteral("^  (?:-h, )?--%1(?: <[A-Z:]+>)?  +(Fault: )?\\S")
                    .arg(QRegularExpression::escape(QLatin1String(option))),
                QRegularExpression::MultilineOption);
            const QRegularExpressionMatch match = line.match(help.output);
            QVERIFY2(match.hasMatch(), option);
            // Comparing against the flag fails both ways: a fault option missing "Fault: " fails,
            // and a plain option that has it fails.
            QVERIFY2(match.hasCaptured(1) == fault, option);
        }
        // Pieces of text the help must hold anywhere: the image option, the ready line, the
        // signal, an event layout, and the exit codes.
        for (const char* part : {"--image FILE", "ready on ADDRESS:PORT", "SIGTERM",
                                 "enrolment,mode,year,month,day,hour,minute,second",
                                 "Exit codes: 0", "2 for a wrong command line"}) {
            QVERIFY2(help.output.contains(QLatin1String(part)), part);
        }
    }

    void stopsCleanlyOnSignal_data() {
        QTest::addColumn<int>("signal");
        // Each of the two signals is expected to stop the simulator the same way.
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
    }
    void stopsCleanlyOnSignal() {
        QFETCH(int, signal);
        SimulatorProcess simulator;
        // The Error text of SimulatorProcess becomes the failure message when the start fails.
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR), {QStringLiteral("--image"), image_}),
                 qPrintable(simulator.Error()));
        // Stopping by signal must give exit code 0 and the stopped line on standard output.
        QCOMPARE(simulator.Stop(signal), 0);
        QVERIFY(simulator.Output().contains("terminal-simulator stopped"));
    }

    void refusesWhatItCannotServe_data() {
        // Each row pairs extra arguments with a piece of the error message they must cause.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // The text image holds the enrolment 'A-17' that the message names, which the 16-byte
        // record size and the 8 size of this row cannot hold.
        QTest::newRow("text enrolment in 16-byte records")
            << QStringList{"--record-size", "16"} << "record 1 (enrolment 'A-17')";
        QTest::newRow("text enrolment in 28-byte user records")
            << QStringList{"--record-size", "8"} << "record 1 (enrolment 'A-17')";
        QTest::newRow("no image") << QStringList() << "--image FILE is required";
        QTest::newRow("unknown option") << QStringList{"--fast"} << "Unknown option 'fast'";
        QTest::newRow("argument without option")
            << QStringList{"4370"} << "unexpected argument '4370'";
        // An empty value for --image counts the same as no --image.
        QTest::newRow("empty image") << QStringList{"--image", ""} << "--image FILE is required";
        // The message lists the record sizes that are accepted.
        QTest::newRow("record size 20") << QStringList{"--record-size", "20"} << "40, 49, 16 or 8";
        QTest::newRow("verification above a byte")
            << QStringList{"--verification", "256"}
            << "--verification 256: a whole number from 0 to 255";
        QTest::newRow("record16 order unknown")
            << QStringList{"--record16-order", "state-last"}
            << "--record16-order state-last: verify-first or state-first";
        QTest::newRow("capacity beyond 32 bits")
            << QStringList{"--capacity", "4294967296"}
            << "--capacity 4294967296: a whole number from 0 to 4294967295";
        QTest::newRow("prepare delay beyond an hour")
            << QStringList{"--prepare-delay", "3600001"}
            << "--prepare-delay 3600001: a whole number from 0 to 3600000";
        // The text image holds 4 records of 40 bytes.
        const QString zeros(80, u'0');
        // 78 digits are 39 bytes, one short of a record.
        QTest::newRow("raw record a byte short")
            << QStringList{"--raw-record", "1:" + zeros.left(78)}
            << "--raw-record 1: 39 bytes given, but a record is 40 bytes";
        // 32 digits are 16 bytes, a whole record of another size, yet still refused among 40-byte
        // records.
        QTest::newRow("raw record of 16 bytes among 40")
            << QStringList{"--raw-record", "2:" + zeros.left(32)}
            << "--raw-record 2: 16 bytes given, but a record is 40 bytes";
        // "zz" plus 78 zeros is 80 characters, the right length, so only the characters are wrong.
        QTest::newRow("raw record not hexadecimal")
            << QStringList{"--raw-record", "1:zz" + zeros.left(78)}
            << "--raw-record 1: the bytes must be hexadecimal";
        // 81 digits cannot form whole bytes.
        QTest::newRow("raw record of an odd digit count")
            << QStringList{"--raw-record", "1:" + zeros + "0"}
            << "--raw-record 1: the bytes must be hexadecimal";
        // An empty byte part counts as bad hexadecimal, not as a short record.
        QTest::newRow("raw record without bytes")
            << QStringList{"--raw-record", "1:"} << "--raw-record 1: the bytes must be hexadecimal";
        // Without a colon there is no place, so the N:HEX form is named.
        QTest::newRow("raw record without place")
            << QStringList{"--raw-record", zeros} << "N:HEX is expected";
        QTest::newRow("raw record at no number")
            << QStringList{"--raw-record", "first:" + zeros} << "N:HEX is expected";
        // Places run from 1 to one past the last record; with 4 records that is 1 to 5.
        QTest::newRow("raw record at place 0")
            << QStringList{"--raw-record", "0:" + zeros}
            << "--raw-record 0: the place must be from 1 to 5, one past the 4 records";
        // Place 6 is two past the 4 records.
        QTest::newRow("raw record two past the end")
            << QStringList{"--raw-record", "6:" + zeros}
            << "--raw-record 6: the place must be from 1 to 5";
        // Each accepted raw record raises the count. After the one at place 5 there are 5 records,
        // the limit becomes 6, and 7 is refused.
        QTest::newRow("second raw record past the end")
            << QStringList{"--raw-record", "5:" + zeros, "--raw-record", "7:" + zeros}
            << "--raw-record 7: the place must be from 1 to 6, one past the 5 records";
        // Fault shares are fractions from 0 to 1.
        QTest::newRow("share above 1") << QStringList{"--drop", "1.5"} << "share from 0 to 1";
        QTest::newRow("value missing") << QStringList{"--port"} << "Missing value after '--port'";
        QTest::newRow("port beyond 65535")
            << QStringList{"--port", "65536"} << "--port 65536: a whole number from 0 to 65535";
        // The two "only" options cannot be given together.
        QTest::newRow("both only") << QStringList{"--tcp-only", "--udp-only"} << "exclude";
        QTest::newRow("huge transfer of nothing known")
            << QStringList{"--huge-transfer", "fingerprints"} << "attendance or users";
        // The trickle value must be at least 1.
        QTest::newRow("trickle of 0 ms") << QStringList{"--trickle", "0"} << "from 1 to 60000";
        // The address must be numeric; host names are not looked up.
        QTest::newRow("host name")
            << QStringList{"--address", "localhost"} << "not a numeric network address";
        // The first and last clock rows fail as numbers, one out of range and one not a whole
        // number. The middle two are whole numbers that would move the clock outside the years it
        // can hold.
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
        // The text image is written for every row to the same path, overwriting the previous one.
        const QString textImage =
            WriteDeviceImage(folder_.filePath("text.txt"), terminal_images::TextFew());
        // Rows about the missing image run without the added --image. Every other row gets the
        // text image first, so only the argument under test is wrong.
        const bool needsImage = message != u"--image FILE is required";
        const Run refused =
            run(needsImage ? QStringList{"--image", textImage} + arguments : arguments);
        // 2 is the exit code for a wrong command line, as the help says.
        QCOMPARE(refused.exitCode, 2);
        // Every refusal goes to the error stream with the program's name in front.
        QVERIFY2(refused.errors.startsWith(QStringLiteral("terminal-simulator: ")),
                 qPrintable(refused.errors));
        QVERIFY2(refused.errors.contains(message), qPrintable(refused.errors));
        // The simulator must not report being ready when it refuses to start.
        QVERIFY(!refused.output.contains(QStringLiteral("ready")));
    }

    void refusesAnImageItCannotRead() {
        // The file does not exist in the temporary folder. A missing image is a command-line fault
        // with exit code 2, and the message names the file.
        const Run refused = run({QStringLiteral("--image"), folder_.filePath("absent.txt")});
        QCOMPARE(refused.exitCode, 2);
        QVERIFY2(refused.errors.contains(QStringLiteral("absent.txt")), qPrintable(refused.errors));
    }

    void keepsTheReplyIdRules() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR), {QStringLiteral("--image"), image_}),
                 qPrintable(simulator.Error()));
        // Raw UDP is used throughout this test so each request and each answer can be seen one by
        // one.
        RawUdp link(simulator.Address(), simulator.Port());

        // Connect is done by hand here, so the session id can be checked to come with Ok.
        link.send({code::Connect, 0, 0, {}});
        const std::optional<Packet> connected = link.receive();
        QVERIFY(connected.has_value());
        QCOMPARE(connected->code, code::Ok);
        const quint16 session = connected->field;

        // A checksum that does not fit: dropped without an answer.
        QByteArray damaged = EncodePacket({code::GetFreeSizes, session, 1, {}});
        // Only the lowest bit of the third byte changes. The packet is encoded with reply id 1,
        // and that id is not used up by the drop, since the next request reuses 1 and is answered.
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
        // The data set holds 4 + 100 × 40 = 4004 bytes: the count word, then 100 records of 40
        // bytes.
        QCOMPARE(ReadU32(reply->data, 1), quint32(4 + 100 * 40));
        QByteArray chunk;
        AppendU32(chunk, 0);
        AppendU32(chunk, 2048);
        // Asks for the first 2048 bytes under reply id 3.
        link.send({code::ReadBufferChunk, session, 3, chunk});
        const QList<Packet> transfer = link.receiveAll();
        // The 2048 bytes come as two Data packets numbered 0 and 1 in their field, between the
        // announcement and the closing Ok.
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
        // The range runs from 4000 to 4100, past the 4004 prepared bytes.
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
        // The value at offset 32 matches the 100 records of the image.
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
        // --clock-offset -3600 puts the device clock one hour behind the computer's wall clock.
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--clock-offset"), QStringLiteral("-3600")}),
                 qPrintable(simulator.Error()));
        RawUdp link(simulator.Address(), simulator.Port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        // One counter serves both lambdas; each increments it before sending, so every request
        // gets a new, higher reply id.
        quint16 replyId = 0;
        // An answer counts only if it is Ok with exactly 4 bytes, the encoded time, which is
        // decoded to a UTC QDateTime.
        const auto told = [&]() -> std::optional<QDateTime> {
            link.send({code::GetTime, *session, ++replyId, {}});
            const std::optional<Packet> reply = link.receive();
            if (!reply || reply->code != code::Ok || reply->data.size() != 4) {
                return std::nullopt;
            }
            return momentOf(DecodeTerminalTime(ReadU32(reply->data, 0)));
        };
        // Returns the reply code, or 0 without an answer, so a comparison with Ok or Error then
        // fails.
        const auto set = [&](const TerminalTime& time) {
            QByteArray data;
            AppendU32(data, EncodeTerminalTime(time));
            link.send({code::SetTime, *session, ++replyId, data});
            const std::optional<Packet> reply = link.receive();
            return reply ? reply->code : quint16(0);
        };

        // The lower bound is cut to whole seconds and the upper one is not, so a device reading
        // taken between them, shifted by -3600, lies within both.
        const QDateTime before = wholeSeconds(wallClock());
        const std::optional<QDateTime> behind = told();
        const QDateTime after = wallClock();
        QVERIFY(behind.has_value());
        QVERIFY2(*behind >= before.addSecs(-3600) && *behind <= after.addSecs(-3600),
                 qPrintable(behind->toString(Qt::ISODate)));

        const QDateTime restart(QDate(2000, 1, 1), QTime(8, 0), QTimeZone::utc());
        // Taken before the set request, so the wall time since then covers all the device time
        // that passes after the set.
        const QDateTime setAt = wallClock();
        QCOMPARE(set({2000, 1, 1, 8, 0, 0}), code::Ok);
        // 30 February is no date and gets Error. The later reading, still close to 2000-01-01
        // 08:00, shows the refused set changed nothing.
        QCOMPARE(set({2024, 2, 30, 8, 0, 0}), code::Error);
        const std::optional<QDateTime> afterSet = told();
        // One second is added to allow for whole-second rounding in secsTo and in the device's
        // reading.
        const qint64 since = setAt.secsTo(wallClock()) + 1;
        QVERIFY(afterSet.has_value());
        // After the set, the device counts on from 08:00:00 on 2000-01-01, within the elapsed wall
        // time.
        QVERIFY2(*afterSet >= restart && *afterSet <= restart.addSecs(since),
                 qPrintable(afterSet->toString(Qt::ISODate)));

        SimulatorProcess withoutClock;
        QVERIFY2(withoutClock.Start(QStringLiteral(SIMULATOR), {QStringLiteral("--image"), image_,
                                                                QStringLiteral("--no-clock")}),
                 qPrintable(withoutClock.Error()));
        RawUdp plain(withoutClock.Address(), withoutClock.Port());
        const std::optional<quint16> plainSession = connectRaw(plain);
        QVERIFY(plainSession.has_value());
        // With --no-clock both requests get UnknownCommand, even though they carry a valid time.
        for (const quint16 request : {code::GetTime, code::SetTime}) {
            QByteArray data;
            AppendU32(data, EncodeTerminalTime({2024, 3, 11, 7, 0, 0}));
            // The request's own code serves as its reply id.
            plain.send({request, *plainSession, request, data});
            const std::optional<Packet> reply = plain.receive();
            QVERIFY(reply.has_value());
            QCOMPARE(reply->code, code::UnknownCommand);
        }
    }

    void servesOneRequestAtATime() {
        // At a real terminal's pace a request that comes during a transfer is answered after it.
        SimulatorProcess simulator;
        // --packet-delay-ms 50 spaces out the packets, so the free-sizes request arrives while the
        // transfer is still going.
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--packet-delay-ms"), QStringLiteral("50")}),
                 qPrintable(simulator.Error()));
        RawUdp link(simulator.Address(), simulator.Port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        link.send({code::PrepareBufferedRead, *session, 1, prepareAttendance()});
        // The preparation's answer is only awaited, not checked.
        QVERIFY(link.receive().has_value());
        // 3072 bytes make three Data packets.
        link.send({code::ReadBufferChunk, *session, 2, chunkOf(0, 3072)});
        // Sent right after the chunk request, while the transfer is under way.
        link.send({code::GetFreeSizes, *session, 3, {}});
        const QList<Packet> packets = link.receiveAll();
        QList<quint16> codes;
        for (const Packet& packet : packets) {
            codes.append(packet.code);
        }
        // The free-sizes answer comes only after the whole transfer: announcement, three Data
        // packets, the chunk's Ok under id 2, then the free-sizes Ok under id 3.
        QCOMPARE(codes, (QList<quint16>{code::PrepareData, code::Data, code::Data, code::Data,
                                        code::Ok, code::Ok}));
        QCOMPARE(packets.at(4).replyId, quint16(2));
        QCOMPARE(packets.at(5).replyId, quint16(3));
        QCOMPARE(ReadU32(packets.at(5).data, 32), quint32(100));
    }

    void endlessAnnouncementLastsUntilTheNextRequest() {
        SimulatorProcess simulator;
        // With --endless-prepare the chunk request is answered only by PrepareData announcements
        // and no data.
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--endless-prepare"), QStringLiteral("20")}),
                 qPrintable(simulator.Error()));
        RawUdp link(simulator.Address(), simulator.Port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        link.send({code::PrepareBufferedRead, *session, 1, prepareAttendance()});
        QVERIFY(link.receive().has_value());
        link.send({code::ReadBufferChunk, *session, 2, chunkOf(0, 2048)});
        // Ten announcements are read, each under reply id 2 and each naming the 2048 requested
        // bytes in its first word.
        for (int announcement = 0; announcement < 10; ++announcement) {
            const std::optional<Packet> packet = link.receive();
            QVERIFY(packet.has_value());
            QCOMPARE(packet->code, code::PrepareData);
            QCOMPARE(packet->replyId, quint16(2));
            QCOMPARE(ReadU32(packet->data, 0), quint32(2048));
        }
        // The next request is what stops the announcements.
        link.send({code::GetFreeSizes, *session, 3, {}});
        QList<Packet> after = link.receiveAll();
        // Announcements already on their way, then the answer, then nothing more.
        QVERIFY(!after.isEmpty());
        QCOMPARE(after.last().code, code::Ok);
        QCOMPARE(after.last().replyId, quint16(3));
        // Every packet before the last must be an announcement; anything else means the transfer
        // went on.
        for (qsizetype at = 0; at + 1 < after.size(); ++at) {
            QCOMPARE(after.at(at).code, code::PrepareData);
        }
    }

    void trickleSendsAByteAPacket() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_, QStringLiteral("--trickle"),
                                  QStringLiteral("1")}),
                 qPrintable(simulator.Error()));
        RawUdp link(simulator.Address(), simulator.Port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        link.send({code::PrepareBufferedRead, *session, 1, prepareAttendance()});
        QVERIFY(link.receive().has_value());
        link.send({code::ReadBufferChunk, *session, 2, chunkOf(0, 1100)});
        const QList<Packet> packets = link.receiveAll();
        // 1100 bytes give 1100 Data packets, plus the announcement and the closing Ok: 1102 in
        // all.
        QCOMPARE(packets.size(), 1 + 1100 + 1);
        QCOMPARE(packets.first().code, code::PrepareData);
        QCOMPARE(ReadU32(packets.first().data, 0), quint32(1100));
        // The announcement's second word holds 1, the same value as --trickle.
        QCOMPARE(ReadU32(packets.first().data, 4), quint32(1));
        QByteArray bytes;
        for (qsizetype at = 1; at <= 1100; ++at) {
            QCOMPARE(packets.at(at).code, code::Data);
            // Data packets are numbered from 0 in their field, so packet 1100 carries 1099.
            QCOMPARE(packets.at(at).field, quint16(at - 1));
            QCOMPARE(packets.at(at).data.size(), 1);
            bytes += packets.at(at).data;
        }
        QCOMPARE(packets.last().code, code::Ok);
        // The first four bytes are the data set's count word, 4000 for 100 records of 40 bytes.
        QCOMPARE(ReadU32(bytes, 0), quint32(100 * 40)); // the data set's own count
    }

    void hugeTransferIsAnnouncedAndFloods() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--huge-transfer"), QStringLiteral("attendance")}),
                 qPrintable(simulator.Error()));
        RawUdp link(simulator.Address(), simulator.Port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());

        // The buffered read announces 4 GiB and serves chunks past the real end.
        link.send({code::PrepareBufferedRead, *session, 1, prepareAttendance()});
        std::optional<Packet> reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Ok);
        // The size word is 0xFFFFFFFF, the largest 32-bit value.
        QCOMPARE(ReadU32(reply->data, 1), 0xFFFFFFFFU);
        // Offset 1000000 lies far past the 4004 real bytes, yet it is served: an announcement, two
        // Data packets, and Ok. The second packet holds 1024 bytes of 'F'.
        link.send({code::ReadBufferChunk, *session, 2, chunkOf(1000000, 2048)});
        const QList<Packet> chunk = link.receiveAll();
        QCOMPARE(chunk.size(), 4);
        QCOMPARE(chunk.at(1).data, QByteArray(1024, 'F'));
        // The whole announced size in one chunk is refused, not made in memory.
        link.send({code::ReadBufferChunk, *session, 3, chunkOf(0, 0xFFFFFFFFU)});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Error);
        QCOMPARE(reply->replyId, quint16(3));

        // The one-shot read announces 4 GiB and floods until the next request.
        link.send({code::ReadAttendanceLog, *session, 4, {}});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::PrepareData);
        QCOMPARE(ReadU32(reply->data, 0), 0xFFFFFFFFU);
        for (int packet = 0; packet < 100; ++packet) {
            reply = link.receive();
            QVERIFY(reply.has_value());
            QCOMPARE(reply->code, code::Data);
            QCOMPARE(reply->replyId, quint16(4));
        }
        // Sent while the flood is running; the flood must end with this request's answer.
        link.send({code::GetFreeSizes, *session, 5, {}});
        // The flood ends with the answer; what comes before it was on its way.
        bool answered = false;
        // Up to 100000 packets are read, each within AnswerWaitMs, until Ok under id 5. The bound
        // keeps a flood that never ends from hanging the test.
        for (int packet = 0; packet < 100000 && !answered; ++packet) {
            reply = link.receive();
            QVERIFY(reply.has_value());
            answered = reply->code == code::Ok && reply->replyId == 5;
        }
        QVERIFY(answered);
        // After the answer, silence shows the flood has stopped.
        QVERIFY(!link.receive(SilenceMs).has_value());
    }

    void wantsTheCommunicationKey() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_, QStringLiteral("--comm-key"),
                                  QStringLiteral("654321")}),
                 qPrintable(simulator.Error()));
        RawUdp link(simulator.Address(), simulator.Port());
        // Connect is answered with Unauthorised, yet its field still carries the session id the
        // authentication needs, which is why connectRaw is not used here.
        link.send({code::Connect, 0, 0, {}});
        std::optional<Packet> reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Unauthorised);
        const quint16 session = reply->field;

        // Any request before authentication is refused with Unauthorised.
        link.send({code::GetFreeSizes, session, 1, {}});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Unauthorised);

        // A key one lower than the set key is refused.
        link.send({code::Authenticate, session, 2, AuthenticationData(654320, session)});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Unauthorised);

        // The right key is accepted; 0x77 is passed as AuthenticationData's third argument.
        link.send({code::Authenticate, session, 3, AuthenticationData(654321, session, 0x77)});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Ok);

        // After authentication the same session gets ordinary answers.
        link.send({code::GetFreeSizes, session, 4, {}});
        reply = link.receive();
        QVERIFY(reply.has_value());
        QCOMPARE(reply->code, code::Ok);
    }

    // Where each record size keeps the verification kind, the in/out state and the time, with
    // the verification kind of --verification and, in 16 bytes, the order of --record16-order.
    void recordsCarryVerificationAndState_data() {
        // Arguments, record size, the offsets inside a record of the verification kind, the in/out
        // state and the time, and the expected verification value.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<int>("verificationAt");
        QTest::addColumn<int>("stateAt");
        QTest::addColumn<int>("timeAt");
        QTest::addColumn<int>("verification");
        const QStringList size16{"--record-size", "16"};
        const QStringList face{"--verification", "15"};
        const QStringList stateFirst{"--record16-order", "state-first"};
        const QStringList verifyFirst{"--record16-order", "verify-first"};
        // clang-format off
        DataRow("40 bytes", QStringList(), 40, 26, 31, 27, 1);
        DataRow("40 bytes, face", face, 40, 26, 31, 27, 15);
        DataRow("49 bytes, card", QStringList{"--record-size", "49", "--verification", "2"}, 49, 26, 31, 27, 2);
        // Without --record16-order a 16-byte record lays out the same as verify-first: the time at
        // 4, verification at 8, state at 9. state-first swaps the last two.
        DataRow("16 bytes", size16, 16, 8, 9, 4, 1);
        DataRow("16 bytes, verify-first, face", size16 + verifyFirst + face, 16, 8, 9, 4, 15);
        DataRow("16 bytes, state-first", size16 + stateFirst, 16, 9, 8, 4, 1);
        DataRow("16 bytes, state-first, face", size16 + stateFirst + face, 16, 9, 8, 4, 15);
        DataRow("16 bytes, verification 255", size16 + QStringList{"--verification", "255"}, 16, 8, 9, 4, 255);
        // An 8-byte record keeps verification at 2, the time at 3 and the state at 7;
        // --verification 0 shows a zero value is written too.
        DataRow("8 bytes, password", QStringList{"--record-size", "8", "--verification", "0"}, 8, 2, 7, 3, 0);
        // clang-format on
    }
    void recordsCarryVerificationAndState() {
        QFETCH(QStringList, arguments);
        QFETCH(int, recordSize);
        QFETCH(int, verificationAt);
        QFETCH(int, stateAt);
        QFETCH(int, timeAt);
        QFETCH(int, verification);
        SimulatorProcess simulator;
        QVERIFY2(
            simulator.Start(QStringLiteral(SIMULATOR), QStringList{"--image", few_} + arguments),
            qPrintable(simulator.Error()));
        RawUdp link(simulator.Address(), simulator.Port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        // Starting from 0 makes the buffered read's requests run 1, 2 and on.
        quint16 replyId = 0;
        const std::optional<QByteArray> dataSet = readAttendance(link, *session, replyId);
        QVERIFY(dataSet.has_value());
        const QList<terminal::DeviceRecord> records = terminal_images::NumericFew();
        // The data set is the 4-byte count plus every record, and the count word holds only the
        // records' bytes.
        QCOMPARE(dataSet->size(), 4 + records.size() * recordSize);
        QCOMPARE(ReadU32(*dataSet, 0), quint32(records.size() * recordSize));
        for (qsizetype index = 0; index < records.size(); ++index) {
            // Record i starts at 4 + i × size; the second 16-byte record starts at 20.
            const qsizetype at = 4 + index * recordSize;
            // Every record carries the one verification value the command line sets, while the
            // state comes from each record of the image.
            QCOMPARE(quint8(dataSet->at(at + verificationAt)), quint8(verification));
            QCOMPARE(quint8(dataSet->at(at + stateAt)), quint8(records.at(index).mode));
            QCOMPARE(ReadU32(*dataSet, at + timeAt), timeOf(records.at(index)));
            if (recordSize == 16) {
                // A 16-byte record holds the enrolment as a 32-bit number at its start, compared
                // here as decimal text.
                QCOMPARE(QString::number(ReadU32(*dataSet, at)), records.at(index).enrolment);
                QCOMPARE(dataSet->mid(at + 10, 6), QByteArray(6, '\0')); // reserved, work code
            }
        }
    }

    // A 49-byte record is the 40-byte one and 9 bytes that are never zero and change from
    // record to record, so that a reader stepping 40 bytes, or reading them as the next record,
    // shows wrong data.
    void longRecordsCarryNineMoreBytes() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--record-size"), QStringLiteral("49")}),
                 qPrintable(simulator.Error()));
        RawUdp link(simulator.Address(), simulator.Port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        quint16 replyId = 0;
        // Free sizes goes out under id 1, and the buffered read carries on from id 2.
        const std::optional<QByteArray> sizes = freeSizes(link, *session, ++replyId);
        QVERIFY(sizes.has_value());
        QCOMPARE(ReadU32(*sizes, 32), quint32(100));
        const std::optional<QByteArray> dataSet = readAttendance(link, *session, replyId);
        QVERIFY(dataSet.has_value());
        QCOMPARE(dataSet->size(), 4 + 100 * 49);
        // Dividing the count word by the record count gives the record size: 4900 / 100 = 49.
        QCOMPARE(ReadU32(*dataSet, 0) / ReadU32(*sizes, 32), quint32(49));
        const QList<terminal::DeviceRecord> records = terminal_images::NumericMany(100);
        QByteArray previousTail;
        for (qsizetype index = 0; index < records.size(); ++index) {
            const qsizetype at = 4 + index * 49;
            const QByteArray id = records.at(index).enrolment.toLatin1();
            // The enrolment text fills bytes 2 to 25, padded with zeros to 24 bytes.
            QCOMPARE(dataSet->mid(at + 2, 24), id + QByteArray(24 - id.size(), '\0'));
            // Verification 1, the default, at offset 26, as in 40-byte records.
            QCOMPARE(quint8(dataSet->at(at + 26)), quint8(1));
            QCOMPARE(ReadU32(*dataSet, at + 27), timeOf(records.at(index)));
            QCOMPARE(quint8(dataSet->at(at + 31)), quint8(records.at(index).mode));
            // The 9 bytes after the first 40 must have no zero byte, and must differ from the
            // previous record's 9 bytes.
            const QByteArray tail = dataSet->mid(at + 40, 9);
            QVERIFY2(!tail.contains('\0'), qPrintable(tail.toHex(' ')));
            QVERIFY2(tail != previousTail, qPrintable(tail.toHex(' ')));
            previousTail = tail;
        }
    }

    // Raw records go in at their places, in the order given, and count like the others; the
    // served log is the plain one with those bytes inserted.
    void rawRecordTakesItsPlace_data() {
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<QStringList>("raws");
        // The third column gives where each raw record ends up, which can differ from the place
        // given when a later raw record is put before it.
        QTest::addColumn<QList<int>>("places"); // where each raw record ends up, from 1
        // Builds a 40-byte record: the serial as 16 bits at 0, the id text from 2, 1 at 26, the
        // time at 27, and zeros elsewhere.
        const auto text40 = [](quint16 serial, const QByteArray& id, const TerminalTime& time) {
            QByteArray bytes(40, '\0');
            WriteU16(bytes, 0, serial);
            bytes.replace(2, id.size(), id);
            bytes[26] = 1;
            WriteU32(bytes, 27, EncodeTerminalTime(time));
            return bytes;
        };
        // A 16-byte record with enrolment 7 at 0 and the encoded time of 31 February, which is no
        // date, at 4.
        QByteArray february16(16, '\0');
        WriteU32(february16, 0, 7);
        WriteU32(february16, 4, EncodeTerminalTime({2024, 2, 31, 8, 0, 0}));
        // An 8-byte record with serial 999 at 0, 1 at 2 and a valid time at 3.
        QByteArray unknownSerial8(8, '\0');
        WriteU16(unknownSerial8, 0, 999);
        unknownSerial8[2] = 1;
        WriteU32(unknownSerial8, 3, EncodeTerminalTime({2024, 3, 1, 9, 0, 0}));
        const QByteArray zeros40(40, '\0');
        // clang-format off
        DataRow("all zeros first, 40 bytes", 40, QStringList{rawValue(1, zeros40)}, QList<int>{1});
        DataRow("all zeros after the last, 16 bytes", 16, QStringList{rawValue(9, QByteArray(16, '\0'))}, QList<int>{9});
        // The first raw record goes in at 3, then the second at 2 pushes it to 4, so the places
        // are 4 and 2.
        DataRow("31 February, then an empty user id before it, 40 bytes", 40,
                QStringList{rawValue(3, text40(2, "1024", {2024, 2, 31, 7, 30, 0})),
                            rawValue(2, text40(9, "", {2024, 3, 1, 7, 30, 0}))},
                QList<int>{4, 2});
        // Both raw records are given place 2, so the second pushes the first to 3.
        DataRow("31 February, then bytes of 7f at its place, 16 bytes", 16,
                QStringList{rawValue(2, february16), rawValue(2, QByteArray(16, '\x7f'))}, QList<int>{3, 2});
        DataRow("serial not in the user list, 8 bytes", 8, QStringList{rawValue(5, unknownSerial8)}, QList<int>{5});
        // clang-format on
    }
    void rawRecordTakesItsPlace() {
        QFETCH(int, recordSize);
        QFETCH(QStringList, raws);
        QFETCH(QList<int>, places);
        const QStringList size{QStringLiteral("--record-size"), QString::number(recordSize)};
        QStringList rawArguments;
        for (const QString& raw : raws) {
            rawArguments << QStringLiteral("--raw-record") << raw;
        }
        // Two simulators run side by side from the same image and size. The plain one gives the
        // log without raw records to compare against.
        SimulatorProcess plain;
        SimulatorProcess garbled;
        QVERIFY2(plain.Start(QStringLiteral(SIMULATOR), QStringList{"--image", few_} + size),
                 qPrintable(plain.Error()));
        QVERIFY2(garbled.Start(QStringLiteral(SIMULATOR),
                               QStringList{"--image", few_} + size + rawArguments),
                 qPrintable(garbled.Error()));
        // Connects, asks free sizes under id 1, then reads the whole log. Returns the value at
        // offset 32 with the data set, or nothing if any step fails.
        const auto served =
            [](const SimulatorProcess& simulator) -> std::optional<std::pair<quint32, QByteArray>> {
            RawUdp link(simulator.Address(), simulator.Port());
            const std::optional<quint16> session = connectRaw(link);
            quint16 replyId = 0;
            const std::optional<QByteArray> sizes =
                session ? freeSizes(link, *session, ++replyId) : std::nullopt;
            const std::optional<QByteArray> dataSet =
                sizes ? readAttendance(link, *session, replyId) : std::nullopt;
            if (!dataSet) {
                return std::nullopt;
            }
            return std::pair{ReadU32(*sizes, 32), *dataSet};
        };
        const auto before = served(plain);
        const auto after = served(garbled);
        QVERIFY(before.has_value() && after.has_value());
        // The value at offset 32 grows by one for each raw record.
        QCOMPARE(after->first, before->first + quint32(raws.size()));

        // The expected log is the plain data set with each raw record's bytes inserted in the
        // order given, at 4 + (place − 1) × size of the data as it grows, then its count word
        // rewritten.
        QByteArray expected = before->second;
        for (const QString& raw : raws) {
            const qsizetype colon = raw.indexOf(u':');
            // For place 3 with 40-byte records the bytes go in at offset 84.
            expected.insert(4 + (raw.left(colon).toInt() - 1) * recordSize,
                            QByteArray::fromHex(raw.mid(colon + 1).toLatin1()));
        }
        // The count word becomes the new size minus the 4-byte word itself.
        WriteU32(expected, 0, static_cast<quint32>(expected.size() - 4));
        // Compared as spaced hexadecimal, so a failure shows where the bytes differ.
        QCOMPARE(after->second.toHex(' '), expected.toHex(' '));
        // Each raw record must sit whole at the place its row names.
        for (qsizetype index = 0; index < raws.size(); ++index) {
            const QString& raw = raws.at(index);
            QCOMPARE(after->second.mid(4 + (places.at(index) - 1) * recordSize, recordSize),
                     QByteArray::fromHex(raw.mid(raw.indexOf(u':') + 1).toLatin1()));
        }
    }

    // Get free sizes tells the record capacity at offset 64 and the space left at 76, never
    // below nothing; 0 tells no capacity.
    void freeSizesTellTheCapacity_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<quint32>("capacity");
        QTest::addColumn<quint32>("left");
        // The default capacity is 1000000; with 100 records, 999900 are left.
        DataRow("default", QStringList(), quint32(1000000), quint32(1000000 - 100));
        DataRow("5000", QStringList{"--capacity", "5000"}, quint32(5000), quint32(4900));
        // Exactly as many places as records leaves 0.
        DataRow("full", QStringList{"--capacity", "100"}, quint32(100), quint32(0));
        // A capacity of 40 is below the 100 records, yet 0 is left and the count does not wrap to
        // a huge number.
        DataRow("fewer than the records", QStringList{"--capacity", "40"}, quint32(40), quint32(0));
        DataRow("none told", QStringList{"--capacity", "0"}, quint32(0), quint32(0));
        // The largest 32-bit capacity, with 100 subtracted for the records.
        DataRow("32 bits", QStringList{"--capacity", "4294967295"}, quint32(4294967295U),
                quint32(4294967295U - 100));
    }
    void freeSizesTellTheCapacity() {
        QFETCH(QStringList, arguments);
        QFETCH(quint32, capacity);
        QFETCH(quint32, left);
        SimulatorProcess simulator;
        QVERIFY2(
            simulator.Start(QStringLiteral(SIMULATOR), QStringList{"--image", image_} + arguments),
            qPrintable(simulator.Error()));
        RawUdp link(simulator.Address(), simulator.Port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        // Reply id 1 is the first after connecting, whose reply id is 0.
        const std::optional<QByteArray> sizes = freeSizes(link, *session, 1);
        QVERIFY(sizes.has_value());
        QCOMPARE(ReadU32(*sizes, 32), quint32(100));
        QCOMPARE(ReadU32(*sizes, 64), capacity);
        QCOMPARE(ReadU32(*sizes, 76), left);
    }

    // Preparing a data set holds back the first packet of the answer to the buffered read's
    // preparation and to the one-shot reads, and nothing else.
    void preparingHoldsBackTheFirstPacket_data() {
        // Transport, request code, its data, and the code the first answer packet must have.
        QTest::addColumn<QString>("transport");
        QTest::addColumn<int>("request");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("firstCode");
        // The user read's data is a single byte holding code::UserData.
        QByteArray users;
        users.append(char(code::UserData));
        // clang-format off
        DataRow("buffered read, UDP", "udp", int(code::PrepareBufferedRead), prepareAttendance(), int(code::Ok));
        DataRow("buffered read, TCP", "tcp", int(code::PrepareBufferedRead), prepareAttendance(), int(code::Ok));
        DataRow("one-shot read, TCP", "tcp", int(code::ReadAttendanceLog), QByteArray(), int(code::PrepareData));
        DataRow("one-shot user read, UDP", "udp", int(code::ReadAllUsers), users, int(code::PrepareData));
        // clang-format on
    }
    void preparingHoldsBackTheFirstPacket() {
        QFETCH(QString, transport);
        QFETCH(int, request);
        QFETCH(QByteArray, data);
        QFETCH(int, firstCode);
        // --prepare-delay in milliseconds; 1000 here.
        constexpr int PrepareMs = 1000;
        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--prepare-delay"), QString::number(PrepareMs)}),
                 qPrintable(simulator.Error()));
        // The row's transport picks a UDP or TCP link to the same simulator.
        const std::unique_ptr<RawLink> link = rawLink(transport, simulator);
        const std::optional<quint16> session = connectRaw(*link);
        QVERIFY(session.has_value());
        QElapsedTimer elapsed;
        elapsed.start();
        // A request before the preparation must be answered in under 500 ms, so the delay belongs
        // neither to the connection nor to every request.
        QVERIFY(freeSizes(*link, *session, 1).has_value());
        QVERIFY2(elapsed.elapsed() < PrepareMs / 2, qPrintable(QString::number(elapsed.elapsed())));

        elapsed.restart();
        link->send({static_cast<quint16>(request), *session, 2, data});
        // Waits up to 4000 ms. The first packet must come under the request's id 2, and no sooner
        // than 1000 ms.
        const std::optional<Packet> first = link->receive(PrepareMs + AnswerWaitMs);
        const qint64 waited = elapsed.elapsed();
        QVERIFY(first.has_value());
        QCOMPARE(first->code, quint16(firstCode));
        QCOMPARE(first->replyId, quint16(2));
        QVERIFY2(waited >= PrepareMs, qPrintable(QString::number(waited)));
        // The rest of the answer is drained so it cannot be taken for the next answer.
        link->receiveAll(); // the rest of a transfer comes at once

        elapsed.restart();
        // Afterwards requests are fast again: only the preparation was held back.
        QVERIFY(freeSizes(*link, *session, 3).has_value());
        QVERIFY2(elapsed.elapsed() < PrepareMs / 2, qPrintable(QString::number(elapsed.elapsed())));
    }

    // A UDP copy of the request under its reply id, sent while the device prepares, waits and is
    // answered from the copy of the reply: no second preparation. So does a request under a new
    // reply id wait, in its turn; a new preparation request prepares again.
    void copySentWhilePreparingIsNotPreparedAgain() {
        // 1500 ms of preparation leaves time to send the copy while the device is busy.
        constexpr int PrepareMs = 1500;
        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--prepare-delay"), QString::number(PrepareMs)}),
                 qPrintable(simulator.Error()));
        RawUdp link(simulator.Address(), simulator.Port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        QElapsedTimer elapsed;
        elapsed.start();
        link.send({code::PrepareBufferedRead, *session, 1, prepareAttendance()});
        // 300 ms of silence shows the preparation is under way when the copy is sent.
        QVERIFY(!link.receive(PrepareMs / 5).has_value());
        // The copy under the same id 1 and a new request under id 2 both go out while the device
        // prepares.
        link.send({code::PrepareBufferedRead, *session, 1, prepareAttendance()});
        link.send({code::GetFreeSizes, *session, 2, {}});

        const std::optional<Packet> answer = link.receive(PrepareMs + AnswerWaitMs);
        const qint64 answeredAt = elapsed.elapsed();
        QVERIFY(answer.has_value());
        QCOMPARE(answer->code, code::Ok);
        QCOMPARE(answer->replyId, quint16(1));
        // The size word holds 4004, the full log of 100 40-byte records.
        QCOMPARE(ReadU32(answer->data, 1), quint32(4 + 100 * 40));
        // The first answer takes the whole preparation time, at least 1500 ms.
        QVERIFY2(answeredAt >= PrepareMs, qPrintable(QString::number(answeredAt)));
        const std::optional<Packet> copy = link.receive(PrepareMs + AnswerWaitMs);
        const std::optional<Packet> sizes = link.receive(PrepareMs + AnswerWaitMs);
        const qint64 copiedAt = elapsed.elapsed();
        QVERIFY(copy.has_value() && sizes.has_value());
        QCOMPARE(copy->code, code::Ok);
        QCOMPARE(copy->replyId, quint16(1));
        QCOMPARE(copy->data, answer->data);
        QCOMPARE(sizes->code, code::Ok);
        QCOMPARE(sizes->replyId, quint16(2));
        // The copy, with the same data, and the free sizes under id 2 both come within 750 ms of
        // the answer, so the copy was answered without a second preparation.
        QVERIFY2(copiedAt - answeredAt < PrepareMs / 2,
                 qPrintable(QStringLiteral("%1 ms after the answer").arg(copiedAt - answeredAt)));

        elapsed.restart();
        // A new preparation under id 3 takes the full delay again and gets exactly one answer,
        // followed by silence.
        link.send({code::PrepareBufferedRead, *session, 3, prepareAttendance()});
        const std::optional<Packet> again = link.receive(PrepareMs + AnswerWaitMs);
        QVERIFY(again.has_value());
        QCOMPARE(again->code, code::Ok);
        QCOMPARE(again->replyId, quint16(3));
        QVERIFY2(elapsed.elapsed() >= PrepareMs, qPrintable(QString::number(elapsed.elapsed())));
        QVERIFY(!link.receive(SilenceMs).has_value());
    }

    // A TCP link is not idle while the device prepares, however short the idle timeout; once
    // the answer is out the timeout counts again.
    void preparingKeepsATcpLinkOpen() {
        // The idle timeout of 400 ms is far shorter than the 1500 ms preparation.
        constexpr int PrepareMs = 1500;
        constexpr int IdleMs = 400;
        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_, QStringLiteral("--tcp-only"),
                                  QStringLiteral("--idle-timeout"), QString::number(IdleMs),
                                  QStringLiteral("--prepare-delay"), QString::number(PrepareMs)}),
                 qPrintable(simulator.Error()));
        RawTcp link(simulator.Address(), simulator.Port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        link.send({code::PrepareBufferedRead, *session, 1, prepareAttendance()});
        // The answer comes after more than three times the idle timeout, yet the link is still up.
        const std::optional<Packet> answer = link.receive(PrepareMs + AnswerWaitMs);
        QVERIFY(answer.has_value());
        QCOMPARE(answer->code, code::Ok);
        QVERIFY(link.connected());
        QElapsedTimer elapsed;
        elapsed.start();
        // Once the answer is out, the simulator must close the link within 400 + 3000 ms. Half the
        // timeout is the lower bound, leaving room for timer slack.
        QVERIFY(link.closedWithin(IdleMs + AnswerWaitMs));
        QVERIFY2(elapsed.elapsed() >= IdleMs / 2, qPrintable(QString::number(elapsed.elapsed())));
    }

    // A request that waits for a preparation ends the endless answer that follows it, as the
    // next request always does.
    void requestWaitingOnAPreparationEndsAnEndlessAnswer() {
        SimulatorProcess simulator;
        // A 500 ms preparation delay together with an endless answer for the one-shot read.
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--prepare-delay"), QStringLiteral("500"),
                                  QStringLiteral("--endless-prepare"), QStringLiteral("20")}),
                 qPrintable(simulator.Error()));
        RawUdp link(simulator.Address(), simulator.Port());
        const std::optional<quint16> session = connectRaw(link);
        QVERIFY(session.has_value());
        // The one-shot read and free sizes go out back to back, so free sizes waits behind the
        // preparation.
        link.send({code::ReadAttendanceLog, *session, 1, {}});
        link.send({code::GetFreeSizes, *session, 2, {}});
        // The first packet back must be the free-sizes Ok under id 2, with silence after it: none
        // of the one-shot read's answer arrives.
        const std::optional<Packet> answer = link.receive(500 + AnswerWaitMs);
        QVERIFY(answer.has_value());
        QCOMPARE(answer->code, code::Ok);
        QCOMPARE(answer->replyId, quint16(2));
        QVERIFY(!link.receive(SilenceMs).has_value());
    }

    // The preparation blocks nothing but its own link: the other transport is served and a
    // signal stops the simulator at once.
    void preparingLeavesTheRestGoing() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_,
                                  QStringLiteral("--prepare-delay"), QStringLiteral("60000")}),
                 qPrintable(simulator.Error()));
        RawUdp preparing(simulator.Address(), simulator.Port());
        const std::optional<quint16> udpSession = connectRaw(preparing);
        QVERIFY(udpSession.has_value());
        preparing.send({code::PrepareBufferedRead, *udpSession, 1, prepareAttendance()});
        // 300 ms of silence shows the preparation is holding the UDP link.
        QVERIFY(!preparing.receive(SilenceMs).has_value());

        // A TCP link to the same port gets a session and free sizes while the UDP preparation is
        // still running.
        RawTcp other(simulator.Address(), simulator.Port());
        const std::optional<quint16> tcpSession = connectRaw(other);
        QVERIFY(tcpSession.has_value());
        const std::optional<QByteArray> sizes = freeSizes(other, *tcpSession, 1);
        QVERIFY(sizes.has_value());
        QCOMPARE(ReadU32(*sizes, 32), quint32(100));

        QElapsedTimer elapsed;
        elapsed.start();
        // SIGTERM must end the simulator with 0 in under 3000 ms, though the preparation still has
        // most of its 60 s to go.
        QCOMPARE(simulator.Stop(SIGTERM), 0);
        QVERIFY2(elapsed.elapsed() < AnswerWaitMs, qPrintable(QString::number(elapsed.elapsed())));
    }

    void readsTcpFramesInAnyPieces() {
        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 {QStringLiteral("--image"), image_, QStringLiteral("--tcp-only")}),
                 qPrintable(simulator.Error()));
        QTcpSocket socket;
        socket.connectToHost(simulator.Address(), simulator.Port());
        QVERIFY(socket.waitForConnected(AnswerWaitMs));
        TcpFrameReader reader;
        // Works like RawTcp::receive, but each wait is a new AnswerWaitMs with no deadline for the
        // whole call; the reader keeps leftover bytes between calls.
        const auto nextPacket = [&]() -> std::optional<Packet> {
            QByteArray bytes;
            for (;;) {
                const TcpFrameReader::Status status = reader.Next(bytes);
                if (status == TcpFrameReader::Status::Packet) {
                    return DecodePacket(bytes);
                }
                if (status != TcpFrameReader::Status::NeedMore ||
                    !socket.waitForReadyRead(AnswerWaitMs)) {
                    return std::nullopt;
                }
                const QByteArray piece = socket.readAll();
                reader.Append(piece.constData(), piece.size());
            }
        };

        // A frame byte by byte.
        const QByteArray connect = FrameTcpPacket(EncodePacket({code::Connect, 0, 0, {}}));
        // One byte per write, each flushed and awaited, so the frame goes out in as many small
        // writes as it has bytes.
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

// Builds main with a QCoreApplication instead of a GUI application, which the socket and process
// waits here are enough for.
QTEST_GUILESS_MAIN(TerminalSimulatorTest)
#include "tst_terminal_simulator.moc"
