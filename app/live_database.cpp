/*
 * Drives the window's database steps without a window: the constructor makes their components on a
 * plain owner object, connects with unattended boxes, then opens the data sets in the load
 * window's order. TerminalAddress and Reconcile read the data sets again before each use;
 * LoadEvent returns the summary the steps kept.
 */
#include "live_database.h"

#include "load/run_record.h"
#include "platform/errors.h"
#include "platform/executable.h"
#include "platform/message_boxes.h"

LiveDatabase::LiveDatabase(const QString& settingsFile)
    : steps_(settingsFile, terminal::TerminalFactory()) {
    platform::MessageBoxes boxes(platform::MessageMode::Unattended, platform::ApplicationTitle());
    steps_.CreateComponents(owner_);
    steps_.ConnectDatabase(boxes);
    // A failed connection comes back as a shown box rather than an exception, so any box means the
    // later steps must not run.
    if (!boxes.Shown().isEmpty()) {
        // The steps told the failure as a box (on standard error) and kept the database's
        // reason: that reason is what live mode logs and retries on.
        load::RunRecord reasons;
        steps_.DescribeRun(reasons);
        // The database's reasons are joined with "; "; without any, the last box's text is used.
        throw platform::DatabaseError(reasons.errors.isEmpty()
                                          ? boxes.Shown().constLast().text
                                          : reasons.errors.join(QStringLiteral("; ")));
    }
    steps_.OpenSystemConfig();
    steps_.PrepareInsertStatement();
    steps_.OpenTeachers();
    steps_.OpenSessions();
    steps_.CreateSignSet();
}

LiveDatabase::~LiveDatabase() = default;

QString LiveDatabase::TerminalAddress() {
    steps_.RefreshRunDataSets();
    return steps_.TerminalAddress();
}

load::RunSummary LiveDatabase::LoadEvent(const load::FetchedRecord& record, load::RunView& view) {
    steps_.LoadEvent(record, view);
    return *steps_.LastSummary();
}

void LiveDatabase::Reconcile(terminal::TerminalSdk& terminal, const QString& terminalAddress,
                             load::RunView& view) {
    // Read again first, so teachers or configuration changed since the last run are seen.
    steps_.RefreshRunDataSets();
    steps_.DownloadThrough(terminal, terminalAddress, view);
}
