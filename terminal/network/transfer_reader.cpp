#include "transfer_reader.h"

#include "byte_order.h"
#include "protocol_codes.h"
#include "transfer_assembly.h"
#include "transfer_receiver.h"

#include <algorithm>

namespace terminal::network {

namespace {

QByteArray chunkRequest(quint32 offset, quint32 length) {
    QByteArray data;
    AppendU32(data, offset);
    AppendU32(data, length);
    return data;
}

QString secondsText(Clock::duration span) {
    return QString::number(std::chrono::duration<double>(span).count(), 'f', 1);
}

// The run to ask for next: the first one missing. Over UDP a run of up to 1,024 bytes would
// come as one data packet without announcement or closing reply, so that its loss would only
// show after a reply timeout; one byte more makes it a transfer that ends with OK.
TransferAssembly::Run nextRun(const TransferAssembly& assembly, bool stream) {
    TransferAssembly::Run run = assembly.FirstGap();
    constexpr auto Announced = quint32(code::UdpPacketDataLimit) + 1;
    if (!stream && run.length < Announced && assembly.Size() >= Announced) {
        const quint32 end = std::min(assembly.Size(), run.offset + Announced);
        run.offset = end - Announced;
        run.length = Announced;
    }
    return run;
}

// Tries in a row that bring no new bytes although the terminal answers them, as a multiple of
// the channel's tries: at 10% loss the one packet a try asks for again is lost again one time
// in ten, so tries that answer but lose their bytes need more room than silent ones. The
// transfer's deadline bounds them as well.
constexpr int AnsweredTriesFactor = 4;

// Why a transfer that a try left incomplete is given up.
enum class GiveUp {
    Deadline,       // its deadline has passed
    StreamStopped,  // over a stream link, the try ended without it: nothing more will come
    FruitlessTries, // over a datagram link, too many tries in a row brought nothing new
};

// The words a read gives its give-up: the reason, and the tries in a row that brought nothing.
using GiveUpText = std::function<QString(GiveUp reason, int fruitlessInRow)>;

// When both reads give up a transfer that a try left incomplete: once its deadline has passed;
// over a stream link at once, as the terminal sends every byte once and a try that ends
// without them will bring no more; over a datagram link after tries in a row that bring no
// new bytes: as many as the channel's tries that get no answer at all, or AnsweredTriesFactor
// times that many that are answered but lose their bytes. The give-up is a LinkError (no
// answer) in the read's own words.
class GiveUpRule {
public:
    explicit GiveUpRule(CommandChannel& channel)
        : channel_(channel), stream_(channel.Link().IsStream()), limit_(channel.Tries()) {}

    // Takes the outcome of a try that left the transfer incomplete; throws when the transfer
    // is given up.
    void apply(const TransferReceiver& receiver, const TryOutcome& outcome,
               const GiveUpText& text) {
        if (receiver.PastDeadline()) {
            giveUp(GiveUp::Deadline, text);
        }
        if (stream_) {
            giveUp(GiveUp::StreamStopped, text);
        }
        if (fruitless(outcome)) {
            giveUp(GiveUp::FruitlessTries, text);
        }
    }

private:
    // Counts the try; true when too many in a row brought nothing.
    bool fruitless(const TryOutcome& outcome) {
        if (outcome.newBytes > 0) {
            silent_ = 0;
            fruitless_ = 0;
            return false;
        }
        silent_ = outcome.answered ? 0 : silent_ + 1;
        ++fruitless_;
        return silent_ >= limit_ || fruitless_ >= AnsweredTriesFactor * limit_;
    }

    [[noreturn]] void giveUp(GiveUp reason, const GiveUpText& text) const {
        channel_.Fail(LinkFailure::NoAnswer, text(reason, fruitless_));
    }

