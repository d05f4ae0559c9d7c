/*
 * Writes events to the terminal simulator on a fixed schedule and times how long live mode takes
 * to print the line for each one. One event loop drives everything. A single-shot timer writes
 * events as they come due, live mode's output is parsed whenever it is readable, and a periodic
 * watch gives events up and checks for a stop or for live mode's end. Every event's written and
 * told times are kept in nanoseconds from one clock. Once every event is fed and none is still
 * waiting, the loop ends and the latencies and losses go into the LiveResult.
 */
#include "live_feed.h"

#include "live_events.h"
#include "load/download_run.h"
#include "simulator_process.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTimer>
#include <cstdio>

namespace bench::live {

namespace {

// How often the wait looks for events given up, live mode's end and a stop.
constexpr int WatchIntervalMs = 50;

// The state of one run of the feed; all on the thread of its event loop.
class Feed {
public:
    Feed(SimulatorProcess& simulator, QProcess& live, const school::TerminalLog& events,
         const FeedPace& pace, LiveResult& result)
        : simulator_(simulator), live_(live), events_(events), pace_(pace), result_(result),
          written_(events.records.size(), -1), told_(events.records.size(), -1),
          givenUp_(events.records.size(), false) {
        // Keys are the heads live mode prints before ': '. If two events had the same head, only
        // the last index would be kept.
        for (qsizetype i = 0; i < events.records.size(); ++i) {
            byKey_.insert(load::EventLineHead(events.records.at(i)), i);
        }
    }

    void Run(const std::function<bool()>& stopRequested) {
        live_.setReadChannel(QProcess::StandardOutput);
        QTimer feedTimer;
        feedTimer.setSingleShot(true);
        feedTimer.setTimerType(Qt::PreciseTimer);
        QTimer watch;
        watch.setInterval(WatchIntervalMs);
        // Rearms itself for the next event's due time, truncated to milliseconds. If it fires
        // early, feedDue writes nothing and the timer rearms again.
        QObject::connect(&feedTimer, &QTimer::timeout, &loop_, [&] {
            feedDue();
            if (next_ < events_.records.size()) {
                feedTimer.start(static_cast<int>(
                    std::max<qint64>(0, (dueNs(next_) - clock_.nsecsElapsed()) / 1000000)));
            }
            quitWhenDone();
        });
        QObject::connect(&live_, &QProcess::readyReadStandardOutput, &loop_, [this] {
            readTold();
            quitWhenDone();
        });
        // Lines are read here too, so that a stop or a give-up judges the latest state.
        QObject::connect(&watch, &QTimer::timeout, &loop_, [&] {
            readTold();
            if (stopRequested()) {
                loop_.quit();
                return;
            }
            if (live_.state() == QProcess::NotRunning) {
                std::fprintf(stderr, "live_bench: live mode ended while events were fed\n");
                loop_.quit();
                return;
            }
            giveUpOverdue();
            quitWhenDone();
        });
        clock_.start();
        feedTimer.start(0);
        watch.start();
        loop_.exec();
        // Lines that arrived after the loop quit still count.
        readTold();

        // Latency is the told time minus the written time, in milliseconds. An event never fed,
        // never told, or given up counts as lost, even if it was told later.
        for (qsizetype i = 0; i < events_.records.size(); ++i) {
            if (told_.at(i) >= 0 && !givenUp_.at(i)) {
                result_.latencies.append(double(told_.at(i) - written_.at(i)) / 1e6);
            } else {
                ++result_.lost;
            }
        }
    }

private:
    qint64 dueNs(qsizetype index) const {
        // At rate 10, event 3 is due 300 ms after the start.
        return static_cast<qint64>(double(index) * 1e9 / pace_.rate);
    }

    void feedDue() {
        // Catches up on every event already due, so a late timer writes several events at once.
        while (next_ < events_.records.size() && clock_.nsecsElapsed() >= dueNs(next_)) {
            const qsizetype index = next_++;
            written_[index] = clock_.nsecsElapsed();
            // Counting the event as waiting before the write stops quitWhenDone from ending the
            // loop early.
            ++waiting_;
            if (!simulator_.WriteRecord(events_.records.at(index))) {
                // It is given up in time like any event never told.
                std::fprintf(stderr, "live_bench: the simulator did not take event %lld\n",
                             static_cast<long long>(index + 1));
            }
        }
    }

    void readTold() {
        // Taken once, before any line is read, so all lines of one read share this time.
        const qint64 now = clock_.nsecsElapsed();
        while (live_.canReadLine()) {
            const QString line = QString::fromUtf8(live_.readLine()).trimmed();
            if (!line.startsWith(QLatin1String("event "))) {
                // A reconciliation's summary line.
                continue;
            }
            const qsizetype colon = line.indexOf(QLatin1String(": "));
            const qsizetype index = colon < 0 ? -1 : byKey_.value(line.left(colon), -1);
            // Rejects an unknown head, an event not yet fed, or a second line for the same event.
            if (index < 0 || written_.at(index) < 0 || told_.at(index) >= 0) {
                ++result_.unexpectedLines;
                std::fprintf(stderr, "live_bench: unexpected line from live mode: %s\n",
                             qPrintable(line));
                continue;
            }
            told_[index] = now;
            // A given-up event has already left waiting_, so it is only counted as told late.
            if (givenUp_.at(index)) {
                ++result_.toldLate;
            } else {
                --waiting_;
            }
            if (line.mid(colon + 2) != ExpectedSummary(events_.rows.at(index))) {
                ++result_.wrongSummaries;
                std::fprintf(stderr, "live_bench: %s (expected: %s)\n", qPrintable(line),
                             qPrintable(ExpectedSummary(events_.rows.at(index))));
            }
        }
    }

    void giveUpOverdue() {
        const qint64 limit =
            clock_.nsecsElapsed() -
            std::chrono::duration_cast<std::chrono::nanoseconds>(pace_.giveUp).count();
        // Only fed events are checked. One written at t is given up once the clock passes t plus
        // giveUp.
        for (qsizetype i = 0; i < next_; ++i) {
            if (told_.at(i) < 0 && !givenUp_.at(i) && written_.at(i) < limit) {
                givenUp_[i] = true;
                --waiting_;
                std::fprintf(stderr, "live_bench: event %lld (%s) not told within %lld ms\n",
                             static_cast<long long>(i + 1),
                             qPrintable(load::EventLineHead(events_.records.at(i))),
                             static_cast<long long>(pace_.giveUp.count()));
            }
        }
    }

    void quitWhenDone() {
        // All events are fed, and each one is either told or given up.
        if (next_ == events_.records.size() && waiting_ == 0) {
            loop_.quit();
        }
    }

    SimulatorProcess& simulator_;
    QProcess& live_;
    const school::TerminalLog& events_;
    FeedPace pace_;
    LiveResult& result_;
    QEventLoop loop_;
    QElapsedTimer clock_;
    QHash<QString, qsizetype> byKey_;
    qsizetype next_ = 0;
    qsizetype waiting_ = 0; // fed, neither told nor given up
    QList<qint64> written_; // ns from the start, -1 before it is fed
    QList<qint64> told_;
    QList<bool> givenUp_;
};

} // namespace

void FeedAndTime(SimulatorProcess& simulator, QProcess& live, const school::TerminalLog& events,
                 const FeedPace& pace, const std::function<bool()>& stopRequested,
                 LiveResult& result) {
    Feed feed(simulator, live, events, pace, result);
    feed.Run(stopRequested);
}

} // namespace bench::live
