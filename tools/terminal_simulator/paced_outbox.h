#pragma once

#include "simulated_device.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <functional>

namespace simulator {

// The packets the device sends on one link, in order and at the device's pace: a pause after
// each data packet of a transfer, as a real terminal sleeps about 20 ms after each. A device
// serves one request at a time, so a request that comes while an answer is still going out
// waits until it is out. An answer whose data set the device first prepares (DeviceAnswer::
// prepareMs) starts only after that time, on a timer, so the event loop goes on meanwhile;
// requests that come then wait too. An endless answer (a fault) goes on until the next request
// comes, or the outbox stops.
class PacedOutbox : public QObject {
    Q_OBJECT

public:
    using Write = std::function<void(const QByteArray&)>;
    // Bytes the link holds that have not left yet: an endless answer waits while there are
    // many, so that a flood cannot fill the simulator's memory.
    using Backlog = std::function<qint64()>;

    // What serving one request gives: the device's answer, where its packets go, and what is
    // done once they are all out.
    struct Served {
        DeviceAnswer answer;
        Write write;
        std::function<void()> whenSent;
    };

    PacedOutbox(int pauseAfterDataMs, Backlog backlog, QObject* parent = nullptr);

    // Serves the request now, or once the answers before it are out; an endless answer ends
    // first.
    void Serve(std::function<Served()> request);
    // Drops what is still to be sent and every waiting request (the link is gone).
    void Stop();
    // Whether the device is preparing a data set for the answer at hand.
    bool Preparing() const { return preparing_; }

private:
    // Sends what may go now; false while packets or a pause are still ahead.
    bool sendSome();
    void serveWaiting();
    // After a pause or the preparation: sends on, then serves what waits once all is out.
    void goOn();

    int pauseAfterDataMs_;
    Backlog backlog_;
    QTimer timer_;
    // Ends the preparation of a data set; precise, as a coarse timer may end it early.
    QTimer prepareTimer_;
    QList<std::function<Served()>> waiting_;
    bool busy_ = false;
    bool preparing_ = false;
    QList<QByteArray> queue_;
    Write write_;
    std::function<void()> whenSent_;
    std::function<QByteArray(quint64)> endless_;
    int endlessIntervalMs_ = 0;
    quint64 endlessSent_ = 0;
};

} // namespace simulator
