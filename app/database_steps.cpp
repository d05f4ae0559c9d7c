#include "database_steps.h"

#include "app_logging.h"
#include "db/batched_school_store.h"
#include "db/connect_database.h"
#include "db/connection.h"
#include "db/connection_settings.h"
#include "db/literal_school_store.h"
#include "db/memory_set.h"
#include "db/query.h"
#include "db/school_tables.h"
#include "db/sql_helpers.h"
#include "db/statement.h"
#include "db/table.h"
#include "load/archive_file.h"
#include "load/archive_settings.h"
#include "load/replay_terminal.h"
#include "load/run_record.h"
#include "platform/component_tag.h"
#include "platform/errors.h"
#include "platform/executable.h"
#include "platform/message_boxes.h"
#include "terminal/network/terminal_options.h"
#include "terminal/terminal_clock.h"
#include "terminal_address.h"

#include <QElapsedTimer>
#include <QWidget>
#include <iostream>

namespace {

// All the user is shown of a failed connection; the database's reason goes to the log.
constexpr QLatin1String kConnectionFailed("Server I/P or Path Error!");

template <typename Component> Component* named(Component* component, const char* name) {
    component->setObjectName(QLatin1String(name));
    return component;
}

// The translator leaves the column labels of datasets with a negative tag alone.
template <typename Component> Component* tagged(Component* component, int tag) {
    platform::SetTag(component, tag);
    return component;
}

} // namespace

DatabaseSteps::DatabaseSteps(QString settingsFile, terminal::TerminalFactory terminalFactory)
    : settingsFile_(std::move(settingsFile)), terminalFactory_(std::move(terminalFactory)) {}

DatabaseSteps::~DatabaseSteps() = default;

QString DatabaseSteps::SettingsFile() const {
    return settingsFile_.isEmpty() ? db::SettingsFileName(platform::ExecutablePath())
                                   : settingsFile_;
}

void DatabaseSteps::CreateComponents(QObject& window) {
    using namespace db::school;
    db_ = named(new db::Connection(&window), "db");
    tblSysCnf_ =
        tagged(named(new db::Table(*db_, QString(kSysConfigTable), SysConfigColumns(), {}, &window),
                     "tblSysCnf"),
               0);
    sqlTch_ = tagged(named(new db::Query(*db_, ActiveTeachersSql(), QString(kTeacherTable),
                                         TeacherColumns(), &window),
                           "sqlTch"),
                     0);
    tblTchSess_ = tagged(named(new db::Table(*db_, QString(kSessionTable), TchSessColumns(),
                                             {QStringLiteral("Code")}, &window),
                               "tblTchSess"),
                         -1);
    tblSign_ = tagged(
        named(new db::MemorySet(SignFields(), {QStringLiteral("TchID"), QStringLiteral("LogDate")},
                                &window),
              "tblSign"),
        -2);
    sqlInsLog_ = named(new db::Statement(*db_, &window), "sqlInsLog");
    tblTchLog_ =
        tagged(named(new db::Table(*db_, QStringLiteral("TCHLOG"), TchLogColumns(),
                                   {QStringLiteral("LogDate"), QStringLiteral("TchID")}, &window),
                     "tblTchLog"),
               -2);
    tblTchAbs_ =
        tagged(named(new db::Table(*db_, QStringLiteral("TCHABS"), TchAbsColumns(),
                                   {QStringLiteral("AbDate"), QStringLiteral("TchID")}, &window),
                     "tblTchAbs"),
               -2);
    // A terminal that cannot be made (its settings are wrong, say) is an error of the
    // download: it is kept until the download runs and reported there.
    try {
        CZKEM1_ = terminalFactory_ ? terminalFactory_() : nullptr;
    } catch (const platform::LoaderError&) {
        terminalError_ = std::current_exception();
    }
    sqlTchLog_ = tagged(named(new db::Query(*db_, TeacherLogSql(), QString(kTeacherLogTable),
                                            TchLogColumns(), &window),
                              "sqlTchLog"),
                        -2);
}

void DatabaseSteps::ConnectDatabase(platform::MessageBoxes& boxes) {
    loadSettings_ = db::ReadLoadSettings(SettingsFile());
    db_->SetStallTimeout(loadSettings_.stallTimeout);
    // Told on every load, for whoever reads the journal; the load itself goes on.
    if (const QString exposure = db::SettingsFileExposure(SettingsFile()); !exposure.isEmpty()) {
        qCWarning(lcApp, "%s", qUtf8Printable(exposure));
    }
    QElapsedTimer clock;
    clock.start();
    try {
        db::ConnectDatabase(*db_, SettingsFile());
    } catch (const platform::DatabaseError& error) {
        // Part of the window's creation, which goes on with the connection closed: the box
        // says only that the connection failed, and the database's own words, which tell the
        // user what to mend, go to standard error.
        qCWarning(lcApp, "%s", error.what());
        reasons_.append(error.text());
        boxes.ShowMessage(QString(kConnectionFailed));
        return;
    }
    qCDebug(lcApp, "connected to the database in %lld ms", clock.elapsed());
}

void DatabaseSteps::OpenSystemConfig() {
    tblSysCnf_->Open();
}

QString DatabaseSteps::TerminalAddress() {
    return ConfiguredTerminalAddress(*tblSysCnf_);
}

