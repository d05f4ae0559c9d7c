#pragma once

#include <QByteArray>
#include <map>

namespace terminal::network {

// The bytes of one transfer as they come in: pieces in any order, some perhaps twice, some not
// at all. It knows which bytes are there and which runs are still missing, so only those need
// to be asked for again.
class TransferAssembly {
public:
    // A transfer of size bytes, none of them there yet; the caller has checked the size against
    // what it takes.
    explicit TransferAssembly(quint32 size);

    quint32 Size() const { return static_cast<quint32>(bytes_.size()); }
    quint32 Missing() const { return missing_; }
    quint32 Present() const { return Size() - missing_; }
    bool Complete() const { return missing_ == 0; }

    // Puts the piece at the offset and gives how many of its bytes were missing; bytes that were
    // there already stay as they were. The piece must lie within the transfer.
    quint32 Place(quint32 offset, const QByteArray& piece);

    struct Run {
        quint32 offset = 0;
        quint32 length = 0;
    };
    // The first run of missing bytes (length 0 when the transfer is complete).
    Run FirstGap() const;

    // The bytes, once complete.
    const QByteArray& Bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    std::map<quint32, quint32> gaps_; // the missing runs: first byte -> one past the last
    quint32 missing_ = 0;
};

} // namespace terminal::network
