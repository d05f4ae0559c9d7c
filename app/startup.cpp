#include "startup.h"

#include "app_logging.h"
#include "check_previous.h"
#include "common/translat.h"
#include "db/connection_settings.h"
#include "exit_codes.h"
#include "frm_autoload.h"
#include "load/run_record.h"
#include "load_steps.h"
#include "platform/com_apartment.h"
#include "platform/display_mode.h"
#include "platform/errors.h"
#include "platform/executable.h"
#include "platform/message_boxes.h"
#include "platform/stop_outcome.h"
#include "platform/stop_request.h"
#include "run_journal.h"

#include <QApplication>
#include <QPointer>
#include <iostream>

namespace {

constexpr QLatin1String kLiveModeRunningText(
    "live mode (--live) of this loader is running and loads the terminal's records as they "
    "come; this load did not start");

// The record of a load that has ended with this exit code: what the steps know of it, and
// every box it showed.
load::RunRecord endedRun(const QDateTime& started, const LoadSteps& steps,
                         const platform::MessageBoxes& boxes, int exitCode) {
    load::RunRecord record;
    record.started = started;
    for (const platform::ShownMessage& shown : boxes.Shown()) {
        record.errors.append(shown.text);
    }
    steps.DescribeRun(record);
    record.outcome = exitCode == exit_code::kStopped
                         ? load::RunOutcome::Stopped
                         : load::OutcomeOf(record.summary, !boxes.Shown().isEmpty() ||
                                                               exitCode != exit_code::kNormal);
    record.ended = QDateTime::currentDateTime();
    return record;
}

} // namespace

int RunAttendanceLoader(int argc, char** argv, LoadSteps& steps) {
    const QDateTime started = QDateTime::currentDateTime();
    const QString title = platform::ApplicationTitle();
    // Before anything can log: every diagnostic line is the program's own.
    UseProgramMessagePattern(title);
    // The translator comes first and goes last: it reads the user's language before anything
    // else starts, and stores it again on every way out of this function, a refused start and
    // a failed guard included, once the window and the guard are gone.
    const Translat::TranslatorLifetime translator;
    platform::SelectQtPlatform();
    const bool unattended = !platform::DisplayPresent();
    // The [Monitor] section of the settings file the load reads.
    const QString settingsFile = db::SettingsFileName(platform::ExecutablePath());
    QApplication application(argc, argv);
    // The program ends when its load window is gone, not when the last box of the run closes.
    QApplication::setQuitOnLastWindowClosed(false);
    // This run's boxes: what they record decides an unattended run's exit code.
    platform::MessageBoxes boxes(
        unattended ? platform::MessageMode::Unattended : platform::MessageMode::Interactive, title);

    // The window's controls are laid out now, so that its handle exists for the guard; its
    // creation steps run only once this copy has been admitted.
    QPointer<TfrmAutoload> window = new TfrmAutoload(steps, boxes);
    const quint32 windowHandle = unattended ? 0U : static_cast<quint32>(window->winId());

    InstanceGuard guard;
    try {
        if (guard.PreviousInstanceRunning(windowHandle, 1)) {
            delete window;
            if (guard.RefusedByLiveMode()) {
                // Live mode loads every sign-in as it comes; a load beside it would only
                // contend for the terminal, which serves one client at a time.
                std::cerr << title.toStdString() << ": "
                          << QString(kLiveModeRunningText).toStdString() << std::endl;
                return exit_code::kLiveModeRunning;
            }
            return exit_code::kNormal;
        }
    } catch (const platform::SystemError& error) {
        std::cerr << title.toStdString() << ": " << error.what() << std::endl;
        delete window;
        load::RunRecord record = endedRun(started, steps, boxes, exit_code::kGuardFailed);
        record.errors.append(error.text());
        return FinishRun(record, settingsFile, unattended, exit_code::kGuardFailed);
    }

    [[maybe_unused]] const platform::ComApartment com;
    // A stop ends every event loop of the window (a box that waits for an answer, the window
    // shown after the load); the load itself sees the stop at its own checks.
    // (exit, not quit: quit leaves alone the loops of boxes shown before the window's own.)
    const platform::StopHook endLoops([&application] {
        // The analyzer misses that the queued call owns the functor Qt allocates for it.
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks)
        QMetaObject::invokeMethod(
            &application, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    qCDebug(lcApp, "admitted; the load begins");
    window->FormCreate();
    if (!unattended && !platform::StopRequested()) {
        QObject::connect(window, &QObject::destroyed, &application, &QCoreApplication::quit);
        window->show();
        QApplication::exec();
    }
    const bool stopReported = window != nullptr && window->StopReported();
    delete window;
    guard.Release();
    int exitCode = unattended && !boxes.Shown().isEmpty() ? exit_code::kUnattendedReported
                                                          : exit_code::kNormal;
    if (platform::StopRequested()) {
        if (!stopReported) {
            std::cerr << title.toStdString() << ": "
                      << platform::StopText(steps.LoadCommitted() ? platform::CommitState::Done
                                                                  : platform::CommitState::None)
                             .toStdString()
                      << std::endl;
        }
        exitCode = exit_code::kStopped;
    }
    // After the guard: a failure command that takes its time keeps no scheduled load out.
    return FinishRun(endedRun(started, steps, boxes, exitCode), settingsFile, unattended, exitCode);
}
