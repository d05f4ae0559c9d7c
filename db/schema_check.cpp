/*
 * Checks declared columns against the server's system tables before a table is read.
 * CheckDeclaredColumns reads each column's type and subtype, then throws DatabaseError at the
 * first declared column that is missing or whose server type does not fit its ColumnKind. Columns
 * the server has beyond the declared ones are ignored. ColumnKindName and serverTypeName supply
 * the type names used in the messages.
 */
#include "schema_check.h"

#include "platform/errors.h"
#include "prepared_statement.h"
#include "system_field_types.h"

#include <QHash>

namespace db {

namespace {

using namespace system_field_type;
// The blob subtype of text, as opposed to binary data.
constexpr int kTextBlobSubType = 1;

struct ServerColumn {
    int type = 0;
    int subType = 0;
};

bool matches(ColumnKind kind, const ServerColumn& column) {
    switch (kind) {
    case ColumnKind::DateTime:
        return column.type == kTimestamp;
    case ColumnKind::Date:
        return column.type == kDate;
    case ColumnKind::Text:
        // Both fixed-width and varying-width text satisfy a Text column.
        return column.type == kVarchar || column.type == kChar;
    case ColumnKind::SmallInt:
        return column.type == kSmallInt;
    case ColumnKind::Integer:
        return column.type == kInteger;
    case ColumnKind::Memo:
        return column.type == kBlob && column.subType == kTextBlobSubType;
    }
    return false;
}

QString serverTypeName(int type, int subType) {
    switch (type) {
    case kSmallInt:
        return QStringLiteral("SMALLINT");
    case kInteger:
        return QStringLiteral("INTEGER");
    case kDate:
        return QStringLiteral("DATE");
    case kChar:
        return QStringLiteral("CHAR");
    case kTimestamp:
        return QStringLiteral("TIMESTAMP");
    case kVarchar:
        return QStringLiteral("VARCHAR");
    case kBlob:
        // Only subtype 1 is called a text blob; any other subtype is shown as plain BLOB.
        return subType == kTextBlobSubType ? QStringLiteral("BLOB SUB_TYPE TEXT")
                                           : QStringLiteral("BLOB");
    default:
        // An unknown type code is shown as its number.
        return QStringLiteral("type %1").arg(type);
    }
}

} // namespace

QString ColumnKindName(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::DateTime:
        return QStringLiteral("TIMESTAMP");
    case ColumnKind::Date:
        return QStringLiteral("DATE");
    case ColumnKind::Text:
        // The expected type in messages; CHAR is accepted as well, though only VARCHAR is named.
        return QStringLiteral("VARCHAR");
    case ColumnKind::SmallInt:
        return QStringLiteral("SMALLINT");
    case ColumnKind::Integer:
        return QStringLiteral("INTEGER");
    case ColumnKind::Memo:
        return QStringLiteral("BLOB SUB_TYPE TEXT");
    }
    return {};
}

void CheckDeclaredColumns(Connection& connection, const QString& table, const ColumnList& columns) {
    // TRIM is needed because field names are stored padded in fixed-width system columns, and the
    // trimmed names become the hash keys below.
    PreparedStatement query(
        connection,
        QStringLiteral("SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, "
                       "f.RDB$FIELD_SUB_TYPE FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS "
                       "f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE WHERE "
                       "rf.RDB$RELATION_NAME = ?"));
    // Table names are unquoted in every statement, so the server keeps them in upper case.
    query.Execute({table.toUpper()});
    QHash<QString, ServerColumn> serverColumns;
    while (query.Next()) {
        ServerColumn column;
        column.type = query.Value(1).toInt();
        column.subType = query.Value(2).toInt();
        serverColumns.insert(query.Value(0).toString(), column);
    }
    // No rows means the name matched no table.
    if (serverColumns.isEmpty()) {
        throw platform::DatabaseError(QStringLiteral("Table %1 does not exist").arg(table));
    }
    for (const Column& declared : columns) {
        // Declared names are looked up in upper case, matching how the server stores unquoted
        // names.
        const auto found = serverColumns.constFind(declared.name.toUpper());
        if (found == serverColumns.constEnd()) {
            throw platform::DatabaseError(
                QStringLiteral("Table %1 has no column %2").arg(table, declared.name));
        }
        if (!matches(declared.kind, *found)) {
            throw platform::DatabaseError(QStringLiteral("Column %1.%2 is %3 where %4 is expected")
                                              .arg(table, declared.name,
                                                   serverTypeName(found->type, found->subType),
                                                   ColumnKindName(declared.kind)));
        }
    }
}

} // namespace db
