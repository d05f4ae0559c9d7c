#pragma once

#include "platform/date_time.h"
#include "terminal/device_image.h"

#include <QList>
#include <QString>

namespace bench {

// One teacher log row as the loader writes it for a terminal record.
struct LogRow {
    platform::DateTime moment;
    QString teacher;
    QString logType; // I, O, or L for a late first sign-in
    QString remark;  // empty (stored as NULL), or Lewat for a late one

    // "yyyy-mm-dd hh:mm:ss TEACHER TYPE REMARK", for comparing and for messages.
    QString Text() const;
};

// The busy school of the benchmark: 300 teachers in a morning and an afternoon session, each
// with a start time per weekday, and a terminal whose log holds a sign-in and a sign-out of
// every teacher on every school day, to the second, in the order they happened.
namespace school {

constexpr int Teachers = 300;

// SQL that fills a database made from the school schema: sessions, teachers and the
// configuration row naming the terminal's address. Without the key of TCHLOG when keyed is
// false: no key and no index on it at all.
QString FillSql(const QString& terminalAddress, bool keyed);

// The first recordCount records of the terminal's log, and the row each of them gives.
struct TerminalLog {
    QList<terminal::DeviceRecord> records;
    QList<LogRow> rows; // rows[i] is what records[i] is loaded as
};
TerminalLog Log(int recordCount);

} // namespace school

} // namespace bench
