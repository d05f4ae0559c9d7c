#include "connection.h"

#include "cursor.h"
#include "db_logging.h"
#include "firebird_client.h"
#include "platform/errors.h"
#include "stall_watch.h"

#include <algorithm>

namespace db {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Statements outside an explicit transaction wait for a lock no longer than this.
constexpr seconds kStatementLockTimeout{120};

QString seconds_text(milliseconds value) {
    return QString::number(duration_cast<seconds>(value + milliseconds(999)).count());
}

// The parameters of a transaction that reads what others have committed, writes, and waits a
// bounded time for locks, reserving the named tables for its own writes.
std::vector<unsigned char> transactionParameters(seconds lockTimeout,
                                                 const QStringList& protectedWrites) {
    firebird::Status status;
    Firebird::IXpbBuilder* tpb =
        firebird::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(&status, isc_tpb_write);
    tpb->insertTag(&status, isc_tpb_read_committed);
    tpb->insertTag(&status, isc_tpb_rec_version);
    tpb->insertTag(&status, isc_tpb_wait);
    tpb->insertInt(&status, isc_tpb_lock_timeout,
                   static_cast<int>(std::clamp<seconds::rep>(lockTimeout.count(), 1, 32767)));
    for (const QString& table : protectedWrites) {
        tpb->insertString(&status, isc_tpb_lock_write, table.toUtf8().constData());
        tpb->insertTag(&status, isc_tpb_protected);
    }
    const unsigned char* buffer = tpb->getBuffer(&status);
    std::vector<unsigned char> bytes(buffer, buffer + tpb->getBufferLength(&status));
    tpb->dispose();
    return bytes;
}

} // namespace

Connection::Connection(QObject* owner)
    : QObject(owner), watch_(std::make_unique<StallWatch>([this] { cutLink(); })) {}

Connection::~Connection() {
    // A statement may outlive the connection (the window destroys its components in the order
    // it made them): each lets go of its server objects now and of the connection.
    for (Cursor* cursor : std::exchange(cursors_, {})) {
        cursor->Detach();
    }
    try {
        Disconnect();
    } catch (const platform::LoaderError& error) {
        // A connection being destroyed has no one left to tell but the log; the server rolls
        // back whatever was left open when the link goes.
        qCWarning(lcDb, "closing the database connection: %s", error.what());
    }
    dropAttachment();
}

void Connection::SetDatabaseName(const QString& connectString) {
    databaseName_ = connectString;
}

void Connection::Connect() {
    if (attachment_ != nullptr) {
        return;
    }
    firebird::Status status;
    Firebird::IXpbBuilder* dpb =
        firebird::Util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&status, isc_dpb_user_name, userName_.toUtf8().constData());
    dpb->insertString(&status, isc_dpb_password, password_.toUtf8().constData());
    dpb->insertString(&status, isc_dpb_lc_ctype, "UTF8");
    dpb->insertInt(
        &status, isc_dpb_connect_timeout,
        static_cast<int>(std::max<seconds::rep>(1, duration_cast<seconds>(stallTimeout_).count())));
    const QByteArray name = databaseName_.toUtf8();
    Firebird::IAttachment* attachment = firebird::Provider()->attachDatabase(
        &status, name.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();
    if (status.Failed()) {
        throw platform::DatabaseError(status.Text(), status.FirstCode());
    }
    attachment_ = attachment;
}

void Connection::Disconnect() {
    if (attachment_ == nullptr) {
        return;
    }
    if (transaction_ != nullptr) {
        Rollback();
    }
    firebird::Status status;
    WatchedCall call(*watch_, stallTimeout_);
    attachment_->detach(&status);
    const bool cut = call.Finish();
    if (status.Failed()) {
        RaiseCallError(status.Text(), status.FirstCode(), cut,
                       QStringLiteral("closing the connection"));
    }
    attachment_ = nullptr;
}

Firebird::IAttachment* Connection::Attachment() const {
    if (attachment_ == nullptr) {
        throw platform::DatabaseError(QStringLiteral("The database is not connected"));
    }
    return attachment_;
}

