#pragma once

#include "simulator_options.h"
#include "terminal/device_image.h"

#include <QByteArray>
#include <QHash>

namespace simulator {

// What the simulated terminal holds, as its data sets (a 32-bit count of record bytes, then the
// records) in the record sizes it serves.
struct ServedLog {
    QByteArray attendance;
    QByteArray users; // the user list of 8-byte records; an empty set for the other sizes
    quint32 recordCount = 0;
    quint32 userCount = 0;
    // The serial of each user's enrolment, given in the order users first appear.
    QHash<QString, quint16> serials;
};

// The data sets of the device image's records as the options lay them out: attendance records
// of options.recordSize bytes (40, 49, 16 or 8), each with options.verification as its
// verification kind, and, where ServesUserList, user records of options.userRecordSize bytes (28
// or 72).
// Users get serials 1, 2, ... in the order they first appear. A 49-byte record is the 40-byte
// one and 9 more bytes, none of them zero and different from record to record, so that a reader
// that takes them for the next record, or steps 40 bytes, shows wrong data at once. Then the
// raw records go in, in their order, each at its place. Throws platform::InputError, naming the
// image and the record, for a record these sizes cannot hold: a moment outside 2000 to 2099 or
// out of range, a mode above 255, an enrolment longer than 24 bytes, or, where the size holds a
// number, an enrolment that is not a number from 0 to 4294967295; and, naming --raw-record, for
// a raw record whose place lies beyond one past the records before it.
ServedLog BuildServedLog(const QList<terminal::DeviceRecord>& records,
                         const SimulatorOptions& options);

// Whether the user list is served: for 8-byte records, and for events that name a user serial.
bool ServesUserList(const SimulatorOptions& options);

// Appends one record to the log as BuildServedLog lays it out, naming source in the error of a
// record the sizes cannot hold (the log is then unchanged); gives the serial of its user.
quint16 AppendServedRecord(ServedLog& log, const terminal::DeviceRecord& record,
                           const SimulatorOptions& options, const QString& source);

// The same log with its attendance records removed.
ServedLog ClearedLog(const ServedLog& log);

} // namespace simulator
