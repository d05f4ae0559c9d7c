/*
 * Puts the settings, database and terminal checks in one order, runs them over one CheckContext,
 * and prints a line for each result as it is made.
 */
#include "setup_check.h"

#include "database_checks.h"
#include "db/connection.h"
#include "settings_checks.h"
#include "terminal/network/network_terminal.h"
#include "terminal_checks.h"

CheckContext::CheckContext(QString file) : settingsFile(std::move(file)) {}

// The terminal link is closed before the database connection is released.
CheckContext::~CheckContext() {
    if (terminal) {
        terminal->CloseTerminalLink();
    }
    // The connection's end rolls back its read-only transaction.
    database.reset();
}

QList<SetupCheck> SetupChecks() {
    // The order matters, because database and terminal checks read the context fields that earlier
    // checks fill.
    return SettingsChecks() + DatabaseChecks() + TerminalChecks();
}

int RunSetupCheck(const QString& settingsFile, std::ostream& out) {
    CheckContext context(settingsFile);
    QList<CheckResult> results;
    for (const SetupCheck& check : SetupChecks()) {
        results.append(check(context));
        // Each line is written and flushed as soon as its check returns, before the next check
        // runs.
        out << CheckLine(results.constLast()).toStdString() << std::endl;
    }
    return CheckExitCode(results);
}
