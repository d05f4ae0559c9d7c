#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace simulator {

// The data sets of a terminal, for faults that concern one of them.
enum class DataSetChoice { None, Attendance, Users };

// Where a 16-byte attendance record keeps its verification kind and its in/out state:
// verification at byte 8 and state at byte 9 (the units in the field), or the other way round.
enum class Record16Order { VerifyFirst, StateFirst };

// Bytes served as one attendance record just as given, at a place in the served log (1 is the
// first record); the records from that place on move one place back.
struct RawRecord {
    quint32 position = 1;
    QByteArray bytes;
};

// Faults the simulator can show, for tests of the client.
struct FaultOptions {
    double dropShare = 0;                    // share of UDP packets lost, each way
    double duplicateShare = 0;               // share of UDP packets that arrive twice, each way
    double corruptShare = 0;                 // share of packets sent with a wrong checksum
    quint32 seed = 1;                        // of the random choices above and of the garbage bytes
    int delayMs = 0;                         // wait before each packet sent
    std::optional<qint64> stopAfterBytes;    // then nothing more is sent
    std::optional<qint64> closeAfterBytes;   // then TCP links are closed (UDP: nothing sent)
    std::optional<qint64> garbageAfterBytes; // then random bytes are sent instead
    qint64 shortTransferBytes = 0;           // the data sets sent lack their last bytes
    bool foreignProtocol = false;            // every request answered in another protocol
    bool noBufferedRead = false;             // firmware without the buffered read
    int idleTimeoutMs = 8000;                // an idle TCP link is dropped (0: never)
    int endlessAnnouncementMs = 0; // transfers announced again every this many ms, never sent
    int trickleMs = 0;             // transfers sent a byte a packet, a packet every this many ms
    int dropAnnouncements = 0;     // the first this many UDP transfer announcements are lost
    DataSetChoice hugeTransfer = DataSetChoice::None; // announced as 4 GiB, then a flood
    bool noClock = false;      // firmware without a clock: get time and set time unknown
    bool noEvents = false;     // firmware without events: request 500 unknown
    double dropEventShare = 0; // share of the records read that push no event
};

struct SimulatorOptions {
    QString imageFile;
    QString address = QStringLiteral("127.0.0.1");
    quint16 port = 4370; // 0: a free port, shown in the ready line
    int recordSize = 40;
    int userRecordSize = 28;
    quint8 verification = 1; // the verification kind of every record (1: fingerprint)
    Record16Order record16Order = Record16Order::VerifyFirst;
    // Applied in this order after the image's records are laid out.
    QList<RawRecord> rawRecords;
    // The record capacity the count reply tells (0: none told).
    quint32 recordCapacity = 1000000;
    // How long the device prepares a data set before the first packet of its answer to the
    // buffered read's preparation or to a one-shot read; a large log takes 10 to 60 s.
    int prepareDelayMs = 0;
    std::optional<quint32> commKey;
    // The pause after each data packet of a transfer; a real terminal sleeps about 20 ms.
    int packetDelayMs = 0;
    bool tcp = true;
    bool udp = true;
    // The device's clock runs this far ahead of the computer's wall clock (negative: behind).
    qint64 clockOffsetSeconds = 0;
    // Each request that changes the device (pause, enable, clear, set time) told in a line on
    // standard output, so a test can see what a client did to the terminal.
    bool tellChanges = false;
    // Records read from standard input while serving, each added to the log and pushed as an
    // attendance event to the sessions registered for events.
    bool eventsFromStdin = false;
    // The layout of the events pushed: 32, 36, 37, 52, 10, 12 or 14 bytes.
    int eventLayout = 32;
    FaultOptions faults;
};

struct CommandLine {
    bool help = false;
    SimulatorOptions options;
};

// The command line as QCoreApplication::arguments() gives it, the program first; throws
// platform::InputError naming the option or argument that is wrong. With --help the other
// options are not checked.
CommandLine ParseCommandLine(const QStringList& arguments);

// What --help prints.
QString HelpText();

} // namespace simulator
