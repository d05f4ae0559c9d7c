#pragma once

#include "console_view.h"
#include "live_command.h"

#include <QStringList>
#include <chrono>

namespace terminal {
class NetworkTerminal;
struct PushedEvent;
} // namespace terminal

// The view of live mode's runs: messages on standard error as without a window, and kept, so
// that the run's history record counts them among its errors.
class LiveView : public ConsoleView {
public:
    void ShowMessage(const QString& text) override;
    // The messages shown since the last call.
    QStringList TakeMessages();

private:
    QStringList messages_;
};

// Live mode's terminal session, from the database connected to the stop.
//
// - Connects to the terminal the configuration row names, registers for its attendance
//   events, and loads the terminal's whole log (the reconciliation) through that same session:
//   a terminal serves one client at a time.
// - Then loads each pushed event in a transaction of its own, and reconciles again every
//   [Live] ReconcileMinutes and whenever the terminal had to be reached anew (its link dropped
//   and opened again: the registration went with it). A record the events missed (pushed while
//   the link or the loader was down, or lost on the way) so lands at the next reconciliation;
//   one they did not miss is found in the teacher log there and passed over.
// - A failure of the link or of the database ends the session: the link is closed, a broken
//   database connection given up, and both are made again after a wait that doubles from
//   kFirstReconnectDelay to kLongestReconnectDelay. The first failure of a row leaves a history
//   record (and runs OnFailure); the retries after it are told on standard error only, so a
//   terminal switched off for a night does not push the history out.
// - A stop ends the registration and the link, writes the hour of events gathered so far, and
//   ends with exit_code::kLiveEnded. A terminal that does not push events ends live mode with
//   exit_code::kLiveNoEvents: no retry mends it.
class LiveSession {
public:
    LiveSession(LiveParts& parts, terminal::NetworkTerminal& terminal);

    int Run();

private:
    // Database, link, registration and a reconciliation: the session ready for events.
    void begin();
    // Events until a failure or a stop ends it.
    void serveEvents();
    void reconcile();
    void loadEvent(const terminal::PushedEvent& event);
    // The hour's record, once its hour has ended.
    void keepEndedHour();
    // The link given up after a failure or for a stop; never throws.
    void closeLink(bool unregister);
    // Records the failure that ended the session, when it is the first of a row.
    void noteFailure(const QString& text);
    // Waits before the next try; false when a stop came meanwhile.
    bool waitBeforeRetry();
    int stop();

    LiveParts& parts_;
    terminal::NetworkTerminal& terminal_;
    LiveView view_;
    QString address_;
    bool linkOpen_ = false;
    quint64 session_ = 0;
    std::chrono::steady_clock::time_point nextReconcile_;
    std::chrono::seconds retryDelay_;
    // A failure has been recorded and no session has come up since.
    bool failing_ = false;
};
