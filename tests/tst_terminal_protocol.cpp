// The pieces of the terminal protocol that are pure computation: checksums, the terminal's
// time encoding, the communication-key proof, TCP framing, the assembly of transfers that
// arrive in pieces and the checks on downloaded data.

#include "data_row.h"
#include "platform/errors.h"
#include "terminal/attendance_event.h"
#include "terminal/network/attendance_log.h"
#include "terminal/network/byte_order.h"
#include "terminal/network/comm_key.h"
#include "terminal/network/packet.h"
#include "terminal/network/socket_address.h"
#include "terminal/network/tcp_frame.h"
#include "terminal/network/terminal_time.h"
#include "terminal/network/transfer_assembly.h"

#include <QRegularExpression>
#include <QTest>

using namespace terminal::network;

// Pieces of a transfer: offset and length of each.
using Pieces = QList<QPair<int, int>>;

namespace {

// The fields of an event after its user field, as the terminal lays them out: verification,
// state, then the moment in 6 bytes (year - 2000, month, day, hour, minute, second).
QByteArray eventTail(int verification, int state, const QList<int>& moment) {
    QByteArray tail;
    tail.append(char(verification));
    tail.append(char(state));
    // The year is kept as its distance from 2000 in one byte, so 2024 is stored as 24; a list
    // shorter than six fields gets 0 for the rest, since QList::value returns a default value past
    // the end.
    tail.append(char(moment.value(0) - 2000));
    for (qsizetype field = 1; field < 6; ++field) {
        tail.append(char(moment.value(field)));
    }
    return tail;
}

// An event of the text layouts: the id NUL-padded to 24 bytes, the tail, extra bytes of 0x5A.
QByteArray textEvent(const QByteArray& id, int state, const QList<int>& moment, int extra = 0,
                     int verification = 1) {
    // The id is cut or padded to exactly 24 bytes, so every such event is 24 + 8 + extra bytes: 32
    // with no extra, 52 with 20.
    return id.leftJustified(24, '\0', true) + eventTail(verification, state, moment) +
           QByteArray(extra, '\x5A');
}

// A 2-byte user serial, then the tail with verification 15 and any extra bytes: 10 bytes, or 14
// with 4 extra.
QByteArray serialEvent(quint16 serial, int state, const QList<int>& moment, int extra = 0) {
    QByteArray event;
    AppendU16(event, serial);
    return event + eventTail(15, state, moment) + QByteArray(extra, '\x5A');
}

// A 4-byte numeric user id, then the tail with verification 2: always 12 bytes.
QByteArray numericEvent(quint32 id, int state, const QList<int>& moment) {
    QByteArray event;
    AppendU32(event, id);
    return event + eventTail(2, state, moment);
}

// An event in words: "1024 state 0 verification 1 at 2024-03-15 07:45:12 from 32 bytes", or
// "undecodable, N bytes: reason".
QString eventText(const terminal::PushedEvent& event) {
    // An event that could not be read is shown with its byte count and the reason the decoder
    // gave, which the regular expressions in the expectations match.
    if (!event.record) {
        return QStringLiteral("undecodable, %1 bytes: %2")
            .arg(event.payload.size())
            .arg(event.whyUndecodable);
    }
    const terminal::DeviceRecord& r = *event.record;
    // Each date and time field below the year is padded to two digits, so a row's expected text
    // can be written out in full and compared exactly.
    return QStringLiteral("%1 state %2 verification %3 at %4-%5-%6 %7:%8:%9 from %10 bytes")
        .arg(r.enrolment)
        .arg(r.mode)
        .arg(event.verification)
        .arg(r.year)
        .arg(r.month, 2, 10, QLatin1Char('0'))
        .arg(r.day, 2, 10, QLatin1Char('0'))
        .arg(r.hour, 2, 10, QLatin1Char('0'))
        .arg(r.minute, 2, 10, QLatin1Char('0'))
        .arg(r.second, 2, 10, QLatin1Char('0'))
        .arg(event.payload.size());
}

} // namespace

// Runs functions only, with no device and no socket: each case feeds bytes or values to one piece
// of the protocol code and checks what comes back.
class TerminalProtocolTest : public QObject {
    Q_OBJECT

private slots:
    // Each row is a whole packet, including its checksum bytes, and the value PacketChecksum must
    // give for it.
    void checksumMatchesTheCheckValues_data() {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<quint16>("checksum");
        // clang-format off
        DataRow("get version request", QByteArray::fromHex("0b000000f38d0300" "5a4b4661636556657273696f6e00"), quint16(0x175A));
        // A single data byte after the 8-byte header gives an odd length, so the checksum has to
        // deal with one byte left over.
        DataRow("odd length", QByteArray::fromHex("d0070000f38d0a00" "09"), quint16(0x6A29));
        // The field itself is not summed, whatever it holds.
        DataRow("field filled", QByteArray::fromHex("d0071234f38d0a00" "09"), quint16(0x6A29));
        DataRow("carry folded twice", QByteArray::fromHex("ffff0000ffffffff"), quint16(0x0000));
        // clang-format on
    }
    void checksumMatchesTheCheckValues() {
        QFETCH(QByteArray, packet);
        QFETCH(quint16, checksum);
        QCOMPARE(PacketChecksum(packet), checksum);
    }

