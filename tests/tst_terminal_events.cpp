// Attendance events pushed by the terminal: the network client against the terminal simulator,
// both for real, over TCP and UDP. Records written to the simulator's standard input are the
// sign-ins; the client registers, waits, answers and decodes, keeps the link alive and notices
// a terminal gone silent.

#include "data_row.h"
#include "platform/errors.h"
#include "scripted_terminal.h"
#include "simulator_process.h"
#include "terminal/attendance_event.h"
#include "terminal/device_image.h"
#include "terminal/network/event_queue.h"
#include "terminal/network/network_terminal.h"
#include "terminal/network/protocol_codes.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

using terminal::DeviceRecord;
using terminal::NetworkTerminal;
using terminal::PushedEvent;
using terminal::TerminalOptions;
using terminal::TerminalTransport;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An event written to the simulator arrives well within this.
constexpr auto ArrivalBound = 5s;

namespace code = terminal::network::code;
using terminal::network::Packet;

// Any transport string other than "tcp" selects UDP. The short connect, reply and close timeouts
// keep failing cases quick, and the bounds asserted below are built on them.
TerminalOptions quickOptions(const QString& transport) {
    TerminalOptions options;
    options.transport = transport == u"tcp" ? TerminalTransport::Tcp : TerminalTransport::Udp;
    options.connectTimeout = 500ms;
    options.replyTimeout = 500ms;
    options.closeTimeout = 300ms;
    return options;
}

// Two records already in the simulator's log, in this order. Downloads and record counts in the
// tests are compared against this list: a download starts with these two texts, and a log count
// equals 2 plus the sign-ins appended.
QList<DeviceRecord> image() {
    return {{QStringLiteral("101"), 0, 2024, 3, 18, 7, 41, 5},
            {QStringLiteral("102"), 0, 2024, 3, 18, 7, 12, 9}};
}

// The line of a record on the simulator's standard input.
QByteArray line(const DeviceRecord& r) {
    // Fields are written in DeviceRecord order with no padding. For example, {"102", 1, 2024, 12,
    // 31, 23, 59, 58} becomes "102,1,2024,12,31,23,59,58" followed by a newline.
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8\n")
        .arg(r.enrolment)
        .arg(r.mode)
        .arg(r.year)
        .arg(r.month)
        .arg(r.day)
        .arg(r.hour)
        .arg(r.minute)
        .arg(r.second)
        .toUtf8();
}

// A record in words, for comparisons.
QString text(const DeviceRecord& r) {
    // Trimming drops the trailing newline. The same text then compares equal to decoded pushed
    // events and to downloaded log records.
    return QString::fromUtf8(line(r)).trimmed();
}

// A few sign-ins, all different.
QList<DeviceRecord> signIns(int count) {
    QList<DeviceRecord> records;
    for (int index = 0; index < count; ++index) {
        // Enrolment alternates between 101 and 102 and mode between 0 and 1, at 08:00 on
        // 2024-03-19. Index 0 gives "101,0,...,8,0,0" and index 1 gives "102,1,...,8,0,1". Index
        // 61 gives minute 1 and second 1, so records stay distinct while the minute stays below
        // 60.
        records.append({QStringLiteral("10%1").arg(index % 2 + 1), index % 2, 2024, 3, 19, 8,
                        index / 60, index % 60});
    }
    return records;
}

// Waits for events until count have come or the deadline passed; gives them all.
QList<PushedEvent> eventsUntil(NetworkTerminal& terminal, qsizetype count, Clock::time_point end) {
    QList<PushedEvent> events;
    // One WaitForEvents call may return nothing, fewer than count, or several events. The loop
    // keeps appending until count is reached or end has passed. The result can therefore hold more
    // than count, or fewer if the deadline ran out.
    while (events.size() < count && Clock::now() < end) {
        events += terminal.WaitForEvents(end);
    }
    return events;
}

QStringList recordsOf(const QList<PushedEvent>& events) {
    QStringList records;
    for (const PushedEvent& event : events) {
        // Undecodable events stay in the list as tagged text. A comparison then fails and shows
        // the reason instead of silently losing the event.
        records << (event.record ? text(*event.record)
                                 : QStringLiteral("undecodable: ") + event.whyUndecodable);
    }
    return records;
}

