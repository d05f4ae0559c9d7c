/*
 * Writes whole numbers as right-aligned UTF-16 digits; AppendAligned formats into a stack buffer
 * through WriteAligned and appends that to a QString.
 */
#include "number_text.h"

#include <algorithm>
#include <array>

namespace NumberText {

int WriteAligned(char16_t* out, long long value, int width, char16_t fill) {
    std::array<char16_t, MaxDigits> digits{};
    int count = 0;
    // Counted in the negative range, where every value of the type has a place.
    long long rest = value < 0 ? value : -value;
    do {
        // rest is never positive, so rest % 10 lies from -9 to 0 and u'0' minus it is the digit:
        // for 42, rest -42 gives '2' and then -4 gives '4'. Digits gather lowest first, and the
        // do-while writes "0" for zero.
        digits.at(static_cast<size_t>(count++)) = static_cast<char16_t>(u'0' - rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) {
        digits.at(static_cast<size_t>(count++)) = u'-';
    }
    const int padding = std::max(0, width - count);
    std::fill_n(out, padding, fill);
    std::reverse_copy(digits.begin(), digits.begin() + count, out + padding);
    return padding + count;
}

void AppendAligned(QString& text, long long value, int width, QChar fill) {
    std::array<char16_t, MaxDigits + 16> buffer{};
    // The width is capped at the buffer's size, so the padding and the digits always fit in it.
    const int length =
        WriteAligned(buffer.data(), value, std::min(width, MaxDigits + 16), fill.unicode());
    text.append(reinterpret_cast<const QChar*>(buffer.data()), length);
}

} // namespace NumberText
