#include "live_session.h"

#include "app_logging.h"
#include "exit_codes.h"
#include "load/held_link_terminal.h"
#include "platform/errors.h"
#include "platform/executable.h"
#include "platform/stop_request.h"
#include "terminal/attendance_event.h"
#include "terminal/network/network_terminal.h"

#include <QDateTime>
#include <algorithm>
#include <iostream>
#include <poll.h>

namespace {

using Clock = std::chrono::steady_clock;

// Events are waited for in slices of at most this long, so that an hour of events is written
// to the history soon after the hour ends, even when no event comes.
constexpr std::chrono::seconds kLongestWait{5};

// Live mode's own failures: the terminal without events cannot be mended by trying again.
class NoEventsError : public platform::TerminalError {
public:
    using platform::TerminalError::TerminalError;
};

} // namespace

void LiveView::ShowMessage(const QString& text) {
    ConsoleView::ShowMessage(text);
    messages_.append(text);
}

QStringList LiveView::TakeMessages() {
    return std::exchange(messages_, {});
}

LiveSession::LiveSession(LiveParts& parts, terminal::NetworkTerminal& terminal)
    : parts_(parts), terminal_(terminal), retryDelay_(load::kFirstReconnectDelay) {
    terminal_.SetSilenceLimit(std::chrono::seconds(parts_.settings.silenceSeconds));
}

int LiveSession::Run() {
    for (;;) {
        try {
            begin();
            serveEvents();
        } catch (const platform::StopRequestedError&) {
            return stop();
        } catch (const NoEventsError& error) {
            // The entry point of live mode: a terminal without events is no case for a retry.
            noteFailure(error.text());
            closeLink(false);
            return exit_code::kLiveNoEvents;
        } catch (const platform::LoaderError& error) {
            // The session ends here; live mode itself goes on after the wait.
            const bool databaseBroken = dynamic_cast<const platform::DatabaseError*>(&error);
            noteFailure(error.text());
            closeLink(!databaseBroken);
            if (databaseBroken) {
                parts_.database.reset();
            }
        }
        if (!waitBeforeRetry()) {
            return stop();
        }
    }
}

void LiveSession::begin() {
    platform::ThrowIfStopRequested();
    if (!parts_.database) {
        parts_.database = std::make_unique<LiveDatabase>(parts_.settingsFile);
    }
    address_ = parts_.database->TerminalAddress();
    if (!terminal::IsTrue(terminal_.OpenTerminalLink(address_, load::TerminalPort()))) {
        throw platform::TerminalError(QStringLiteral("The terminal at %1 cannot be reached: %2")
                                          .arg(address_, terminal_.LastErrorText()));
    }
    linkOpen_ = true;
    if (!terminal::IsTrue(terminal_.RegisterAttendanceEvents())) {
        throw NoEventsError(QStringLiteral("%1 does not push attendance events (it refused the "
                                           "registration); live mode needs them: load on a "
                                           "schedule instead")
                                .arg(terminal_.LinkLabel()));
    }
    session_ = terminal_.SessionCount();
    reconcile();
    failing_ = false;
    retryDelay_ = load::kFirstReconnectDelay;
    qCInfo(lcApp, "live mode waits for the events of %s", qUtf8Printable(terminal_.LinkLabel()));
}

void LiveSession::serveEvents() {
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= nextReconcile_) {
            reconcile();
        }
        const QList<terminal::PushedEvent> pushed =
            terminal_.WaitForEvents(std::min(nextReconcile_, Clock::now() + kLongestWait));
        if (terminal_.SessionCount() != session_) {
            // The terminal dropped the link and it was opened again: the registration went with
            // the old session, and what was pushed meanwhile is in the log alone.
            qCInfo(lcApp, "the terminal's link was opened again: registering and reconciling");
            if (!terminal::IsTrue(terminal_.RegisterAttendanceEvents())) {
                throw NoEventsError(QStringLiteral("%1 no longer accepts the registration for "
                                                   "attendance events")
                                        .arg(terminal_.LinkLabel()));
            }
            session_ = terminal_.SessionCount();
            nextReconcile_ = Clock::now();
        }
        for (const terminal::PushedEvent& event : pushed) {
            loadEvent(event);
        }
        keepEndedHour();
    }
}

