/*
 * Reads a table's unique indexes from the system tables in one query, which returns one row per
 * index segment. Consecutive rows with the same index name are gathered into one UniqueKey.
 * KeyOver then picks the first key whose set of columns equals a wanted set.
 */
#include "unique_keys.h"

#include "prepared_statement.h"

#include <QSet>

namespace db {

namespace {

// Each segment of each active unique index of the table, in index and segment order, with the
// constraint the index carries out, if any.
constexpr QLatin1String
    kUniqueKeysSql("SELECT TRIM(i.RDB$INDEX_NAME), TRIM(s.RDB$FIELD_NAME), "
                   "TRIM(COALESCE(c.RDB$CONSTRAINT_TYPE, '')) "
                   "FROM RDB$INDICES i "
                   "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                   "LEFT JOIN RDB$RELATION_CONSTRAINTS c ON c.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
                   "WHERE i.RDB$RELATION_NAME = ? AND i.RDB$UNIQUE_FLAG = 1 "
                   "AND COALESCE(i.RDB$INDEX_INACTIVE, 0) = 0 "
                   "ORDER BY i.RDB$INDEX_NAME, s.RDB$FIELD_POSITION");

// Repeated names fold into one entry.
QSet<QString> upperCased(const QStringList& names) {
    QSet<QString> set;
    for (const QString& name : names) {
        set.insert(name.toUpper());
    }
    return set;
}

} // namespace

QList<UniqueKey> ReadUniqueKeys(Connection& connection, const QString& table) {
    PreparedStatement query(connection, QString(kUniqueKeysSql));
    query.Execute({table.toUpper()});
    QList<UniqueKey> keys;
    while (query.Next()) {
        const QString name = query.Text(0);
        // The query orders its rows by index name, so a new name always starts a new key.
        if (keys.isEmpty() || keys.constLast().name != name) {
            // COALESCE turns an index with no constraint into an empty text.
            keys.append(UniqueKey{name, query.Text(2), {}});
        }
        keys.last().columns.append(query.Text(1));
    }
    return keys;
}

const UniqueKey* KeyOver(const QList<UniqueKey>& keys, const QStringList& columns) {
    const QSet<QString> wanted = upperCased(columns);
    for (const UniqueKey& key : keys) {
        // The sizes are compared first, so a key naming a column twice does not match. Wanted
        // {LOGDATE,TCHID} matches a key listing TCHID then LOGDATE.
        if (key.columns.size() == wanted.size() && upperCased(key.columns) == wanted) {
            // The pointer points into keys and stays valid only while that list is left unchanged.
            return &key;
        }
    }
    return nullptr;
}

} // namespace db
