#pragma once

#include "connection.h"
#include "firebird_owned.h"

namespace db {

// The client library's objects of one connection. Only the database layer's own statements
// reach them, through Connection::ClientHandles; the rest of the program never meets a type of
// the client library.
struct Connection::Handles {
    // The attachment; throws DatabaseError when the connection is not open.
    Firebird::IAttachment* Attachment() const;

    firebird::Owned<Firebird::IAttachment> attachment;
    // The explicit transaction, or none.
    firebird::Owned<Firebird::ITransaction> transaction;
};

// A transaction for one statement outside an explicit one: it waits a bounded time for locks
// and is the statement's to end.
firebird::Owned<Firebird::ITransaction> StartStatementTransaction(Connection& connection);

} // namespace db
