// TCP frame reassembly over any byte stream cut into any pieces: the packets taken, and where
// the stream stops being one of frames, are the same however the bytes arrive.
//
// Input: one byte that chooses the piece lengths, then the stream.

#include "fuzz_check.h"
#include "terminal/network/packet.h"
#include "terminal/network/tcp_frame.h"

#include <QList>

using terminal::network::TcpFrameReader;

namespace {

struct Taken {
    QList<QByteArray> packets;
    TcpFrameReader::Status end = TcpFrameReader::Status::NeedMore;
};

// Takes packets until the reader wants more; false once the stream is no longer one of frames.
bool takeAll(TcpFrameReader& reader, Taken& taken) {
    QByteArray packet;
    for (;;) {
        taken.end = reader.Next(packet);
        if (taken.end != TcpFrameReader::Status::Packet) {
            return taken.end == TcpFrameReader::Status::NeedMore;
        }
        fuzz::Require(packet.size() >= terminal::network::PacketHeaderSize &&
                          packet.size() <= qsizetype(terminal::network::TcpFrameLimit),
                      "a packet is at least a header and at most the frame limit");
        taken.packets.append(packet);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const QByteArray stream = fuzz::Bytes(data + 1, size - 1);

    TcpFrameReader whole;
    whole.Append(stream.constData(), stream.size());
    Taken atOnce;
    takeAll(whole, atOnce);

    // Pieces of 1 to 8 bytes in a cycle the first byte chooses.
    TcpFrameReader pieces;
    Taken piecemeal;
    qsizetype at = 0;
    for (int turn = 0; at < stream.size(); ++turn) {
        const qsizetype length =
            std::min<qsizetype>(stream.size() - at, 1 + ((data[0] >> (turn % 8)) & 0x7));
        pieces.Append(stream.constData() + at, length);
        at += length;
        if (!takeAll(pieces, piecemeal)) {
            break;
        }
    }
    fuzz::Require(piecemeal.packets == atOnce.packets, "the same packets however bytes arrive");
    fuzz::Require(
        piecemeal.end == atOnce.end, "the same end of the stream however bytes arrive",
        QStringLiteral("%1 in pieces, %2 at once").arg(int(piecemeal.end)).arg(int(atOnce.end)));
    return 0;
}
