/*
 * Prepares one SQL statement on a connection, runs it with parameter values, and hands out the
 * current row's columns. Each server call runs under a WatchedCall for the stall timeout. A
 * failure goes through fail, which rolls back the cursor's own transaction unless the call was
 * cut, then raises the connection's error. Outside an explicit transaction, the cursor starts a
 * transaction of its own when first needed (already while preparing) and commits it when a
 * statement without rows ends or the rows run out. The expected order is construct, Execute, then
 * Next until it returns false, reading columns after each true.
 */
#include "cursor.h"

#include "connection.h"
#include "db_logging.h"
#include "firebird_client.h"
#include "firebird_message.h"
#include "platform/errors.h"
#include "stall_watch.h"

#include <cstring>

namespace db {

namespace {

// No single value is read past this size: a memo of the school's tables is a few KB.
constexpr qsizetype kMaxBlobBytes = qsizetype{16} * 1024 * 1024;
// Bytes asked of the server in each getSegment call while reading a memo.
constexpr unsigned short kBlobSegment = 32768;
constexpr unsigned kSqlDialect = 3;

// Only these two statement types open a cursor; every other type goes through execute, which fills
// at most one output row.
bool returnsRows(unsigned type) {
    return type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd;
}

} // namespace

Cursor::Cursor(Connection& connection, const QString& sql) : connection_(&connection), sql_(sql) {
    Firebird::IAttachment* attachment = connection.Attachment();
    // Preparing may already start the cursor's own transaction, which the statement then keeps.
    Firebird::ITransaction* preparing = transaction();
    firebird::Status status;
    const QByteArray text = sql_.toUtf8();
    {
        WatchedCall call(connection.Watch(), connection.StallTimeout());
        statement_ = attachment->prepare(&status, preparing, 0, text.constData(), kSqlDialect,
                                         Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        const bool cut = call.Finish();
        if (status.Failed()) {
            // Cleared before fail throws, so that nothing later takes the failed prepare's result
            // for a statement.
            statement_ = nullptr;
            fail(status.Text(), status.FirstCode(), cut, QStringLiteral("preparing a statement"));
        }
    }
    // The server's description of the statement came with the prepare, so reading it costs
    // no round trip; without it nothing can run.
    type_ = statement_->getType(&status);
    // Each step after a failure is skipped, so the status keeps the first failure's text and code
    // for the check below.
    Firebird::IMessageMetadata* input =
        status.Failed() ? nullptr : statement_->getInputMetadata(&status);
    if (input != nullptr) {
        parameterCount_ = input->getCount(&status);
        input->release();
    }
    output_ = status.Failed() ? nullptr : statement_->getOutputMetadata(&status);
    if (output_ != nullptr && !status.Failed()) {
        // One buffer of the output message's length holds the current row, whether it was fetched
        // or written by execute.
        row_.assign(output_->getMessageLength(&status), 0);
    }
    if (status.Failed()) {
        // Text and code are saved before the releases below, which reuse the status.
        const QString text = status.Text();
        const long long code = status.FirstCode();
        if (output_ != nullptr) {
            output_->release();
            output_ = nullptr;
        }
        statement_->release();
        statement_ = nullptr;
        // Passing false lets fail roll back the cursor's own transaction; an empty what leaves the
        // server's text unexplained.
        fail(text, code, false, QString());
    }
    columns_ = firebird::DescribeColumns(output_);
    for (const firebird::ColumnLayout& column : columns_) {
        columnNames_.append(column.alias);
    }
    // Registered only after everything succeeded; the connection detaches registered cursors when
    // it closes.
    connection.Remember(this);
}

Cursor::~Cursor() {
    // A detached cursor has already released everything and lost its connection.
    if (connection_ != nullptr) {
        connection_->Forget(this);
        releaseHandles();
    }
}

void Cursor::Detach() {
    releaseHandles();
    // Cleared after the release, which still needs the connection; afterwards any call that
    // reaches connection() throws DatabaseError.
    connection_ = nullptr;
}

// Releases in dependency order: the open rows, the output description, the statement, and last the
// cursor's own transaction, which is committed.
void Cursor::releaseHandles() {
    firebird::Status status;
    if (rows_ != nullptr) {
        rows_->release();
        rows_ = nullptr;
    }
    if (output_ != nullptr) {
        output_->release();
        output_ = nullptr;
    }
    if (statement_ != nullptr) {
        if (connection_->Connected()) {
            // Freeing is deferred by the client until the next call to the server, so it costs
            // no round trip of its own.
            statement_->free(&status);
            if (status.Failed()) {
                // When freeing fails, only the local reference is dropped.
                statement_->release();
            }
        } else {
            statement_->release();
        }
        statement_ = nullptr;
    }
    try {
        finishStatementTransaction(true);
    } catch (const platform::LoaderError& error) {
        // A read-only statement's own transaction ending badly loses nothing; the statement's
        // caller has its result already.
        qCWarning(lcDb, "ending a statement's transaction: %s", error.what());
    }
}

Connection& Cursor::connection() const {
    if (connection_ == nullptr) {
        throw platform::DatabaseError(QStringLiteral("The database connection is closed"));
    }
    return *connection_;
}

Firebird::ITransaction* Cursor::transaction() {
    // An explicit transaction takes precedence; the cursor's own transaction is started once and
    // reused until it is finished.
    if (connection().Transaction() != nullptr) {
        return connection().Transaction();
    }
    if (ownTransaction_ == nullptr) {
        ownTransaction_ = connection().StartStatementTransaction();
    }
    return ownTransaction_;
}

void Cursor::finishStatementTransaction(bool commit) {
    if (ownTransaction_ == nullptr) {
        return;
    }
    // Cleared before any server call, so that a throw leaves no stale pointer and a second call
    // returns at once.
    Firebird::ITransaction* own = std::exchange(ownTransaction_, nullptr);
    if (!connection().Connected()) {
        // Without a connection the transaction can only be let go of locally.
        own->release();
        return;
    }
    firebird::Status status;
    WatchedCall call(connection().Watch(), connection().StallTimeout());
    if (commit) {
        own->commit(&status);
    } else {
        own->rollback(&status);
    }
    const bool cut = call.Finish();
    if (status.Failed()) {
        own->release();
        connection().RaiseCallError(status.Text(), status.FirstCode(), cut,
                                    QStringLiteral("ending a statement"));
    }
}

void Cursor::Execute(const QVariantList& values) {
    // Ends any result set still open from an earlier run.
    Close();
    firebird::Status status;
    Firebird::IMessageMetadata* described = statement_->getInputMetadata(&status);
    firebird::InputMessage input(described, values);
    described->release();
    // Kept, because readBlob opens memos in the transaction the statement ran in.
    running_ = transaction();
    WatchedCall call(connection().Watch(), connection().StallTimeout());
    if (returnsRows(type_)) {
        rows_ =
            statement_->openCursor(&status, running_, input.Metadata(), input.Buffer(), output_, 0);
        const bool cut = call.Finish();
        if (status.Failed()) {
            rows_ = nullptr;
            fail(status.Text(), status.FirstCode(), cut, QStringLiteral("running a query"));
        }
        // The transaction stays open for Next to fetch in.
        return;
    }
    statement_->execute(&status, running_, input.Metadata(), input.Buffer(), output_, row_.data());
    const bool cut = call.Finish();
    if (status.Failed()) {
        fail(status.Text(), status.FirstCode(), cut, QStringLiteral("running a statement"));
    }
    // A non-row statement with output columns has its one row in row_ already; Next hands it out
    // once and commits on the following call. The transaction stays open meanwhile, so that its
    // memos can still be read.
    singletonPending_ = !columnNames_.isEmpty();
    if (!singletonPending_) {
        finishStatementTransaction(true);
    }
}

bool Cursor::Next() {
    // Three cases: a pending single row, no open rows (finished or never opened), or a fetch from
    // the open cursor.
    if (singletonPending_) {
        singletonPending_ = false;
        return true;
    }
    if (rows_ == nullptr) {
        finishStatementTransaction(true);
        return false;
    }
    firebird::Status& status = fetchStatus_;
    // The member status is reused for each fetch, so it is reset first.
    status.Reset();
    WatchedCall call(connection().Watch(), connection().StallTimeout());
    const int result = rows_->fetchNext(&status, row_.data());
    const bool cut = call.Finish();
    if (status.Failed()) {
        fail(status.Text(), status.FirstCode(), cut, QStringLiteral("reading rows"));
    }
    if (result == Firebird::IStatus::RESULT_OK) {
        return true;
    }
    // Any result other than a row means the end: the result set is closed and the cursor's own
    // transaction committed.
    Close();
    finishStatementTransaction(true);
    return false;
}

void Cursor::Close() {
    // Also drops a single row not yet handed out.
    singletonPending_ = false;
    if (rows_ == nullptr) {
        return;
    }
    firebird::Status status;
    WatchedCall call(connection().Watch(), connection().StallTimeout());
    rows_->close(&status);
    const bool cut = call.Finish();
    if (status.Failed()) {
        // On failure the handle is let go of before raising; in either case rows_ ends null.
        rows_->release();
        rows_ = nullptr;
        fail(status.Text(), status.FirstCode(), cut, QStringLiteral("closing a query"));
    }
    rows_ = nullptr;
}

long long Cursor::AffectedRows() {
    firebird::Status status;
    WatchedCall call(connection().Watch(), connection().StallTimeout());
    // Asked of the server on each call; it counts the rows changed by the latest execution.
    const ISC_UINT64 count = statement_->getAffectedRecords(&status);
    const bool cut = call.Finish();
    if (status.Failed()) {
        connection().RaiseCallError(status.Text(), status.FirstCode(), cut,
                                    QStringLiteral("counting changed rows"));
    }
    return static_cast<long long>(count);
}

QVariant Cursor::Value(int column) const {
    return firebird::ReadColumn(
        columns_.at(static_cast<size_t>(column)), row_.data(),
        [this](const unsigned char* blobId, bool text) { return readBlob(blobId, text); });
}

bool Cursor::IsNull(int column) const {
    return firebird::ColumnIsNull(columns_.at(static_cast<size_t>(column)), row_.data());
}

QString Cursor::Text(int column) const {
    return firebird::ReadText(columns_.at(static_cast<size_t>(column)), row_.data());
}

std::string_view Cursor::TextBytes(int column) const {
    return firebird::ReadTextBytes(columns_.at(static_cast<size_t>(column)), row_.data());
}

long long Cursor::Ticks(int column) const {
    return firebird::ReadTicks(columns_.at(static_cast<size_t>(column)), row_.data());
}

QVariant Cursor::readBlob(const unsigned char* blobId, bool text) const {
    firebird::Status status;
    ISC_QUAD id{};
    // Copied out, because the id's place in the row buffer need not be aligned for ISC_QUAD.
    std::memcpy(&id, blobId, sizeof id);
    Firebird::IAttachment* attachment = connection().Attachment();
    QByteArray bytes;
    bool tooLarge = false;
    // The whole memo read, from opening to closing, is watched as one call.
    WatchedCall call(connection().Watch(), connection().StallTimeout());
    Firebird::IBlob* blob = attachment->openBlob(&status, running_, &id, 0, nullptr);
    if (!status.Failed()) {
        QByteArray segment(kBlobSegment, Qt::Uninitialized);
        for (;;) {
            unsigned length = 0;
            const int result = blob->getSegment(&status, kBlobSegment, segment.data(), &length);
            // OK and SEGMENT both bring data; any other result ends the memo.
            if (status.Failed() || (result != Firebird::IStatus::RESULT_OK &&
                                    result != Firebird::IStatus::RESULT_SEGMENT)) {
                break;
            }
            bytes.append(segment.constData(), length);
            // Checked after appending, so up to one segment more than the limit is held before
            // stopping: a 17 MB memo stops at the first segment past 16 MB.
            if (bytes.size() > kMaxBlobBytes) {
                tooLarge = true;
                break;
            }
        }
        if (status.Failed()) {
            blob->release();
        } else {
            blob->close(&status);
        }
    }
    const bool cut = call.Finish();
    if (status.Failed()) {
        connection().RaiseCallError(status.Text(), status.FirstCode(), cut,
                                    QStringLiteral("reading a memo"));
    }
    // Checked after the server's status, so a server failure is reported first.
    if (tooLarge) {
        throw platform::DatabaseError(
            QStringLiteral("A value of the database is larger than %1 bytes").arg(kMaxBlobBytes));
    }
    return text ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
}

void Cursor::fail(const QString& serverText, long long code, bool cut, const QString& what) {
    // After a cut the link is gone, so no rollback is tried; a rollback that fails is only logged,
    // and the statement's own error is the one raised.
    if (!cut && ownTransaction_ != nullptr) {
        try {
            finishStatementTransaction(false);
        } catch (const platform::LoaderError& error) {
            // The statement's own refusal is the error to report.
            qCWarning(lcDb, "rolling back a failed statement: %s", error.what());
        }
    }
    connection().RaiseCallError(serverText, code, cut, what);
}

} // namespace db
