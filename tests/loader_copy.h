#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <memory>

class TestDatabase;

// A copy of the loader in a folder of its own, run headless as a scheduler runs it: no
// display, and runtime, configuration and state folders of its own beside it.
class LoaderCopy {
public:
    struct Finished {
        int exitCode = -1; // -1: it did not end by itself within the wait
        QString output;
        QString errors;
        qint64 milliseconds = 0;
    };

    // Copies the executable (by default the one just built) into folder, made when missing.
    explicit LoaderCopy(const QString& folder, const QString& executable = QString());

    QString Program() const { return program_; }
    QString Folder() const { return folder_; }
    // Where the copy keeps its run history (XDG_STATE_HOME is the folder's "state").
    QString HistoryFile() const;

    // The settings file beside the copy, naming the database (through connectHost when given,
    // e.g. "127.0.0.1/3051" for a relay), followed by the extra text (further sections).
    void WriteSettings(const TestDatabase& database, const QString& extra = QString(),
                       const QString& connectHost = QString()) const;

    // The environment the copy runs in: this process's, without a display, with the copy's
    // own folders, and the extra variables.
    QProcessEnvironment Environment(const QProcessEnvironment& extra = {}) const;
    // Starts the copy with these arguments and leaves it running; extra variables are set in
    // its environment besides the copy's own.
    std::unique_ptr<QProcess> Start(const QStringList& arguments = {},
                                    const QProcessEnvironment& extra = {}) const;
    // Waits for a started copy to end, killing it after the wait.
    static Finished Wait(QProcess& process, int timeoutMs);
    // Starts the copy and waits for its end.
    Finished Run(int timeoutMs = 120000, const QStringList& arguments = {},
                 const QProcessEnvironment& extra = {}) const;

    // Runs the copy through /bin/sh with these lines before it (a limit, a trap) and waits for
    // its end.
    Finished RunThroughShell(const QString& before, int timeoutMs = 120000) const;

private:
    QString folder_;
    QString program_;
};
