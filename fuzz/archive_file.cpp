// The archive's readers over any bytes: as gzip data they decompress or are refused, never
// beyond the limit; as an archive's text they are read or refused with an InputError, and what
// is read, written out again, reads back to the same text.

#include "fuzz_check.h"
#include "load/archive_csv.h"
#include "load/gzip_data.h"
#include "platform/errors.h"

namespace {

constexpr qint64 kMostBytes = qint64{1} << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = fuzz::Bytes(data, size);
    try {
        const QByteArray text = load::GzipDecompress(bytes, kMostBytes, QStringLiteral("fuzz.gz"));
        fuzz::Require(text.size() <= kMostBytes, "decompressed data stays within its limit");
    } catch (const platform::InputError&) {
        // Refused: the answer for most inputs.
    }
    load::TerminalRead read;
    try {
        read = load::ReadArchiveCsv(bytes, QStringLiteral("fuzz.csv"));
    } catch (const platform::InputError&) {
        return 0;
    }
    const QByteArray written = load::ArchiveCsv(read);
    try {
        const QByteArray again =
            load::ArchiveCsv(load::ReadArchiveCsv(written, QStringLiteral("written.csv")));
        fuzz::Require(again == written, "a written archive reads back the same",
                      QString::fromUtf8(written));
    } catch (const platform::InputError& error) {
        fuzz::Require(false, "a written archive can be read", error.text());
    }
    return 0;
}
