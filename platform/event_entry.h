#pragma once

#include <exception>
#include <functional>

namespace platform {

class MessageBoxes;

// The error of an event whose handler Qt runs on behalf of code that reports errors
// itself (a button clicked from code): kept by RunEventHandler, so that it reaches that code
// instead of passing through Qt's event delivery, and raised there again.
class CarriedError {
public:
    // Raises the kept error, if any, and forgets it.
    void RaiseIfAny();

private:
    friend bool RunEventHandler(CarriedError& carried, const std::function<void()>& work);
    std::exception_ptr error_;
};

// The one guard of the program's entry points: runs the work of one event (a click, a key, a
// timer, the window's creation) to its end. A SilentAbort is taken as the cancellation it is
// and shows nothing; any other error is shown in the error box. Nothing passes on into the
// Qt's event delivery. True when the work ran to its end.
bool RunEventHandler(MessageBoxes& boxes, const std::function<void()>& work);

// The same guard for an event raised from code that reports its errors itself: an error that
// leaves the work, a SilentAbort included, is kept in `carried` for that code to raise again
// once Qt has returned to it.
bool RunEventHandler(CarriedError& carried, const std::function<void()>& work);

} // namespace platform
