#pragma once

#include "command_channel.h"
#include "transfer_reader.h"

namespace terminal::network {

// What the terminal holds, from its free-sizes answer.
struct DeviceCounts {
    quint32 users = 0;
    quint32 records = 0; // attendance records
    // The attendance records the log can hold, as the terminal tells it; 0 when it tells none
    // that can be right (none, or fewer than it holds): some units report their sizes wrongly.
    quint32 recordCapacity = 0;
};

DeviceCounts ReadDeviceCounts(CommandChannel& channel);

enum class DataSetKind { Attendance, Users };

// Downloads a whole data set (a 32-bit count of record bytes, then the records): with the
// buffered read, chunk by chunk, or, on firmware without it, with the one-shot read. Throws
// TerminalError when the terminal refuses, the bytes that arrive are not the whole set, or the
// set is larger than DataSetLimit.
QByteArray DownloadDataSet(CommandChannel& channel, DataSetKind kind, quint32 chunkSize);

// Whether the bytes are a whole data set: the count they start with is the number of bytes
// that follow it.
bool IsWholeDataSet(const QByteArray& dataSet);

} // namespace terminal::network