void DatabaseSteps::PrepareInsertStatement() {
    sqlInsLog_->SetSQL(db::BuildInsertSql(*db_, QString(db::school::kTeacherLogTable)));
}

void DatabaseSteps::OpenTeachers() {
    sqlTch_->Open();
}

void DatabaseSteps::OpenSessions() {
    tblTchSess_->Open();
}

void DatabaseSteps::CreateSignSet() {
    tblSign_->CreateDataSet();
    qCDebug(lcApp, "the run's tables are open");
}

void DatabaseSteps::Download(const QString& terminalAddress, load::RunView& view) {
    downloadAddress_ = terminalAddress;
    if (terminalError_) {
        std::rethrow_exception(terminalError_);
    }
    if (!CZKEM1_) {
        throw platform::TerminalError(QStringLiteral("No terminal object could be made"));
    }
    DownloadThrough(*CZKEM1_, terminalAddress, view);
}

void DatabaseSteps::DownloadThrough(terminal::TerminalSdk& terminal, const QString& terminalAddress,
                                    load::RunView& view) {
    downloadAddress_ = terminalAddress;
    const load::ArchiveSettings archive = load::ReadArchiveSettings(SettingsFile());
    // The state folder is asked only when there is an archive to keep in it.
    const QString archiveFolder = archive.enabled ? load::ArchiveFolder() : QString();
    // A terminal that keeps a clock has it checked, and set when the settings ask for it.
    runOnDatabase(
        terminal, terminal.Clock(), view, {archive, archiveFolder},
        [&terminalAddress](load::DownloadRun& run) { run.btnStartClick(terminalAddress); });
}

void DatabaseSteps::Replay(const load::TerminalRead& read, load::RunView& view) {
    load::ReplayTerminal none;
    // Its records come from archives: they are not archived again.
    ArchivePlace noArchive;
    noArchive.settings.enabled = false;
    runOnDatabase(none, nullptr, view, noArchive,
                  [&read](load::DownloadRun& run) { run.ReplayRecords(read); });
}

void DatabaseSteps::LoadEvent(const load::FetchedRecord& record, load::RunView& view) {
    RefreshRunDataSets();
    load::TerminalRead read;
    read.records.append(load::ReadFetchedRecord(record));
    if (read.records.constFirst().Unreadable()) {
        // As a download tells a record it passes over, and as its summary counts it.
        qCWarning(lcApp, "The record the terminal sent passed over, as %s",
                  qUtf8Printable(read.records.constFirst().whyUnreadable));
    }
    load::ReplayTerminal none;
    ArchivePlace noArchive;
    noArchive.settings.enabled = false;
    runOnDatabase(
        none, nullptr, view, noArchive,
        [&read](load::DownloadRun& run) { run.ReplayRecords(read); }, false);
}

void DatabaseSteps::RefreshRunDataSets() {
    QElapsedTimer clock;
    clock.start();
    tblSysCnf_->Close();
    tblSysCnf_->Open();
    sqlTch_->Close();
    sqlTch_->Open();
    tblTchSess_->Close();
    tblTchSess_->Open();
    // The first sign-ins of the run to come; the log tells those of earlier runs.
    tblSign_->CreateDataSet();
    qCDebug(lcApp, "the run's tables read again in %lld ms", clock.elapsed());
}

void DatabaseSteps::runOnDatabase(terminal::TerminalSdk& terminal, terminal::TerminalClock* clock,
                                  load::RunView& view, const ArchivePlace& archive,
                                  const std::function<void(load::DownloadRun&)>& work,
                                  bool tellSummary) {
    const terminal::ClockOptions clockOptions = terminal::ReadClockOptions(SettingsFile());
    const int warnLogFull = terminal::ReadWarnLogFull(SettingsFile());
    // The run reserves the teacher log for its own writes, so that two loads into one database
    // take turns instead of both inserting the same rows.
    const db::TransactionOptions runTransaction{loadSettings_.lockTimeout,
                                                {QStringLiteral("TCHLOG")}};
    std::unique_ptr<db::SchoolStore> store;
    if (loadSettings_.path == db::LoadPath::Literal) {
        store = std::make_unique<db::LiteralSchoolStore>(*db_, *sqlInsLog_, runTransaction);
    } else {
        store = std::make_unique<db::BatchedSchoolStore>(*db_, *sqlInsLog_, runTransaction);
    }
    posting::PostingTargets posting{*tblTchSess_, *tblSign_, *store};
    load::DownloadRun run(load::DownloadTargets{*store, *tblSysCnf_, *sqlTch_, terminal, clock,
                                                clockOptions, posting, view, warnLogFull,
                                                archive.settings, archive.folder});
    // Whatever its end, the run leaves one line saying what it did.
    const auto report = [this, &run, tellSummary] {
        lastSummary_ = run.Summary();
        lastArchive_ = run.ArchiveFile();
        if (tellSummary) {
            std::cout << load::SummaryLine(*lastSummary_).toStdString() << std::endl;
        }
    };
    try {
        work(run);
    } catch (...) {
        report();
        throw;
    }
    report();
}

void DatabaseSteps::DescribeRun(load::RunRecord& record) const {
    record.terminalAddress = downloadAddress_;
    record.summary = lastSummary_;
    record.archiveFile = lastArchive_;
    record.errors += reasons_;
}

void DatabaseSteps::CloseRunDataSets() {
    sqlTch_->Close();
    tblTchSess_->Close();
    tblSign_->Close();
}
