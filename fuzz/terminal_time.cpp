// The terminal's time over every value: each decodes into calendar fields in their ranges, and
// every moment that can be encoded encodes back to its value.

#include "terminal/network/terminal_time.h"

#include "fuzz_check.h"

#include <QtEndian>

using namespace terminal::network;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    // The first four bytes, little-endian, are the value; bytes past them are ignored, so every
    // 32-bit value can be reached.
    const auto value = qFromLittleEndian<quint32>(data);
    const TerminalTime time = DecodeTerminalTime(value);
    const QString fields = QStringLiteral("%1: %2-%3-%4 %5:%6:%7")
                               .arg(value)
                               .arg(time.year)
                               .arg(time.month)
                               .arg(time.day)
                               .arg(time.hour)
                               .arg(time.minute)
                               .arg(time.second);
    // The day is bounded by 31 in every month, not by that month's own length.
    fuzz::Require(time.year >= 2000 && time.month >= 1 && time.month <= 12 && time.day >= 1 &&
                      time.day <= 31 && time.hour >= 0 && time.hour <= 23 && time.minute >= 0 &&
                      time.minute <= 59 && time.second >= 0 && time.second <= 59,
                  "a decoded time has its fields in range", fields);
    // The equality holds both ways: a decoded time of 2000 to 2099 must be encodable, and one of a
    // later year must not be.
    fuzz::Require(IsEncodableTerminalTime(time) == (time.year <= 2099),
                  "every decoded time of this century can be encoded", fields);
    if (IsEncodableTerminalTime(time)) {
        // Value to fields and back again, so no two values decode to the same encodable time.
        fuzz::Require(EncodeTerminalTime(time) == value, "a decoded time encodes to its value",
                      fields);
    }
    return 0;
}
