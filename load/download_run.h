#pragma once

#include "archive_settings.h"
#include "clock_watch.h"
#include "log_findings.h"
#include "posting/post_tch_log.h"
#include "record_source.h"
#include "terminal_read.h"
#include "unknown_enrolments.h"

#include <QList>
#include <QString>
#include <exception>
#include <optional>

namespace db {
class Query;
class SchoolStore;
class Table;
} // namespace db

namespace terminal {
class TerminalClock;
class TerminalSdk;
} // namespace terminal

namespace load {

class RunView;

// What the download works on: the school store (the run's transaction, the teachers, the
// teacher log), the load window's configuration row, active teachers and terminal, the
// terminal's clock (nullptr when it has none) and how it is watched, the posting rules'
// objects, the window's view, and the fill level of the terminal's log above which the
// summary tells it.
struct DownloadTargets {
    db::SchoolStore& store;
    db::Table& tblSysCnf;
    db::Query& sqlTch;
    terminal::TerminalSdk& CZKEM1;
    terminal::TerminalClock* clock;
    terminal::ClockOptions clockOptions;
    posting::PostingTargets& posting;
    RunView& view;
    int warnLogFullPercent = 80;
    // The copy of every read kept before the rows are written (archive_file.h), and the folder
    // it goes to.
    ArchiveSettings archive;
    QString archiveFolder;
};

// What one run did, for the line the program writes at its end.
struct RunSummary {
    int read = 0;           // records the terminal delivered
    int passedOver = 0;     // enrolment "0" and repeats of the record just before
    int inserted = 0;       // new rows in the teacher log
    int alreadyPresent = 0; // records whose teacher and moment were in the log already
    int late = 0;           // inserted as a late first sign-in
    bool committed = false;
    ClockFindings clock; // the terminal's clock and the records' dates
    LogFindings log;     // unreadable records, the terminal's log and its fill level
    // The enrolment numbers no teacher has, the most records first.
    QList<UnknownEnrolment> unknownEnrolments;
};

// "records read 612, passed over 31, inserted 581, already present 0, late 64, committed",
// followed by the parts of the clock findings, of the log findings and of the unknown
// enrolment numbers, if any.
QString SummaryLine(const RunSummary& summary);

// "event 102 at 2024-03-11 07:45:00, mode 0": the head of the line live mode writes for a
// record the terminal pushed, before ": " and the summary line of its load.
QString EventLineHead(const terminal::DeviceRecord& record);

// The port a load dials its terminal on (4370).
qint32 TerminalPort();

// One download, in two phases. The read phase connects to the terminal and reads every record
// from the source the configuration chooses into memory; a record that cannot become a row (an
// impossible date, an enrolment number that is empty or no number) is set aside with its bytes
// and told on standard error, and the read goes on. The database phase then begins the run's
// transaction, which reserves the teacher log, maps each enrolment number to a teacher, passes
// over repeats, posts the rest in the terminal's order and commits once after the last record:
// the school's own writers wait for the log only while the rows are written, not while the
// terminal is read. Between the phases the records as read go to the archive, when it is kept:
// a file that cannot be written ends the run before anything is loaded or cleared. A terminal
// holding unreadable records is cleared only once they are in the archive; without one it is
// not cleared. Any error rolls the transaction back and passes on to the caller. A stop
// (platform/stop_request.h) is checked between records, between the phases, before the inserts and
// around the commit; it ends the run with StopRequestedError, which tells whether the rows are in,
// after the terminal is enabled again.
class DownloadRun {
public:
    explicit DownloadRun(DownloadTargets targets)
        : targets_(targets), clock_(targets.clock, targets.clockOptions) {}

    void btnStartClick(const QString& terminalAddress);
    // The database phase alone, on records read from archives: the same rules, transaction and
    // summary as a download, and no terminal contacted.
    void ReplayRecords(const TerminalRead& read);
    const RunSummary& Summary() const { return summary_; }
    // The archive file this run wrote; empty when it wrote none.
    const QString& ArchiveFile() const { return archiveFile_; }

private:
    // Everything of an earlier run forgotten.
    void startRun();
    // The records as read kept in the archive; or, without one, the terminal told to keep a
    // log that holds records that cannot be loaded.
    void keepCopy(TerminalRead& read);
    // The read phase: every record of the terminal's log, in its order. The terminal has
    // readied its records.
    TerminalRead readTerminal(RecordSource source);
    // The next record from the source into record; false at the end. Throws
    // UnreadableRecordError for a record the terminal cannot deliver.
    bool fetch(RecordSource source, FetchedRecord& record);
    // The record just fetched as the read keeps it: its moment, or why it cannot become a row
    // and its bytes.
    RecordRead keepRecord(const FetchedRecord& fetched);
    // Tells on standard error why the record just read cannot be loaded, with its fields and
    // its bytes.
    void tellUnreadable(const RecordRead& record) const;
    // The database phase: the records posted in the terminal's order in the run's transaction,
    // written and committed.
    void loadRecords(const TerminalRead& read);
    void processRecord(const RecordRead& read);
    void closingSteps(bool failing);
    // After a stop: the terminal enabled again and its link closed, best effort.
    void giveTerminalBack();
    // After a failure once the read is whole (the archive, the database phase): the terminal
    // enabled again over its link, which served the whole read, and the link closed, best
    // effort.
    void enableAfterFailedWrite();
    // The error that ends the run, told as the record it comes from, with the summary and the
    // status line as they stood when that record was handled.
    [[noreturn]] void failRun(std::exception_ptr error);
    void takeCounts();

    DownloadTargets targets_;
    ClockWatch clock_;
    // Holds the port for the connect call and the machine number (1) for every call after it.
    qint32 FMachineNo = 0;
    QString previousKey_;
    RunSummary summary_;
    // The numbers of the records passed over as unreadable, in order.
    QList<int> unreadable_;
    UnknownEnrolments unknown_;
    bool handlingRecord_ = false;
    // The store's run (its transaction) has begun: there are rows and counts to settle.
    bool storeBegun_ = false;
    // The terminal's link is open (and the terminal may be paused) until the run's last step.
    bool linkOpen_ = false;
    // The terminal was read whole: a failure after it leaves the terminal paused on a sound
    // link, to be enabled again.
    bool readWhole_ = false;
    QString terminalAddress_;
    QString archiveFile_;
};

} // namespace load
