#pragma once

#include "platform/stop_request.h"
#include "stall_watch.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <type_traits>

namespace db {

namespace firebird {
class Status;
} // namespace firebird

class PreparedStatement;

// How a transaction waits for locks and which tables it keeps for itself.
struct TransactionOptions {
    // A lock held by another transaction is waited for this long, then the statement fails.
    std::chrono::seconds lockTimeout{120};
    // Tables reserved for this transaction's writes from its start: other transactions may read
    // them but not write them until it ends. A transaction that cannot get its reservation
    // within the lock timeout does not start.
    QStringList protectedWrites;
    // Reads only: the server refuses any write inside it. For a look at the database that must
    // change nothing (the setup check); it reserves no table.
    bool readOnly = false;
};

// The one database connection of a window. Everything that runs SQL in a run goes through
// it, and, while an explicit transaction is open, inside that transaction; outside one, each
// statement runs in a short transaction of its own, committed when the statement is done.
// Every call to the server is watched: one that gets no answer within the stall timeout cuts
// the connection and fails with a DatabaseError that says so. A stop (platform/stop_request.h)
// cancels the running call, cuts it when it has not given up within a short grace, and keeps
// any later call but a rollback or the closing from starting: each of these fails with
// StopRequestedError, a commit cut in the middle saying that its outcome is unknown.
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
    // The role to log on in; empty for none. The server grants a role's rights only to a
    // connection that names it.
    void SetRoleName(const QString& roleName) { roleName_ = roleName; }

    // How long one call to the server may go without an answer.
    void SetStallTimeout(std::chrono::milliseconds timeout) { stallTimeout_ = timeout; }
    std::chrono::milliseconds StallTimeout() const { return stallTimeout_; }

    // Connecting when already connected does nothing. Throws DatabaseError with the
    // database's own text when the connection cannot be made.
    void Connect();
    void Disconnect();
    bool Connected() const;

    void StartTransaction(const TransactionOptions& options = {});
    bool InTransaction() const;
    void Commit();
    void Rollback();

    // What the caller of a failed call does before its error is thrown, given the call's
    // status and whether the watch cut it: put right what it holds, or throw an error of its
    // own that says more than the server's text.
    using CallFailure = std::function<void(firebird::Status& status, bool cut)>;

    // Runs one call to the server: call makes it, reporting into status, and gives what the
    // call gives. The stall watch is armed for the stall timeout and extraWait beyond it (a
    // call that may wait for a lock that long). When status tells of a failure, onFailure runs
    // first; then the DatabaseError is thrown: the server's text, or, when the watch cut the
    // call, a text saying the server gave no answer in time while doing what. After a stop, a
    // call that is cancelled or cut, or one that would begin (unless it gives back what the
    // connection holds), throws StopRequestedError instead.
    template <typename Call>
    auto CallServer(firebird::Status& status, const QString& what, const Call& call,
                    const CallFailure& onFailure = {},
                    std::chrono::milliseconds extraWait = std::chrono::milliseconds::zero());

    // Marks the calls made while it lives as ones that give back what the connection holds (a
    // rollback, the closing), which a stop lets run.
    class GivingBack {
    public:
        explicit GivingBack(Connection& connection) : connection_(connection) {
            ++connection_.givingBack_;
        }
        GivingBack(const GivingBack&) = delete;
        GivingBack& operator=(const GivingBack&) = delete;
        ~GivingBack() { --connection_.givingBack_; }

    private:
        Connection& connection_;
    };

    // The client library's objects of this connection, for the database layer's own statements
    // (connection_handles.h); the rest of the program has no use for them.
    struct Handles;
    Handles& ClientHandles() const { return *handles_; }

    // The statements open on this connection, which it lets go of when it closes.
    void Remember(PreparedStatement* statement) { statements_.insert(statement); }
    void Forget(PreparedStatement* statement) { statements_.erase(statement); }

private:
    // Throws the error of a call whose status tells of a failure, after onFailure.
    void finishCall(firebird::Status& status, bool cut, const QString& what,
                    const CallFailure& onFailure);
    [[noreturn]] void raiseCallError(const QString& serverText, long long code, bool cut,
                                     const QString& what);
    void cutLink();
    void cancelForStop();
    void dropAttachment();
    // Throws StopRequestedError when a stop was asked for and the call about to begin is no
    // rollback or closing.
    void refuseAfterStop() const;

    QString databaseName_;
    QString userName_;
    QString password_;
    QString roleName_;
    std::chrono::milliseconds stallTimeout_{std::chrono::minutes(3)};
    // Declared before the watch, whose thread reaches the attachment when it cuts the link: the
    // watch stops before the handles go.
    std::unique_ptr<Handles> handles_;
    std::unique_ptr<StallWatch> watch_;
    std::set<PreparedStatement*> statements_;
    // A rollback or the closing is under way: calls that give back what the connection holds,
    // which a stop lets run.
    int givingBack_ = 0;
    // Declared last, so that it goes first: a stop reaches the watch only while both exist.
    std::unique_ptr<platform::StopHook> stopHook_;
};

template <typename Call>
auto Connection::CallServer(firebird::Status& status, const QString& what, const Call& call,
                            const CallFailure& onFailure, std::chrono::milliseconds extraWait) {
    WatchedCall watched(*watch_, stallTimeout_ + extraWait);
    // Armed first: a stop that comes after this check finds the call armed and cancels it.
    refuseAfterStop();
    if constexpr (std::is_void_v<std::invoke_result_t<const Call&>>) {
        call();
        finishCall(status, watched.Finish(), what, onFailure);
    } else {
        auto result = call();
        finishCall(status, watched.Finish(), what, onFailure);
        return result;
    }
}

} // namespace db
