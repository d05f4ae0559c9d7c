#pragma once

#include "check_result.h"
#include "db/load_settings.h"
#include "terminal/clock_options.h"
#include "terminal/network/terminal_options.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>

namespace db {
class Connection;
} // namespace db

namespace terminal {
class NetworkTerminal;
} // namespace terminal

// What the checks so far have found, for the checks after them. A check that needs something
// an earlier check could not give finds it missing, with the reason in the matching why-text.
struct CheckContext {
    explicit CheckContext(QString file);
    CheckContext(const CheckContext&) = delete;
    CheckContext& operator=(const CheckContext&) = delete;
    // Closes the terminal's link and ends the database's read-only transaction.
    ~CheckContext();

    QString settingsFile;
    bool settingsFileRead = false;
    // Whom the loader logs on as, once the settings file was read.
    QString databaseUser;
    QString databaseRole;

    // The sections, once read without fault.
    std::optional<db::LoadSettings> loadSettings;
    std::optional<terminal::TerminalOptions> terminalOptions;
    std::optional<terminal::ClockOptions> clockOptions;
    int warnLogFull = terminal::DefaultWarnLogFull;

    // Connected, in a transaction that reads only; none when the connection failed.
    std::unique_ptr<db::Connection> database;
    QString whyNoDatabase;
    // The tables whose columns are as a load reads them.
    QStringList tablesAsRead;
    // Why the user cannot do what a load does; empty when it can, or was not asked.
    QString whyNoRights;

    // The terminal's address from SYSCONFIG, once known.
    std::optional<QString> terminalAddress;
    QString whyNoAddress;

    // The open link to the terminal; none when it could not be opened.
    std::unique_ptr<terminal::NetworkTerminal> terminal;
    QString whyNoTerminal;
};

// One check of the setup: it looks, changes nothing, and says what it found.
using SetupCheck = std::function<CheckResult(CheckContext&)>;

// The checks in the order they run: the settings file, the database, the terminal.
QList<SetupCheck> SetupChecks();

// Runs every check on the settings file, writes one line for each to out, and gives the exit
// code (exit_codes.h). Nothing is written to the database or set on the terminal.
int RunSetupCheck(const QString& settingsFile, std::ostream& out);
