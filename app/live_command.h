#pragma once

#include "live_database.h"
#include "load/event_hours.h"
#include "load/live_settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>

// attendance-loader --live: runs on as a service of its own (no window), loading each sign-in
// the moment the terminal pushes it, each in a short transaction of its own, and the whole of
// the terminal's log at the start, after every reconnection and every [Live] ReconcileMinutes,
// so that a sign-in pushed while the link or the loader was down lands then, exactly once. It
// takes the place of this executable's single copy (app/check_previous.h) for as long as it
// runs: a load started beside it does not start, and says so. Returns the exit code
// (exit_code::kLive*).
int RunLive(const QString& settingsFile);

// What live mode's loop works with once the place is taken and the database connected.
struct LiveParts {
    QString settingsFile;
    load::LiveSettings settings;
    // Made anew after a broken connection: LiveDatabase throws DatabaseError on the event or
    // reconciliation that meets it, with everything it began rolled back.
    std::unique_ptr<LiveDatabase> database;
    // The events' history records, one per hour.
    load::EventHours eventHours;
};

// The history record of a reconciliation that began at started and has ended now: what the
// database steps know of it (the terminal's address, its summary), the errors it reported, its
// outcome (stopped, else as a load's).
load::RunRecord ReconciliationRecord(const QDateTime& started, const LiveDatabase& database,
                                     const QStringList& errors, bool stopped);

// A record of live mode to the run history, and [Monitor] OnFailure after a failed one, as at
// the end of a load (FinishRun); what goes wrong with either is told on standard error.
void KeepLiveRecord(const load::RunRecord& record, const QString& settingsFile);

// Live mode's terminal session (live_session.h) on the parts, until a stop; the exit code.
int RunLiveLoop(LiveParts& parts);
