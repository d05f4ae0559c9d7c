/*
 * Keeps a transfer's bytes in a buffer of its full size, with a map of the runs still missing
 * (first byte to one past the last). Place copies only the parts of a piece that fall in gaps and
 * splits or removes each gap it touches, so bytes that came earlier keep their value.
 */
#include "transfer_assembly.h"

#include <algorithm>
#include <cstring>

namespace terminal::network {

TransferAssembly::TransferAssembly(quint32 size)
    : bytes_(static_cast<qsizetype>(size), '\0'), missing_(size) {
    // A size of zero leaves no gaps, so the transfer is complete at once.
    if (size > 0) {
        gaps_.emplace(0, size);
    }
}

quint32 TransferAssembly::Place(quint32 offset, const QByteArray& piece) {
    const quint32 end = offset + static_cast<quint32>(piece.size());
    quint32 taken = 0;
    // The first gap that may overlap the piece starts at or before its first byte.
    auto gap = gaps_.upper_bound(offset);
    if (gap != gaps_.begin()) {
        // The gap that starts before the offset may still cover the piece's first bytes.
        --gap;
    }
    while (gap != gaps_.end() && gap->first < end) {
        const quint32 gapStart = gap->first;
        const quint32 gapEnd = gap->second;
        const quint32 from = std::max(gapStart, offset);
        const quint32 to = std::min(gapEnd, end);
        if (from >= to) {
            ++gap;
            continue;
        }
        std::memcpy(bytes_.data() + from, piece.constData() + (from - offset), to - from);
        taken += to - from;
        gap = gaps_.erase(gap);
        // For example, gap [0,100) and 20 bytes at 40 copy 40..60 and leave [0,40) and [60,100).
        if (gapStart < from) {
            gaps_.emplace(gapStart, from);
        }
        if (to < gapEnd) {
            gap = gaps_.emplace(to, gapEnd).first;
            // Steps past the reinserted tail, which lies beyond the piece's end and ends the loop.
            ++gap;
        }
    }
    missing_ -= taken;
    return taken;
}

TransferAssembly::Run TransferAssembly::FirstGap() const {
    if (gaps_.empty()) {
        return {};
    }
    const auto& [first, end] = *gaps_.begin();
    return {first, end - first};
}

} // namespace terminal::network
