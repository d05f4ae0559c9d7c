/*
 * Opens a table by checking its declared columns against the database, then selecting exactly
 * those columns, ordered when an order is given, and loading the rows into the RowSet.
 */
#include "table.h"

#include "platform/errors.h"
#include "prepared_statement.h"
#include "schema_check.h"

namespace db {

Table::Table(Connection& connection, QString tableName, ColumnList columns, QStringList order,
             QObject* owner)
    : RowSet(std::move(columns), owner), connection_(connection), tableName_(std::move(tableName)),
      order_(std::move(order)) {}

void Table::Open() {
    // An open table is not read again.
    if (Active()) {
        return;
    }
    CheckDeclaredColumns(connection_, tableName_, Columns());
    QStringList names;
    for (const Column& column : Columns()) {
        names.append(column.name);
    }
    // Columns A,B with order C give "SELECT A,B FROM T ORDER BY C".
    QString statement = QStringLiteral("SELECT ") + names.join(QLatin1Char(',')) +
                        QStringLiteral(" FROM ") + tableName_;
    if (!order_.isEmpty()) {
        statement += QStringLiteral(" ORDER BY ") + order_.join(QLatin1Char(','));
    }
    PreparedStatement query(connection_, statement);
    query.Execute();
    Load(query, tableName_);
}

} // namespace db