// How many lines of the simulator's output say exactly this.
qsizetype told(SimulatorProcess& simulator, const char* what) {
    const QString wanted = QStringLiteral("terminal-simulator: ") + QLatin1String(what);
    // Only whole lines equal to the prefixed message are counted, so "events registered" does not
    // match "events unregistered". The tests expect running totals: for example, 2 "record
    // appended" after the second sign-in of a test.
    return QString::fromUtf8(simulator.Output()).split(u'\n').count(wanted);
}

// The data of a 32-byte event of user 1024, as a terminal pushes it.
QByteArray eventData() {
    // 24 bytes of zero-padded enrolment plus 8 bytes from hex make 32. The tests expect the client
    // to decode it as "1024,0,2024,3,15,7,45,12".
    return QByteArray("1024").leftJustified(24, '\0') + QByteArray::fromHex("0100"
                                                                            "18030f072d0c");
}

// The requests a scripted terminal answers OK, until the script's time is up: connect (each a
// new session), the registration (followed by the event push, the same under every session:
// a terminal that counts its reply ids afresh per session, and a user who signs in at the same
// second by the terminal's clock, which was set back), keep-alives and the exit.
void answerAndPushOnEachSession(ScriptedTerminal& peer) {
    // The session number counts connect requests, so each new link gets the next value in every
    // reply. The pushed event keeps reply id 1 and identical data on every link.
    quint16 session = 0;
    const auto end = Clock::now() + 15s;
    while (Clock::now() < end && !peer.Stopping()) {
        const std::optional<Packet> request = peer.Receive(100ms);
        // Timeouts and the client's own Ok answers to pushed events are skipped. Answering them
        // would send unrequested replies.
        if (!request || request->code == code::Ok) {
            continue;
        }
        if (request->code == code::Connect) {
            ++session;
        }
        // Every other request, known or not, is answered Ok with its own reply id echoed back.
        peer.Send({code::Ok, session, request->replyId, {}});
        if (request->code == code::RegisterEvents) {
            // The event is pushed immediately after the Ok to the registration, so it arrives
            // while the client is waiting for events.
            peer.Send({code::Event, session, 1, eventData()});
        }
    }
}

QStringList downloaded(NetworkTerminal& terminal) {
    QStringList records;
    // A refused log read gives an empty list. Reading then continues until NextTextLogRecord
    // reports false, so the list holds the log in the terminal's order. Verification and work code
    // are read but not compared.
    if (!terminal::IsTrue(terminal.PrepareLogRead(1))) {
        return records;
    }
    for (;;) {
        DeviceRecord r;
        qint32 verification = 0;
        qint32 workCode = 0;
        if (!terminal::IsTrue(terminal.NextTextLogRecord(1, r.enrolment, verification, r.mode,
                                                         r.year, r.month, r.day, r.hour, r.minute,
                                                         r.second, workCode))) {
            return records;
        }
        records << text(r);
    }
}

} // namespace

class TerminalEventsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    std::unique_ptr<SimulatorProcess> simulator(const QStringList& arguments) {
        // The counter is shared by every test function and data row. Each simulator therefore gets
        // its own image file in the temporary folder. A failed start aborts the whole run, because
        // no check can proceed without a simulator. Extra arguments are appended after the fixed
        // ones.
        static int written = 0;
        auto process = std::make_unique<SimulatorProcess>();
        const QString path = folder_.filePath(QStringLiteral("image%1.txt").arg(++written));
        if (!process->Start(QStringLiteral(SIMULATOR),
                            QStringList{QStringLiteral("--image"), WriteDeviceImage(path, image()),
                                        QStringLiteral("--events-from-stdin"),
                                        QStringLiteral("--tell-changes")} +
                                arguments)) {
            qFatal("simulator: %s", qPrintable(process->Error()));
        }
        return process;
    }

    // A terminal open on the simulator and registered for events.
    static std::unique_ptr<NetworkTerminal> registered(SimulatorProcess& simulator,
                                                       const TerminalOptions& options) {
        // Returns null if either opening or registering fails. Callers assert on the pointer
        // before using it.
        auto terminal = std::make_unique<NetworkTerminal>(options);
        if (!terminal::IsTrue(terminal->OpenTerminalLink(simulator.Address(), simulator.Port())) ||
            !terminal::IsTrue(terminal->RegisterAttendanceEvents())) {
            return nullptr;
        }
        return terminal;
    }

