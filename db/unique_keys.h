#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace db {

class Connection;

// A primary key, unique constraint or unique index of a table, as the server keeps it.
struct UniqueKey {
    QString name;        // the index's name
    QString constraint;  // "PRIMARY KEY", "UNIQUE", or empty for a unique index of its own
    QStringList columns; // in the index's order, as the server keeps the names
};

// The table's active unique indexes over columns (primary keys and unique constraints among
// them), from the system tables; an index over an expression has no columns and is left out.
// The table's name is matched as the server keeps unquoted names, in upper case.
QList<UniqueKey> ReadUniqueKeys(Connection& connection, const QString& table);

// The first of the keys whose columns are exactly these, in any order (names compared without
// regard to case); nullptr when none is.
const UniqueKey* KeyOver(const QList<UniqueKey>& keys, const QStringList& columns);

} // namespace db