    void packetsRoundTripAndBadOnesAreDropped() {
        // One packet with a data part is encoded and decoded back; every field must survive
        // unchanged.
        const Packet sent{1503, 0x8DF3, 7, QByteArray::fromHex("010d000000000000000000")};
        const QByteArray bytes = EncodePacket(sent);
        // Encoding puts an 8-byte header in front of the data, which the 7-byte check at the end
        // relies on.
        QCOMPARE(bytes.size(), 8 + sent.data.size());
        // The encoder writes the checksum into bytes 2 and 3; recomputing it over the finished
        // packet gives the same value only because those bytes are left out of the sum.
        QCOMPARE(ReadU16(bytes, 2), PacketChecksum(bytes));
        const std::optional<Packet> back = DecodePacket(bytes);
        QVERIFY(back.has_value());
        QCOMPARE(back->code, sent.code);
        QCOMPARE(back->field, sent.field);
        QCOMPARE(back->replyId, sent.replyId);
        QCOMPARE(back->data, sent.data);

        // Flipping one bit in any single byte, header or data, must make the decoder refuse the
        // packet.
        for (qsizetype at = 0; at < bytes.size(); ++at) {
            QByteArray damaged = bytes;
            damaged[at] = static_cast<char>(damaged.at(at) ^ 0x10);
            QVERIFY2(!DecodePacket(damaged).has_value(), qPrintable(QString::number(at)));
        }
        // Seven bytes cannot hold the header, so nothing is decoded.
        QVERIFY(!DecodePacket(bytes.left(7)).has_value());
    }

    // The rows sit on either side of a year end and of month ends: 771379199 and 771379200 are one
    // second apart, and from 31 January 08:30:00 to 1 February 00:00:01 is 55801 seconds, exactly
    // the gap between their values.
    void timeEncodingKeepsMonthAndYearEnds_data() {
        QTest::addColumn<TerminalTime>("time");
        QTest::addColumn<quint32>("value");
        // Values worked out by hand from the formula.
        QTest::newRow("first moment") << TerminalTime{2000, 1, 1, 0, 0, 0} << 0U;
        QTest::newRow("31 December, last second")
            << TerminalTime{2023, 12, 31, 23, 59, 59} << 771379199U;
        QTest::newRow("1 January, next second") << TerminalTime{2024, 1, 1, 0, 0, 0} << 771379200U;
        QTest::newRow("31 January") << TerminalTime{2024, 1, 31, 8, 30, 0} << 774001800U;
        QTest::newRow("1 February") << TerminalTime{2024, 2, 1, 0, 0, 1} << 774057601U;
        QTest::newRow("29 February") << TerminalTime{2024, 2, 29, 12, 0, 0} << 776520000U;
        QTest::newRow("30 November") << TerminalTime{2023, 11, 30, 17, 45, 3} << 768591903U;
        // The last second of 2099 still fits in 32 bits; an event in 2100 is reported further down
        // as a moment that does not exist.
        QTest::newRow("last moment of 2099")
            << TerminalTime{2099, 12, 31, 23, 59, 59} << 3214079999U;
    }
    void timeEncodingKeepsMonthAndYearEnds() {
        QFETCH(TerminalTime, time);
        QFETCH(quint32, value);
        // Each row must be encodable, must encode to the worked value and must decode back to the
        // same moment.
        QVERIFY(IsEncodableTerminalTime(time));
        QCOMPARE(EncodeTerminalTime(time), value);
        QCOMPARE(DecodeTerminalTime(value), time);
    }

    // Every day of a first year, a common year, a leap year and a last year makes the round trip
    // at 23:59:59, so a value that ran one second long would decode into the next day.
    void everyDayOfTheYearsComesBack() {
        for (int year : {2000, 2023, 2024, 2099}) {
            // QDate::addDays moves into the next year after 31 December, which ends the loop; 2024
            // gives 366 days and 2023 gives 365.
            for (QDate day(year, 1, 1); day.year() == year; day = day.addDays(1)) {
                const TerminalTime time{year, day.month(), day.day(), 23, 59, 59};
                QCOMPARE(DecodeTerminalTime(EncodeTerminalTime(time)), time);
            }
        }
    }

    void authenticationDataFollowsTheKey_data() {
        QTest::addColumn<quint32>("key");
        QTest::addColumn<quint16>("session");
        QTest::addColumn<quint8>("chosen");
        QTest::addColumn<QByteArray>("data");
        // Worked out step by step: bits reversed, session added, XOR "ZKSO", halves swapped,
        // bytes 0, 1 and 3 XOR the chosen byte, which goes into byte 2.
        QTest::newRow("no key, session 0")
            << 0U << quint16(0) << quint8(0x32) << QByteArray::fromHex("617d3279");
        QTest::newRow("key 123456")
            << 123456U << quint16(0x1234) << quint8(0x32) << QByteArray::fromHex("267f32eb");
        QTest::newRow("sum carries into the top")
            << 1U << quint16(0xFFFF) << quint8(0x32) << QByteArray::fromHex("61fd3286");
        QTest::newRow("sum wraps past 32 bits")
            << 0xFFFFFFFFU << quint16(1) << quint8(0x7F) << QByteArray::fromHex("2c307f34");
        QTest::newRow("key 999999")
            << 999999U << quint16(0xBEEF) << quint8(0x32) << QByteArray::fromHex("228132d7");
    }
    void authenticationDataFollowsTheKey() {
        QFETCH(quint32, key);
        QFETCH(quint16, session);
        QFETCH(quint8, chosen);
        QFETCH(QByteArray, data);
        // Compared as hex so that a failing row prints readable bytes.
        QCOMPARE(AuthenticationData(key, session, chosen).toHex(), data.toHex());
        // What AuthenticationData builds must be accepted by AuthenticationMatches for the same
        // key and session.
        QVERIFY(AuthenticationMatches(data, key, session));
        // The device compares all bytes but the one the chosen byte replaces, which holds the
        // lowest byte of the sum: a key whose lowest bit differs (the top bit once reversed) or a
        // session differing above its lowest byte does not match.
        QVERIFY(!AuthenticationMatches(data, key ^ 1U, session));
        QVERIFY(!AuthenticationMatches(data, key, static_cast<quint16>(session ^ 0x100U)));
    }

