/*
 * Fetches a whole data set, the attendance log or the user list, from a terminal, and reads how
 * many users and records it holds. DownloadDataSet first asks the terminal to prepare a buffered
 * read. The terminal may answer with the whole data at once, or with OK and a size, whereupon
 * bufferedRead fetches it in chunks under one overall deadline. If it answers Error or
 * UnknownCommand, oneShotRead asks for it the older way. Whatever the route, the result must be a
 * 4-byte little-endian count followed by exactly that many bytes.
 */
#include "data_set_download.h"

#include "byte_order.h"
#include "protocol_codes.h"
#include "transfer_reader.h"

namespace terminal::network {

namespace {

// The free-sizes reply must hold at least 80 bytes; the three counts read from it sit as 32-bit
// values at the offsets below.
constexpr qsizetype FreeSizesLength = 80;
constexpr qsizetype UsersOffset = 16;
constexpr qsizetype RecordsOffset = 32;
constexpr qsizetype RecordCapacityOffset = 64;
// Only the first 5 bytes (the flag and the size) are read, yet a shorter answer than this is
// refused.
constexpr qsizetype BufferedReadAnswerLength = 9; // compression flag, size (and more)

// The name of a data set in messages, which always put "its" or "the" before it, so that no
// article has to agree with the name.
const char* kindName(DataSetKind kind) {
    return kind == DataSetKind::Attendance ? "attendance log" : "user list";
}

[[noreturn]] void refuse(CommandChannel& channel, const QString& what) {
    throw platform::TerminalError(QStringLiteral("%1: %2").arg(channel.Link().Label(), what));
}

// 11 zero bytes, with byte 0 set to 1 and the command code little-endian in bytes 1 and 2; the
// user list also puts UserData in byte 3.
QByteArray bufferedReadRequest(DataSetKind kind) {
    QByteArray data(11, '\0');
    data[0] = 1;
    if (kind == DataSetKind::Attendance) {
        WriteU16(data, 1, code::ReadAttendanceLog);
    } else {
        WriteU16(data, 1, code::ReadAllUsers);
        data[3] = static_cast<char>(code::UserData);
    }
    return data;
}

QByteArray oneShotRead(CommandChannel& channel, DataSetKind kind) {
    const Reply reply =
        kind == DataSetKind::Attendance
            ? ReadTransfer(channel, code::ReadAttendanceLog, {}, IsWholeDataSet, true)
            : ReadTransfer(channel, code::ReadAllUsers, QByteArray(1, char(code::UserData)),
                           IsWholeDataSet, true);
    // Anything other than delivered data ends the download with a TerminalError naming the reply.
    if (reply.code != code::Data) {
        refuse(channel, QStringLiteral("the terminal refused to send its %1 (%2)")
                            .arg(QLatin1String(kindName(kind)), ReplyCodeText(reply.code)));
    }
    return reply.data;
}

QByteArray bufferedRead(CommandChannel& channel, DataSetKind kind, const QByteArray& answer,
                        quint32 chunkSize) {
    if (answer.size() < BufferedReadAnswerLength) {
        refuse(channel, QStringLiteral("the terminal prepared its %1 without giving its size")
                            .arg(QLatin1String(kindName(kind))));
    }
    if (answer.at(0) != 0) {
        refuse(channel, QStringLiteral("the terminal prepared its %1 compressed, which is not "
                                       "read here")
                            .arg(QLatin1String(kindName(kind))));
    }
    const quint32 size = ReadU32(answer, 1);
    // The size comes from the terminal, so it is capped before memory is reserved for it.
    if (size > DataSetLimit) {
        refuse(channel, QStringLiteral("the terminal announced its %1 at %2 bytes, more than "
                                       "the %3 taken")
                            .arg(QLatin1String(kindName(kind)))
                            .arg(size)
                            .arg(DataSetLimit));
    }
    QByteArray dataSet;
    dataSet.reserve(size);
    // The whole read has a deadline of its own, as each of its chunks has.
    const milliseconds allowed = TransferAllowance(channel, size);
    const Deadline deadline = DeadlineIn(allowed);
    // A chunk size of 0 is taken as 1 so the loop still moves. Example: 100,000 bytes in chunks of
    // 65,536 are read at offset 0 (65,536 bytes) and offset 65,536 (34,464 bytes).
    const quint32 step = std::max<quint32>(1, chunkSize);
    for (quint32 offset = 0; offset < size; offset += std::min(step, size - offset)) {
        // The deadline is checked before each chunk, so the message can tell how many bytes came
        // in time.
        if (Clock::now() >= deadline) {
            throw LinkError(LinkFailure::NoAnswer,
                            QStringLiteral("%1: its %2 did not arrive within %3 s (%4 of %5 "
                                           "bytes did)")
                                .arg(channel.Link().Label(), QLatin1String(kindName(kind)))
                                .arg(allowed.count() / 1000)
                                .arg(offset)
                                .arg(size));
        }
        ReadBufferChunk(channel, offset, std::min(step, size - offset), dataSet, deadline);
    }
    return dataSet;
}

} // namespace

bool IsWholeDataSet(const QByteArray& dataSet) {
    // Widened to 64 bits so a count near the 32-bit limit cannot wrap. Example: a count of 1600
    // with 1604 bytes is whole.
    return dataSet.size() >= 4 && qint64(ReadU32(dataSet, 0)) + 4 == dataSet.size();
}

DeviceCounts ReadDeviceCounts(CommandChannel& channel) {
    const Reply reply = channel.Command(code::GetFreeSizes);
    if (reply.code != code::Ok || reply.data.size() < FreeSizesLength) {
        refuse(channel, QStringLiteral("the terminal did not tell how many records it holds (%1, "
                                       "%2 bytes)")
                            .arg(ReplyCodeText(reply.code))
                            .arg(reply.data.size()));
    }
    DeviceCounts counts{ReadU32(reply.data, UsersOffset), ReadU32(reply.data, RecordsOffset)};
    const quint32 capacity = ReadU32(reply.data, RecordCapacityOffset);
    // A capacity below the records held cannot be right and is reported as 0: 1,200 records with a
    // capacity of 1,000 give 0.
    counts.recordCapacity = capacity >= counts.records ? capacity : 0;
    return counts;
}

QByteArray DownloadDataSet(CommandChannel& channel, DataSetKind kind, quint32 chunkSize) {
    const Reply prepared = ReadTransfer(channel, code::PrepareBufferedRead,
                                        bufferedReadRequest(kind), IsWholeDataSet, false);
    QByteArray dataSet;
    switch (prepared.code) {
    case code::Data:
        dataSet = prepared.data;
        break;
    case code::Ok:
        dataSet = bufferedRead(channel, kind, prepared.data, chunkSize);
        break;
    case code::Error:
    case code::UnknownCommand:
        // Firmware without the buffered read.
        dataSet = oneShotRead(channel, kind);
        break;
    default:
        refuse(channel, QStringLiteral("the terminal refused to prepare its %1 (%2)")
                            .arg(QLatin1String(kindName(kind)), ReplyCodeText(prepared.code)));
    }
    // Every route is checked, including data delivered at once. The message gives the announced
    // total as the count plus 4, or 4 when not even the count arrived.
    if (!IsWholeDataSet(dataSet)) {
        refuse(channel,
               QStringLiteral("the %1 arrived incomplete: %2 bytes, where its start announces %3")
                   .arg(QLatin1String(kindName(kind)))
                   .arg(dataSet.size())
                   .arg(dataSet.size() >= 4 ? qint64(ReadU32(dataSet, 0)) + 4 : qint64(4)));
    }
    return dataSet;
}

} // namespace terminal::network
