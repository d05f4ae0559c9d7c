#pragma once

#include "connection.h"
#include "firebird_client.h"
#include "firebird_message.h"
#include "firebird_owned.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <string_view>
#include <vector>

namespace db {

// One SQL statement prepared on a connection, with its parameters and its result set: prepared
// when made, freed when destroyed. Placeholders are "?", bound in order. It runs in the
// connection's explicit transaction when one is open, else in a short transaction of its own
// that is committed when the statement is done (after its execution, or after its last row).
// Every call to the server is watched for stalls. A refusal of the database passes to the
// caller as DatabaseError with the database's text.
class PreparedStatement {
public:
    PreparedStatement(Connection& connection, const QString& sql);
    PreparedStatement(const PreparedStatement&) = delete;
    PreparedStatement& operator=(const PreparedStatement&) = delete;
    ~PreparedStatement();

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
    void describe();
    void releaseHandles();
    Firebird::ITransaction* transaction();
    void finishStatementTransaction(bool commit);
    // What every failed call of the statement does before its error is thrown: a statement
    // running in a transaction of its own rolls it back, unless the link was cut.
    void rollBackAfterFailure(bool cut);
    QVariant readBlob(const unsigned char* blobId, bool text) const;

    Connection* connection_; // none once the connection has closed
    // rollBackAfterFailure, for the calls that fail that way; made once, as a row's fetch is one.
    const Connection::CallFailure rollBack_;
    QString sql_;
    firebird::Owned<Firebird::IStatement> statement_;
    firebird::Owned<Firebird::IMessageMetadata> output_;
    firebird::Owned<Firebird::IResultSet> rows_;
    firebird::Owned<Firebird::ITransaction> ownTransaction_;
    Firebird::ITransaction* running_ = nullptr; // the transaction of the last execution
    unsigned type_ = 0;
    QStringList columnNames_;
    std::vector<firebird::ColumnLayout> columns_;
    std::vector<unsigned char> row_;
    bool singletonPending_ = false;
    firebird::Status fetchStatus_; // reused for every row
};

} // namespace db