    void framesComeOutOfAnyPieces_data() {
        QTest::addColumn<int>("pieceSize");
        QTest::newRow("byte by byte") << 1;
        QTest::newRow("7 bytes") << 7;
        // The piece size is larger than the whole stream, so the stream is appended in one call.
        QTest::newRow("all at once") << 1000000;
    }
    void framesComeOutOfAnyPieces() {
        QFETCH(int, pieceSize);
        const QList<QByteArray> packets{
            EncodePacket({2000, 1, 1, {}}),
            EncodePacket({1501, 0, 2, QByteArray(70000, 'x')}),
            EncodePacket({2000, 1, 2, QByteArray("z")}),
        };
        QByteArray stream;
        for (const QByteArray& packet : packets) {
            // Frames are joined back to back into one stream, as TCP would deliver them.
            stream += FrameTcpPacket(packet);
        }
        TcpFrameReader reader;
        QList<QByteArray> got;
        QByteArray packet;
        for (qsizetype at = 0; at < stream.size(); at += pieceSize) {
            // The last piece is shorter when the stream size is not a multiple of the piece size.
            reader.Append(stream.constData() + at,
                          std::min<qsizetype>(pieceSize, stream.size() - at));
            TcpFrameReader::Status status = TcpFrameReader::Status::Packet;
            // After each piece, every complete frame is taken out; the loop stops at the first
            // status that is not a packet.
            while ((status = reader.Next(packet)) == TcpFrameReader::Status::Packet) {
                got.append(packet);
            }
            // Between pieces the reader must only be waiting: with pieces of one byte, a frame is
            // cut at every byte, header included, and is never called garbled.
            QCOMPARE(status, TcpFrameReader::Status::NeedMore);
        }
        // All packets come out in order, with their contents unchanged by the framing.
        QCOMPARE(got, packets);
        // Nothing may be left in the reader after the last frame.
        QCOMPARE(reader.Pending(), 0);
    }

