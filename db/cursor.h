#pragma once

#include "firebird_client.h"
#include "firebird_message.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <string_view>
#include <vector>

namespace Firebird {
class IMessageMetadata;
class IResultSet;
class IStatement;
class ITransaction;
} // namespace Firebird

namespace db {

class Connection;

// One SQL statement on a connection: prepared when made, freed when destroyed. Placeholders
// are "?", bound in order. It runs in the connection's explicit transaction when one is open,
// else in a short transaction of its own that is committed when the statement is done (after
// its execution, or after its last row). Every call to the server is watched for stalls. A
// refusal of the database passes to the caller as DatabaseError with the database's text.
class Cursor {
public:
    Cursor(Connection& connection, const QString& sql);
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    ~Cursor();

    int ParameterCount() const { return static_cast<int>(parameterCount_); }

    // Runs the statement with one value per placeholder. A statement with a result set opens
    // it; Next moves to its rows. A statement that returns one row (EXECUTE BLOCK without
    // SUSPEND, RETURNING) has that row ready after one Next.
    void Execute(const QVariantList& values = {});
    // Moves to the next row; false when there is none (the statement is then done).
    bool Next();
    // Ends reading early.
    void Close();
    // The rows the last execution inserted, changed or deleted.
    long long AffectedRows();

    int ColumnCount() const { return static_cast<int>(columnNames_.size()); }
    const QStringList& ColumnNames() const { return columnNames_; }
    // The current row's values; see ReadColumn for the types.
    QVariant Value(int column) const;
    bool IsNull(int column) const;
    QString Text(int column) const;
    // Lets go of the server's objects while the connection is still there: the connection
    // does this for every statement left when it closes, so that none outlives it.
    void Detach();

    // A timestamp column exactly, in ten-thousandths of a second since the server's day zero.
    long long Ticks(int column) const;
    // A text column's bytes as they lie in the row (UTF-8; a fixed-width column with its
    // padding), valid until the next row: for reading many rows without making a text of each.
    std::string_view TextBytes(int column) const;

private:
    Connection& connection() const;
    void releaseHandles();
    Firebird::ITransaction* transaction();
    void finishStatementTransaction(bool commit);
    QVariant readBlob(const unsigned char* blobId, bool text) const;
    [[noreturn]] void fail(const QString& serverText, long long code, bool cut,
                           const QString& what);

    Connection* connection_; // none once the connection has closed
    QString sql_;
    Firebird::IStatement* statement_ = nullptr;
    Firebird::IMessageMetadata* output_ = nullptr;
    Firebird::IResultSet* rows_ = nullptr;
    Firebird::ITransaction* ownTransaction_ = nullptr;
    Firebird::ITransaction* running_ = nullptr; // the transaction of the last execution
    unsigned parameterCount_ = 0;
    unsigned type_ = 0;
    QStringList columnNames_;
    std::vector<firebird::ColumnLayout> columns_;
    std::vector<unsigned char> row_;
    bool singletonPending_ = false;
    firebird::Status fetchStatus_; // reused for every row
};

} // namespace db