void LiveSession::reconcile() {
    const QDateTime started = QDateTime::currentDateTime();
    load::HeldLinkTerminal held(terminal_, [this] { return linkOpen_; });
    view_.TakeMessages();
    try {
        parts_.database->Reconcile(held, address_, view_);
    } catch (const platform::StopRequestedError&) {
        KeepLiveRecord(ReconciliationRecord(started, *parts_.database, view_.TakeMessages(), true),
                       parts_.settingsFile);
        throw;
    } catch (const platform::LoaderError& error) {
        QStringList errors = view_.TakeMessages();
        errors.append(error.text());
        KeepLiveRecord(ReconciliationRecord(started, *parts_.database, errors, false),
                       parts_.settingsFile);
        // Recorded here: the session's end adds no second record of it.
        failing_ = true;
        throw;
    }
    const QStringList messages = view_.TakeMessages();
    KeepLiveRecord(ReconciliationRecord(started, *parts_.database, messages, false),
                   parts_.settingsFile);
    if (!messages.isEmpty()) {
        // A message (the terminal could not be reached, say) ends the reconciliation without an
        // error: the session is not sound, and is begun anew.
        failing_ = true;
        throw platform::TerminalError(messages.constLast());
    }
    nextReconcile_ = Clock::now() + std::chrono::minutes(parts_.settings.reconcileMinutes);
}

void LiveSession::loadEvent(const terminal::PushedEvent& event) {
    if (!event.record) {
        // Nothing is lost: the terminal keeps the record in its log, and the next
        // reconciliation loads it.
        TellOnStandardError(
            QStringLiteral("an event the terminal pushed cannot be read (%1); its bytes: %2; "
                           "the next reconciliation loads its record from the terminal's log")
                .arg(event.whyUndecodable, QString::fromLatin1(event.payload.toHex(' '))));
        return;
    }
    const load::FetchedRecord fetched{*event.record, event.verification, std::nullopt};
    view_.TakeMessages();
    try {
        const load::RunSummary summary = parts_.database->LoadEvent(fetched, view_);
        // The record's one line, after its commit.
        std::cout << (load::EventLineHead(*event.record) + QStringLiteral(": ") +
                      load::SummaryLine(summary))
                         .toStdString()
                  << std::endl;
        if (auto ended = parts_.eventHours.Add(QDateTime::currentDateTime(), summary,
                                               view_.TakeMessages(), address_)) {
            KeepLiveRecord(*ended, parts_.settingsFile);
        }
    } catch (const platform::StopRequestedError&) {
        throw;
    } catch (const platform::LoaderError& error) {
        QStringList errors = view_.TakeMessages();
        errors.append(error.text());
        TellOnStandardError(error.text());
        if (auto ended = parts_.eventHours.Add(QDateTime::currentDateTime(),
                                               parts_.database->LastSummary(), errors, address_)) {
            KeepLiveRecord(*ended, parts_.settingsFile);
        }
        if (dynamic_cast<const platform::DatabaseError*>(&error)) {
            // The connection may be gone: the session is begun anew, and its reconciliation
            // loads this record from the terminal's log.
            failing_ = true;
            throw;
        }
        // A record refused for what it holds ends no session: it is told and counted.
    }
}

void LiveSession::keepEndedHour() {
    if (auto ended = parts_.eventHours.TakeEnded(QDateTime::currentDateTime())) {
        KeepLiveRecord(*ended, parts_.settingsFile);
    }
}

void LiveSession::closeLink(bool unregister) {
    if (!linkOpen_) {
        return;
    }
    linkOpen_ = false;
    // The last words to the terminal get their answers even after a stop.
    const platform::StopNoticeIgnored ignored;
    if (unregister) {
        terminal_.UnregisterEvents();
    }
    terminal_.CloseTerminalLink();
}

void LiveSession::noteFailure(const QString& text) {
    TellOnStandardError(text);
    if (failing_) {
        return;
    }
    failing_ = true;
    load::RunRecord record;
    record.kind = load::RunKind::Reconciliation;
    record.started = QDateTime::currentDateTime();
    record.ended = record.started;
    record.terminalAddress = address_;
    record.errors = {text};
    record.outcome = load::RunOutcome::Failed;
    KeepLiveRecord(record, parts_.settingsFile);
}

bool LiveSession::waitBeforeRetry() {
    qCInfo(lcApp, "live mode tries again in %lld s", static_cast<long long>(retryDelay_.count()));
    pollfd notice{platform::StopNoticeDescriptor(), POLLIN, 0};
    const Clock::time_point until = Clock::now() + retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2, load::kLongestReconnectDelay);
    while (!platform::StopRequested()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) {
            return true;
        }
        // Without a notice descriptor the wait is cut into short slices.
        const int slice = notice.fd >= 0 ? static_cast<int>(left.count())
                                         : static_cast<int>(std::min<qint64>(left.count(), 200));
        ::poll(notice.fd >= 0 ? &notice : nullptr, notice.fd >= 0 ? 1 : 0, slice);
    }
    return false;
}

int LiveSession::stop() {
    closeLink(true);
    if (auto hour = parts_.eventHours.Take()) {
        KeepLiveRecord(*hour, parts_.settingsFile);
    }
    TellOnStandardError(QStringLiteral("live mode stopped"));
    return exit_code::kLiveEnded;
}
