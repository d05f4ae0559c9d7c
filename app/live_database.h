#pragma once

#include "database_steps.h"
#include "load/terminal_read.h"

#include <QObject>
#include <QString>
#include <optional>

namespace load {
class RunView;
}

// Live mode's side of the school database: one connection, held for hours, on which each
// record the terminal pushes is loaded in a short transaction of its own, and a whole load of
// the terminal's log (the reconciliation) runs through live mode's terminal session. Both go
// through the load window's database steps: the same teacher mapping, posting rules, store and
// summary as a scheduled load. Before each, the teachers, the sessions and the configuration
// row are read again, so a teacher added while live mode runs is found without a restart.
//
// A connection that breaks makes the next event or reconciliation throw DatabaseError and
// roll back what it began; live mode then gives this object up and makes a new one.
class LiveDatabase {
public:
    // Connects to the database of the settings file. Throws platform::DatabaseError with the
    // database's reason when the connection fails, platform::InputError for a settings file that is
    // wrong.
    explicit LiveDatabase(const QString& settingsFile);
    LiveDatabase(const LiveDatabase&) = delete;
    LiveDatabase& operator=(const LiveDatabase&) = delete;
    ~LiveDatabase();

    // The terminal's address, from the configuration row as the database holds it now.
    QString TerminalAddress();
    // One pushed record loaded in its own transaction; what it did. Throws as a load does,
    // with everything of the record rolled back.
    load::RunSummary LoadEvent(const load::FetchedRecord& record, load::RunView& view);
    // The whole log of the terminal at the address loaded through terminal (a
    // load::HeldLinkTerminal over live mode's session), as a scheduled load; its summary line
    // goes to standard output. What it did, also after a failure, for the history:
    // LastSummary, DescribeRun.
    void Reconcile(terminal::TerminalSdk& terminal, const QString& terminalAddress,
                   load::RunView& view);
    std::optional<load::RunSummary> LastSummary() const { return steps_.LastSummary(); }
    void DescribeRun(load::RunRecord& record) const { steps_.DescribeRun(record); }

private:
    QObject owner_;
    DatabaseSteps steps_;
};
