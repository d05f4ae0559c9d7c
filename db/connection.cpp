#include "connection.h"

#include "connection_handles.h"
#include "db_logging.h"
#include "firebird_client.h"
#include "parameter_block.h"
#include "platform/errors.h"
#include "platform/stop_outcome.h"
#include "prepared_statement.h"

#include <algorithm>

namespace db {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Statements outside an explicit transaction wait for a lock no longer than this.
constexpr seconds kStatementLockTimeout{120};

// How long a call may go on after a stop cancelled it before the link is cut: the server
// answers a cancel at once unless the link is slow or silent, and a stopped load must end
// within a few seconds (a service manager kills it soon after).
constexpr milliseconds kStopGrace{1500};

QString seconds_text(milliseconds value) {
    return QString::number(duration_cast<seconds>(value + milliseconds(999)).count());
}

// The parameters of a transaction that reads what others have committed, writes (unless it is
// to read only), and waits a bounded time for locks, reserving the named tables for its own
// writes.
std::vector<unsigned char> transactionParameters(seconds lockTimeout,
                                                 const QStringList& protectedWrites,
                                                 bool readOnly = false) {
    firebird::ParameterBlock tpb(Firebird::IXpbBuilder::TPB);
    tpb.Tag(readOnly ? isc_tpb_read : isc_tpb_write)
        .Tag(isc_tpb_read_committed)
        .Tag(isc_tpb_rec_version)
        .Tag(isc_tpb_wait)
        .Number(isc_tpb_lock_timeout,
                static_cast<int>(std::clamp<seconds::rep>(lockTimeout.count(), 1, 32767)));
    for (const QString& table : protectedWrites) {
        tpb.Text(isc_tpb_lock_write, table.toUtf8()).Tag(isc_tpb_protected);
    }
    return tpb.Bytes();
}

} // namespace

Firebird::IAttachment* Connection::Handles::Attachment() const {
    if (attachment == nullptr) {
        throw platform::DatabaseError(QStringLiteral("The database is not connected"));
    }
    return attachment.get();
}

firebird::Owned<Firebird::ITransaction> StartStatementTransaction(Connection& connection) {
    Firebird::IAttachment* attachment = connection.ClientHandles().Attachment();
    const std::vector<unsigned char> tpb = transactionParameters(kStatementLockTimeout, {});
    firebird::Status status;
    return firebird::Owned<Firebird::ITransaction>(connection.CallServer(
        status, QStringLiteral("starting a transaction"),
        [&] {
            return attachment->startTransaction(&status, static_cast<unsigned>(tpb.size()),
                                                tpb.data());
        },
        {}, duration_cast<milliseconds>(kStatementLockTimeout)));
}

Connection::Connection(QObject* owner)
    : QObject(owner), handles_(std::make_unique<Handles>()),
      watch_(std::make_unique<StallWatch>([this] { cutLink(); }, [this] { cancelForStop(); })),
      stopHook_(std::make_unique<platform::StopHook>([this] { watch_->Interrupt(kStopGrace); })) {}