void Connection::StartTransaction(const TransactionOptions& options) {
    Firebird::IAttachment* attachment = Attachment();
    if (transaction_ != nullptr) {
        throw platform::DatabaseError(QStringLiteral("A transaction is already open"));
    }
    const std::vector<unsigned char> tpb =
        transactionParameters(options.lockTimeout, options.protectedWrites);
    firebird::Status status;
    // Getting a reservation may wait for the lock timeout; only beyond that is it a stall.
    WatchedCall call(*watch_, stallTimeout_ + duration_cast<milliseconds>(options.lockTimeout));
    Firebird::ITransaction* transaction =
        attachment->startTransaction(&status, static_cast<unsigned>(tpb.size()), tpb.data());
    const bool cut = call.Finish();
    if (status.Failed()) {
        if (!cut && !options.protectedWrites.isEmpty() &&
            (status.Contains(isc_lock_timeout) || status.Contains(isc_lock_conflict))) {
            throw platform::DatabaseError(
                QStringLiteral("%1 is in use by another transaction (another load may be "
                               "running); gave up after waiting %2 s. Nothing was loaded: the next "
                               "run loads the records.")
                    .arg(options.protectedWrites.join(QStringLiteral(", ")),
                         QString::number(options.lockTimeout.count())));
        }
        RaiseCallError(status.Text(), status.FirstCode(), cut,
                       QStringLiteral("starting a transaction"));
    }
    transaction_ = transaction;
}

Firebird::ITransaction* Connection::StartStatementTransaction() {
    Firebird::IAttachment* attachment = Attachment();
    const std::vector<unsigned char> tpb = transactionParameters(kStatementLockTimeout, {});
    firebird::Status status;
    WatchedCall call(*watch_, stallTimeout_ + duration_cast<milliseconds>(kStatementLockTimeout));
    Firebird::ITransaction* transaction =
        attachment->startTransaction(&status, static_cast<unsigned>(tpb.size()), tpb.data());
    const bool cut = call.Finish();
    if (status.Failed()) {
        RaiseCallError(status.Text(), status.FirstCode(), cut,
                       QStringLiteral("starting a transaction"));
    }
    return transaction;
}

void Connection::Commit() {
    Attachment();
    if (transaction_ == nullptr) {
        throw platform::DatabaseError(QStringLiteral("No transaction is open"));
    }
    firebird::Status status;
    WatchedCall call(*watch_, stallTimeout_);
    transaction_->commit(&status);
    const bool cut = call.Finish();
    if (status.Failed()) {
        if (cut) {
            transaction_->release();
            transaction_ = nullptr;
            dropAttachment();
            throw platform::DatabaseError(
                QStringLiteral("The database server at %1 gave no answer for %2 s while the load "
                               "was being committed, so the connection was cut. Whether the "
                               "records were committed is unknown; the next run loads whatever "
                               "is missing.")
                    .arg(databaseName_, seconds_text(stallTimeout_)));
        }
        // The transaction stays open, so the closing steps can roll it back.
        throw platform::DatabaseError(status.Text(), status.FirstCode());
    }
    transaction_ = nullptr;
}

void Connection::Rollback() {
    if (transaction_ == nullptr) {
        return;
    }
    // Whatever the server answers, the transaction is over for us: a failed rollback leaves
    // nothing committed, and the server drops what the transaction held once the link goes.
    Firebird::ITransaction* transaction = std::exchange(transaction_, nullptr);
    if (attachment_ == nullptr) {
        transaction->release();
        return;
    }
    firebird::Status status;
    WatchedCall call(*watch_, stallTimeout_);
    transaction->rollback(&status);
    const bool cut = call.Finish();
    if (status.Failed()) {
        transaction->release();
        RaiseCallError(status.Text(), status.FirstCode(), cut, QStringLiteral("rolling back"));
    }
}

void Connection::RaiseCallError(const QString& serverText, long long code, bool cut,
                                const QString& what) {
    if (cut) {
        dropAttachment();
        throw platform::DatabaseError(
            QStringLiteral("The database server at %1 gave no answer for %2 s while %3, so the "
                           "connection was cut. Nothing of this run was committed; the next run "
                           "loads whatever is missing.")
                .arg(databaseName_, seconds_text(stallTimeout_), what));
    }
    throw platform::DatabaseError(serverText, code);
}

void Connection::cutLink() {
    // Runs on the watch's thread while the connection's own thread waits in a call: the abort
    // closes the client's end of the link, which ends that wait with an error.
    if (attachment_ == nullptr) {
        return;
    }
    firebird::Status status;
    attachment_->cancelOperation(&status, fb_cancel_abort);
    qCWarning(lcDb, "no answer from %s within %lld ms: the link was cut",
              qUtf8Printable(databaseName_), static_cast<long long>(stallTimeout_.count()));
}

void Connection::dropAttachment() {
    // After the link was cut the server's objects are gone; only our handles are left to free.
    if (transaction_ != nullptr) {
        transaction_->release();
        transaction_ = nullptr;
    }
    if (attachment_ != nullptr) {
        attachment_->release();
        attachment_ = nullptr;
    }
}

} // namespace db
