#pragma once

#include <QString>

// Whole numbers written into texts that are made once per terminal record, without the cost
// of a formatting call: the download writes such texts for each of up to hundreds of thousands
// of records.
namespace NumberText {

// Room for any value the functions below write, sign and widest field included.
constexpr int MaxDigits = 24;

// Writes the decimal digits of value (with a "-" when negative), right-aligned in a field of
// at least width characters filled with fill on the left, to out, which has room for
// max(width, MaxDigits) characters; a wider number takes more room. Returns the characters
// written.
int WriteAligned(char16_t* out, long long value, int width, char16_t fill);

// The same, appended to a text.
void AppendAligned(QString& text, long long value, int width, QChar fill);

} // namespace NumberText
