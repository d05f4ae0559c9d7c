#pragma once

#include "db/load_settings.h"
#include "load/download_run.h"
#include "load_steps.h"
#include "terminal/terminal_sdk.h"

#include <QPointer>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace db {
class Connection;
class MemorySet;
class Query;
class Statement;
class Table;
} // namespace db

// The load steps on the school database. The window owns the components; these steps work
// on them.
class DatabaseSteps : public LoadSteps {
public:
    // The settings file naming the database (by default the one beside the executable), and
    // what makes the window's terminal object.
    explicit DatabaseSteps(QString settingsFile, terminal::TerminalFactory terminalFactory);
    DatabaseSteps(const DatabaseSteps&) = delete;
    DatabaseSteps& operator=(const DatabaseSteps&) = delete;
    ~DatabaseSteps() override;

    // The settings file this run reads.
    QString SettingsFile() const;
    terminal::TerminalSdk* Terminal() const { return CZKEM1_.get(); }
    // What the last download did; none before it.
    std::optional<load::RunSummary> LastSummary() const { return lastSummary_; }

    void CreateComponents(QObject& window) override;
    void ConnectDatabase(platform::MessageBoxes& boxes) override;
    void OpenSystemConfig() override;
    QString TerminalAddress() override;
    void PrepareInsertStatement() override;
    void OpenTeachers() override;
    void OpenSessions() override;
    void CreateSignSet() override;
    void Download(const QString& terminalAddress, load::RunView& view) override;
    // The same download through another terminal than the window's (live mode's session).
    void DownloadThrough(terminal::TerminalSdk& terminal, const QString& terminalAddress,
                         load::RunView& view);
    // The records of archives loaded as a download loads the terminal's, shown through the
    // view; no terminal is made or contacted.
    void Replay(const load::TerminalRead& read, load::RunView& view);
    // One record the terminal pushed, loaded as a download loads each of its records, in a
    // transaction of its own that reserves the teacher log only while it runs; no terminal is
    // contacted and no summary line written (live mode tells its events in the run history).
    void LoadEvent(const load::FetchedRecord& record, load::RunView& view);
    // The teachers, the sessions and the configuration row read again, and the run's first
    // sign-ins forgotten: what a run reads of them is as the database holds it now, for a
    // program that loads many times over hours (live mode).
    void RefreshRunDataSets();
    void CloseRunDataSets() override;
    void DescribeRun(load::RunRecord& record) const override;
    bool LoadCommitted() const override { return lastSummary_ && lastSummary_->committed; }

private:
    // The run on the database, made with this terminal, given to work, and its summary told
    // on standard output whatever its end.
    struct ArchivePlace {
        load::ArchiveSettings settings;
        QString folder;
    };
    void runOnDatabase(terminal::TerminalSdk& terminal, terminal::TerminalClock* clock,
                       load::RunView& view, const ArchivePlace& archive,
                       const std::function<void(load::DownloadRun&)>& work,
                       bool tellSummary = true);

    QString settingsFile_;
    db::LoadSettings loadSettings_;
    terminal::TerminalFactory terminalFactory_;
    std::unique_ptr<terminal::TerminalSdk> CZKEM1_;
    std::exception_ptr terminalError_;
    std::optional<load::RunSummary> lastSummary_;
    QString lastArchive_;
    // The address the download dialled, and the database's own reason of a failed connection.
    QString downloadAddress_;
    QStringList reasons_;
    QPointer<db::Connection> db_;
    QPointer<db::Table> tblSysCnf_;
    QPointer<db::Query> sqlTch_;
    QPointer<db::Table> tblTchSess_;
    QPointer<db::MemorySet> tblSign_;
    QPointer<db::Statement> sqlInsLog_;
    QPointer<db::Table> tblTchLog_;
    QPointer<db::Table> tblTchAbs_;
    QPointer<db::Query> sqlTchLog_;
};
