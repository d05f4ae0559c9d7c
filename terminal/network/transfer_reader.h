#pragma once

#include "command_channel.h"

#include <functional>

namespace terminal::network {

// The largest transfer taken from a terminal: a whole data set with its 4-byte count. The
// largest terminals hold a few hundred thousand attendance records of 40 bytes (500,000 are
// 20 MB) and user lists of tens of thousands of users of at most 72 bytes (a few MB); 48 MiB
// holds 1.25 million 40-byte records, well over twice the most any terminal holds, and keeps
// the loader's peak memory (a few times the data set) far from what a school PC has. A larger
// announced size is a broken or hostile terminal, refused before a byte of it is kept.
constexpr quint32 DataSetLimit = 48U * 1024U * 1024U;

// How often the transfer that answers one request may be announced (prepare data). Over UDP
// an announcement may arrive twice; a terminal that announces again and again without ending
// its transfer is stuck.
constexpr int AnnouncementLimit = 8;

// The time a transfer of this many bytes may take in all, its tries included: the reply
// timeout for each try the channel makes and one more (for the silence that ends a try whose
// last packets were lost), plus the bytes at the slowest rate taken. A real terminal sends
// 1,024 bytes and then sleeps about 20 ms, about 50 KB a second; the slowest rate taken (8 KB
// a second by default) leaves it six times as long.
milliseconds TransferAllowance(const CommandChannel& channel, quint64 bytes);

// A request that may be answered by a transfer (prepare buffered read, the one-shot reads):
// the reply that ended it, or (code Data) the bytes of the transfer.
//
// The terminal prepares the data set before it answers, which on a unit with a large log takes
// many seconds: the first packet of each try may take the channel's prepare timeout, and the
// transfer's deadline counts from the first packet that comes. A first try that brings nothing in
// that time ends the read; it is not asked again under a new reply id, which would make the
// terminal start preparing anew.
//
// A transfer without announcement is one data packet that holds the whole answer; over a
// datagram link isWhole tells such an answer from a piece of a transfer whose announcement
// was lost. With alwaysTransfer (requests answered only by a transfer) an OK over a datagram
// link before any transfer packet ends a try whose transfer was lost. Over a datagram link
// the request goes out again under a new reply id while the transfer is incomplete; the data
// packets of every try are kept where their index puts them, so each try only needs to bring
// what the tries before it lost; tries are counted as ReadBufferChunk counts them. Throws
// TerminalError (mostly LinkError) when the transfer cannot be completed: tries in a row that
// bring nothing, its deadline (TransferAllowance, of its announced size once known), its size
// limit, an announcement repeated more than AnnouncementLimit times.
Reply ReadTransfer(CommandChannel& channel, quint16 request, const QByteArray& data,
                   const std::function<bool(const QByteArray&)>& isWhole, bool alwaysTransfer);

// Reads length bytes of the terminal's prepared buffer from offset on and appends them to
// sink. Over a datagram link the data packets that arrive are kept where their index puts
// them, and only the runs still missing are asked for again, each under a new reply id. A try
// that brings new bytes does not count against the budget of tries, only tries in a row that
// bring nothing do: as many as the channel's tries that get no answer at all, or four times
// that many that are answered but lose their bytes. Ends by its own deadline
// (TransferAllowance of length) or the one given, whichever comes first. Throws TerminalError
// (mostly LinkError) when the bytes cannot all be read.
void ReadBufferChunk(CommandChannel& channel, quint32 offset, quint32 length, QByteArray& sink,
                     Deadline deadline);

} // namespace terminal::network
