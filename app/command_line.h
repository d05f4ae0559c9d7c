#pragma once

#include <QStringList>

// What the program was asked to do.
enum class ProgramMode {
    Load,   // no option: one load, shown in the load window
    Check,  // --check: the setup checked, nothing loaded, nothing changed
    Status, // --status: how loads stand, from the run history
    Replay, // --replay <archive>...: the records of archive files loaded, no terminal
    Live,   // --live: runs on, loading each sign-in as the terminal pushes it
};

struct CommandLine {
    ProgramMode mode = ProgramMode::Load;
    bool json = false;    // --json, with --status: the status as one JSON object
    QStringList archives; // the files of --replay, as given
};

// Reads the program's options (the program's name first, as in argv). Every option of ours
// starts with two dashes; the rest (the window toolkit's own, "-platform offscreen") is left
// to the toolkit.
// Throws InputError for an unknown option or a combination that means nothing.
CommandLine ParseCommandLine(const QStringList& arguments);

// The options, for the usage line of an error.
QString CommandLineUsage();
