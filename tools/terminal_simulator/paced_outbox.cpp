#include "paced_outbox.h"

#include "terminal/network/byte_order.h"
#include "terminal/network/protocol_codes.h"

namespace simulator {

namespace {

// An endless answer sends no more while the link holds this many bytes not yet gone.
constexpr qint64 BacklogLimit = qint64(1) << 20;
// Packets of a flood sent in one go, and the wait before the next go.
constexpr int FloodBatch = 16;
constexpr int FloodPauseMs = 1;

bool isData(const QByteArray& packet) {
    return packet.size() >= 2 &&
           terminal::network::ReadU16(packet, 0) == terminal::network::code::Data;
}

} // namespace

PacedOutbox::PacedOutbox(int pauseAfterDataMs, Backlog backlog, QObject* parent)
    : QObject(parent), pauseAfterDataMs_(pauseAfterDataMs), backlog_(std::move(backlog)) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PacedOutbox::goOn);
    prepareTimer_.setSingleShot(true);
    prepareTimer_.setTimerType(Qt::PreciseTimer);
    connect(&prepareTimer_, &QTimer::timeout, this, [this]() {
        preparing_ = false;
        goOn();
    });
}

void PacedOutbox::goOn() {
    if (sendSome()) {
        serveWaiting();
    }
}

void PacedOutbox::Serve(std::function<Served()> request) {
    // The device is busy while it prepares, even for an endless answer still to come.
    if (endless_ && !preparing_) {
        // The next request ends an endless answer.
        endless_ = {};
        timer_.stop();
        busy_ = false;
    }
    waiting_.append(std::move(request));
    if (!busy_) {
        serveWaiting();
    }
}

void PacedOutbox::Stop() {
    timer_.stop();
    prepareTimer_.stop();
    waiting_.clear();
    queue_.clear();
    endless_ = {};
    whenSent_ = {};
    busy_ = false;
    preparing_ = false;
}

void PacedOutbox::serveWaiting() {
    while (!busy_ && !waiting_.isEmpty()) {
        Served served = waiting_.takeFirst()();
        busy_ = true;
        queue_ = std::move(served.answer.packets);
        write_ = std::move(served.write);
        whenSent_ = std::move(served.whenSent);
        endless_ = std::move(served.answer.endless);
        endlessIntervalMs_ = served.answer.endlessIntervalMs;
        endlessSent_ = 0;
        if (served.answer.prepareMs > 0) {
            // Nothing goes out before the data set is ready; the timer sends the answer then.
            preparing_ = true;
            prepareTimer_.start(served.answer.prepareMs);
            return;
        }
        sendSome();
    }
}

bool PacedOutbox::sendSome() {
    while (!queue_.isEmpty()) {
        const QByteArray packet = queue_.takeFirst();
        write_(packet);
        if (pauseAfterDataMs_ > 0 && isData(packet)) {
            timer_.start(pauseAfterDataMs_);
            return false;
        }
    }
    if (endless_ && !waiting_.isEmpty()) {
        // A request came while the device prepared this answer: it ends the endless part now.
        endless_ = {};
    }
    if (endless_) {
        const int count = endlessIntervalMs_ > 0 ? 1 : FloodBatch;
        // A write may stop the outbox (a link closed by a fault), which ends the answer too.
        for (int sent = 0; sent < count && endless_ && backlog_() < BacklogLimit; ++sent) {
            write_(endless_(endlessSent_++));
        }
        if (endless_) {
            timer_.start(endlessIntervalMs_ > 0 ? endlessIntervalMs_ : FloodPauseMs);
            return false;
        }
    }
    busy_ = false;
    if (whenSent_) {
        const std::function<void()> done = std::move(whenSent_);
        whenSent_ = {};
        done();
    }
    return true;
}

} // namespace simulator