Connection::~Connection() {
    // A statement may outlive the connection (the window destroys its components in the order
    // it made them): each lets go of its server objects now and of the connection.
    for (PreparedStatement* statement : std::exchange(statements_, {})) {
        statement->Detach();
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

bool Connection::Connected() const {
    return handles_->attachment != nullptr;
}

bool Connection::InTransaction() const {
    return handles_->transaction != nullptr;
}

void Connection::Connect() {
    if (handles_->attachment != nullptr) {
        return;
    }
    firebird::ParameterBlock dpb(Firebird::IXpbBuilder::DPB);
    dpb.Text(isc_dpb_user_name, userName_.toUtf8())
        .Text(isc_dpb_password, password_.toUtf8())
        .Text(isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"))
        .Number(isc_dpb_connect_timeout, static_cast<int>(std::max<seconds::rep>(
                                             1, duration_cast<seconds>(stallTimeout_).count())));
    if (!roleName_.isEmpty()) {
        dpb.Text(isc_dpb_sql_role_name, roleName_.toUtf8());
    }
    const std::vector<unsigned char> parameters = dpb.Bytes();
    const QByteArray name = databaseName_.toUtf8();
    firebird::Status status;
    firebird::Owned<Firebird::IAttachment> attachment(firebird::Provider()->attachDatabase(
        &status, name.constData(), static_cast<unsigned>(parameters.size()), parameters.data()));
    if (status.Failed()) {
        throw platform::DatabaseError(status.Text(), status.FirstCode());
    }
    handles_->attachment = std::move(attachment);
}

void Connection::Disconnect() {
    if (handles_->attachment == nullptr) {
        return;
    }
    if (handles_->transaction != nullptr) {
        Rollback();
    }
    const GivingBack closing(*this);
    firebird::Status status;
    CallServer(status, QStringLiteral("closing the connection"),
               [&] { handles_->attachment->detach(&status); });
    firebird::Ended(handles_->attachment);
}

void Connection::StartTransaction(const TransactionOptions& options) {
    Firebird::IAttachment* attachment = handles_->Attachment();
    if (handles_->transaction != nullptr) {
        throw platform::DatabaseError(QStringLiteral("A transaction is already open"));
    }
    const std::vector<unsigned char> tpb =
        transactionParameters(options.lockTimeout, options.protectedWrites, options.readOnly);
    firebird::Status status;
    // Getting a reservation may wait for the lock timeout; only beyond that is it a stall.
    handles_->transaction.reset(CallServer(
        status, QStringLiteral("starting a transaction"),
        [&] {
            return attachment->startTransaction(&status, static_cast<unsigned>(tpb.size()),
                                                tpb.data());
        },
        [&options](firebird::Status& failed, bool cut) {
            if (!cut && !options.protectedWrites.isEmpty() &&
                (failed.Contains(isc_lock_timeout) || failed.Contains(isc_lock_conflict))) {
                throw platform::DatabaseError(
                    QStringLiteral("%1 is in use by another transaction (another load may be "
                                   "running); gave up after waiting %2 s. Nothing was loaded: the "
                                   "next run loads the records.")
                        .arg(options.protectedWrites.join(QStringLiteral(", ")),
                             QString::number(options.lockTimeout.count())));
            }
        },
        duration_cast<milliseconds>(options.lockTimeout)));
}

void Connection::Commit() {
    handles_->Attachment();
    if (handles_->transaction == nullptr) {
        throw platform::DatabaseError(QStringLiteral("No transaction is open"));
    }
    firebird::Status status;
    // A commit that fails without being cut leaves the transaction open, so the closing steps
    // can roll it back.
    CallServer(
        status, QStringLiteral("committing"), [&] { handles_->transaction->commit(&status); },
        [this](firebird::Status&, bool cut) {
            if (cut) {
                dropAttachment();
                if (platform::StopRequested()) {
                    throw platform::StopRequestedError(
                        platform::StopText(platform::CommitState::Unknown));
                }
                throw platform::DatabaseError(
                    QStringLiteral("The database server at %1 gave no answer for %2 s while the "
                                   "load was being committed, so the connection was cut. %3")
                        .arg(databaseName_, seconds_text(stallTimeout_),
                             platform::CommitUnknownText()));
            }
        });
    firebird::Ended(handles_->transaction);
}

void Connection::Rollback() {
    // Whatever the server answers, the transaction is over for us: a failed rollback leaves
    // nothing committed, and the server drops what the transaction held once the link goes.
    firebird::Owned<Firebird::ITransaction> transaction = std::move(handles_->transaction);
    if (transaction == nullptr || handles_->attachment == nullptr) {
        return;
    }
    const GivingBack rollingBack(*this);
    firebird::Status status;
    CallServer(status, QStringLiteral("rolling back"), [&] {
        transaction->rollback(&status);
        // A stop's cancel that reached the server as the call before this one ended is raised
        // on this one instead: once, so the rollback is sent again.
        if (status.Failed() && status.Contains(isc_cancelled)) {
            status.Reset();
            transaction->rollback(&status);
        }
    });
    firebird::Ended(transaction);
}

void Connection::finishCall(firebird::Status& status, bool cut, const QString& what,
                            const CallFailure& onFailure) {
    if (!status.Failed()) {
        return;
    }
    if (onFailure) {
        onFailure(status, cut);
    }
    if (platform::StopRequested() && (cut || status.Contains(isc_cancelled))) {
        if (cut) {
            dropAttachment();
        }
        // Nothing of the run was committed: a commit cut in the middle says so itself.
        throw platform::StopRequestedError(platform::StopText(platform::CommitState::None));
    }
    raiseCallError(status.Text(), status.FirstCode(), cut, what);
}

void Connection::refuseAfterStop() const {
    if (givingBack_ == 0) {
        platform::ThrowIfStopRequested();
    }
}

void Connection::raiseCallError(const QString& serverText, long long code, bool cut,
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
    Firebird::IAttachment* attachment = handles_->attachment.get();
    if (attachment == nullptr) {
        return;
    }
    firebird::Status status;
    attachment->cancelOperation(&status, fb_cancel_abort);
    if (platform::StopRequested()) {
        qCWarning(lcDb,
                  "stopping: the call to %s did not give up within %lld ms, so the link "
                  "was cut",
                  qUtf8Printable(databaseName_), static_cast<long long>(kStopGrace.count()));
        return;
    }
    qCWarning(lcDb, "no answer from %s within %lld ms: the link was cut",
              qUtf8Printable(databaseName_), static_cast<long long>(stallTimeout_.count()));
}

void Connection::cancelForStop() {
    // Runs on the stopping thread while the connection's own thread waits in a call: the server
    // ends that call with an error, and the connection stays usable for the rollback.
    Firebird::IAttachment* attachment = handles_->attachment.get();
    if (attachment == nullptr) {
        return;
    }
    firebird::Status status;
    attachment->cancelOperation(&status, fb_cancel_raise);
    qCDebug(lcDb, "stopping: the running call was cancelled");
}

void Connection::dropAttachment() {
    // After the link was cut the server's objects are gone; only our handles are left to free.
    handles_->transaction.reset();
    handles_->attachment.reset();
}

} // namespace db
