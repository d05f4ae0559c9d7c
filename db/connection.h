#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <set>

namespace Firebird {
class IAttachment;
class ITransaction;
} // namespace Firebird

namespace db {

class Cursor;
class StallWatch;

// How a transaction waits for locks and which tables it keeps for itself.
struct TransactionOptions {
    // A lock held by another transaction is waited for this long, then the statement fails.
    std::chrono::seconds lockTimeout{120};
    // Tables reserved for this transaction's writes from its start: other transactions may read
    // them but not write them until it ends. A transaction that cannot get its reservation
    // within the lock timeout does not start.
    QStringList protectedWrites;
};

// The one database connection of a window. Everything that runs SQL in a run goes through
// it, and, while an explicit transaction is open, inside that transaction; outside one, each
// statement runs in a short transaction of its own, committed when the statement is done.
// Every call to the server is watched: one that gets no answer within the stall timeout cuts
// the connection and fails with a DatabaseError that says so.
class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(QObject* owner = nullptr);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() override;

    // The database client's remote form host:path (or host/port:path).
    void SetDatabaseName(const QString& connectString);
    QString DatabaseName() const { return databaseName_; }
    void SetUserName(const QString& userName) { userName_ = userName; }
    void SetPassword(const QString& password) { password_ = password; }

    // How long one call to the server may go without an answer.
    void SetStallTimeout(std::chrono::milliseconds timeout) { stallTimeout_ = timeout; }
    std::chrono::milliseconds StallTimeout() const { return stallTimeout_; }

    // Connecting when already connected does nothing. Throws DatabaseError with the
    // database's own text when the connection cannot be made.
    void Connect();
    void Disconnect();
    bool Connected() const { return attachment_ != nullptr; }

    // With AutoCommit on, each statement outside an explicit transaction commits by itself.
    bool AutoCommit() const { return autoCommit_; }
    void SetAutoCommit(bool on) { autoCommit_ = on; }

    void StartTransaction(const TransactionOptions& options = {});
    bool InTransaction() const { return transaction_ != nullptr; }
    void Commit();
    void Rollback();

    // For statements on this connection. Each throws DatabaseError when the connection is not
    // open.
    Firebird::IAttachment* Attachment() const;
    // The explicit transaction, or none.
    Firebird::ITransaction* Transaction() const { return transaction_; }
    // A transaction for one statement outside an explicit one.
    Firebird::ITransaction* StartStatementTransaction();

    StallWatch& Watch() { return *watch_; }
    // The statements open on this connection, which it lets go of when it closes.
    void Remember(Cursor* cursor) { cursors_.insert(cursor); }
    void Forget(Cursor* cursor) { cursors_.erase(cursor); }
    // Throws the DatabaseError for a failed call: the server's text, or, when the watch cut
    // the call, a text saying the server gave no answer in time (what names the call).
    [[noreturn]] void RaiseCallError(const QString& serverText, long long code, bool cut,
                                     const QString& what);

private:
    void cutLink();
    void dropAttachment();

    QString databaseName_;
    QString userName_;
    QString password_;
    std::chrono::milliseconds stallTimeout_{std::chrono::minutes(3)};
    bool autoCommit_ = true;
    Firebird::IAttachment* attachment_ = nullptr;
    Firebird::ITransaction* transaction_ = nullptr;
    std::unique_ptr<StallWatch> watch_;
    std::set<Cursor*> cursors_;
};

} // namespace db
