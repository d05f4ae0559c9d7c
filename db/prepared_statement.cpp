/*
 * Prepares one statement on a Connection, runs it, and reads its rows into a row buffer laid out
 * from the server's output description. Server calls go through Connection::CallServer, most with
 * rollBack_ as their failure handler, which rolls back the statement's own transaction when it has
 * one. transaction() takes the connection's explicit transaction or lazily starts a private one,
 * which finishStatementTransaction commits after a statement without output, after the last row,
 * or when the handles are released. The connection registers each statement and calls Detach when
 * it closes, after which connection() throws.
 */
#include "prepared_statement.h"

#include "connection.h"
#include "connection_handles.h"
#include "db_logging.h"
#include "firebird_client.h"
#include "firebird_message.h"
#include "platform/errors.h"

#include <cstring>

namespace db {

namespace {

// No single value is read past this size: a memo of the school's tables is a few KB.
constexpr qsizetype kMaxBlobBytes = qsizetype{16} * 1024 * 1024;
// The largest piece asked of the server per getSegment call when reading a memo.
constexpr unsigned short kBlobSegment = 32768;
constexpr unsigned kSqlDialect = 3;

// Only these types open a cursor; every other statement, including one that returns a single row,
// runs through execute.
bool returnsRows(unsigned type) {
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

} // namespace

PreparedStatement::PreparedStatement(Connection& connection, const QString& sql)
    : connection_(&connection),
      rollBack_([this](firebird::Status&, bool cut) { rollBackAfterFailure(cut); }), sql_(sql) {
    Firebird::IAttachment* attachment = connection.ClientHandles().Attachment();
    // Taken before the prepare, so a statement without an explicit transaction starts its own
    // here, and a failed prepare rolls it back through rollBack_.
    Firebird::ITransaction* preparing = transaction();
    firebird::Status status;
    const QByteArray text = sql_.toUtf8();
    statement_.reset(connection.CallServer(
        status, QStringLiteral("preparing a statement"),
        [&] {
            return attachment->prepare(&status, preparing, 0, text.constData(), kSqlDialect,
                                       Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        },
        rollBack_));
    describe();
    // Registered only after describe succeeds: when the constructor throws, the destructor does
    // not run, so the connection never holds a statement that failed halfway.
    connection.Remember(this);
}

void PreparedStatement::describe() {
    // The server's description of the statement came with the prepare, so reading it costs
    // no round trip; without it nothing can run.
    firebird::Status status;
    type_ = statement_->getType(&status);
    if (!status.Failed()) {
        output_.reset(statement_->getOutputMetadata(&status));
    }
    if (output_ != nullptr && !status.Failed()) {
        // One buffer sized to the output message receives each row, whether from a cursor's fetch
        // or from a singleton execute.
        row_.assign(output_->getMessageLength(&status), 0);
    }
    if (status.Failed()) {
        // The text and code are copied out before the cleanup, so the thrown error carries the
        // server's refusal.
        const QString text = status.Text();
        const long long code = status.FirstCode();
        output_.reset();
        statement_.reset();
        rollBackAfterFailure(false);
        throw platform::DatabaseError(text, code);
    }
    columns_ = firebird::DescribeColumns(output_.get());
    for (const firebird::ColumnLayout& column : columns_) {
        columnNames_.append(column.alias);
    }
}

PreparedStatement::~PreparedStatement() {
    // A detached statement has already let go of everything and has no connection to report to.
    if (connection_ != nullptr) {
        connection_->Forget(this);
        releaseHandles();
    }
}

void PreparedStatement::Detach() {
    releaseHandles();
    connection_ = nullptr;
}

void PreparedStatement::releaseHandles() {
    rows_.reset();
    output_.reset();
    // With the connection gone the free cannot be sent, and the handle is only dropped.
    if (statement_ != nullptr && connection_->Connected()) {
        // Freeing is deferred by the client until the next call to the server, so it costs no
        // round trip of its own. A statement the server would not free is let go of all the
        // same.
        firebird::Status status;
        statement_->free(&status);
        if (!status.Failed()) {
            firebird::Ended(statement_);
        }
    }
    statement_.reset();
    try {
        // Commits the statement's own transaction if it is still open, for example when a cursor
        // was closed before its last row.
        finishStatementTransaction(true);
    } catch (const platform::LoaderError& error) {
        // A read-only statement's own transaction ending badly loses nothing; the statement's
        // caller has its result already.
        qCWarning(lcDb, "ending a statement's transaction: %s", error.what());
    }
}

Connection& PreparedStatement::connection() const {
    if (connection_ == nullptr) {
        throw platform::DatabaseError(QStringLiteral("The database connection is closed"));
    }
    return *connection_;
}

Firebird::ITransaction* PreparedStatement::transaction() {
    Connection& link = connection();
    // The connection's explicit transaction always wins, even over a private one that this
    // statement started earlier.
    if (link.ClientHandles().transaction != nullptr) {
        return link.ClientHandles().transaction.get();
    }
    if (ownTransaction_ == nullptr) {
        ownTransaction_ = StartStatementTransaction(link);
    }
    return ownTransaction_.get();
}

void PreparedStatement::finishStatementTransaction(bool commit) {
    if (ownTransaction_ == nullptr) {
        return;
    }
    // Moved out first, so the member is empty whatever happens next and a later call starts a
    // fresh transaction.
    firebird::Owned<Firebird::ITransaction> own = std::move(ownTransaction_);
    if (!connection().Connected()) {
        return;
    }
    firebird::Status status;
    connection().CallServer(status, QStringLiteral("ending a statement"), [&] {
        if (commit) {
            own->commit(&status);
        } else {
            own->rollback(&status);
        }
    });
    // Reached only when CallServer returns, after the commit or rollback went through.
    firebird::Ended(own);
}

void PreparedStatement::rollBackAfterFailure(bool cut) {
    // A cut link has nothing to roll back on, and a statement in the connection's transaction
    // leaves that transaction to its owner.
    if (cut || ownTransaction_ == nullptr) {
        return;
    }
    try {
        const Connection::GivingBack rollingBack(connection());
        finishStatementTransaction(false);
    } catch (const platform::LoaderError& error) {
        // The statement's own refusal is the error to report.
        qCWarning(lcDb, "rolling back a failed statement: %s", error.what());
    }
}

void PreparedStatement::Execute(const QVariantList& values) {
    // A statement whose connection has closed has nothing left to run with.
    Connection& link = connection();
    // Drops an open cursor and any pending singleton row of the previous run before the new one.
    Close();
    firebird::Status status;
    const firebird::Owned<Firebird::IMessageMetadata> described(
        statement_->getInputMetadata(&status));
    if (status.Failed()) {
        throw platform::DatabaseError(status.Text(), status.FirstCode());
    }
    firebird::InputMessage input(described.get(), values);
    // Kept for readBlob, which opens memos in the transaction their row was read in.
    running_ = transaction();
    if (returnsRows(type_)) {
        rows_.reset(link.CallServer(
            status, QStringLiteral("running a query"),
            [&] {
                return statement_->openCursor(&status, running_, input.Metadata(), input.Buffer(),
                                              output_.get(), 0);
            },
            rollBack_));
        return;
    }
    link.CallServer(
        status, QStringLiteral("running a statement"),
        [&] {
            statement_->execute(&status, running_, input.Metadata(), input.Buffer(), output_.get(),
                                row_.data());
        },
        rollBack_);
    // An INSERT ... RETURNING has output columns, so its row waits for the next Next and the
    // private transaction stays open until the Next after that; an UPDATE without RETURNING
    // commits here.
    singletonPending_ = !columnNames_.isEmpty();
    if (!singletonPending_) {
        finishStatementTransaction(true);
    }
}

bool PreparedStatement::Next() {
    if (singletonPending_) {
        singletonPending_ = false;
        return true;
    }
    // Reached for a finished singleton or a statement without rows, so the Next after the last row
    // also ends the transaction.
    if (rows_ == nullptr) {
        finishStatementTransaction(true);
        return false;
    }
    firebird::Status& status = fetchStatus_;
    // The reused status must be cleared, or an earlier fetch's failure would still show.
    status.Reset();
    const int result = connection().CallServer(
        status, QStringLiteral("reading rows"),
        [&] { return rows_->fetchNext(&status, row_.data()); }, rollBack_);
    if (result == Firebird::IStatus::RESULT_OK) {
        return true;
    }
    // RESULT_NO_DATA and any other result but OK end the read: the cursor is closed and the own
    // transaction committed.
    Close();
    finishStatementTransaction(true);
    return false;
}

void PreparedStatement::Close() {
    singletonPending_ = false;
    if (rows_ == nullptr) {
        return;
    }
    // A result set that does not close is let go of all the same, before the failure is
    // handled.
    firebird::Owned<Firebird::IResultSet> rows = std::move(rows_);
    firebird::Status status;
    connection().CallServer(
        status, QStringLiteral("closing a query"), [&] { rows->close(&status); },
        [this, &rows](firebird::Status&, bool cut) {
            rows.reset();
            rollBackAfterFailure(cut);
        });
    firebird::Ended(rows);
}

long long PreparedStatement::AffectedRows() {
    firebird::Status status;
    const ISC_UINT64 count =
        connection().CallServer(status, QStringLiteral("counting changed rows"),
                                [&] { return statement_->getAffectedRecords(&status); });
    return static_cast<long long>(count);
}

QVariant PreparedStatement::Value(int column) const {
    // columns_.at throws std::out_of_range for a column outside the description.
    return firebird::ReadColumn(
        columns_.at(static_cast<size_t>(column)), row_.data(),
        [this](const unsigned char* blobId, bool text) { return readBlob(blobId, text); });
}

bool PreparedStatement::IsNull(int column) const {
    return firebird::ColumnIsNull(columns_.at(static_cast<size_t>(column)), row_.data());
}

QString PreparedStatement::Text(int column) const {
    return firebird::ReadText(columns_.at(static_cast<size_t>(column)), row_.data());
}

std::string_view PreparedStatement::TextBytes(int column) const {
    return firebird::ReadTextBytes(columns_.at(static_cast<size_t>(column)), row_.data());
}

long long PreparedStatement::Ticks(int column) const {
    return firebird::ReadTicks(columns_.at(static_cast<size_t>(column)), row_.data());
}

QVariant PreparedStatement::readBlob(const unsigned char* blobId, bool text) const {
    firebird::Status status;
    ISC_QUAD id{};
    // Copied rather than cast, since the id lies at an offset of the row buffer that need not suit
    // ISC_QUAD's alignment.
    std::memcpy(&id, blobId, sizeof id);
    Connection& link = connection();
    Firebird::IAttachment* attachment = link.ClientHandles().Attachment();
    QByteArray bytes;
    bool tooLarge = false;
    link.CallServer(status, QStringLiteral("reading a memo"), [&] {
        firebird::Owned<Firebird::IBlob> blob(
            attachment->openBlob(&status, running_, &id, 0, nullptr));
        if (status.Failed()) {
            return;
        }
        QByteArray segment(kBlobSegment, Qt::Uninitialized);
        for (;;) {
            unsigned length = 0;
            const int result = blob->getSegment(&status, kBlobSegment, segment.data(), &length);
            // RESULT_SEGMENT means the segment was longer than the buffer and goes on at the next
            // call; anything other than it and RESULT_OK, such as the end of the memo, stops the
            // loop.
            if (status.Failed() || (result != Firebird::IStatus::RESULT_OK &&
                                    result != Firebird::IStatus::RESULT_SEGMENT)) {
                break;
            }
            bytes.append(segment.constData(), length);
            // Checked after appending, so a read can pass the limit by up to one segment: 512 full
            // segments of 32768 bytes make exactly 16777216 bytes, which is allowed, and the 513th
            // stops the read at 16809984.
            if (bytes.size() > kMaxBlobBytes) {
                tooLarge = true;
                break;
            }
        }
        if (!status.Failed()) {
            blob->close(&status);
            if (!status.Failed()) {
                firebird::Ended(blob);
            }
        }
    });
    if (tooLarge) {
        throw platform::DatabaseError(
            QStringLiteral("A value of the database is larger than %1 bytes").arg(kMaxBlobBytes));
    }
    // Text memos are decoded as UTF-8; other memos stay bytes.
    return text ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
}

} // namespace db
