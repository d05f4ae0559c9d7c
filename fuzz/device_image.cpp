// The device image reader over any text: an image is read or refused with an InputError, and
// what is read, written out again, reads back the same.

#include "terminal/device_image.h"

#include "fuzz_check.h"
#include "platform/errors.h"

namespace {

// Compares every field a device image carries; std::equal with both ends also requires equal
// lengths, so a record lost or added by the rewrite counts as a difference, as does a change of
// order.
bool sameRecords(const QList<terminal::DeviceRecord>& a, const QList<terminal::DeviceRecord>& b) {
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const terminal::DeviceRecord& x, const terminal::DeviceRecord& y) {
                          return x.enrolment == y.enrolment && x.mode == y.mode &&
                                 x.year == y.year && x.month == y.month && x.day == y.day &&
                                 x.hour == y.hour && x.minute == y.minute && x.second == y.second;
                      });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QList<terminal::DeviceRecord> records;
    try {
        records = terminal::ParseDeviceImage(QString::fromUtf8(fuzz::Bytes(data, size)),
                                             QStringLiteral("fuzz.image"));
    } catch (const platform::InputError&) {
        // An image the reader refuses is an allowed outcome, not a finding.
        return 0;
    }
    const QString formatted = terminal::FormatDeviceImage(records);
    QList<terminal::DeviceRecord> again;
    try {
        again = terminal::ParseDeviceImage(formatted, QStringLiteral("formatted.image"));
    } catch (const platform::InputError& error) {
        // Text from FormatDeviceImage that ParseDeviceImage refuses is itself a finding; the abort
        // carries the parser's message.
        fuzz::Require(false, "a written image can be read", error.text());
    }
    fuzz::Require(sameRecords(records, again), "a written image reads back the same", formatted);
    return 0;
}