private slots:
    // Every simulator writes its image file into this folder, so nothing can run without it.
    void initTestCase() { QVERIFY(folder_.isValid()); }

    // Fourteen rows: two transports times seven layouts. The layout string is both the simulator's
    // --event-layout value and the payload size expected in bytes.
    void eventArrivesInEveryLayout_data() {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("layout");
        for (const char* transport : {"tcp", "udp"}) {
            for (const char* layout : {"32", "36", "37", "52", "10", "12", "14"}) {
                QTest::addRow("%s, %s bytes", transport, layout)
                    << QString::fromLatin1(transport) << QString::fromLatin1(layout);
            }
        }
    }
    void eventArrivesInEveryLayout() {
        QFETCH(QString, transport);
        QFETCH(QString, layout);
        auto sim = simulator({QStringLiteral("--event-layout"), layout,
                              QStringLiteral("--verification"), QStringLiteral("15")});
        auto terminal = registered(*sim, quickOptions(transport));
        QVERIFY(terminal);
        // Waits until the simulator reports the registration before writing a sign-in. Otherwise
        // the sign-in could be written before the terminal pushes events.
        QTRY_COMPARE_WITH_TIMEOUT(told(*sim, "events registered"), 1, 5000);

        const DeviceRecord signIn{QStringLiteral("102"), 1, 2024, 12, 31, 23, 59, 58};
        QElapsedTimer waited;
        waited.start();
        QVERIFY(sim->Write(line(signIn)));
        const QList<PushedEvent> events = eventsUntil(*terminal, 1, Clock::now() + ArrivalBound);

        QCOMPARE(recordsOf(events), QStringList{text(signIn)});
        // The payload length equals the layout number; for example, row "52" expects a 52-byte
        // payload.
        QCOMPARE(events.constFirst().payload.size(), layout.toInt());
        QCOMPARE(events.constFirst().verification, 15);
        // The event must arrive within 2 s, well inside the 5 s ArrivalBound used to wait for it.
        QVERIFY2(waited.elapsed() < 2000, qPrintable(QString::number(waited.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(told(*sim, "event acknowledged"), 1, 5000);
        // A single session shows the client delivered the event without reconnecting.
        QCOMPARE(terminal->SessionCount(), quint64(1));

        terminal->UnregisterEvents();
        QTRY_COMPARE_WITH_TIMEOUT(told(*sim, "events unregistered"), 1, 5000);
        QVERIFY(sim->Write(line({QStringLiteral("101"), 0, 2024, 12, 31, 23, 59, 59})));
        // A count of 2 covers both sign-ins, so the second one still reached the log even though
        // it was not pushed.
        QTRY_COMPARE_WITH_TIMEOUT(told(*sim, "record appended"), 2, 5000);
        // No longer registered: nothing comes.
        QCOMPARE(terminal->WaitForEvents(Clock::now() + 700ms).size(), 0);
    }

    void keepAlivesHoldTheLinkOpen() {
        // With an idle timeout of 800 ms and keep-alives every 250 ms, about three keep-alives go
        // out per idle period.
        auto sim = simulator({QStringLiteral("--idle-timeout"), QStringLiteral("800")});
        TerminalOptions options = quickOptions(QStringLiteral("tcp"));
        options.keepAliveInterval = 250ms;
        auto terminal = registered(*sim, options);
        QVERIFY(terminal);

        // Three idle timeouts long, no event: the keep-alives hold the session.
        QCOMPARE(terminal->WaitForEvents(Clock::now() + 2400ms).size(), 0);
        QCOMPARE(terminal->SessionCount(), quint64(1));
        QVERIFY(sim->Write(line(signIns(1).constFirst())));
        QCOMPARE(recordsOf(eventsUntil(*terminal, 1, Clock::now() + ArrivalBound)),
                 QStringList{text(signIns(1).constFirst())});
        QCOMPARE(terminal->SessionCount(), quint64(1));

        // Idle without waiting, the link is dropped: the next wait opens a new session and
        // returns at once, so the caller registers again.
        QTest::qWait(1500);
        QElapsedTimer waited;
        waited.start();
        // After 1500 ms with no wait in progress, the client must notice the dropped link. It must
        // return well before its 3 s deadline and count a second session.
        QCOMPARE(terminal->WaitForEvents(Clock::now() + 3s).size(), 0);
        QVERIFY(waited.elapsed() < 1500);
        QCOMPARE(terminal->SessionCount(), quint64(2));
        // The new session starts unregistered, so events flow again only after registering anew.
        QVERIFY(terminal::IsTrue(terminal->RegisterAttendanceEvents()));
        // The last of two sign-ins ("102,1,...,8,0,1") differs from the one sent before. It cannot
        // be mistaken for a repeat.
        QVERIFY(sim->Write(line(signIns(2).constLast())));
        QCOMPARE(recordsOf(eventsUntil(*terminal, 1, Clock::now() + ArrivalBound)),
                 QStringList{text(signIns(2).constLast())});
    }

    void silentTerminalIsAnError_data() {
        QTest::addColumn<QString>("transport");
        // Rows with an empty value kill the simulator after registration. The others pass the
        // value as --stop-after.
        QTest::addColumn<QString>("stopAfter"); // empty: the simulator is killed
        // What the terminal sends before it falls silent: the replies to connect and register.
        QTest::newRow("tcp, falls silent") << QStringLiteral("tcp") << QStringLiteral("32");
        QTest::newRow("udp, falls silent") << QStringLiteral("udp") << QStringLiteral("16");
        QTest::newRow("tcp, killed") << QStringLiteral("tcp") << QString();
        QTest::newRow("udp, killed") << QStringLiteral("udp") << QString();
    }
    void silentTerminalIsAnError() {
        QFETCH(QString, transport);
        QFETCH(QString, stopAfter);
        auto sim =
            simulator(stopAfter.isEmpty() ? QStringList()
                                          : QStringList{QStringLiteral("--stop-after"), stopAfter});
        TerminalOptions options = quickOptions(transport);
        options.keepAliveInterval = 300ms;
        auto terminal = registered(*sim, options);
        QVERIFY(terminal);
        // The silence limit is set after registration, so it applies to the wait below.
        terminal->SetSilenceLimit(1500ms);
        if (stopAfter.isEmpty()) {
            sim->Kill();
        }
        QElapsedTimer waited;
        waited.start();
        QString error;
        try {
            // The 20 s deadline is far beyond the expected bound. Returning without an exception
            // leaves error empty and fails the test.
            terminal->WaitForEvents(Clock::now() + 20s);
        } catch (const platform::TerminalError& e) {
            error = e.text();
        }
        QVERIFY2(!error.isEmpty(), "no error");
        // Within the silence limit after the first keep-alive that went unanswered.
        QVERIFY2(waited.elapsed() < 1500 + 300 + 1000,
                 qPrintable(QString::number(waited.elapsed())));
        // The message and the lower bound are checked only for the silent rows. For the killed
        // rows, only the presence of an error and the upper bound are checked.
        if (!stopAfter.isEmpty()) {
            QVERIFY2(error.contains(QLatin1String("does not answer the keep-alive")),
                     qPrintable(error));
            QVERIFY(waited.elapsed() >= 1500);
        }
    }

    void eventsDuringARequestAreKept_data() {
        QTest::addColumn<QString>("transport");
        QTest::newRow("tcp") << QStringLiteral("tcp");
        QTest::newRow("udp") << QStringLiteral("udp");
    }
    void eventsDuringARequestAreKept() {
        QFETCH(QString, transport);
        auto sim = simulator({});
        auto terminal = registered(*sim, quickOptions(transport));
        QVERIFY(terminal);
        const QList<DeviceRecord> added = signIns(3);
        QStringList addedText;
        for (const DeviceRecord& r : added) {
            QVERIFY(sim->Write(line(r)));
            addedText << text(r);
        }
        // Pushed before the download asks anything: they wait on the link and come while its
        // requests wait for their replies.
        QTRY_COMPARE_WITH_TIMEOUT(told(*sim, "record appended"), 3, 5000);
        QStringList expectedLog;
        for (const DeviceRecord& r : image()) {
            expectedLog << text(r);
        }
        // The download returns the image records first and then the three sign-ins in the order
        // written. The events pushed meanwhile must not disturb the replies.
        QCOMPARE(downloaded(*terminal), expectedLog + addedText);
        // The client answers all three events that arrived during the download, even though
        // nothing was waiting for events.
        QTRY_COMPARE_WITH_TIMEOUT(told(*sim, "event acknowledged"), 3, 5000);

        QElapsedTimer waited;
        waited.start();
        QCOMPARE(recordsOf(terminal->WaitForEvents(Clock::now() + 3s)), addedText);
        // The events were already queued during the download, so the wait returns them at once
        // instead of running to its 3 s deadline.
        QVERIFY(waited.elapsed() < 500);
    }

    void pausedTerminalTakesSignInsOnceEnabled() {
        auto sim = simulator({});
        auto terminal = registered(*sim, quickOptions(QStringLiteral("tcp")));
        QVERIFY(terminal);
        // Pausing the terminal means the sign-in written next is neither pushed nor appended. The
        // three checks that follow confirm both.
        QVERIFY(terminal::IsTrue(terminal->SetTerminalActive(1, terminal::TerminalFalse)));
        const DeviceRecord signIn = signIns(1).constFirst();
        QVERIFY(sim->Write(line(signIn)));
        QCOMPARE(terminal->WaitForEvents(Clock::now() + 800ms).size(), 0);
        QCOMPARE(told(*sim, "record appended"), 0);
        QCOMPARE(terminal->ReadLogCounts().records, quint32(image().size()));

        // Once the terminal is re-enabled, the sign-in written while it was paused is taken. It
        // arrives as an event, and the log grows by exactly one record.
        QVERIFY(terminal::IsTrue(terminal->SetTerminalActive(1, terminal::TerminalTrue)));
        QCOMPARE(recordsOf(eventsUntil(*terminal, 1, Clock::now() + ArrivalBound)),
                 QStringList{text(signIn)});
        QCOMPARE(terminal->ReadLogCounts().records, quint32(image().size() + 1));
    }

    void droppedEventsStillReachTheLog() {
        // --drop-events with value 1 over UDP. Both sign-ins are appended to the log, yet no event
        // reaches the client within 1500 ms.
        auto sim = simulator({QStringLiteral("--drop-events"), QStringLiteral("1")});
        auto terminal = registered(*sim, quickOptions(QStringLiteral("udp")));
        QVERIFY(terminal);
        const QList<DeviceRecord> added = signIns(2);
        for (const DeviceRecord& r : added) {
            QVERIFY(sim->Write(line(r)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(told(*sim, "record appended"), 2, 5000);
        QCOMPARE(terminal->WaitForEvents(Clock::now() + 1500ms).size(), 0);
        const QStringList log = downloaded(*terminal);
        QCOMPARE(log.size(), image().size() + 2);
        // The tail of the log after the image holds both sign-ins in the order they were written.
        QCOMPARE(log.mid(image().size()), (QStringList{text(added.at(0)), text(added.at(1))}));
    }

    void terminalWithoutEventsRefusesRegistration_data() {
        QTest::addColumn<QString>("transport");
        QTest::newRow("tcp") << QStringLiteral("tcp");
        QTest::newRow("udp") << QStringLiteral("udp");
    }
    void terminalWithoutEventsRefusesRegistration() {
        QFETCH(QString, transport);
        auto sim = simulator({QStringLiteral("--no-events")});
        NetworkTerminal terminal(quickOptions(transport));
        QVERIFY(terminal::IsTrue(terminal.OpenTerminalLink(sim->Address(), sim->Port())));
        // Registration must fail on a simulator started with --no-events. The following read and
        // count show that the session keeps working and that the simulator recorded no
        // registration.
        QVERIFY(!terminal::IsTrue(terminal.RegisterAttendanceEvents()));
        // The session goes on as before.
        QCOMPARE(terminal.ReadLogCounts().records, quint32(image().size()));
        QCOMPARE(told(*sim, "events registered"), 0);
    }

    void lossyUdpDeliversEachEventOnce_data() {
        QTest::addColumn<QStringList>("faults");
        // The second row adds a fixed seed, so its drops and duplicates follow the same pattern on
        // every run.
        QTest::newRow("every packet twice")
            << QStringList{QStringLiteral("--duplicate"), QStringLiteral("1")};
        QTest::newRow("lost and repeated") << QStringList{
            QStringLiteral("--drop"), QStringLiteral("0.05"),   QStringLiteral("--duplicate"),
            QStringLiteral("0.3"),    QStringLiteral("--seed"), QStringLiteral("7")};
    }
    void lossyUdpDeliversEachEventOnce() {
        QFETCH(QStringList, faults);
        auto sim = simulator(faults);
        auto terminal = registered(*sim, quickOptions(QStringLiteral("udp")));
        QVERIFY(terminal);
        const QList<DeviceRecord> added = signIns(8);
        QStringList addedText;
        for (const DeviceRecord& r : added) {
            QVERIFY(sim->Write(line(r)));
            addedText << text(r);
        }
        // Eight events with loss and duplication get up to 10 s.
        QList<PushedEvent> events = eventsUntil(*terminal, 8, Clock::now() + 10s);
        // Repeats of events whose answer was lost come a second apart, twice at most.
        events += terminal->WaitForEvents(Clock::now() + 2500ms);
        // Exact equality fails on a duplicate, a loss, or a change of order alike.
        QCOMPARE(recordsOf(events), addedText);
    }

    // Over UDP an event answered is passed over when it comes again, but a peer that sends it
    // again and again must not keep a request waiting past its bound.
    void repeatedEventCannotHoldARequest() {
        ScriptedTerminal peer(ScriptedTerminal::Transport::Udp);
        // The script answers connect with session 7 and reads the time request without replying.
        // It then sends the same event packet over and over until 8 s pass, the peer stops, or a
        // send fails.
        peer.Run([](ScriptedTerminal& self) {
            std::optional<Packet> request = self.Receive(5s);
            if (!request || request->code != code::Connect) {
                return;
            }
            self.Send({code::Ok, 7, request->replyId, {}});
            request = self.Receive(5s); // the time asked: never answered
            const Packet event{code::Event, 7, 1, eventData()};
            self.Send(event);
            const auto end = Clock::now() + 8s;
            while (Clock::now() < end && !self.Stopping() && self.Send(event)) {
            }
        });
        NetworkTerminal terminal(quickOptions(QStringLiteral("udp")));
        QVERIFY(
            terminal::IsTrue(terminal.OpenTerminalLink(QStringLiteral("127.0.0.1"), peer.Port())));
        QElapsedTimer taken;
        taken.start();
        // The flood of repeated events must not keep the time request alive. The request must end
        // with a TerminalError.
        QVERIFY_THROWS_EXCEPTION(platform::TerminalError, terminal.ReadTerminalTime());
        // The request's own bound is 3 tries of 500 ms.
        QVERIFY2(taken.elapsed() < 4000, qPrintable(QString::number(taken.elapsed())));
        const QList<PushedEvent> events = terminal.WaitForEvents(Clock::now() + 1s);
        // However many copies were sent, the event is delivered exactly once after the failed
        // request.
        QCOMPARE(recordsOf(events), QStringList{QStringLiteral("1024,0,2024,3,15,7,45,12")});
    }

    // What was answered on one link cannot come again on another: the same reply id and data
    // there are another event.
    void sameEventOnANewLinkIsAnotherEvent() {
        ScriptedTerminal peer(ScriptedTerminal::Transport::Udp);
        peer.Run(answerAndPushOnEachSession);
        NetworkTerminal terminal(quickOptions(QStringLiteral("udp")));
        QStringList records;
        // Each pass opens a link, registers, takes one event, and closes. The scripted peer gives
        // the second link session 2 but the same reply id and data.
        for (int link = 0; link < 2; ++link) {
            QVERIFY(terminal::IsTrue(
                terminal.OpenTerminalLink(QStringLiteral("127.0.0.1"), peer.Port())));
            QVERIFY(terminal::IsTrue(terminal.RegisterAttendanceEvents()));
            records += recordsOf(eventsUntil(terminal, 1, Clock::now() + 3s));
            terminal.CloseTerminalLink();
        }
        // Two identical records show the second push was not dropped as a repeat of the first.
        QCOMPARE(records, QStringList(2, QStringLiteral("1024,0,2024,3,15,7,45,12")));
    }

    // Events wait while a request waits for its reply, but not beyond a bound of bytes: a peer
    // may push packets of megabytes. The events kept are handed out whole, the next is not
    // answered.
    void queuedEventBytesAreBounded() {
        constexpr qsizetype eventBytes = qsizetype(1) << 20;
        // Each pushed event is 1 MiB (1,048,576 bytes). Integer division gives how many whole
        // events fit under the byte limit; for instance, a limit of 8 MiB would keep 8.
        constexpr qsizetype kept = terminal::network::EventQueueByteLimit / eventBytes;
        // Updated by the peer's script and read by the test body after Finished, so it is atomic.
        std::atomic<int> answers = 0;
        ScriptedTerminal peer(ScriptedTerminal::Transport::Tcp);
        peer.Run([&answers](ScriptedTerminal& self) {
            std::optional<Packet> request = self.Receive(5s);
            if (!request || request->code != code::Connect) {
                return;
            }
            self.Send({code::Ok, 7, request->replyId, {}});
            request = self.Receive(5s); // the time asked: never answered
            // Reply ids start at 1. Eight events more than the queue can hold are pushed, unless a
            // send fails first.
            for (quint16 pushed = 1; pushed <= kept + 8 && !self.Stopping(); ++pushed) {
                if (!self.Send({code::Event, 7, pushed, QByteArray(eventBytes, 'x')})) {
                    break;
                }
            }
            // Counts Ok answers until a second passes without a packet. The expected total equals
            // kept, so the events over the bound go unanswered.
            while (const std::optional<Packet> answer = self.Receive(1s)) {
                answers += answer->code == code::Ok ? 1 : 0;
            }
        });
        TerminalOptions options = quickOptions(QStringLiteral("tcp"));
        // With a 10 s reply timeout, the request can only end sooner because of the queue bound.
        // The check below, under 9 s, relies on this.
        options.replyTimeout = 10s;
        NetworkTerminal terminal(options);
        QVERIFY(
            terminal::IsTrue(terminal.OpenTerminalLink(QStringLiteral("127.0.0.1"), peer.Port())));
        QElapsedTimer taken;
        taken.start();
        try {
            terminal.ReadTerminalTime();
            QFAIL("the time was read");
        } catch (const platform::TerminalError& error) {
            // The error must name both the count limit and the byte limit.
            QVERIFY2(error.text().contains(QStringLiteral("the most kept is %1 events or %2 bytes")
                                               .arg(terminal::network::EventQueueLimit)
                                               .arg(terminal::network::EventQueueByteLimit)),
                     qPrintable(error.text()));
        }
        QVERIFY2(taken.elapsed() < 9000, qPrintable(QString::number(taken.elapsed())));
        // A deadline of now returns only the events already queued, without waiting.
        const QList<PushedEvent> events = terminal.WaitForEvents(Clock::now());
        QCOMPARE(events.size(), kept);
        for (const PushedEvent& event : events) {
            // Payloads of 'x' bytes do not decode to a record. They are still handed out whole.
            QVERIFY(!event.record);
            QCOMPARE(event.payload, QByteArray(eventBytes, 'x'));
        }
        // The peer's script must finish within 15 s, so its count of answers is final before it is
        // compared.
        QVERIFY(peer.Finished(15s));
        QCOMPARE(answers.load(), int(kept));
    }

    void malformedLinesAreToldAndPassedOver() {
        auto sim = simulator({QStringLiteral("--event-layout"), QStringLiteral("12")});
        auto terminal = registered(*sim, quickOptions(QStringLiteral("tcp")));
        QVERIFY(terminal);
        const DeviceRecord good = signIns(1).constFirst();
        // Five bad lines come before the good record: a header, a comment, a record of 4 fields, a
        // non-numeric enrolment, and 2000 x's. The good record is the sixth line.
        QVERIFY(sim->Write("enrolment,mode,year,month,day,hour,minute,second\n"
                           "# a comment\n"
                           "101,0,2024,3\n"
                           "abc,0,2024,3,19,8,0,0\n" +
                           QByteArray(2000, 'x') + "\n" + line(good)));
        QCOMPARE(recordsOf(eventsUntil(*terminal, 1, Clock::now() + ArrivalBound)),
                 QStringList{text(good)});
        QString errors;
        // Standard error text is accumulated across retries. The checks after the wait search
        // everything gathered, not only the last read.
        QTRY_VERIFY_WITH_TIMEOUT((errors += QString::fromUtf8(sim->Errors()))
                                     .contains(QLatin1String("line 5: longer than 1024 bytes")),
                                 5000);
        QVERIFY2(errors.contains(QLatin1String("standard input, line 3: 4 fields where 8 are "
                                               "required, passed over")),
                 qPrintable(errors));
        QVERIFY2(errors.contains(QLatin1String("cannot be pushed in 12-byte events")),
                 qPrintable(errors));
        // Only the good record reaches the log; none of the bad lines are appended.
        QCOMPARE(terminal->ReadLogCounts().records, quint32(image().size() + 1));
    }
};

// Runs the test object without a GUI application.
QTEST_GUILESS_MAIN(TerminalEventsTest)
#include "tst_terminal_events.moc"