    void streamsOfOtherKindsAreNamed_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<TcpFrameReader::Status>("status");
        QTest::newRow("other protocol")
            << QByteArray::fromHex("aa01000000000055") << TcpFrameReader::Status::ForeignProtocol;
        QTest::newRow("text") << QByteArray("HTTP/1.1 400 Bad Request\r\n")
                              << TcpFrameReader::Status::Garbled;
        // The first byte fits but the second does not, so the stream is refused after two bytes,
        // without waiting for a full header.
        QTest::newRow("wrong start, seen early")
            << QByteArray::fromHex("5051") << TcpFrameReader::Status::Garbled;
        QTest::newRow("length below a header")
            << QByteArray::fromHex("5050827d07000000") << TcpFrameReader::Status::Garbled;
        QTest::newRow("length beyond the limit")
            << QByteArray::fromHex("5050827d01000004") << TcpFrameReader::Status::Garbled;
        // Five bytes of a well-formed start: the reader must ask for more rather than judge.
        QTest::newRow("start of a frame")
            << QByteArray::fromHex("5050827d10") << TcpFrameReader::Status::NeedMore;
        // A first byte of the other protocol alone cannot be told yet: it waits for the second.
        QTest::newRow("other protocol's first byte alone")
            << QByteArray::fromHex("aa") << TcpFrameReader::Status::NeedMore;
        QTest::newRow("other protocol's first byte, then no second")
            << QByteArray::fromHex("aa02") << TcpFrameReader::Status::Garbled;
    }
    void streamsOfOtherKindsAreNamed() {
        QFETCH(QByteArray, stream);
        QFETCH(TcpFrameReader::Status, status);
        TcpFrameReader reader;
        reader.Append(stream.constData(), stream.size());
        QByteArray packet;
        // One Append and one Next: the first status must be the one the row names.
        QCOMPARE(reader.Next(packet), status);
    }

    // However TCP cuts the other protocol's first frame, the stream is named the same.
    void foreignStreamIsNamedAcrossACut() {
        const QByteArray stream = QByteArray::fromHex("aa01000000000055");
        // Every cut point from 1 to 7 bytes is tried, each with a fresh reader.
        for (qsizetype cut = 1; cut < stream.size(); ++cut) {
            TcpFrameReader reader;
            QByteArray packet;
            reader.Append(stream.constData(), cut);
            const TcpFrameReader::Status first = reader.Next(packet);
            // With only part of the frame, the reader may wait or may already recognise the other
            // protocol, but it must not call the stream garbled.
            QVERIFY2(first == TcpFrameReader::Status::NeedMore ||
                         first == TcpFrameReader::Status::ForeignProtocol,
                     qPrintable(QStringLiteral("cut after %1 bytes").arg(cut)));
            if (first == TcpFrameReader::Status::NeedMore) {
                // Once the rest arrives, a reader that waited must reach the same verdict it gives
                // for the whole frame.
                reader.Append(stream.constData() + cut, stream.size() - cut);
                QCOMPARE(reader.Next(packet), TcpFrameReader::Status::ForeignProtocol);
            }
        }
    }

    // An address is taken whole or not at all; an empty expectation means refused.
    void terminalAddressesAreTakenWhole_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<qint32>("port");
        QTest::addColumn<QString>("shown");
        // clang-format off
        DataRow("IPv4", QStringLiteral("192.168.1.201"), qint32(4370), QStringLiteral("192.168.1.201:4370"));
        // Blanks on both sides are dropped before the address is read.
        DataRow("padded as a column pads it", QStringLiteral("  10.0.0.5   "), qint32(4370), QStringLiteral("10.0.0.5:4370"));
        DataRow("IPv6", QStringLiteral("::1"), qint32(4370), QStringLiteral("[::1]:4370"));
        DataRow("zero character inside", QString::fromUtf8("10.0.0.5\0garbage", 16), qint32(4370), QString());
        DataRow("text after the address", QStringLiteral("10.0.0.5 x"), qint32(4370), QString());
        // Only numeric addresses are taken; a name is refused rather than looked up.
        DataRow("host name", QStringLiteral("terminal.school"), qint32(4370), QString());
        // Port 0 is refused, as is any value that does not fit in 16 bits.
        DataRow("port zero", QStringLiteral("10.0.0.5"), qint32(0), QString());
        DataRow("port beyond 65535", QStringLiteral("10.0.0.5"), qint32(65536), QString());
        // clang-format on
    }
    void terminalAddressesAreTakenWhole() {
        QFETCH(QString, address);
        QFETCH(qint32, port);
        QFETCH(QString, shown);
        const std::optional<SocketAddress> parsed = ParseSocketAddress(address, port);
        // A refused address turns into an empty text, which matches the rows' empty expectation; a
        // taken one is compared by its shown form, such as [::1]:4370 for IPv6.
        QCOMPARE(parsed ? parsed->text : QString(), shown);
    }

    void foreignDatagramsAreRecognised() {
        QVERIFY(IsForeignProtocolFrame(QByteArray::fromHex("aa0100000000000055")));
        // Differs from the frame above only in its last byte, and that is enough for it not to be
        // recognised.
        QVERIFY(!IsForeignProtocolFrame(QByteArray::fromHex("aa0100000000000056")));
        // A packet of this protocol's own is never taken for the other protocol.
        QVERIFY(!IsForeignProtocolFrame(EncodePacket({2000, 0, 0, {}})));
    }

    void transfersAssembleFromAnyPieces_data() {
        // Pieces of a 10-byte transfer "0123456789": offset and length of each, in the order
        // they arrive.
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<QList<int>>("taken");    // new bytes each piece brings
        QTest::addColumn<QList<int>>("gapAfter"); // first gap after the last piece: offset, length

        QTest::newRow("in order") << Pieces{{0, 4}, {4, 4}, {8, 2}} << QList<int>{4, 4, 2}
                                  << QList<int>{0, 0};
        QTest::newRow("backwards")
            << Pieces{{8, 2}, {4, 4}, {0, 4}} << QList<int>{2, 4, 4} << QList<int>{0, 0};
        QTest::newRow("a piece lost in the middle")
            << Pieces{{0, 4}, {8, 2}} << QList<int>{4, 2} << QList<int>{4, 4};
        QTest::newRow("the first piece lost")
            << Pieces{{4, 4}, {8, 2}} << QList<int>{4, 2} << QList<int>{0, 4};
        // A repeated piece brings no new bytes, so Place returns 0 for it.
        QTest::newRow("a piece twice")
            << Pieces{{0, 4}, {0, 4}, {4, 6}} << QList<int>{4, 0, 6} << QList<int>{0, 0};
        // The last piece covers all 10 bytes, but 4 of them are already there, so it adds 6.
        QTest::newRow("overlapping pieces fill only their gaps")
            << Pieces{{2, 2}, {6, 2}, {0, 10}} << QList<int>{2, 2, 6} << QList<int>{0, 0};
        // Pieces at 1–2 and 5–6 leave gaps at 0, 3–4 and 7–9; the first of these, offset 0 with
        // length 1, is reported.
        QTest::newRow("two gaps, the first one asked first")
            << Pieces{{1, 2}, {5, 2}} << QList<int>{2, 2} << QList<int>{0, 1};
        // Only bytes 7 to 9 arrive, so the first gap runs from 0 for 7 bytes.
        QTest::newRow("one byte at a time, from the end")
            << Pieces{{9, 1}, {8, 1}, {7, 1}} << QList<int>{1, 1, 1} << QList<int>{0, 7};
    }
    void transfersAssembleFromAnyPieces() {
        QFETCH(Pieces, pieces);
        QFETCH(QList<int>, taken);
        QFETCH(QList<int>, gapAfter);
        const QByteArray whole("0123456789");
        // At first the assembly knows only the total size, so all 10 bytes count as missing.
        TransferAssembly assembly(static_cast<quint32>(whole.size()));
        QCOMPARE(assembly.Missing(), quint32(whole.size()));
        quint32 present = 0;
        for (qsizetype index = 0; index < pieces.size(); ++index) {
            const auto [offset, length] = pieces.at(index);
            // Place returns how many of the piece's bytes were new, and the running total must
            // agree with Present and Missing after every piece.
            const quint32 got =
                assembly.Place(static_cast<quint32>(offset), whole.mid(offset, length));
            QCOMPARE(got, quint32(taken.at(index)));
            present += got;
            QCOMPARE(assembly.Present(), present);
            QCOMPARE(assembly.Missing(), quint32(whole.size()) - present);
        }
        const TransferAssembly::Run gap = assembly.FirstGap();
        QCOMPARE(gap.offset, quint32(gapAfter.at(0)));
        QCOMPARE(gap.length, quint32(gapAfter.at(1)));
        // The assembly is complete exactly when no gap is left.
        QCOMPARE(assembly.Complete(), gapAfter.at(1) == 0);
        // Every byte that arrived is in its place; the others are still zero.
        for (qsizetype at = 0; at < whole.size(); ++at) {
            const char byte = assembly.Bytes().at(at);
            QVERIFY2(byte == whole.at(at) || byte == '\0', qPrintable(QString::number(at)));
        }
        if (assembly.Complete()) {
            // Once complete, the bytes must equal the transfer as sent.
            QCOMPARE(assembly.Bytes(), whole);
        }
    }

    void repeatedBytesKeepTheFirstCopy() {
        TransferAssembly assembly(4);
        QCOMPARE(assembly.Place(0, QByteArray("ab")), quint32(2));
        // "XY" falls on bytes that "ab" already filled and is dropped; only "cd" at offsets 2 and
        // 3 is new, so 2 is returned and "ab" stays.
        QCOMPARE(assembly.Place(0, QByteArray("XYcd")), quint32(2));
        QCOMPARE(assembly.Bytes(), QByteArray("abcd"));
        QVERIFY(assembly.Complete());
        // A complete assembly reports a gap of length 0.
        QCOMPARE(assembly.FirstGap().length, quint32(0));
    }

    void malformedLogsAreRefused_data() {
        QTest::addColumn<QByteArray>("dataSet");
        QTest::addColumn<quint32>("records");
        // A data set is the announced byte length in 4 bytes, followed by as many zero bytes as
        // given.
        auto dataSet = [](quint32 announced, qsizetype present) {
            QByteArray bytes;
            AppendU32(bytes, announced);
            return bytes + QByteArray(present, '\0');
        };
        // 79 bytes are present where 80 were announced.
        QTest::newRow("shorter than announced") << dataSet(80, 79) << 2U;
        QTest::newRow("longer than announced") << dataSet(80, 81) << 2U;
        // 81 bytes cannot be split into 2 equal records.
        QTest::newRow("records do not divide") << dataSet(81, 81) << 2U;
        // 60 bytes in 3 records gives 20 bytes each, a size no layout read here has.
        QTest::newRow("unknown record size") << dataSet(60, 60) << 3U;
        // 96 bytes in 2 records gives 48 each, one byte short of the 49-byte layout, and it is not
        // read.
        QTest::newRow("48-byte records") << dataSet(96, 96) << 2U;
        // Two bytes cannot hold the 4-byte length.
        QTest::newRow("no count") << QByteArray("\x01\x00", 2) << 1U;
        // Bytes are announced and present, but the count of records is 0.
        QTest::newRow("no records") << dataSet(40, 40) << 0U;
    }
    void malformedLogsAreRefused() {
        QFETCH(QByteArray, dataSet);
        QFETCH(quint32, records);
        // Each of these must throw TerminalError while the log is being built, before any record
        // is read.
        QVERIFY_THROWS_EXCEPTION(platform::TerminalError,
                                 AttendanceLog(dataSet, records, QStringLiteral("test")));
    }

    // The layouts read byte by byte: 16-byte records in either order of their two flag bytes,
    // and 49-byte records as the 40-byte layout, stepping 49 bytes.
    void recordLayoutsAreRead_data() {
        QTest::addColumn<QByteArray>("records"); // two records, without the count
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("enrolment"); // of the second record
        QTest::addColumn<int>("verification");
        QTest::addColumn<int>("state");

        const quint32 moment = EncodeTerminalTime({2024, 3, 11, 7, 45, 12});
        // A 16-byte record: a 4-byte id, the 4-byte encoded moment, the two flag bytes at offsets
        // 8 and 9, two zero bytes and a 4-byte work code of 7.
        const auto numeric = [moment](quint32 id, char byte8, char byte9) {
            QByteArray r;
            AppendU32(r, id);
            AppendU32(r, moment);
            r.append(byte8).append(byte9);
            AppendU16(r, 0);
            AppendU32(r, 7);
            return r;
        };
        // A record of 2 + 24 + 1 + 4 + 1 + 4 + 4 = 40 bytes, followed by tail filler bytes; a tail
        // of 9 gives 49.
        const auto text = [moment](const char* id, char verification, char state, int tail) {
            QByteArray r;
            AppendU16(r, 3);
            r.append(QByteArray(id).leftJustified(24, '\0'));
            r.append(verification);
            AppendU32(r, moment);
            r.append(state);
            AppendU32(r, 7);
            AppendU32(r, 0);
            return r + QByteArray(tail, '\xA5');
        };
        const int verifyFirst = int(Record16Order::VerifyFirst);
        const int stateFirst = int(Record16Order::StateFirst);
        // clang-format off
        DataRow("16 bytes, verify first, fingerprint", numeric(9, 1, 2) + numeric(4711, 1, 0), verifyFirst, "4711", 1, 0);
        DataRow("16 bytes, verify first, face", numeric(9, 15, 1) + numeric(4711, 15, 1), verifyFirst, "4711", 15, 1);
        // State first: byte 8 is the state and byte 9 the verification, so in the next row (0, 15)
        // reads as state 0 and verification 15.
        DataRow("16 bytes, state first, fingerprint", numeric(9, 0, 1) + numeric(4711, 1, 1), stateFirst, "4711", 1, 1);
        DataRow("16 bytes, state first, face", numeric(9, 0, 15) + numeric(4711, 0, 15), stateFirst, "4711", 15, 0);
        DataRow("40 bytes", text("1", 1, 0, 0) + text("1024", 15, 1, 0), verifyFirst, "1024", 15, 1);
        DataRow("49 bytes", text("1", 1, 0, 9) + text("1024", 15, 1, 9), verifyFirst, "1024", 15, 1);
        // clang-format on
    }
    void recordLayoutsAreRead() {
        QFETCH(QByteArray, records);
        QFETCH(int, order);
        QFETCH(QString, enrolment);
        QFETCH(int, verification);
        QFETCH(int, state);
        QByteArray dataSet;
        // The leading length counts bytes, not records: two records of 16 bytes announce 32.
        AppendU32(dataSet, quint32(records.size()));
        dataSet += records;
        // The record count is given separately, so the record size follows from bytes over
        // records.
        const AttendanceLog log(dataSet, 2, QStringLiteral("test"), Record16Order(order));
        // For example, 32 bytes over 2 records gives 16, 80 gives 40, and 98 gives 49.
        QCOMPARE(log.RecordSize(), int(records.size() / 2));
        const LogRecord second = log.Record(1);
        QCOMPARE(second.enrolment, enrolment);
        QCOMPARE(int(second.verification), verification);
        QCOMPARE(int(second.state), state);
        // Every record was built with the same moment, so the decoded time must match it exactly.
        QCOMPARE(second.time, (TerminalTime{2024, 3, 11, 7, 45, 12}));
        QCOMPARE(second.workCode, quint32(7));
        // RecordBytes gives the record's raw bytes, here the second half of the data.
        QCOMPARE(log.RecordBytes(1), records.mid(records.size() / 2));
    }

    // 16-byte records read in an order that gives most of them a state no terminal knows,
    // where the other order would not, point at the other order; a tie, or an order that can't
    // be told apart (both bytes small), does not.
    void otherRecordOrderIsNoticed_data() {
        QTest::addColumn<QList<int>>("bytePairs"); // byte 8 and byte 9 of each record
        QTest::addColumn<int>("order");
        QTest::addColumn<bool>("likely");
        const int verifyFirst = int(Record16Order::VerifyFirst);
        const int stateFirst = int(Record16Order::StateFirst);
        // clang-format off
        DataRow("face units read in the wrong order", QList<int>{0, 15, 1, 15, 0, 15}, verifyFirst, true);
        DataRow("face units read in their order", QList<int>{15, 0, 15, 1, 15, 0}, verifyFirst, false);
        DataRow("state-first face units read as such", QList<int>{0, 15, 1, 15, 0, 15}, stateFirst, false);
        DataRow("verify-first face units read state first", QList<int>{15, 0, 15, 1, 15, 0}, stateFirst, true);
        DataRow("fingerprints: cannot be told", QList<int>{1, 0, 1, 1, 1, 0}, verifyFirst, false);
        // Two of the four records point one way and two the other; a tie is not reported.
        DataRow("half the records only", QList<int>{0, 15, 1, 15, 15, 0, 15, 1}, verifyFirst, false);
        // Both bytes are 15, out of range in either order, so neither order is better.
        DataRow("both orders out of range", QList<int>{15, 15, 15, 15}, verifyFirst, false);
        // clang-format on
    }
    void otherRecordOrderIsNoticed() {
        QFETCH(QList<int>, bytePairs);
        QFETCH(int, order);
        QFETCH(bool, likely);
        const auto count = quint32(bytePairs.size() / 2);
        QByteArray dataSet;
        // Announced as 16 bytes per record.
        AppendU32(dataSet, count * 16);
        // Each pair becomes one 16-byte record with its own id in byte 0 (1, 3, 5, ...) and its
        // two flag bytes; all other bytes stay zero.
        for (qsizetype pair = 0; pair + 1 < bytePairs.size(); pair += 2) {
            QByteArray r(16, '\0');
            r[0] = char(pair + 1);
            r[8] = char(bytePairs.at(pair));
            r[9] = char(bytePairs.at(pair + 1));
            dataSet += r;
        }
        const AttendanceLog log(dataSet, count, QStringLiteral("test"), Record16Order(order));
        QCOMPARE(log.OtherOrderLikely(), likely);
    }

    void serialsNeedTheirUsers() {
        QByteArray records;
        // Two records of 8 bytes each: a 2-byte serial, a byte, the 4-byte moment and a byte; they
        // carry serials instead of user ids.
        AppendU32(records, 16);
        for (quint16 serial : {1, 9}) {
            AppendU16(records, serial);
            records.append('\1');
            AppendU32(records, EncodeTerminalTime({2024, 12, 31, 23, 59, 59}));
            records.append('\1');
        }
        AttendanceLog log(records, 2, QStringLiteral("test"));
        // Records that carry serials cannot give an enrolment until the terminal's user list is
        // set.
        QVERIFY(log.NeedsUserList());
        QByteArray users;
        // One 28-byte user entry: serial 1, then 22 zero bytes, then the numeric id 4711 in its
        // last 4 bytes.
        AppendU32(users, 28);
        AppendU16(users, 1);
        users.append(QByteArray(22, '\0'));
        AppendU32(users, 4711);
        // The 28 bytes are refused when they are announced as two users.
        QVERIFY_THROWS_EXCEPTION(platform::TerminalError, log.SetUserList(users, 2));
        log.SetUserList(users, 1);
        const LogRecord first = log.Record(0);
        // Serial 1 is found in the list, so its record reads as user 4711.
        QCOMPARE(first.enrolment, QStringLiteral("4711"));
        QCOMPARE(first.time, (TerminalTime{2024, 12, 31, 23, 59, 59}));
        QCOMPARE(first.state, quint8(1));
        // A user removed from the terminal: that record alone cannot be read.
        QVERIFY_THROWS_EXCEPTION(platform::UnreadableRecordError, log.Record(1));
    }

    void eventPayloadsAreDecoded_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QStringList>("expected"); // eventText patterns, one an event

        const QList<int> morning{2024, 3, 15, 7, 45, 12};
        const QList<int> evening{2024, 12, 31, 23, 59, 59};
        // The text of a good 32-byte event from user 1024, with %1 standing for the byte count.
        const QString first("1024 state 0 verification 1 at 2024-03-15 07:45:12 from %1 bytes");
        const auto one = [&](int bytes) { return QStringList{first.arg(bytes)}; };
        const auto many = [](int count, const QString& pattern) {
            return QStringList(count, pattern);
        };
        const QByteArray e32 = textEvent("1024", 0, morning);
        QByteArray thirteen;
        // 13 events of 32 bytes make 416 bytes, the same length as 8 events of 52.
        for (int index = 0; index < 13; ++index) {
            thirteen += e32;
        }
        QByteArray eight52;
        for (int index = 0; index < 8; ++index) {
            eight52 += textEvent("1024", 0, morning, 20);
        }

        // clang-format off
        DataRow("32 bytes", e32, one(32));
        DataRow("36 bytes", textEvent("1024", 0, morning, 4), one(36));
        DataRow("37 bytes", textEvent("1024", 0, morning, 5), one(37));
        DataRow("52 bytes", textEvent("1024", 0, morning, 20), one(52));
        // A 24-byte id leaves no room for a NUL, and all 24 bytes are the id.
        DataRow("text id of 24 bytes, no NUL", textEvent("ABCDEFGHIJKLMNOPQRSTUVWX", 1, evening),
                QStringList{"ABCDEFGHIJKLMNOPQRSTUVWX state 1 verification 1 at 2024-12-31 23:59:59 from 32 bytes"});
        // The lookup below maps serial 7 to 4711, and serial events carry verification 15.
        DataRow("10 bytes, serial", serialEvent(7, 1, evening),
                QStringList{"4711 state 1 verification 15 at 2024-12-31 23:59:59 from 10 bytes"});
        DataRow("14 bytes, serial", serialEvent(7, 4, morning, 4),
                QStringList{"4711 state 4 verification 15 at 2024-03-15 07:45:12 from 14 bytes"});
        DataRow("12 bytes, numeric", numericEvent(4294967295U, 5, morning),
                QStringList{"4294967295 state 5 verification 2 at 2024-03-15 07:45:12 from 12 bytes"});
        // Serial 9 takes the lookup's default branch, and its reason appears in the event's text.
        DataRow("serial not listed", serialEvent(9, 0, morning),
                QStringList{"^undecodable, 10 bytes: an event of 10 bytes: its user serial 9 is not in the terminal's user list$"});
        // 36 bytes could be three 12-byte events, but they are read as a single event with 4 extra
        // bytes.
        DataRow("36 bytes are one event, not three of 12", textEvent("1024", 0, morning, 4), one(36));
        DataRow("two of 32", e32 + textEvent("2048", 1, evening),
                QStringList{first.arg(32), "2048 state 1 verification 1 at 2024-12-31 23:59:59 from 32 bytes"});
        // 156 bytes: three events of 52.
        DataRow("three of 52", eight52.left(156), many(3, first.arg(52)));
        // Both rows are 416 bytes long; the events' own bytes decide which split is taken.
        DataRow("416 bytes as 13 of 32, not 8 of 52", thirteen, many(13, first.arg(32)));
        DataRow("416 bytes as 8 of 52, not 13 of 32", eight52, many(8, first.arg(52)));
        // One bad event makes the whole packet undecodable: it comes back as a single event with
        // all 96 bytes, and the message says which event failed.
        DataRow("a piece with 31 February", e32 + textEvent("7", 0, {2024, 2, 31, 8, 0, 0}) + e32,
                QStringList{"^undecodable, 96 bytes: a packet of 96 bytes: read as 3 events of 32 bytes, event 2 is none: its moment 2024-02-31 08:00:00 does not exist$"});
        DataRow("29 February of a common year", textEvent("1024", 0, {2023, 2, 29, 8, 0, 0}),
                QStringList{"^undecodable, 32 bytes: an event of 32 bytes: its moment 2023-02-29 08:00:00 does not exist$"});
        DataRow("29 February of a leap year", textEvent("1024", 0, {2024, 2, 29, 8, 0, 0}),
                QStringList{"1024 state 0 verification 1 at 2024-02-29 08:00:00 from 32 bytes"});
        DataRow("hour 24", textEvent("1024", 0, {2024, 3, 15, 24, 0, 0}),
                QStringList{"^undecodable, 32 bytes: .* 2024-03-15 24:00:00 does not exist$"});
        DataRow("year 2100", numericEvent(5, 0, {2100, 1, 1, 0, 0, 0}),
                QStringList{"^undecodable, 12 bytes: .*2100-01-01 00:00:00 does not exist$"});
        DataRow("month 0", serialEvent(7, 0, {2024, 0, 1, 0, 0, 0}),
                QStringList{"^undecodable, 10 bytes: .*2024-00-01 .*does not exist$"});
        DataRow("empty user id", textEvent("", 0, morning),
                QStringList{"^undecodable, 32 bytes: an event of 32 bytes: its user id is empty$"});
        DataRow("user id not UTF-8", textEvent("\xff\xfe", 0, morning),
                QStringList{"^undecodable, 32 bytes: an event of 32 bytes: its user id is not text$"});
        // A control character in the id counts as not text, just like bytes that are not UTF-8.
        DataRow("user id with a control character", textEvent("\x01" "24", 0, morning, 20),
                QStringList{"^undecodable, 52 bytes: an event of 52 bytes: its user id is not text$"});
        DataRow("user id of half a character", textEvent("\xcd", 0, morning),
                QStringList{"^undecodable, 32 bytes: an event of 32 bytes: its user id is not text$"});
        DataRow("user id ending in half a character", textEvent("A\xe2\x82", 0, morning, 4),
                QStringList{"^undecodable, 36 bytes: an event of 36 bytes: its user id is not text$"});
        // 23 letters and a two-byte character make 25 bytes; cutting them to 24 splits the
        // character.
        DataRow("24-byte user id cut in a character", textEvent(QByteArray(23, 'A') + "\xc3\xa9", 0, evening),
                QStringList{"^undecodable, 32 bytes: an event of 32 bytes: its user id is not text$"});
        // Serial 8 is in the list, but with an empty id.
        DataRow("serial listed with an empty user id", serialEvent(8, 0, morning),
                QStringList{"^undecodable, 10 bytes: an event of 10 bytes: its user serial 8 has an empty user id in the terminal's user list$"});
        // Serial 6 is in the list with an id that holds a control character.
        DataRow("serial listed with a user id that is no text", serialEvent(6, 0, morning, 4),
                QStringList{"^undecodable, 14 bytes: an event of 14 bytes: its user serial 6 has a user id in the terminal's user list that is not text$"});
        // An empty packet is still reported, as one undecodable event of 0 bytes.
        DataRow("no bytes", QByteArray(),
                QStringList{"^undecodable, 0 bytes: a packet of 0 bytes, a length no event has"});
        DataRow("7 bytes", QByteArray(7, '\1'),
                QStringList{"^undecodable, 7 bytes: a packet of 7 bytes, a length no event has"});
        DataRow("33 bytes", e32 + '\0', QStringList{"^undecodable, 33 bytes: a packet of 33 bytes, a length"});
        // 24 bytes could be two 12-byte events, but that split is not tried, so the packet is
        // refused.
        DataRow("two of 12 are not read", numericEvent(1, 0, morning) + numericEvent(2, 0, morning),
                QStringList{"^undecodable, 24 bytes: a packet of 24 bytes, a length no event has"});
        // clang-format on
    }

    void eventPayloadsAreDecoded() {
        QFETCH(QByteArray, data);
        QFETCH(QStringList, expected);
        int lookups = 0;
        // Counts the calls, so the test can check when serials are looked up.
        const terminal::SerialLookup users = [&lookups](quint16 serial) {
            ++lookups;
            // A user list from the terminal may hold an empty id, or one that is no text.
            switch (serial) {
            case 7:
                return terminal::SerialUser{QStringLiteral("4711"), QString()};
            case 8:
                return terminal::SerialUser{QString(), QString()};
            case 6:
                return terminal::SerialUser{QStringLiteral("47\x1b"
                                                           "11"),
                                            QString()};
            default:
                // Any other serial is unknown: it has no id, and the reason ends up in the
                // undecodable event's text.
                return terminal::SerialUser{
                    std::nullopt,
                    QStringLiteral("its user serial %1 is not in the terminal's user list")
                        .arg(serial)};
            }
        };
        const QList<terminal::PushedEvent> events = terminal::DecodeEventPayload(data, users);
        QStringList texts;
        for (const terminal::PushedEvent& event : events) {
            texts << eventText(event);
        }
        // One event per expected text, in order.
        QCOMPARE(texts.size(), expected.size());
        for (qsizetype index = 0; index < texts.size(); ++index) {
            const QString& pattern = expected.at(index);
            // Patterns that start with ^ are regular expressions for undecodable events, and each
            // such event must carry the whole packet as its payload.
            if (pattern.startsWith(u'^')) {
                QVERIFY2(QRegularExpression(pattern).match(texts.at(index)).hasMatch(),
                         qPrintable(texts.at(index)));
                QCOMPARE(events.at(index).payload, data);
            } else {
                QCOMPARE(texts.at(index), pattern);
            }
        }
        // A serial is looked up only for an event whose moment exists.
        QVERIFY(lookups <= 1);
        // Only the serial rows have 10 or 14 bytes; a lookup happens for them unless their moment
        // does not exist, as in the month 0 row.
        QCOMPARE(lookups > 0, (data.size() == 10 || data.size() == 14) &&
                                  !expected.constFirst().contains(QLatin1String("exist")));
        // The events' bytes are the packet's, in order.
        QByteArray joined;
        for (const terminal::PushedEvent& event : events) {
            joined += event.payload;
        }
        QCOMPARE(joined, data);
    }
};

// Builds a main that runs the private slots of this class as tests, without a GUI application.
QTEST_GUILESS_MAIN(TerminalProtocolTest)
#include "tst_terminal_protocol.moc"
