#pragma once

#include "bench_school.h"

#include <QList>
#include <QString>

namespace db {
class Connection;
}

namespace bench {

// Inserts the rows into TCHLOG in one transaction, through one prepared statement - the
// loader's own INSERT - used again for every row, and commits.
void InsertLogRows(db::Connection& connection, const QList<LogRow>& rows);

// Every row of TCHLOG, in no particular order.
QList<LogRow> ReadLogRows(db::Connection& connection);

// How the rows differ from the expected ones, regardless of order: empty when TCHLOG holds
// exactly these rows, each once; otherwise counts and the first few rows missing or extra.
QString CompareLogRows(const QList<LogRow>& actual, const QList<LogRow>& expected);

// A file of rows, one a line: "yyyy-mm-dd hh:mm:ss<TAB>teacher<TAB>type<TAB>remark".
void WriteLogRowsFile(const QString& fileName, const QList<LogRow>& rows);
// Reads such a file; throws platform::InputError naming the file and line of a wrong row.
QList<LogRow> ReadLogRowsFile(const QString& fileName);

} // namespace bench
