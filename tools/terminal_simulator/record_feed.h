#pragma once

#include "terminal/device_image.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <functional>

namespace simulator {

// Records read from standard input while the simulator serves, one a line as in the device
// image (enrolment,mode,year,month,day,hour,minute,second); blank lines, # comments and the
// header line are passed over. A malformed line, or one longer than MaxLineBytes, is told on
// standard error and passed over; the end of the input ends the reading, not the simulator.
class RecordFeed : public QObject {
    Q_OBJECT

public:
    // Each record goes to take, with the source to name in its errors ("standard input, line
    // N").
    using Take = std::function<void(const terminal::DeviceRecord&, const QString& source)>;

    explicit RecordFeed(Take take, QObject* parent = nullptr);

    static constexpr qsizetype MaxLineBytes = 1024;

private:
    void readSome();
    void takeLine(const QByteArray& bytes);

    Take take_;
    QSocketNotifier notifier_;
    QByteArray pending_;
    // The rest of an overlong line is passed over up to its end.
    bool skipping_ = false;
    int lineNumber_ = 0;
};

// Tells a problem of the simulator's input on standard error.
void TellInputProblem(const QString& what);

} // namespace simulator