    const CommandChannel& channel_;
    bool stream_;
    int limit_;
    int silent_ = 0;    // tries in a row that got no answer at all
    int fruitless_ = 0; // tries in a row that brought no new bytes
};

// The words of a given-up transfer that answers a request.
QString transferGiveUpText(GiveUp reason, quint16 request, const TransferReceiver& receiver,
                           int fruitlessInRow) {
    const quint32 present = receiver.assembly ? receiver.assembly->Present() : 0;
    const QString size = receiver.assembly ? QString::number(receiver.assembly->Size())
                                           : QStringLiteral("unannounced");
    switch (reason) {
    case GiveUp::Deadline:
        return QStringLiteral("the transfer of request %1 did not end within %2 s (%3 of %4 bytes "
                              "arrived)")
            .arg(request)
            .arg(secondsText(receiver.Allowed()))
            .arg(present)
            .arg(size);
    case GiveUp::StreamStopped:
        return QStringLiteral("the terminal stopped answering during the transfer of request %1, "
                              "after %2 bytes")
            .arg(request)
            .arg(present);
    case GiveUp::FruitlessTries:
        break;
    }
    return QStringLiteral("the transfer of request %1 stayed incomplete (%2 of %3 bytes) after %4 "
                          "tries in a row that brought nothing")
        .arg(request)
        .arg(present)
        .arg(size)
        .arg(fruitlessInRow);
}

// The words of a given-up read of bytes offset to offset + length of the prepared data, of
// which the chunk holds what came.
QString chunkGiveUpText(GiveUp reason, quint32 offset, quint32 length,
                        const TransferReceiver& receiver, int fruitlessInRow) {
    const quint32 present = receiver.assembly ? receiver.assembly->Present() : 0;
    switch (reason) {
    case GiveUp::Deadline:
        return QStringLiteral("bytes %1 to %2 of the prepared data did not arrive within the %3 s "
                              "left to them (%4 of them did)")
            .arg(offset)
            .arg(offset + length)
            .arg(secondsText(receiver.Allowed()))
            .arg(present);
    case GiveUp::StreamStopped:
        return QStringLiteral("the terminal stopped answering during the transfer, after %1 bytes")
            .arg(offset + present);
    case GiveUp::FruitlessTries:
        break;
    }
    return QStringLiteral("no more transfer bytes after %1 bytes and %2 tries")
        .arg(offset + present)
        .arg(fruitlessInRow);
}

} // namespace

milliseconds TransferAllowance(const CommandChannel& channel, quint64 bytes) {
    const quint64 rate = std::max<quint32>(1, channel.Timeouts().slowestTransferRate);
    return channel.Timeouts().reply * (channel.Tries() + 1) +
           milliseconds(static_cast<qint64>(bytes * 1000 / rate));
}

Reply ReadTransfer(CommandChannel& channel, quint16 request, const QByteArray& data,
                   const std::function<bool(const QByteArray&)>& isWhole, bool alwaysTransfer) {
    const Clock::time_point start = Clock::now();
    const milliseconds prepare = channel.Timeouts().prepare;
    TransferReceiver receiver(channel, start, start + prepare + TransferAllowance(channel, 0));
    GiveUpRule rule(channel);
    const GiveUpText giveUpText = [&](GiveUp reason, int fruitlessInRow) {
        return transferGiveUpText(reason, request, receiver, fruitlessInRow);
    };
    for (bool first = true;; first = false) {
        // Only a request under a new reply id makes the terminal prepare again; the first goes
        // out once, and over UDP only its copies under the same reply id follow it.
        const quint16 replyId = channel.Send(request, data);
        TryOutcome outcome =
            receiver.Receive({replyId, 0, std::nullopt, alwaysTransfer, &isWhole, true});
        if (first && !outcome.answered) {
            channel.Fail(LinkFailure::NoAnswer,
                         QStringLiteral("the terminal did not answer request %1 within %2 s, the "
                                        "time it is given to prepare its data (PrepareTimeout "
                                        "in section [Terminal])")
                             .arg(request)
                             .arg(secondsText(prepare)));
        }
        if (outcome.end == TryEnd::Reply) {
            return {outcome.reply->code, outcome.reply->field, outcome.reply->data};
        }
        if (outcome.end == TryEnd::Whole) {
            return {code::Data, 0, outcome.whole};
        }
        if (receiver.assembly && receiver.assembly->Complete()) {
            return {code::Data, 0, receiver.assembly->Bytes()};
        }
        rule.apply(receiver, outcome, giveUpText);
    }
}

void ReadBufferChunk(CommandChannel& channel, quint32 offset, quint32 length, QByteArray& sink,
                     Deadline deadline) {
    const Clock::time_point start = Clock::now();
    TransferReceiver receiver(channel, start,
                              std::min(deadline, start + TransferAllowance(channel, length)));
    TransferAssembly& chunk = receiver.assembly.emplace(length);
    const bool stream = channel.Link().IsStream();
    GiveUpRule rule(channel);
    const GiveUpText giveUpText = [&](GiveUp reason, int fruitlessInRow) {
        return chunkGiveUpText(reason, offset, length, receiver, fruitlessInRow);
    };
    while (!chunk.Complete()) {
        const TransferAssembly::Run run = nextRun(chunk, stream);
        const quint16 replyId =
            channel.Send(code::ReadBufferChunk, chunkRequest(offset + run.offset, run.length));
        const TryOutcome outcome =
            receiver.Receive({replyId, run.offset, run.length, true, nullptr, false});
        if (outcome.end == TryEnd::Reply) {
            throw platform::TerminalError(
                QStringLiteral("%1: the terminal refused to read bytes %2 to %3 of its prepared "
                               "data (%4)")
                    .arg(channel.Link().Label())
                    .arg(offset + run.offset)
                    .arg(offset + run.offset + run.length)
                    .arg(ReplyCodeText(outcome.reply->code)));
        }
        if (chunk.Complete()) {
            break;
        }
        rule.apply(receiver, outcome, giveUpText);
    }
    sink.append(chunk.Bytes());
}

} // namespace terminal::network
