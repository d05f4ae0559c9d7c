#pragma once

#include "terminal_read.h"

#include <QByteArray>
#include <QString>

namespace load {

// The text of an archive: CSV (RFC 4180, UTF-8, lines ending in LF) with a header line,
//   enrolment,mode,verification,work_code,time,bytes
// and one line for each record in the terminal's order: its fields as the terminal gave them
// (work_code empty where the fetch gives none; time as "2026-12-13 07:15:02", impossible
// dates as they came), and for a record that cannot become a row its bytes in hex, where the
// terminal told them. A record the terminal could not deliver has only its bytes.
QByteArray ArchiveCsv(const TerminalRead& read);

// The records of an archive's text, each as the load takes it (ReadFetchedRecord, with the
// bytes the archive keeps). Throws InputError, led by title (which names the file), naming
// the line of a wrong header, a line with a wrong number of fields, a value that is no number
// or no time, or a quote left open.
TerminalRead ReadArchiveCsv(const QByteArray& text, const QString& title);

} // namespace load
