#pragma once

#include "school_store.h"

#include <QList>
#include <QString>
#include <optional>

namespace db {

class Connection;

// One column of the teacher log as the database defines it.
struct LogColumn {
    QString name;
    int type = 0;            // the server's field type code
    int characterLength = 0; // for text columns
    bool notNull = false;
    int characterSet = 0;
    int collation = 0;
    bool computed = false;
};

// The teacher log's columns, in their order, and what the loader may rely on about them.
struct LogTableShape {
    QList<LogColumn> columns;
    bool hasBeforeTriggers = false; // a trigger may change a row before it is stored

    // The column of this name (exactly as the database keeps it), if any.
    const LogColumn* Column(const QString& name) const;

    // Why a row's existence cannot be decided here exactly as the database decides it, or
    // nothing when it can: LOGDATE must be a timestamp (compared exactly), TCHID a text column
    // whose collation compares character by character (blanks at the end aside), and no
    // trigger or computed column may change what is stored.
    std::optional<QString> WhyKeysNeedTheServer() const;
};

// Reads the teacher log's definition from the database's system tables.
LogTableShape ReadLogTableShape(Connection& connection);

// The reason a row was refused, in the loader's words, when a text of the row is longer than
// its column: the database says only that a text was cut, not which. Otherwise nothing.
std::optional<QString> ExplainTooLongValue(const LogTableShape& shape, const LogRow& row);

// True when the database's error says that a value did not fit its column.
bool IsTruncationError(long long code);

// The reason a row was refused, in the loader's words, when it leaves a column without a value
// that must have one; the database's own words follow. Otherwise nothing.
std::optional<QString> ExplainMissingValue(long long code, const QString& databaseText);

} // namespace db
