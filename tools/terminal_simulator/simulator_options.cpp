/*
 * Turns the command line into the simulator's options. declareOptions gives a QCommandLineParser
 * every option; ParseCommandLine parses, returns early for --help and refuses stray arguments,
 * then reads the values through OptionValues in readServing (which calls readRecordContents) and
 * readFaults. Every value is range-checked as it is read, and the first wrong one throws
 * platform::InputError through wrong. An option not given leaves its field of SimulatorOptions or
 * FaultOptions as it was. HelpText builds the same parser again only to render the help text, with
 * a few closing notes after it.
 */
#include "simulator_options.h"

#include "device_clock.h"
#include "event_payload.h"
#include "platform/errors.h"

#include <QCommandLineParser>
#include <algorithm>
#include <limits>

namespace simulator {

namespace {

// Marked [[noreturn]], so each check can call it and go on as if the value were good; the message
// becomes the InputError's text as it stands.
[[noreturn]] void wrong(const QString& what) {
    throw platform::InputError(what);
}

// Byte counts (--stop-after, --close-after, --garbage-after, --short-transfer) are taken up to
// 2,147,483,647, the largest qint32.
constexpr qint64 ByteLimit = std::numeric_limits<qint32>::max();
// A clock offset of more than a century cannot land in the years a terminal tells.
constexpr qint64 ClockOffsetLimit = qint64(100) * 366 * 86400;

// Put before the description of each fault option, so --help shows, for example, "Fault: lose this
// share (0 to 1) of UDP packets, each way."; the fault texts therefore start in lower case.
constexpr QLatin1String FaultMark("Fault: ");

// Every option, in the order --help lists them: how the simulator serves, then the faults it
// can show.
QList<QCommandLineOption> allOptions() {
    // An empty valueName gives QCommandLineOption a flag that takes no value, as --tcp-only or
    // --no-clock; a named value, as FILE or MS, makes the option require one.
    const auto option = [](const QString& name, const QString& description,
                           const QString& valueName = QString()) {
        return QCommandLineOption(name, description, valueName);
    };
    // Builds a fault option the same way as option, with FaultMark put in front of its
    // description.
    const auto fault = [&option](const QString& name, const QString& description,
                                 const QString& valueName = QString()) {
        return option(name, FaultMark + description, valueName);
    };
    // --help lists them in this order: the serving options, then -h/--help, then every fault.
    return {
        option(QStringLiteral("image"), QStringLiteral("The device image to serve (required)."),
               QStringLiteral("FILE")),
        option(QStringLiteral("address"),
               QStringLiteral("The numeric address to listen on (default 127.0.0.1)."),
               QStringLiteral("ADDR")),
        option(QStringLiteral("port"),
               QStringLiteral("The port for both UDP and TCP (default 4370; 0 picks a free one, "
                              "shown in the ready line)."),
               QStringLiteral("PORT")),
        option(QStringLiteral("record-size"),
               QStringLiteral("Attendance record size: 40 (user id as text, default), 49 (the "
                              "same and 9 more bytes, as face units send; here never zero and "
                              "different in every record), 16 (numeric user id) or 8 (user "
                              "serial, with a user list)."),
               QStringLiteral("N")),
        option(QStringLiteral("user-record-size"),
               QStringLiteral("User list record size for 8-byte records: 28 (numeric user id, "
                              "default) or 72 (user id as text)."),
               QStringLiteral("N")),
        option(QStringLiteral("verification"),
               QStringLiteral("The verification kind written into every attendance record, 0 "
                              "to 255 (0 password, 1 fingerprint, the default, 2 card, 15 "
                              "face)."),
               QStringLiteral("N")),
        option(QStringLiteral("record16-order"),
               QStringLiteral("Where a 16-byte record keeps its verification kind and in/out "
                              "state: verify-first (verification at byte 8, state at byte 9, "
                              "as most units; default) or state-first (state at byte 8, "
                              "verification at byte 9)."),
               QStringLiteral("ORDER")),
        option(QStringLiteral("raw-record"),
               QStringLiteral("Serve the bytes HEX (hexadecimal, two digits a byte, exactly one "
                              "record of --record-size) as attendance record N, counted from 1; "
                              "the records from N on move one place back. May be given again, "
                              "applied in the order given, so N runs from 1 to one past the "
                              "records so far. For the garbage a terminal stores: a record of "
                              "zeros, a 31 February, an empty user id."),
               QStringLiteral("N:HEX")),
        option(QStringLiteral("capacity"),
               QStringLiteral("The record capacity get free sizes (50) tells at offset 64, 0 "
                              "to 4294967295 (default 1000000; 0 tells none); the space left at "
                              "offset 76 follows from it."),
               QStringLiteral("N")),
        option(QStringLiteral("prepare-delay"),
               QStringLiteral("Take this long, 0 to 3600000 ms (default 0), to prepare a data "
                              "set before the first packet of the answer to prepare buffered "
                              "read (1503) or to a one-shot read (13, and 9 for the users), as "
                              "a unit with a large log takes 10 to 60 s. Requests that come "
                              "meanwhile wait, and a TCP link does not count as idle."),
               QStringLiteral("MS")),
        option(QStringLiteral("comm-key"),
               QStringLiteral("Communication key (0 to 4294967295): every request but "
                              "authenticate is answered 'unauthorised' until it is proven."),
               QStringLiteral("N")),
        option(QStringLiteral("tcp-only"), QStringLiteral("Serve TCP only.")),
        option(QStringLiteral("udp-only"), QStringLiteral("Serve UDP only.")),
        option(QStringLiteral("packet-delay-ms"),
               QStringLiteral("Pause this long after each data packet of a transfer, as a real "
                              "terminal does (about 20 ms; default 0)."),
               QStringLiteral("MS")),
        option(QStringLiteral("clock-offset"),
               QStringLiteral("The terminal's clock runs this far ahead of the computer's wall "
                              "clock (negative: behind; default 0); it must stay in the years "
                              "2000 to 2099, so a large negative offset gives a terminal that "
                              "restarted in 2000. Get time (201) tells this clock, set time "
                              "(202) sets it for every later answer."),
               QStringLiteral("SECONDS")),
        option(QStringLiteral("tell-changes"),
               QStringLiteral("Print a line on standard output for every request that changes "
                              "the device, when it is carried out: \"terminal-simulator: "
                              "disable device\" (also enable device, clear data, clear "
                              "attendance log, set time, events registered, events "
                              "unregistered, record appended), and one for each answer to an "
                              "event pushed: \"terminal-simulator: event acknowledged\".")),
        option(QStringLiteral("events-from-stdin"),
               QStringLiteral("Read records from standard input while serving, one a line as "
                              "in the device image (enrolment,mode,year,month,day,hour,minute,"
                              "second; blank lines, # comments and the header line are passed "
                              "over). Each is added to the served log and pushed as an "
                              "attendance event (500) to every session registered for events "
                              "(request 500 with the attendance flag); over UDP an event not "
                              "answered (OK under its reply id) is sent again a second later, "
                              "3 sends at most. While the device is paused (disable device) "
                              "the records wait and are added once it is enabled again or its "
                              "pause runs out. A malformed line, or one longer than 1024 bytes, "
                              "is told on standard error and passed over.")),
        option(QStringLiteral("event-layout"),
               QStringLiteral("The layout of the attendance events pushed: 32 (user id as "
                              "text, default), 36, 37 or 52 (the same and 4, 5 or 20 more "
                              "bytes), 10 (user serial), 12 (numeric user id) or 14 (user "
                              "serial and 4 more bytes). With 10 and 14 the user list is "
                              "served whatever --record-size is."),
               QStringLiteral("N")),
        QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                           QStringLiteral("Show this text.")),
        fault(QStringLiteral("drop"),
              QStringLiteral("lose this share (0 to 1) of UDP packets, each way."),
              QStringLiteral("SHARE")),
        fault(QStringLiteral("duplicate"),
              QStringLiteral("deliver this share of UDP packets twice, each way."),
              QStringLiteral("SHARE")),
        fault(QStringLiteral("corrupt-checksums"),
              QStringLiteral("send this share of packets with a wrong checksum."),
              QStringLiteral("SHARE")),
        fault(QStringLiteral("seed"),
              QStringLiteral("the seed of the random choices and garbage bytes (default 1)."),
              QStringLiteral("N")),
        fault(QStringLiteral("delay"), QStringLiteral("wait this long before each packet sent."),
              QStringLiteral("MS")),
        fault(QStringLiteral("stop-after"),
              QStringLiteral("send nothing more after this many bytes (a TCP frame may be cut; "
                             "the link stays open)."),
              QStringLiteral("BYTES")),
        fault(QStringLiteral("close-after"),
              QStringLiteral("close TCP links after this many bytes sent (UDP: stop)."),
              QStringLiteral("BYTES")),
        fault(QStringLiteral("garbage-after"),
              QStringLiteral("send random bytes instead of packets after this many bytes."),
              QStringLiteral("BYTES")),
        fault(QStringLiteral("short-transfer"),
              QStringLiteral("data sets sent lack their last BYTES bytes, their start still "
                             "announcing the full size."),
              QStringLiteral("BYTES")),
        fault(QStringLiteral("foreign-protocol"),
              QStringLiteral("answer every request with a frame of another protocol "
                             "(AA 01 ... 55).")),
        fault(QStringLiteral("no-buffered-read"),
              QStringLiteral("firmware without the buffered read: prepare buffered read is "
                             "answered 'unknown command'.")),
        fault(QStringLiteral("idle-timeout"),
              QStringLiteral("drop a TCP link idle this long (default 8000; 0: never)."),
              QStringLiteral("MS")),
        fault(QStringLiteral("endless-prepare"),
              QStringLiteral("announce every transfer of more than one packet (prepare data) "
                             "again every MS ms without end, never sending its data, until the "
                             "next request comes."),
              QStringLiteral("MS")),
        fault(QStringLiteral("drop-announcements"),
              QStringLiteral("lose the first N transfer announcements (prepare data) sent over "
                             "UDP."),
              QStringLiteral("N")),
        fault(QStringLiteral("trickle"),
              QStringLiteral("send every transfer of more than one packet a byte a packet, one "
                             "packet every MS ms."),
              QStringLiteral("MS")),
        fault(QStringLiteral("no-clock"),
              QStringLiteral("firmware without a clock: get time and set time are answered "
                             "'unknown command'.")),
        fault(QStringLiteral("no-events"),
              QStringLiteral("firmware without events: request 500 is answered 'unknown "
                             "command'.")),
        fault(QStringLiteral("drop-events"),
              QStringLiteral("push no event at all for this share (0 to 1) of the records read "
                             "from standard input (chosen with --seed); they are still added to "
                             "the log."),
              QStringLiteral("SHARE")),
        fault(QStringLiteral("huge-transfer"),
              QStringLiteral("announce the data set DATA (attendance or users) as 4294967295 "
                             "bytes: its one-shot read floods the link with filler packets "
                             "until the next request comes, its buffered read answers chunks "
                             "of up to 16 MiB past its real end with filler."),
              QStringLiteral("DATA")),
    };
}

// Tells the parser every option and what --help says around them.
void declareOptions(QCommandLineParser& parser) {
    // Shown at the top of --help, before the option list; the ready line and the image format
    // given here are what a caller or a test reads.
    parser.setApplicationDescription(QStringLiteral(
        "Serves the attendance records of a device image file (--image FILE, required) as an\n"
        "attendance terminal does, over its network protocol on UDP and TCP. Prints one line\n"
        "when it is ready:\n"
        "  terminal-simulator ready on ADDRESS:PORT (tcp+udp)\n"
        "and stops cleanly on SIGINT or SIGTERM.\n"
        "\n"
        "The device image is a UTF-8 text file: a header line\n"
        "  enrolment,mode,year,month,day,hour,minute,second\n"
        "then one record per line; # starts a comment line.\n"
        "\n"
        "The options marked \"Fault\" make the simulator misbehave as a bad link or an odd\n"
        "firmware does, for tests of the client."));
    // -image is the long option, not a run of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The parser now knows every name, so parse can refuse an unknown option and isSet and value
    // can be asked for any name used below.
    parser.addOptions(allOptions());
}

// The values of a parsed command line, checked as they are read.
class OptionValues {
public:
    // Keeps only a reference to the parser, so the values must be read while the parser lives;
    // ParseCommandLine uses both as locals of one call.
    explicit OptionValues(const QCommandLineParser& parser) : parser_(parser) {}

