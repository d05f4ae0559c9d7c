// The network terminal client against the terminal simulator, both for real: a simulator
// process per case, on a free loopback port, serving a device image file.

#include "data_row.h"
#include "platform/errors.h"
#include "simulator_process.h"
#include "terminal/device_image.h"
#include "terminal/network/connect_error.h"
#include "terminal/network/network_terminal.h"
#include "terminal_test_images.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <csignal>
#include <memory>

using terminal::DeviceRecord;
using terminal::NetworkTerminal;
using terminal::TerminalOptions;
using terminal::TerminalTransport;

namespace {

using namespace std::chrono_literals;

// Every case ends well within this, whatever the terminal does.
constexpr qint64 BoundMs = 10000;

// The peak memory a refused transfer may add: far below the 4 GiB a terminal announces.
constexpr qint64 RefusedTransferMemory = qint64(16) * 1024 * 1024;

enum class Fetch { Text, Face, Numeric };

// Timeouts short enough that a silent or broken terminal fails each step quickly, which keeps
// every case under BoundMs. Every other field keeps its TerminalOptions default, and some cases
// change one of them afterwards.
TerminalOptions quickOptions(TerminalTransport transport) {
    TerminalOptions options;
    options.transport = transport;
    options.connectTimeout = 500ms;
    options.replyTimeout = 500ms;
    options.closeTimeout = 300ms;
    return options;
}

// "tcp" gives Tcp and "udp" gives Udp. Any other text, including the rows' "auto", gives Auto,
// where the client itself picks the transport the simulator answers on.
TerminalTransport transportNamed(const QString& name) {
    if (name == u"tcp") {
        return TerminalTransport::Tcp;
    }
    return name == u"udp" ? TerminalTransport::Udp : TerminalTransport::Auto;
}

// Fetches every record the way the download does; the numeric fetch gives no seconds.
QList<DeviceRecord> fetchAll(NetworkTerminal& terminal, Fetch fetch) {
    // The loop ends only when a fetch answers false. If a fetch throws, as the numeric fetch does
    // in numericFetchRefusesWhatIsNoNumber, the exception leaves this function and the records
    // gathered so far are dropped with it.
    QList<DeviceRecord> records;
    for (;;) {
        DeviceRecord r;
        // These take values the calls hand back but DeviceRecord does not keep. They therefore
        // play no part in the FormatDeviceImage comparisons.
        qint32 verification = 0;
        qint32 workCode = 0;
        qint32 reserved = 0;
        QString reservedText;
        terminal::TerminalBool more = terminal::TerminalFalse;
        if (fetch == Fetch::Text) {
            // The leading 1 is the same in every terminal call these tests make.
            more = terminal.NextTextLogRecord(1, r.enrolment, verification, r.mode, r.year, r.month,
                                              r.day, r.hour, r.minute, r.second, workCode);
        } else if (fetch == Fetch::Face) {
            more = terminal.NextFaceLogRecord(1, r.enrolment, verification, r.mode, r.year, r.month,
                                              r.day, r.hour, r.minute, r.second, workCode, reserved,
                                              reservedText);
        } else {
            // The numeric call hands back the enrolment as an integer and has no seconds. The
            // number is turned into text so the record compares with the image's, and r.second
            // keeps its value from DeviceRecord, the one withoutSeconds gives the expected
            // records.
            qint32 enrolment = -1;
            qint32 recordingMachine = 0;
            qint32 enrolmentMachine = 0;
            more = terminal.NextNumericLogRecord(1, recordingMachine, enrolment, enrolmentMachine,
                                                 verification, r.mode, r.year, r.month, r.day,
                                                 r.hour, r.minute);
            // QString::number writes plain decimal, so an image enrolment "1024" comes back equal
            // only because it was written that way. Numeric rows therefore use images whose
            // enrolments are plain numbers.
            r.enrolment = QString::number(enrolment);
        }
        // The record filled by the call that answered false is not appended.
        if (!terminal::IsTrue(more)) {
            return records;
        }
        records.append(r);
    }
}

// A field of /proc/self/status in bytes (its kB value), or -1.
qint64 statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The colon keeps a field name from matching a longer field that starts with the same letters.
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            bool ok = false;
            const qint64 kilobytes =
                line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong(&ok);
            return ok ? kilobytes * 1024 : -1;
        }
    }
    // A missing field or an unreadable /proc both give -1. The memory test checks for a positive
    // value before it relies on the result.
    return -1;
}

// Sets the process's peak memory back to its present use.
bool resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs is the Linux interface that lowers VmHWM to the present resident
    // size. The write must report exactly one byte and the flush must succeed; otherwise this
    // returns false, and the caller's QVERIFY stops before an old peak is measured.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1 && clear.flush();
}

// Takes the list by value and returns the changed copy, so the caller's records stay untouched.
// Expected records for the numeric fetch get the same second that fetch leaves in what it
// delivers.
QList<DeviceRecord> withoutSeconds(QList<DeviceRecord> records) {
    for (DeviceRecord& r : records) {
        r.second = 0;
    }
    return records;
}

} // namespace

