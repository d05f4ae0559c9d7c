/*
 * Compresses bytes to gzip form and decompresses gzip bytes back, with zlib. Each function holds
 * its zlib stream in a guard that starts it in the constructor and ends it in the destructor, so a
 * thrown error still releases it. Both hand zlib the input in pieces of at most kPiece bytes and
 * collect the output through a quarter-sized buffer. Decompression also caps the output size, and
 * rejects data that is damaged, cut short or followed by more bytes.
 */
#include "gzip_data.h"

#include "platform/errors.h"

#include <algorithm>
#include <array>
#include <zlib.h>

namespace load {

namespace {

// zlib's window bits for a gzip header and trailer instead of zlib's own.
constexpr int kGzipWindowBits = 15 + 16;
// zlib's default memory level.
constexpr int kMemoryLevel = 8;
// zlib's counts are 32-bit: the data goes through it in pieces of this size.
constexpr qsizetype kPiece = qsizetype{1} << 20;

// Ends the stream however the function that began it is left. The fastest level: the archive
// is written while the terminal waits for the load, and the default level costs four times
// the time for half the size.
class Deflating {
public:
    // If the start fails, the constructor throws, so no destructor runs and no deflateEnd is
    // called for it.
    Deflating() {
        if (deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, kGzipWindowBits, kMemoryLevel,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw platform::LoaderError(QStringLiteral("The compressor could not start"));
        }
    }
    Deflating(const Deflating&) = delete;
    Deflating& operator=(const Deflating&) = delete;
    ~Deflating() { deflateEnd(&stream_); }
    z_stream& Stream() { return stream_; }

private:
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its own allocator.
    z_stream stream_{};
};

class Inflating {
public:
    explicit Inflating(const QString& title) {
        if (inflateInit2(&stream_, kGzipWindowBits) != Z_OK) {
            throw platform::LoaderError(title +
                                        QStringLiteral(": the decompressor could not start"));
        }
    }
    Inflating(const Inflating&) = delete;
    Inflating& operator=(const Inflating&) = delete;
    ~Inflating() { inflateEnd(&stream_); }
    z_stream& Stream() { return stream_; }

private:
    z_stream stream_{};
};

// zlib takes its input as non-const bytes, but only reads them.
Bytef* input(const QByteArray& data, qsizetype at) {
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-const-cast,cppcoreguidelines-pro-type-reinterpret-cast)
    return const_cast<Bytef*>(reinterpret_cast<const Bytef*>(data.constData() + at));
}

} // namespace

QByteArray GzipCompress(const QByteArray& data) {
    Deflating deflating;
    z_stream& stream = deflating.Stream();
    QByteArray out;
    // 262144 bytes (kPiece / 4) on the stack, emptied into out after every call.
    std::array<char, kPiece / 4> buffer{};
    qsizetype consumed = 0;
    int result = Z_OK;
    do {
        // A new piece is handed over only once zlib has taken all of the last one: 2.5 MiB of data
        // goes in as 1 MiB, 1 MiB and 0.5 MiB.
        if (stream.avail_in == 0 && consumed < data.size()) {
            const qsizetype piece = std::min(kPiece, data.size() - consumed);
            stream.next_in = input(data, consumed);
            stream.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        // Z_FINISH from the call that holds the last piece on, repeated until deflate reports
        // Z_STREAM_END. Empty data finishes on the first call and yields only the gzip header and
        // trailer.
        const int flush = consumed == data.size() ? Z_FINISH : Z_NO_FLUSH;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): zlib's byte type
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        result = deflate(&stream, flush);
        if (result == Z_STREAM_ERROR) {
            throw platform::LoaderError(QStringLiteral("The compressor failed"));
        }
        out.append(buffer.data(), static_cast<qsizetype>(buffer.size() - stream.avail_out));
    } while (result != Z_STREAM_END);
    return out;
}

QByteArray GzipDecompress(const QByteArray& data, qint64 maxBytes, const QString& title) {
    Inflating inflating(title);
    z_stream& stream = inflating.Stream();
    QByteArray out;
    std::array<char, kPiece / 4> buffer{};
    qsizetype consumed = 0;
    for (;;) {
        if (stream.avail_in == 0 && consumed < data.size()) {
            const qsizetype piece = std::min(kPiece, data.size() - consumed);
            stream.next_in = input(data, consumed);
            stream.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): zlib's byte type
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        const int result = inflate(&stream, Z_NO_FLUSH);
        const qsizetype produced = static_cast<qsizetype>(buffer.size() - stream.avail_out);
        // Checked before appending, so out never grows past maxBytes.
        if (out.size() + produced > maxBytes) {
            throw platform::InputError(
                QStringLiteral("%1 holds more than %2 bytes once decompressed; it is no archive "
                               "of one download")
                    .arg(title)
                    .arg(maxBytes));
        }
        out.append(buffer.data(), produced);
        if (result == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR is left out: it means no progress was possible with the buffers given, and
        // the loop answers it with more input.
        if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR ||
            result == Z_STREAM_ERROR) {
            throw platform::InputError(
                QStringLiteral("%1 is not readable gzip data (%2)")
                    .arg(title,
                         QString::fromLatin1(stream.msg != nullptr ? stream.msg : "damaged data")));
        }
        // No input left to give and no stream end reached: the data was cut short.
        if (result == Z_BUF_ERROR && stream.avail_in == 0 && consumed == data.size()) {
            throw platform::InputError(
                QStringLiteral("%1 is cut short: its compressed data ends before its end")
                    .arg(title));
        }
    }
    // Bytes left after the stream's end, in the current piece or never handed over, are refused,
    // such as a second gzip member following the first.
    if (stream.avail_in != 0 || consumed != data.size()) {
        throw platform::InputError(
            QStringLiteral("%1 goes on after the end of its compressed data").arg(title));
    }
    return out;
}

} // namespace load
