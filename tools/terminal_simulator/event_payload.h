#pragma once

#include "terminal/device_image.h"

#include <QByteArray>

namespace simulator {

// Whether the size is a layout of the attendance events a terminal pushes: 32, 36, 37, 52, 10,
// 12 or 14 bytes.
bool IsEventLayout(int size);

// The payload of the attendance event of a record, in the layout of that size (little-endian;
// the moment as 6 bytes: year - 2000, month, day, hour, minute, second):
// - 32: the user id as text, 24 bytes NUL-padded; verification; in/out state; moment;
// - 36, 37, 52: the same, then 4, 5 or 20 bytes that mean nothing here (never zero);
// - 10: the user's serial (2), verification, state, moment; 14: the same and 4 such bytes;
// - 12: the numeric user id (4), verification, state, moment.
// Throws platform::InputError for a record the layout cannot hold: a user id longer than 24
// bytes, for 12 one that is no number from 0 to 4294967295, a moment outside 2000 to 2099 or
// out of range, a mode outside 0 to 255.
QByteArray EventPayload(const terminal::DeviceRecord& record, int layout, quint8 verification,
                        quint16 serial);

} // namespace simulator
