#include "event_entry.h"

#include "message_boxes.h"
#include "silent_abort.h"

#include <QString>
#include <utility>

namespace platform {

namespace {

// Runs the work; the error that leaves it, if any, goes to `failed`. A SilentAbort goes there
// too, unless `quietAbort` says the entry point ends with it.
template <typename Failed>
bool runGuarded(const std::function<void()>& work, bool quietAbort, Failed failed) {
    try {
        work();
        return true;
    } catch (const SilentAbort&) {
        // Cancelled on purpose; whoever cancelled it has already told the user.
        if (!quietAbort) {
            failed(std::current_exception());
        }
    } catch (...) {
        failed(std::current_exception());
    }
    return false;
}

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& known) {
        return QString::fromUtf8(known.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

void CarriedError::RaiseIfAny() {
    if (error_) {
        std::rethrow_exception(std::exchange(error_, nullptr));
    }
}

bool RunEventHandler(MessageBoxes& boxes, const std::function<void()>& work) {
    return runGuarded(work, true, [&boxes](const std::exception_ptr& error) {
        boxes.ShowError(errorText(error));
    });
}

bool RunEventHandler(CarriedError& carried, const std::function<void()>& work) {
    return runGuarded(work, false,
                      [&carried](const std::exception_ptr& error) { carried.error_ = error; });
}

} // namespace platform
