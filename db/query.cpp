/*
 * Opens a query dataset by first checking its declared columns against the server's table, then
 * running its SQL once and loading every row; opening a query that is already open does nothing.
 */
#include "query.h"

#include "platform/errors.h"
#include "prepared_statement.h"
#include "schema_check.h"

namespace db {

Query::Query(Connection& connection, QStringList sqlLines, QString sourceTable, ColumnList columns,
             QObject* owner)
    : RowSet(std::move(columns), owner), connection_(connection), sqlLines_(std::move(sqlLines)),
      sourceTable_(std::move(sourceTable)) {}

void Query::Open() {
    if (Active()) {
        return;
    }
    CheckDeclaredColumns(connection_, sourceTable_, Columns());
    PreparedStatement query(connection_, SQL());
    query.Execute();
    Load(query, objectName());
}

} // namespace db