// Each case starts its own simulator through simulator() and talks to it with a NetworkTerminal.
// folder_ holds every image written during the run and lives as long as the test object.
class TerminalClientTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    // The static counter gives each image a new name (image1.txt, image2.txt, …). A simulator
    // started by one case is therefore never handed a file that another case rewrote. The counter
    // is shared by every call in the process.
    QString writeImage(const QList<DeviceRecord>& records) {
        static int written = 0;
        return WriteDeviceImage(folder_.filePath(QStringLiteral("image%1.txt").arg(++written)),
                                records);
    }

    // A simulator serving the records, with the further arguments.
    std::unique_ptr<SimulatorProcess> simulator(const QList<DeviceRecord>& records,
                                                const QStringList& arguments) {
        // SIMULATOR is expanded inside QStringLiteral, so it must be a string literal macro. The
        // image path is always the first argument, followed by the row's arguments.
        auto process = std::make_unique<SimulatorProcess>();
        if (!process->Start(QStringLiteral(SIMULATOR),
                            QStringList{QStringLiteral("--image"), writeImage(records)} +
                                arguments)) {
            // qFatal ends the whole test run, not just the current case.
            qFatal("simulator: %s", qPrintable(process->Error()));
        }
        return process;
    }

private slots:
    // Every case writes its image into folder_, so a directory that could not be made fails here
    // first.
    void initTestCase() { QVERIFY(folder_.isValid()); }

    // The rows combine record size, transport, fetch call and simulator faults. The fetch column
    // is varied so that each of the three record calls is used over both TCP and UDP.
    void deliversTheRecordsOfTheImage_data() {
        QTest::addColumn<QList<DeviceRecord>>("records");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<int>("fetch");

        using namespace terminal_images;
        const auto text = int(Fetch::Text);
        const auto face = int(Fetch::Face);
        const auto numeric = int(Fetch::Numeric);
        // Each list adds --record-size with the size as its value. Rows without the option use the
        // 40-byte records their names give.
        const QStringList size16{QStringLiteral("--record-size"), QStringLiteral("16")};
        const QStringList size8{QStringLiteral("--record-size"), QStringLiteral("8")};
        // 8-byte log records together with 72-byte user records, used with the text-id image.
        const QStringList size8text = size8 + QStringList{"--user-record-size", "72"};
        const QStringList oneShot{QStringLiteral("--no-buffered-read")};

        // clang-format off
        DataRow("40 bytes, TCP, few", NumericFew(), QStringList(), "tcp", text);
        DataRow("40 bytes, UDP, few", NumericFew(), QStringList(), "udp", text);
        DataRow("40 bytes, TCP, text ids", TextFew(), QStringList(), "tcp", face);
        DataRow("40 bytes, UDP, text ids", TextFew(), QStringList(), "udp", text);
        DataRow("40 bytes, TCP, many", NumericMany(3000), QStringList(), "tcp", numeric);
        DataRow("40 bytes, UDP, many", NumericMany(3000), QStringList(), "udp", face);
        DataRow("16 bytes, TCP, many", NumericMany(3000), size16, "tcp", numeric);
        DataRow("16 bytes, UDP, few", NumericFew(), size16, "udp", text);
        DataRow("16 bytes, UDP, many", NumericMany(5000), size16, "udp", text);
        DataRow("8 bytes, TCP, few", NumericFew(), size8, "tcp", numeric);
        DataRow("8 bytes, UDP, many", NumericMany(5000), size8, "udp", text);
        DataRow("8 bytes, 72-byte users, TCP", TextFew(), size8text, "tcp", face);
        DataRow("8 bytes, 72-byte users, UDP", TextFew(), size8text, "udp", text);
        DataRow("one-shot read, TCP", NumericMany(3000), oneShot, "tcp", text);
        DataRow("one-shot read, UDP", NumericMany(3000), oneShot, "udp", text);
        DataRow("one-shot read, 8 bytes, UDP", NumericMany(700), oneShot + size8, "udp", numeric);
        // --tcp-only and --udp-only let the simulator answer on one transport only, so Auto has to
        // find the one that answers.
        DataRow("auto finds TCP", NumericFew(), QStringList{"--tcp-only"}, "auto", text);
        DataRow("auto falls back to UDP", NumericFew(), QStringList{"--udp-only"}, "auto", text);
        // The test body sets commKey to 4711 whenever the arguments hold --comm-key. The key in
        // these two rows must stay equal to that value.
        DataRow("communication key, TCP", NumericFew(), QStringList{"--comm-key", "4711"}, "tcp", text);
        DataRow("communication key, UDP", NumericFew(), QStringList{"--comm-key", "4711"}, "udp", text);
        // Despite losing, repeating or corrupting UDP packets, the fetched records must still
        // equal the image, in full and in order.
        DataRow("UDP losing packets", NumericMany(600), QStringList{"--drop", "0.05"}, "udp", text);
        DataRow("UDP repeating packets", NumericMany(600), QStringList{"--duplicate", "0.2"}, "udp", text);
        DataRow("UDP losing and repeating packets", NumericMany(600), QStringList{"--drop", "0.03", "--duplicate", "0.1", "--seed", "7"}, "udp", text);
        DataRow("UDP corrupting checksums", NumericMany(600), QStringList{"--corrupt-checksums", "0.05"}, "udp", text);
        DataRow("UDP with delays", NumericMany(300), QStringList{"--delay", "2"}, "udp", text);
        DataRow("TCP with delays", NumericMany(300), QStringList{"--delay", "2"}, "tcp", text);
        // clang-format on
    }
    // Runs the download sequence: open, PrepareLogRead, fetch every record, AfterReadStep1,
    // AfterReadStep2, SetTerminalActive, close. The timer spans the whole sequence, from the open
    // to the close.
    void deliversTheRecordsOfTheImage() {
        QFETCH(QList<DeviceRecord>, records);
        QFETCH(QStringList, arguments);
        QFETCH(QString, transport);
        QFETCH(int, fetch);

        auto device = simulator(records, arguments);
        TerminalOptions options = quickOptions(transportNamed(transport));
        if (arguments.contains(QStringLiteral("--comm-key"))) {
            options.commKey = 4711;
        }
        NetworkTerminal terminal(options);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY2(terminal::IsTrue(terminal.OpenTerminalLink(device->Address(), device->Port())),
                 qPrintable(terminal.LastErrorText()));
        QVERIFY(terminal::IsTrue(terminal.PrepareLogRead(1)));
        const QList<DeviceRecord> got = fetchAll(terminal, Fetch(fetch));
        const QList<DeviceRecord> expected =
            Fetch(fetch) == Fetch::Numeric ? withoutSeconds(records) : records;
        // Comparing the counts first gives a plainer failure. The formatted comparison then checks
        // the values and the order.
        QCOMPARE(got.size(), expected.size());
        QCOMPARE(terminal::FormatDeviceImage(got), terminal::FormatDeviceImage(expected));
        QVERIFY(terminal::IsTrue(terminal.AfterReadStep1(1)));
        QVERIFY(terminal::IsTrue(terminal.AfterReadStep2(1)));
        QVERIFY(terminal::IsTrue(terminal.SetTerminalActive(1, terminal::TerminalTrue)));
        terminal.CloseTerminalLink();
        QVERIFY2(elapsed.elapsed() < BoundMs, qPrintable(QString::number(elapsed.elapsed())));
    }

    void connectFailsWithItsCode_data() {
        // A row with no arguments starts no simulator; if it also has port -1, the test finds a
        // port where nothing listens.
        QTest::addColumn<QStringList>("arguments"); // empty: no simulator
        QTest::addColumn<QString>("address");       // empty: the simulator's
        QTest::addColumn<int>("port");              // 0: the simulator's
        QTest::addColumn<QString>("transport");
        QTest::addColumn<qint64>("commKey"); // -1: none
        QTest::addColumn<int>("code");

        // clang-format off
        DataRow("nothing listens", QStringList(), "127.0.0.1", -1, "auto", qint64(-1), int(terminal::ConnectRefused));
        // The simulator is told to stop at once, so the connect gets no reply and must report
        // ConnectNoAnswer, not ConnectRefused.
        DataRow("silent terminal", QStringList{"--stop-after", "0"}, "", 0, "auto", qint64(-1), int(terminal::ConnectNoAnswer));
        DataRow("link closed at once", QStringList{"--close-after", "0"}, "", 0, "tcp", qint64(-1), int(terminal::ConnectNoAnswer));
        DataRow("other protocol", QStringList{"--foreign-protocol"}, "", 0, "auto", qint64(-1), int(terminal::ConnectWrongProtocol));
        DataRow("other protocol, UDP", QStringList{"--foreign-protocol"}, "", 0, "udp", qint64(-1), int(terminal::ConnectWrongProtocol));
        DataRow("garbage", QStringList{"--garbage-after", "0"}, "", 0, "auto", qint64(-1), int(terminal::ConnectWrongProtocol));
        // The same corruption gives different codes per transport: over TCP it reads as the wrong
        // protocol, over UDP as no answer.
        DataRow("bad checksums, TCP", QStringList{"--corrupt-checksums", "1"}, "", 0, "tcp", qint64(-1), int(terminal::ConnectWrongProtocol));
        DataRow("bad checksums, UDP", QStringList{"--corrupt-checksums", "1"}, "", 0, "udp", qint64(-1), int(terminal::ConnectNoAnswer));
        DataRow("key missing", QStringList{"--comm-key", "4711"}, "", 0, "auto", qint64(-1), int(terminal::ConnectUnauthorised));
        DataRow("wrong key, TCP", QStringList{"--comm-key", "4711"}, "", 0, "tcp", qint64(4712), int(terminal::ConnectUnauthorised));
        // A commKey of 0 is still sent as a key, and it differs from the simulator's 4711. Only -1
        // means no key.
        DataRow("wrong key, UDP", QStringList{"--comm-key", "4711"}, "", 0, "udp", qint64(0), int(terminal::ConnectUnauthorised));
        DataRow("TCP asked, UDP served", QStringList{"--udp-only"}, "", 0, "tcp", qint64(-1), int(terminal::ConnectRefused));
        // A host name rather than a numeric address, with a port inside the valid range, must give
        // ConnectBadAddress.
        DataRow("host name", QStringList(), "terminal.example", 4370, "auto", qint64(-1), int(terminal::ConnectBadAddress));
        DataRow("port 0", QStringList(), "127.0.0.1", 0, "auto", qint64(-1), int(terminal::ConnectBadAddress));
        // 70000 is above 65535, the largest port number.
        DataRow("port too large", QStringList(), "127.0.0.1", 70000, "auto", qint64(-1), int(terminal::ConnectBadAddress));
        // clang-format on
    }
    void connectFailsWithItsCode() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, address);
        QFETCH(int, port);
        QFETCH(QString, transport);
        QFETCH(qint64, commKey);
        QFETCH(int, code);

        // Declared outside the branch so the simulator keeps running until the case ends.
        std::unique_ptr<SimulatorProcess> device;
        if (!arguments.isEmpty()) {
            device = simulator(terminal_images::NumericFew(), arguments);
            address = device->Address();
            port = device->Port();
        } else if (port < 0) {
            // A port nobody listens on: one that was free a moment ago.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            port = probe.serverPort();
        }
        TerminalOptions options = quickOptions(transportNamed(transport));
        if (commKey >= 0) {
            // The cast happens only for non-negative keys, so -1 never reaches the options.
            options.commKey = static_cast<quint32>(commKey);
        }
        NetworkTerminal terminal(options);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!terminal::IsTrue(terminal.OpenTerminalLink(address, port)));
        qint32 reported = 0;
        // QueryErrorCode writes the code of the failed connect into reported. The failure message
        // shows both the code and LastErrorText.
        terminal.QueryErrorCode(reported);
        QVERIFY2(reported == code,
                 qPrintable(QStringLiteral("%1: %2").arg(reported).arg(terminal.LastErrorText())));
        QVERIFY(!terminal.LastErrorText().isEmpty());
        QVERIFY2(elapsed.elapsed() < BoundMs, qPrintable(QString::number(elapsed.elapsed())));
        // After a failed connect, reading is an error that throws TerminalError; it does not
        // answer false.
        QVERIFY_THROWS_EXCEPTION(platform::TerminalError, terminal.PrepareLogRead(1));
    }

    // Each row names a fragment that the thrown error text must contain. The count column sets how
    // many records the image holds.
    void failedTransferIsAnError_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("records");
        // The default of 2000 records lets most rows leave out the count. Only the one-shot UDP
        // trickle row passes its own number.
        const auto row = [](const char* name, const QStringList& arguments, const char* transport,
                            const char* message, int records = 2000) {
            QTest::newRow(name) << arguments << QString::fromLatin1(transport)
                                << QString::fromLatin1(message) << records;
        };

        // The same fault reads differently per transport: TCP sees the link closed, while UDP sees
        // only that no more transfer bytes came.
        row("link cut, TCP", {"--close-after", "3000"}, "tcp", "closed the link");
        row("link cut, UDP", {"--close-after", "3000"}, "udp", "no more transfer bytes");
        row("terminal stops, TCP", {"--stop-after", "3000"}, "tcp", "stopped answering");
        row("terminal stops, UDP", {"--stop-after", "3000"}, "udp", "no more transfer bytes");
        // The one-shot TCP read expects a longer message than the buffered rows, one that names
        // the transfer of request.
        row("terminal stops, one-shot, TCP", {"--stop-after", "3000", "--no-buffered-read"}, "tcp",
            "stopped answering during the transfer of request");
        row("short transfer, TCP", {"--short-transfer", "10"}, "tcp", "incomplete");
        row("short transfer, UDP", {"--short-transfer", "10"}, "udp", "incomplete");
        row("short one-shot transfer, TCP", {"--short-transfer", "10", "--no-buffered-read"}, "tcp",
            "incomplete");
        row("short one-shot transfer, UDP", {"--short-transfer", "10", "--no-buffered-read"}, "udp",
            "incomplete");
        row("garbage, TCP", {"--garbage-after", "3000"}, "tcp", "wrong checksum");
        row("garbage, UDP", {"--garbage-after", "3000"}, "udp", "no more transfer bytes");

        // Terminals that keep a transfer going without end.
        const QStringList endless{QStringLiteral("--endless-prepare"), QStringLiteral("50")};
        const QStringList trickle{QStringLiteral("--trickle"), QStringLiteral("100")};
        const QStringList oneShot{QStringLiteral("--no-buffered-read")};
        row("endless announcement, TCP", endless, "tcp", "announced its transfer");
        row("endless announcement, UDP", endless, "udp", "announced its transfer");
        row("endless announcement, one-shot, TCP", endless + oneShot, "tcp",
            "announced its transfer");
        row("endless announcement, one-shot, UDP", endless + oneShot, "udp",
            "announced its transfer");
        // With 400 instead of 50, the expected message changes to "did not arrive within the".
        row("slow endless announcement, UDP", {"--endless-prepare", "400"}, "udp",
            "did not arrive within the");
        row("trickle, TCP", trickle, "tcp", "did not arrive within the");
        row("trickle, UDP", trickle, "udp", "did not arrive within the");
        row("trickle, one-shot, TCP", trickle + oneShot, "tcp", "did not end within");
        // Worked number: 1000 records of 40 bytes is 40000 bytes, below the 65536 packets the
        // index counts. The next row keeps 2000 records, or 80000 bytes, and so goes past the
        // index.
        row("trickle, one-shot, UDP", trickle + oneShot, "udp", "did not end within", 1000);
        // Over UDP one byte a packet cannot carry 80 KB: the index counts 65536 packets.
        row("trickle beyond the packet index, one-shot, UDP", trickle + oneShot, "udp",
            "more packets than their 16-bit index counts");
    }
    void failedTransferIsAnError() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, transport);
        QFETCH(QString, message);
        QFETCH(int, records);

        auto device = simulator(terminal_images::NumericMany(records), arguments);
        TerminalOptions options = quickOptions(transportNamed(transport));
        // A transfer may take 2 s for each 64 KB besides its tries' reply timeouts, so the
        // trickles end within the bound.
        options.slowestTransferRate = 32768;
        NetworkTerminal terminal(options);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY2(terminal::IsTrue(terminal.OpenTerminalLink(device->Address(), device->Port())),
                 qPrintable(terminal.LastErrorText()));
        // PrepareLogRead must throw. If it returns at all, true or false, the case fails.
        try {
            terminal.PrepareLogRead(1);
            QFAIL("the failed transfer was taken");
        } catch (const platform::TerminalError& error) {
            QVERIFY2(error.text().contains(message), qPrintable(error.text()));
        }
        QString enrolment;
        qint32 value = 0;
        // After a failed transfer, no partial records are delivered: the first fetch answers
        // false. One variable takes every numeric output, since none is checked.
        QVERIFY(!terminal::IsTrue(terminal.NextTextLogRecord(
            1, enrolment, value, value, value, value, value, value, value, value, value)));
        terminal.CloseTerminalLink();
        // The time is logged so that slow runs show even when they pass.
        qInfo("ended after %lld ms", elapsed.elapsed());
        QVERIFY2(elapsed.elapsed() < BoundMs, qPrintable(QString::number(elapsed.elapsed())));
    }

    // The simulator announces a huge transfer. Buffered reads must refuse it on the announcement,
    // with a message naming the log or the user list. One-shot reads must refuse it with the flood
    // message.
    void oversizedTransfersAreRefusedUnread_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("message");

        const QStringList attendance{QStringLiteral("--huge-transfer"),
                                     QStringLiteral("attendance")};
        const QStringList users = QStringList{"--huge-transfer", "users", "--record-size", "8"};
        const QStringList oneShot{QStringLiteral("--no-buffered-read")};
        const QString announcedLog =
            QStringLiteral("announced its attendance log at 4294967295 bytes, more than");
        const QString announcedUsers =
            QStringLiteral("announced its user list at 4294967295 bytes, more than");
        const QString flood = QStringLiteral("announced a transfer of 4294967295 bytes, more than "
                                             "the 50331648 bytes taken");
        QTest::newRow("attendance log, buffered, TCP") << attendance << "tcp" << announcedLog;
        QTest::newRow("attendance log, buffered, UDP") << attendance << "udp" << announcedLog;
        QTest::newRow("user list, buffered, TCP") << users << "tcp" << announcedUsers;
        QTest::newRow("user list, buffered, UDP") << users << "udp" << announcedUsers;
        QTest::newRow("attendance log, one-shot flood, TCP")
            << attendance + oneShot << "tcp" << flood;
        QTest::newRow("attendance log, one-shot flood, UDP")
            << attendance + oneShot << "udp" << flood;
        QTest::newRow("user list, one-shot flood, TCP") << users + oneShot << "tcp" << flood;
        QTest::newRow("user list, one-shot flood, UDP") << users + oneShot << "udp" << flood;
    }
    void oversizedTransfersAreRefusedUnread() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, transport);
        QFETCH(QString, message);

        auto device = simulator(terminal_images::NumericMany(300), arguments);
        NetworkTerminal terminal(quickOptions(transportNamed(transport)));
        // The connect happens before the peak is reset, so memory used by the connect is not
        // counted.
        QVERIFY2(terminal::IsTrue(terminal.OpenTerminalLink(device->Address(), device->Port())),
                 qPrintable(terminal.LastErrorText()));
        // After the reset, VmHWM starts at the present use. Its later value minus before is then
        // what the refused read added at its peak.
        QVERIFY(resetPeakMemory());
        const qint64 before = statusBytes("VmRSS");
        QVERIFY(before > 0);
        QElapsedTimer elapsed;
        elapsed.start();
        try {
            terminal.PrepareLogRead(1);
            QFAIL("the oversized transfer was taken");
        } catch (const platform::TerminalError& error) {
            QVERIFY2(error.text().contains(message), qPrintable(error.text()));
        }
        terminal.CloseTerminalLink();
        // The peak is read after the close. A client that allocated for the announced size would
        // go far past RefusedTransferMemory.
        const qint64 added = statusBytes("VmHWM") - before;
        qInfo("ended after %lld ms, peak memory %lld KB above the start", elapsed.elapsed(),
              added / 1024);
        QVERIFY2(added < RefusedTransferMemory, qPrintable(QString::number(added)));
        QVERIFY2(elapsed.elapsed() < BoundMs, qPrintable(QString::number(elapsed.elapsed())));
    }

    void lostUdpPacketsAreAskedForAgain_data() {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<int>("seed");
        QTest::addColumn<QStringList>("arguments");

        const QStringList oneShot{QStringLiteral("--no-buffered-read")};
        // The same loss is run with several seeds, which are passed to the simulator's --seed.
        QTest::newRow("5%, seed 1") << "0.05" << 1 << QStringList();
        QTest::newRow("5%, seed 2") << "0.05" << 2 << QStringList();
        QTest::newRow("5%, seed 3") << "0.05" << 3 << QStringList();
        QTest::newRow("10%, seed 1") << "0.10" << 1 << QStringList();
        QTest::newRow("10%, seed 2") << "0.10" << 2 << QStringList();
        QTest::newRow("10%, seed 3") << "0.10" << 3 << QStringList();
        QTest::newRow("10%, one-shot read") << "0.10" << 4 << oneShot;
        QTest::newRow("10%, 16-byte records") << "0.10" << 5 << QStringList{"--record-size", "16"};
        // Without their announcement the data packets of a chunk go where the usual packet
        // size puts them; those of a one-shot read wait for a later try's announcement.
        const QStringList twoAnnouncementsLost{QStringLiteral("--drop-announcements"),
                                               QStringLiteral("2")};
        // The loss is "0", so only the announcements named by --drop-announcements are dropped.
        QTest::newRow("announcements lost") << "0" << 1 << twoAnnouncementsLost;
        QTest::newRow("announcements lost, one-shot read")
            << "0" << 1 << twoAnnouncementsLost + oneShot;
    }
    void lostUdpPacketsAreAskedForAgain() {
        QFETCH(QString, loss);
        QFETCH(int, seed);
        QFETCH(QStringList, arguments);

        // 3000 records, so enough packets are sent for losses to hit the middle of the transfer.
        const QList<DeviceRecord> records = terminal_images::NumericMany(3000);
        auto device = simulator(
            records,
            QStringList{"--udp-only", "--drop", loss, "--seed", QString::number(seed)} + arguments);
        TerminalOptions options = quickOptions(TerminalTransport::Udp);
        // The connect goes out a try at a time, without copies: at 10% loss three tries fail
        // together too often for a test that is about the transfer.
        options.udpTries = 5;
        NetworkTerminal terminal(options);
        QVERIFY2(terminal::IsTrue(terminal.OpenTerminalLink(device->Address(), device->Port())),
                 qPrintable(terminal.LastErrorText()));
        QVERIFY(terminal::IsTrue(terminal.PrepareLogRead(1)));
        // The text fetch is used here, so the comparison needs no seconds removed.
        const QList<DeviceRecord> got = fetchAll(terminal, Fetch::Text);
        // Every record once, in the terminal's order.
        QCOMPARE(got.size(), records.size());
        QCOMPARE(terminal::FormatDeviceImage(got), terminal::FormatDeviceImage(records));
        terminal.CloseTerminalLink();
    }

    void emptyLogAnswersFalse_data() {
        QTest::addColumn<QString>("transport");
        QTest::newRow("TCP") << "tcp";
        QTest::newRow("UDP") << "udp";
    }
    void emptyLogAnswersFalse() {
        QFETCH(QString, transport);
        // An empty image and no further arguments.
        auto device = simulator({}, {});
        NetworkTerminal terminal(quickOptions(transportNamed(transport)));
        QVERIFY(terminal::IsTrue(terminal.OpenTerminalLink(device->Address(), device->Port())));
        // PrepareLogRead answers false on an empty log and does not throw. The fetch that follows
        // then yields no records.
        QVERIFY(!terminal::IsTrue(terminal.PrepareLogRead(1)));
        QVERIFY(fetchAll(terminal, Fetch::Text).isEmpty());
        terminal.CloseTerminalLink();
    }

    void clearingEmptiesOnlyWhenAsked_data() {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<int>("idleTimeoutMs"); // the terminal drops idle TCP links
        QTest::addColumn<int>("busyMs");        // the loader posting between read and clear
        // No idle timeout and no pause.
        QTest::newRow("TCP, kept") << "tcp" << false << 0 << 0;
        QTest::newRow("TCP, cleared") << "tcp" << true << 0 << 0;
        QTest::newRow("UDP, kept") << "udp" << false << 0 << 0;
        QTest::newRow("UDP, cleared") << "udp" << true << 0 << 0;
        // The 200 ms idle timeout is shorter than the 500 ms pause, so the terminal drops the TCP
        // link before the after-read steps. The steps must still answer true, and the log must be
        // cleared or kept as asked.
        QTest::newRow("TCP dropped while posting, cleared") << "tcp" << true << 200 << 500;
        QTest::newRow("TCP dropped while posting, kept") << "tcp" << false << 200 << 500;
    }
    void clearingEmptiesOnlyWhenAsked() {
        QFETCH(QString, transport);
        QFETCH(bool, clear);
        QFETCH(int, idleTimeoutMs);
        QFETCH(int, busyMs);

        const QList<DeviceRecord> records = terminal_images::NumericMany(500);
        auto device =
            simulator(records, {QStringLiteral("--idle-timeout"), QString::number(idleTimeoutMs)});
        TerminalOptions options = quickOptions(transportNamed(transport));
        options.clearAfterLoad = clear;
        {
            NetworkTerminal terminal(options);
            QVERIFY(terminal::IsTrue(terminal.OpenTerminalLink(device->Address(), device->Port())));
            QVERIFY(terminal::IsTrue(terminal.PrepareLogRead(1)));
            QCOMPARE(fetchAll(terminal, Fetch::Text).size(), records.size());
            // Sleeps for the row's busy time, 0 ms in rows without a pause.
            QThread::msleep(static_cast<unsigned long>(busyMs));
            QVERIFY(terminal::IsTrue(terminal.AfterReadStep1(1)));
            QVERIFY(terminal::IsTrue(terminal.AfterReadStep2(1)));
            QVERIFY(terminal::IsTrue(terminal.SetTerminalActive(1, terminal::TerminalTrue)));
            terminal.CloseTerminalLink();
        }
        // The second client uses quickOptions unchanged and only looks at what the terminal still
        // holds.
        NetworkTerminal again(quickOptions(transportNamed(transport)));
        QVERIFY(terminal::IsTrue(again.OpenTerminalLink(device->Address(), device->Port())));
        if (clear) {
            // A cleared log reads like an empty one: PrepareLogRead answers false.
            QVERIFY(!terminal::IsTrue(again.PrepareLogRead(1)));
        } else {
            QVERIFY(terminal::IsTrue(again.PrepareLogRead(1)));
            // A kept log still holds every record, in the same order.
            QCOMPARE(terminal::FormatDeviceImage(fetchAll(again, Fetch::Text)),
                     terminal::FormatDeviceImage(records));
        }
        again.CloseTerminalLink();
    }

    void stepsAfterTheReadNeverHang_data() {
        QTest::addColumn<QString>("transport");
        QTest::newRow("TCP") << "tcp";
        QTest::newRow("UDP") << "udp";
    }
    void stepsAfterTheReadNeverHang() {
        QFETCH(QString, transport);
        auto device = simulator(terminal_images::NumericFew(), {});
        NetworkTerminal terminal(quickOptions(transportNamed(transport)));
        QVERIFY(terminal::IsTrue(terminal.OpenTerminalLink(device->Address(), device->Port())));
        QVERIFY(terminal::IsTrue(terminal.PrepareLogRead(1)));
        // Killed after PrepareLogRead, so the after-read steps meet a terminal that no longer
        // answers.
        device->Kill(); // the terminal is switched off while the records are posted
        QElapsedTimer elapsed;
        elapsed.start();
        // Both steps must throw, and the timer started after the kill shows they did not wait past
        // BoundMs.
        QVERIFY_THROWS_EXCEPTION(platform::TerminalError, terminal.AfterReadStep1(1));
        QVERIFY_THROWS_EXCEPTION(platform::TerminalError, terminal.AfterReadStep2(1));
        terminal.CloseTerminalLink();
        QVERIFY2(elapsed.elapsed() < BoundMs, qPrintable(QString::number(elapsed.elapsed())));
    }

    // The clock over either transport: the time told is the terminal's, set time sets it, and
    // a terminal without a clock tells nothing and takes nothing, which is no error of the link;
    // a terminal that is switched off is one.
    void readsAndSetsTheClock_data() {
        QTest::addColumn<QString>("transport");
        QTest::newRow("TCP") << "tcp";
        QTest::newRow("UDP") << "udp";
    }
    void readsAndSetsTheClock() {
        QFETCH(QString, transport);
        using terminal::ComputerClock;
        using terminal::SecondsLater;
        // An offset of -420 puts the simulator's clock 420 s behind the computer's.
        auto device = simulator(terminal_images::NumericFew(),
                                {QStringLiteral("--clock-offset"), QStringLiteral("-420")});
        NetworkTerminal terminal(quickOptions(transportNamed(transport)));
        QVERIFY(terminal::IsTrue(terminal.OpenTerminalLink(device->Address(), device->Port())));
        // A terminal tells whole seconds: its time may lie up to a second before the reading.
        const platform::DateTime before = ComputerClock();
        const std::optional<platform::DateTime> behind = terminal.ReadTerminalTime();
        const platform::DateTime after = ComputerClock();
        QVERIFY(behind.has_value());
        // Worked example: a reading started at 10:00:00.3 may tell 09:53:00. That is at least
        // 09:52:59.3, which is before minus 421 s, and at most after minus 420 s. The extra second
        // covers the whole-second truncation.
        QVERIFY(*behind >= SecondsLater(before, -421) && *behind <= SecondsLater(after, -420));

        const platform::DateTime setAt = ComputerClock();
        QVERIFY(terminal.SetTerminalTime(setAt));
        const std::optional<platform::DateTime> right = terminal.ReadTerminalTime();
        const platform::DateTime readAt = ComputerClock();
        QVERIFY(right.has_value());
        // After setting, the terminal's time must lie within a second either side of the span from
        // setting to reading.
        QVERIFY(*right >= SecondsLater(setAt, -1) && *right <= SecondsLater(readAt, 1));
        terminal.CloseTerminalLink();

        auto withoutClock =
            simulator(terminal_images::NumericFew(), {QStringLiteral("--no-clock")});
        NetworkTerminal plain(quickOptions(transportNamed(transport)));
        QVERIFY(terminal::IsTrue(
            plain.OpenTerminalLink(withoutClock->Address(), withoutClock->Port())));
        // QTest fails the case if this warning is not logged, so the client must report the
        // refused time request as a warning.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "the terminal answered the time request with unknown command")));
        // A terminal without a clock yields an empty optional and a false set. Neither throws.
        QVERIFY(!plain.ReadTerminalTime().has_value());
        QVERIFY(!plain.SetTerminalTime(ComputerClock()));
        // The link still serves records after the clock was refused.
        QVERIFY(terminal::IsTrue(plain.PrepareLogRead(1)));
        QCOMPARE(fetchAll(plain, Fetch::Text).size(), terminal_images::NumericFew().size());
        withoutClock->Kill();
        // Once the simulator is killed, ReadTerminalTime throws instead of returning an empty
        // optional.
        QVERIFY_THROWS_EXCEPTION(platform::TerminalError, plain.ReadTerminalTime());
        plain.CloseTerminalLink();
    }

    // Enrolments the numeric fetch cannot hand back as a qint32. The last row puts one into a
    // 16-byte numeric record instead of a text one.
    void numericFetchRefusesWhatIsNoNumber_data() {
        QTest::addColumn<QString>("enrolment");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("letters") << "A-17" << QStringList();
        QTest::newRow("blank inside") << "10 24" << QStringList();
        QTest::newRow("sign") << "-5" << QStringList();
        QTest::newRow("beyond 32 bits, text") << "4294967296" << QStringList();
        QTest::newRow("beyond signed 32 bits, numeric record")
            << "3000000000" << QStringList{"--record-size", "16"};
    }
    // Such a record alone cannot be delivered: the fetch names it, and the next fetch goes on
    // with the record after it.
    void numericFetchRefusesWhatIsNoNumber() {
        QFETCH(QString, enrolment);
        QFETCH(QStringList, arguments);
        // Two records: the unreadable enrolment first, then "1024". This shows that the refusal
        // skips only the first.
        auto device = simulator(
            {terminal_images::ImageRecord(enrolment, 0, QDate(2024, 5, 6), 7, 8, 9),
             terminal_images::ImageRecord(QStringLiteral("1024"), 1, QDate(2024, 5, 6), 7, 9, 0)},
            arguments);
        NetworkTerminal terminal(quickOptions(TerminalTransport::Tcp));
        QVERIFY(terminal::IsTrue(terminal.OpenTerminalLink(device->Address(), device->Port())));
        QVERIFY(terminal::IsTrue(terminal.PrepareLogRead(1)));
        try {
            // fetchAll leaves through the exception, and the error text must name the enrolment.
            fetchAll(terminal, Fetch::Numeric);
            QFAIL("the enrolment was taken for a number");
        } catch (const platform::UnreadableRecordError& error) {
            QVERIFY2(error.text().contains(enrolment), qPrintable(error.text()));
        }
        // LastRecordBytes holds the raw bytes of the refused record: 40 bytes by default, or 16
        // with --record-size 16.
        const int size = arguments.isEmpty() ? 40 : 16;
        QCOMPARE(terminal.LastRecordBytes().size(), size);
        // The fetch goes on after the refused record, so only "1024" remains.
        const QList<DeviceRecord> rest = fetchAll(terminal, Fetch::Numeric);
        QCOMPARE(rest.size(), 1);
        QCOMPARE(rest.at(0).enrolment, QStringLiteral("1024"));
        terminal.CloseTerminalLink();
    }
};

// No GUI application is created. The .moc include is needed because Q_OBJECT is declared in this
// .cpp file.
QTEST_GUILESS_MAIN(TerminalClientTest)
#include "tst_terminal_client.moc"
