#pragma once

#include "column.h"

#include <QStringList>

// The tables of the school database as the load window declares them: their columns with
// kinds, and the texts of its queries.
namespace db::school {

// The tables a load opens, as its statements name them; the server keeps unquoted names in
// upper case, so any spelling finds the same table.
inline constexpr QLatin1String kSysConfigTable("SYSCONFIG");
inline constexpr QLatin1String kTeacherTable("Teacher");
inline constexpr QLatin1String kSessionTable("TCHSESS");
inline constexpr QLatin1String kTeacherLogTable("TchLog");

ColumnList SysConfigColumns();
ColumnList TeacherColumns();
ColumnList TchSessColumns();
ColumnList TchLogColumns();
// The columns that make a teacher log row's key: its moment and its teacher.
QStringList TchLogKeyColumns();
ColumnList TchAbsColumns();
// The in-memory set of first sign-ins: TchID and LogDate.
ColumnList SignFields();

// The active teachers: those that have not left, in code order.
QStringList ActiveTeachersSql();
// One teacher's log, never opened by the load.
QStringList TeacherLogSql();

} // namespace db::school
