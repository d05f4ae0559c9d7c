#pragma once

#include "clock_watch.h"
#include "log_findings.h"
#include "posting/post_tch_log.h"
#include "record_source.h"
#include "terminal/device_image.h"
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

// One record as a fetch delivered it: the fields the run uses, and those it only tells.
struct FetchedRecord {
    terminal::DeviceRecord fields;
    qint32 verification = 0;
    std::optional<qint32> workCode; // the numeric fetch gives none
};

// One download: connects to the terminal, reads every record from the source the
// configuration chooses, maps each enrolment number to a teacher, passes over repeats, and
// posts the rest, all in one transaction committed after the last record. A record that cannot
// become a row (an impossible date, an enrolment number that is empty or no number) is passed
// over and told on standard error, and the load goes on; a terminal holding such records is
// not cleared. Any error rolls the transaction back and passes on to the caller.
class DownloadRun {
public:
    explicit DownloadRun(DownloadTargets targets)
        : targets_(targets), clock_(targets.clock, targets.clockOptions) {}

    void btnStartClick(const QString& terminalAddress);
    const RunSummary& Summary() const { return summary_; }

private:
    void readRecords(RecordSource source);
    // The next record from the source into record; false at the end. Throws
    // UnreadableRecordError for a record the terminal cannot deliver.
    bool fetch(RecordSource source, FetchedRecord& record);
    void processRecord(const FetchedRecord& fetched);
    // Passes over the record just read, which cannot be loaded, and tells why on standard
    // error with its bytes and its fields (record: nullptr when the fetch gave none).
    void passOverUnreadable(const QString& why, const FetchedRecord* record);
    void closingSteps(bool failing);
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
};

} // namespace load
