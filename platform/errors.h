#pragma once

#include <QString>
#include <stdexcept>

namespace platform {

// The one family of errors the loader raises, and the rule for catching them:
// - Entry points catch and show: window creation and the window's handlers, key handlers (all
//   through RunEventHandler, event_entry.h) and the main of each tool.
// - Nothing else catches, except a best-effort path: it says in a comment why the work may go
//   on, and logs what it drops. A catch that only adds what it knows, or cleans up, and raises
//   again (or carries the error to where it is raised again) drops nothing.
class LoaderError : public std::runtime_error {
public:
    explicit LoaderError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The database or the data-access layer refused a statement or a connection. The code is the
// database's own error number where it gave one, else 0.
class DatabaseError : public LoaderError {
public:
    explicit DatabaseError(const QString& message, long long code = 0)
        : LoaderError(message), code_(code) {}
    long long code() const { return code_; }

private:
    long long code_;
};

// The attendance terminal, or the link to it, failed.
class TerminalError : public LoaderError {
public:
    using LoaderError::LoaderError;
};

// One record the terminal holds cannot be delivered as a record (a user id that is no number
// where one is required, a user the terminal no longer knows). The fetch that throws it has
// moved past the record, so the next fetch delivers the record after it: one record a terminal
// stored wrongly must not cost the school every later load.
class UnreadableRecordError : public TerminalError {
public:
    using TerminalError::TerminalError;
};

// Input from outside (a file, a record, the environment) is not what it must be.
class InputError : public LoaderError {
public:
    using LoaderError::LoaderError;
};

// The run was asked to stop (the service stopped, the machine shutting down, Ctrl+C) and
// stopped: whatever it had not committed is rolled back.
class StopRequestedError : public LoaderError {
public:
    using LoaderError::LoaderError;
};

// An operating-system call failed; carries the system's error number and its text.
class SystemError : public LoaderError {
public:
    SystemError(int code, const QString& call);
    int code() const { return code_; }

private:
    int code_;
};

// The last kind, SilentAbort (silent_abort.h), cancels a user's action on purpose: the entry
// point shows nothing for it.

} // namespace platform