    bool isSet(const QString& name) const { return parser_.isSet(name); }
    QString text(const QString& name) const { return parser_.value(name); }
    // Every value of an option that may be given more than once, in the order given.
    QStringList texts(const QString& name) const { return parser_.values(name); }
    // Reads the value in base 10 and refuses one that is no number or lies outside
    // lowest..highest, both ends allowed. For example, --port 70000 gives "--port 70000: a whole
    // number from 0 to 65535 is expected", and --port abc gives the same message with abc.
    qint64 integer(const QString& name, qint64 lowest, qint64 highest) const {
        const QString value = text(name);
        bool ok = false;
        const qint64 number = value.toLongLong(&ok, 10);
        if (!ok || number < lowest || number > highest) {
            wrong(QStringLiteral("--%1 %2: a whole number from %3 to %4 is expected")
                      .arg(name, value)
                      .arg(lowest)
                      .arg(highest));
        }
        return number;
    }
    // Takes a decimal share, 0 and 1 included; --drop 0.25 gives 0.25, and --drop 1.5 is refused
    // with "a share from 0 to 1 is expected".
    double share(const QString& name) const {
        const QString value = text(name);
        bool ok = false;
        const double number = value.toDouble(&ok);
        if (!ok || number < 0 || number > 1) {
            wrong(QStringLiteral("--%1 %2: a share from 0 to 1 is expected").arg(name, value));
        }
        return number;
    }

private:
    // A reference, not a copy: the values stay those of the one parse that ParseCommandLine made.
    const QCommandLineParser& parser_;
};

// One --raw-record value, N:HEX; its bytes must make one record of the record size. Whether N
// lies within the log, from 1 to one past its records, is known only once the image is read
// (BuildServedLog).
RawRecord rawRecord(const QString& value, int recordSize) {
    // With no colon (indexOf gives -1) or a colon at the start (0), no N is read, numbered stays
    // false and the value is refused. N is also refused above 4294967295, so the cast to quint32
    // below keeps it. For example, "3:" followed by 80 hex digits gives place 3.
    const qsizetype colon = value.indexOf(u':');
    bool numbered = false;
    const qulonglong position = colon > 0 ? value.left(colon).toULongLong(&numbered, 10) : 0;
    if (!numbered || position > 0xFFFFFFFFULL) {
        wrong(QStringLiteral("--raw-record %1: N:HEX is expected, N the record's place from 1, "
                             "HEX its bytes in hexadecimal")
                  .arg(value));
    }
    // Everything after the first colon; a further colon in it fails the digit check below.
    const QString hex = value.mid(colon + 1);
    const bool hexDigits = std::all_of(hex.cbegin(), hex.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
    // QByteArray::fromHex passes over what is no digit; such a value is refused here instead.
    if (hex.isEmpty() || hex.size() % 2 != 0 || !hexDigits) {
        // The message names only N, not the long byte string.
        wrong(QStringLiteral("--raw-record %1: the bytes must be hexadecimal, two digits a byte")
                  .arg(value.left(colon)));
    }
    // Every character is now a hex digit and the count is even, so each two digits make one byte:
    // 80 digits give 40 bytes.
    RawRecord record{static_cast<quint32>(position), QByteArray::fromHex(hex.toLatin1())};
    // The bytes must make exactly one record: with --record-size 16, 30 digits give 15 bytes and
    // the message "15 bytes given, but a record is 16 bytes (--record-size)".
    if (record.bytes.size() != recordSize) {
        wrong(QStringLiteral("--raw-record %1: %2 bytes given, but a record is %3 bytes "
                             "(--record-size)")
                  .arg(value.left(colon))
                  .arg(record.bytes.size())
                  .arg(recordSize));
    }
    return record;
}

// What every record holds: its verification kind, the order of a 16-byte record's two bytes,
// and the records given as raw bytes.
void readRecordContents(const OptionValues& values, SimulatorOptions& options) {
    // The range is 0 to 255, so the cast to quint8 loses nothing.
    if (values.isSet(QStringLiteral("verification"))) {
        options.verification =
            static_cast<quint8>(values.integer(QStringLiteral("verification"), 0, 255));
    }
    // Only the exact words verify-first and state-first are taken; any other spelling or case is
    // refused.
    if (values.isSet(QStringLiteral("record16-order"))) {
        const QString order = values.text(QStringLiteral("record16-order"));
        if (order == u"verify-first") {
            options.record16Order = Record16Order::VerifyFirst;
        } else if (order == u"state-first") {
            options.record16Order = Record16Order::StateFirst;
        } else {
            wrong(QStringLiteral("--record16-order %1: verify-first or state-first is expected")
                      .arg(order));
        }
    }
    // Each --raw-record is appended in the order given. Each is sized by options.recordSize, so
    // --record-size must be read first; readServing calls this function only after it.
    for (const QString& value : values.texts(QStringLiteral("raw-record"))) {
        options.rawRecords.append(rawRecord(value, options.recordSize));
    }
}

void readServing(const OptionValues& values, SimulatorOptions& options) {
    // --image is the one required option; a --image given with an empty value is refused with the
    // same message.
    if (!values.isSet(QStringLiteral("image")) || values.text(QStringLiteral("image")).isEmpty()) {
        wrong(QStringLiteral("--image FILE is required"));
    }
    options.imageFile = values.text(QStringLiteral("image"));
    if (values.isSet(QStringLiteral("address"))) {
        options.address = values.text(QStringLiteral("address"));
    }
    if (values.isSet(QStringLiteral("port"))) {
        // Port 0 is taken here as a valid choice; the range makes the cast to quint16 safe.
        options.port = static_cast<quint16>(values.integer(QStringLiteral("port"), 0, 65535));
    }
    if (values.isSet(QStringLiteral("record-size"))) {
        // The range 8..49 refuses, for example, 100 with the range message. The test after it then
        // keeps only the four real sizes, so 20 passes the range but is refused with "40, 49, 16
        // or 8 is expected".
        options.recordSize = static_cast<int>(values.integer(QStringLiteral("record-size"), 8, 49));
        if (options.recordSize != 40 && options.recordSize != 49 && options.recordSize != 16 &&
            options.recordSize != 8) {
            wrong(QStringLiteral("--record-size %1: 40, 49, 16 or 8 is expected")
                      .arg(options.recordSize));
        }
    }
    if (values.isSet(QStringLiteral("user-record-size"))) {
        // Same two steps as --record-size: a range check, then only 28 or 72; 50 lies inside the
        // range but is refused by the second check.
        options.userRecordSize =
            static_cast<int>(values.integer(QStringLiteral("user-record-size"), 28, 72));
        if (options.userRecordSize != 28 && options.userRecordSize != 72) {
            wrong(QStringLiteral("--user-record-size %1: 28 or 72 is expected")
                      .arg(options.userRecordSize));
        }
    }
    // Must come after --record-size above, because each raw record's length is checked against
    // options.recordSize.
    readRecordContents(values, options);
    if (values.isSet(QStringLiteral("capacity"))) {
        // 0 to 4294967295 fits quint32; 0 is allowed here.
        options.recordCapacity =
            static_cast<quint32>(values.integer(QStringLiteral("capacity"), 0, 0xFFFFFFFFLL));
    }
    if (values.isSet(QStringLiteral("prepare-delay"))) {
        // At most 3,600,000 ms, one hour; the cast to int keeps the value.
        options.prepareDelayMs =
            static_cast<int>(values.integer(QStringLiteral("prepare-delay"), 0, 3600000));
    }
    // The whole quint32 range is allowed, 0 included; setting commKey at all is what asks clients
    // to authenticate.
    if (values.isSet(QStringLiteral("comm-key"))) {
        options.commKey =
            static_cast<quint32>(values.integer(QStringLiteral("comm-key"), 0, 0xFFFFFFFFLL));
    }
    // Both transports are on unless one -only flag turns the other off; giving both flags would
    // leave neither, and that is refused.
    options.tcp = !values.isSet(QStringLiteral("udp-only"));
    options.udp = !values.isSet(QStringLiteral("tcp-only"));
    if (!options.tcp && !options.udp) {
        wrong(QStringLiteral("--tcp-only and --udp-only exclude each other"));
    }
    if (values.isSet(QStringLiteral("packet-delay-ms"))) {
        options.packetDelayMs =
            static_cast<int>(values.integer(QStringLiteral("packet-delay-ms"), 0, 60000));
    }
    options.tellChanges = values.isSet(QStringLiteral("tell-changes"));
    options.eventsFromStdin = values.isSet(QStringLiteral("events-from-stdin"));
    if (values.isSet(QStringLiteral("event-layout"))) {
        // The range 10..52 comes first, then IsEventLayout keeps the listed layouts only; 20 lies
        // in range but is refused.
        options.eventLayout =
            static_cast<int>(values.integer(QStringLiteral("event-layout"), 10, 52));
        if (!IsEventLayout(options.eventLayout)) {
            wrong(QStringLiteral("--event-layout %1: 32, 36, 37, 52, 10, 12 or 14 is expected")
                      .arg(options.eventLayout));
        }
    }
    if (values.isSet(QStringLiteral("clock-offset"))) {
        // The bound is 100 * 366 * 86400 = 3,162,240,000 seconds either way. The clock is then
        // built with the offset and read once; an empty Now() means the clock would fall outside
        // 2000 to 2099, and the offset is refused. The check is made against the wall clock at the
        // time of parsing.
        options.clockOffsetSeconds =
            values.integer(QStringLiteral("clock-offset"), -ClockOffsetLimit, ClockOffsetLimit);
        if (!DeviceClock(options.clockOffsetSeconds).Now()) {
            wrong(QStringLiteral("--clock-offset %1: the clock would leave the years 2000 to "
                                 "2099")
                      .arg(options.clockOffsetSeconds));
        }
    }
}

void readFaults(const OptionValues& values, FaultOptions& faults) {
    // Sets the optional only when the option is given, so an unset byte fault stays empty; a given
    // value may be 0 up to ByteLimit.
    const auto optionalBytes = [&values](const QString& name, std::optional<qint64>& bytes) {
        if (values.isSet(name)) {
            bytes = values.integer(name, 0, ByteLimit);
        }
    };
    // Each share is checked by OptionValues::share, so it lies in 0..1.
    if (values.isSet(QStringLiteral("drop"))) {
        faults.dropShare = values.share(QStringLiteral("drop"));
    }
    if (values.isSet(QStringLiteral("duplicate"))) {
        faults.duplicateShare = values.share(QStringLiteral("duplicate"));
    }
    if (values.isSet(QStringLiteral("corrupt-checksums"))) {
        faults.corruptShare = values.share(QStringLiteral("corrupt-checksums"));
    }
    if (values.isSet(QStringLiteral("seed"))) {
        // The whole quint32 range, 0 included, is a valid seed.
        faults.seed = static_cast<quint32>(values.integer(QStringLiteral("seed"), 0, 0xFFFFFFFFLL));
    }
    if (values.isSet(QStringLiteral("delay"))) {
        // --delay is taken from 0 to 60,000 ms.
        faults.delayMs = static_cast<int>(values.integer(QStringLiteral("delay"), 0, 60000));
    }
    optionalBytes(QStringLiteral("stop-after"), faults.stopAfterBytes);
    optionalBytes(QStringLiteral("close-after"), faults.closeAfterBytes);
    optionalBytes(QStringLiteral("garbage-after"), faults.garbageAfterBytes);
    if (values.isSet(QStringLiteral("short-transfer"))) {
        // Starts at 1, not 0: --short-transfer 0 is refused, while leaving the option out keeps
        // the field as it was.
        faults.shortTransferBytes = values.integer(QStringLiteral("short-transfer"), 1, ByteLimit);
    }
    // Flags only: each is set by being given, and none takes a value.
    faults.foreignProtocol = values.isSet(QStringLiteral("foreign-protocol"));
    faults.noBufferedRead = values.isSet(QStringLiteral("no-buffered-read"));
    // 0 is allowed here; the help text says 0 means never.
    if (values.isSet(QStringLiteral("idle-timeout"))) {
        faults.idleTimeoutMs =
            static_cast<int>(values.integer(QStringLiteral("idle-timeout"), 0, 3600000));
    }
    if (values.isSet(QStringLiteral("endless-prepare"))) {
        // Starts at 1 ms, so a given --endless-prepare always sets an interval and 0 is refused.
        faults.endlessAnnouncementMs =
            static_cast<int>(values.integer(QStringLiteral("endless-prepare"), 1, 60000));
    }
    if (values.isSet(QStringLiteral("drop-announcements"))) {
        faults.dropAnnouncements =
            static_cast<int>(values.integer(QStringLiteral("drop-announcements"), 0, 1000000));
    }
    if (values.isSet(QStringLiteral("trickle"))) {
        // Also starts at 1 ms; 0 is refused.
        faults.trickleMs = static_cast<int>(values.integer(QStringLiteral("trickle"), 1, 60000));
    }
    faults.noClock = values.isSet(QStringLiteral("no-clock"));
    faults.noEvents = values.isSet(QStringLiteral("no-events"));
    if (values.isSet(QStringLiteral("drop-events"))) {
        faults.dropEventShare = values.share(QStringLiteral("drop-events"));
    }
    if (values.isSet(QStringLiteral("huge-transfer"))) {
        // Only the exact words attendance and users are taken, and each maps to its DataSetChoice.
        const QString dataSet = values.text(QStringLiteral("huge-transfer"));
        if (dataSet == u"attendance") {
            faults.hugeTransfer = DataSetChoice::Attendance;
        } else if (dataSet == u"users") {
            faults.hugeTransfer = DataSetChoice::Users;
        } else {
            wrong(
                QStringLiteral("--huge-transfer %1: attendance or users is expected").arg(dataSet));
        }
    }
}

} // namespace

// Builds the options from the whole argument list, program name first, as
// QCommandLineParser::parse expects. It throws InputError for the first wrong thing it finds.
CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    declareOptions(parser);
    // parse returns false for an unknown option or an option missing its value, and errorText then
    // holds Qt's message.
    if (!parser.parse(arguments)) {
        // Qt's own words: an unknown option, or an option without its value.
        wrong(parser.errorText());
    }
    CommandLine line;
    // --help returns before any other check, so "--help" alone, without --image and with wrong
    // values, still gives help.
    if (parser.isSet(QStringLiteral("help"))) {
        line.help = true;
        return line;
    }
    // Every value follows its option, so anything left over is refused. For example, "--tcp-only
    // 5" leaves 5 as a positional argument, because --tcp-only takes no value.
    if (!parser.positionalArguments().isEmpty()) {
        wrong(QStringLiteral("unexpected argument '%1': every value follows its option")
                  .arg(parser.positionalArguments().constFirst()));
    }
    // Values are read only after the parse has passed and no stray argument was found. Serving
    // options come first, then the faults, which fill line.options.faults.
    const OptionValues values(parser);
    readServing(values, line.options);
    readFaults(values, line.options.faults);
    return line;
}

QString HelpText() {
    // A fresh parser with the same declarations, so the help lists exactly the options that
    // ParseCommandLine takes, in the same order.
    QCommandLineParser parser;
    declareOptions(parser);
    // Qt's text (description, then options) is followed by notes on checksums, how bytes are
    // counted and the exit codes.
    return parser.helpText() +
           QStringLiteral(
               "\n"
               "Every packet with a wrong checksum is dropped, as a terminal drops it. Bytes\n"
               "count every byte sent, over both transports, TCP frame prefixes included.\n"
               "\n"
               "Exit codes: 0 after a stop by signal or --help; 2 for a wrong command line, a\n"
               "device image that cannot be served, or an address that cannot be listened on.\n");
}

} // namespace simulator
