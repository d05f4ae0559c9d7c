// The packet header and checksum over any bytes: a packet is taken only with its checksum
// right, and taken, it encodes back to the very same bytes.

#include "terminal/network/packet.h"

#include "fuzz_check.h"
#include "terminal/network/byte_order.h"

using namespace terminal::network;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    IsForeignProtocolFrame(bytes);
    const std::optional<Packet> packet = DecodePacket(bytes);
    if (!packet) {
        fuzz::Require(bytes.size() < PacketHeaderSize || ReadU16(bytes, 2) != PacketChecksum(bytes),
                      "a packet with a right checksum is taken");
        return 0;
    }
    fuzz::Require(ReadU16(bytes, 2) == PacketChecksum(bytes), "a taken packet has its checksum");
    fuzz::Require(EncodePacket(*packet) == bytes, "a taken packet encodes to its bytes");
    return 0;
}
