// The network client's handling of what a terminal answers, over any answers: the connect
// reply, the free sizes, the buffered and the one-shot read of the attendance log and of the
// user list (announcements, data packets in any sizes and order, end replies), then the
// records. Every answer ends in records or in a TerminalError, never in a crash or a wait.
//
// The terminal is a script: each reply the client waits for is the next one of the input,
// carrying the reply id of the client's last request unless the script says otherwise, with
// its checksum right unless the script says otherwise.
// Input: one byte of link kind (bit 0: a stream link as over TCP) and chunk size (bits 1-2),
// then replies, each: a flags byte (bit 0: another reply id, bit 1: a wrong checksum, bit 2:
// no reply at all, as when one is lost), a code choice (1 byte; beyond the list of codes
// below, 2 more bytes give the code), the general field (2 bytes), the data's length (2 bytes)
// and the data.

#include "fuzz_check.h"
#include "platform/errors.h"
#include "terminal/network/attendance_log.h"
#include "terminal/network/byte_order.h"
#include "terminal/network/command_channel.h"
#include "terminal/network/data_set_download.h"
#include "terminal/network/protocol_codes.h"

#include <array>

using namespace terminal::network;

namespace {

constexpr std::array<quint16, 6> kLikelyCodes{code::Ok,   code::Error,          code::PrepareData,
                                              code::Data, code::UnknownCommand, code::Unauthorised};
constexpr std::array<quint32, 4> kChunkSizes{1024, 16384, 65472, 3};

class ScriptedTerminal final : public PacketLink {
public:
    ScriptedTerminal(fuzz::Reader& script, bool stream) : script_(script), stream_(stream) {}

    void Send(const QByteArray& packet, Deadline /*deadline*/) override {
        const std::optional<Packet> request = DecodePacket(packet);
        fuzz::Require(request.has_value(), "the client sends whole packets");
        fuzz::Require(stream_ || request->data.size() <= code::UdpPacketDataLimit,
                      "a datagram request carries at most 1024 data bytes");
        replyId_ = request->replyId;
    }

    std::optional<QByteArray> Receive(Deadline /*deadline*/) override {
        if (script_.Remaining() == 0) {
            return std::nullopt; // the terminal falls silent
        }
        const auto flags = script_.U8();
        if ((flags & 4U) != 0) {
            return std::nullopt;
        }
        const auto choice = script_.U8();
        Packet reply;
        reply.code = choice < kLikelyCodes.size() ? kLikelyCodes.at(choice) : script_.U16();
        reply.field = script_.U16();
        reply.replyId = (flags & 1U) != 0 ? quint16(replyId_ + 1) : replyId_;
        reply.data = script_.Take(script_.U16());
        QByteArray bytes = EncodePacket(reply);
        if ((flags & 2U) != 0) {
            WriteU16(bytes, 2, quint16(ReadU16(bytes, 2) + 1));
        }
        return bytes;
    }

    bool IsStream() const override { return stream_; }
    bool ClosedByTerminal() override { return false; }
    QString Label() const override { return QStringLiteral("Scripted terminal"); }

private:
    fuzz::Reader& script_;
    bool stream_;
    quint16 replyId_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader script(data, size);
    const quint8 kind = script.U8();
    const bool stream = (kind & 1U) != 0;
    const quint32 chunkSize = kChunkSizes.at((kind >> 1U) & 3U);
    CommandChannel channel(std::make_unique<ScriptedTerminal>(script, stream),
                           ChannelTimeouts{milliseconds(1), milliseconds(1), 3});
    try {
        channel.OpenSession(milliseconds(1));
        const DeviceCounts counts = ReadDeviceCounts(channel);
        const QByteArray dataSet = DownloadDataSet(channel, DataSetKind::Attendance, chunkSize);
        fuzz::Require(IsWholeDataSet(dataSet), "a downloaded data set is whole");
        AttendanceLog log(dataSet, counts.records, channel.Link().Label());
        if (log.NeedsUserList()) {
            log.SetUserList(DownloadDataSet(channel, DataSetKind::Users, chunkSize), counts.users);
        }
        for (qsizetype index = 0; index < log.Size(); ++index) {
            log.Record(index);
        }
    } catch (const platform::TerminalError&) {
        // The terminal refused, fell silent or sent what cannot be taken: the download fails.
    }
    return 0;
}
