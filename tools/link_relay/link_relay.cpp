/*
 * Runs the relay on one background thread that polls an eventfd used to wake it, the listening
 * socket, and both sockets of every relayed link. Callers change settings through Loop::change,
 * which edits the shared Settings under the mutex, bumps a generation number, wakes the thread and
 * waits until takeSettings, at the top of the next turn, has copied them in. The counters are
 * atomics that the thread updates and callers read without the lock. Only the thread touches
 * links_; it runs until the destructor sets stop or an exception ends it, whose text is kept as
 * the failure.
 */
#include "link_relay.h"

#include "platform/errors.h"
#include "relay_socket.h"
#include "relayed_link.h"

#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <list>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace relay {

namespace {

// A change of settings is taken in by the relay's thread within one turn of its loop; this
// only bounds the wait of a caller whose relay has stopped working.
constexpr auto ApplyTimeout = std::chrono::seconds(10);

// Copied by the thread each turn; cutsRequested is a running count compared with cutsDone_, so two
// CutLinks calls before one turn both count but links are cleared once.
struct Settings {
    std::chrono::microseconds delay{0};
    bool frozen = false;
    quint64 cutsRequested = 0;
    bool stop = false;
};

// Turns the remaining wait into ppoll's timespec, clamping a due time already past to zero so
// ppoll returns at once; 1.5 s gives {1, 500000000}.
timespec pollTimeout(Clock::duration wait) {
    const auto nanoseconds =
        std::max<qint64>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count());
    return {static_cast<time_t>(nanoseconds / 1000000000),
            static_cast<long>(nanoseconds % 1000000000)};
}

} // namespace

class LinkRelay::Loop {
public:
    // The thread starts in the body, once every member is ready; a failing eventfd throws before
    // any thread exists.
    Loop(Descriptor listener, const SocketAddress& target)
        : listener_(std::move(listener)), target_(target),
          wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (!wake_.valid()) {
            throw platform::SystemError(errno, QStringLiteral("eventfd"));
        }
        thread_ = std::thread([this] { run(); });
    }

    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // stop is set under the lock and the thread woken, so ppoll returns, takeSettings sees stop,
    // serve returns and join can finish.
    ~Loop() {
        {
            const std::lock_guard lock(mutex_);
            settings_.stop = true;
        }
        wake();
        thread_.join();
    }

    // Waits until the thread has taken in this edit's generation or has finished; finishing short
    // of it means the thread died, which is thrown with its failure text. With requested_ going
    // from 3 to 4, the wait ends once appliedGeneration_ reaches 4.
    template <typename Edit> void change(Edit edit) {
        std::unique_lock lock(mutex_);
        edit(settings_);
        const quint64 generation = ++requested_;
        wake();
        // wait_for releases the mutex while it waits, which is what lets takeSettings on the
        // thread take it.
        if (!applied_.wait_for(lock, ApplyTimeout,
                               [&] { return appliedGeneration_ >= generation || finished_; })) {
            throw platform::LoaderError(QStringLiteral("the link relay's thread does not answer"));
        }
        if (appliedGeneration_ < generation) {
            throw platform::LoaderError(
                QStringLiteral("the link relay has stopped: %1").arg(failure_));
        }
    }

    QString failure() const {
        const std::lock_guard lock(mutex_);
        return failure_;
    }

    // Updated by RelayedLink::Handle on the thread; callers read, reset and set the freeze fields
    // directly.
    Counters counters;
    // Set each turn from the number of links and zeroed when the thread ends, so OpenLinks needs
    // no lock.
    std::atomic<int> openLinks{0};

private:
    // Adds 1 to the eventfd counter; any non-zero count makes it readable and ends the thread's
    // ppoll.
    void wake() {
        const quint64 one = 1;
        // Best effort: a full counter already wakes the thread.
        [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
    }

    // links_ is cleared whether serve returned or threw, closing every socket; finished_ is set
    // last so a waiting change() wakes and sees the thread is gone.
    void run() {
        try {
            serve();
        } catch (const std::exception& error) {
            const std::lock_guard lock(mutex_);
            failure_ = QString::fromUtf8(error.what());
        }
        links_.clear();
        openLinks = 0;
        const std::lock_guard lock(mutex_);
        finished_ = true;
        applied_.notify_all();
    }

    // Takes in the settings callers changed; false when the relay is to stop.
    Settings takeSettings() {
        const std::lock_guard lock(mutex_);
        if (settings_.cutsRequested != cutsDone_) {
            cutsDone_ = settings_.cutsRequested;
            links_.clear();
        }
        if (!settings_.frozen) {
            for (RelayedLink& link : links_) {
                link.Release();
            }
        }
        openLinks = static_cast<int>(links_.size());
        // Every generation requested so far counts as applied, since each edit was made under this
        // same lock before it was released here.
        appliedGeneration_ = requested_;
        applied_.notify_all();
        // A copy, so the rest of the turn works from one set of values while callers may change
        // settings_.
        return settings_;
    }

    void serve() {
        std::vector<pollfd> polled;
        for (;;) {
            const Settings settings = takeSettings();
            if (settings.stop) {
                return;
            }
            const Clock::time_point now = Clock::now();
            polled.clear();
            // Order matters: the eventfd at 0, the listener at 1, then one pair per link from 2,
            // as the handling loop and the accept check below index them.
            polled.push_back({wake_.get(), POLLIN, 0});
            std::optional<Clock::time_point> next;
            // When frozen only the eventfd is polled, so nothing is read, written or accepted, yet
            // every socket stays open.
            if (!settings.frozen) {
                polled.push_back({listener_.get(), POLLIN, 0});
                for (const RelayedLink& link : links_) {
                    polled.push_back({link.ClientSocket(), link.ClientEvents(now), 0});
                    polled.push_back({link.ServerSocket(), link.ServerEvents(now), 0});
                    const std::optional<Clock::time_point> due = link.NextDue(now);
                    if (due && (!next || *due < *next)) {
                        next = due;
                    }
                }
            }
            // With no due time ppoll gets a null timeout and waits until a socket or the eventfd
            // is ready.
            const timespec timeout = pollTimeout(next ? *next - now : Clock::duration{});
            if (::ppoll(polled.data(), polled.size(), next ? &timeout : nullptr, nullptr) < 0) {
                if (errno == EINTR) {
                    // An interrupted ppoll starts a new turn, taking settings in again.
                    continue;
                }
                throw platform::SystemError(errno, QStringLiteral("ppoll"));
            }
            if ((polled.front().revents & POLLIN) != 0) {
                quint64 count = 0;
                // Reading empties the eventfd counter so it stops being readable.
                [[maybe_unused]] const ssize_t read = ::read(wake_.get(), &count, sizeof count);
            }
            if (settings.frozen) {
                continue;
            }
            // Starts at the first link pair; links_ has not changed since polled was built, so
            // pair i belongs to link i.
            std::size_t index = 2;
            for (RelayedLink& link : links_) {
                link.Handle(polled.at(index).revents, polled.at(index + 1).revents, settings.delay,
                            counters);
                index += 2;
            }
            // Closed links are removed only after all were handled, so the indexes stayed matched.
            links_.remove_if([](const RelayedLink& link) { return link.Closed(); });
            // A freeze reached at a round trip is written into settings_ so the next takeSettings
            // returns frozen, as Freeze() would.
            if (counters.freezeReached.load() && !settings.frozen) {
                const std::lock_guard lock(mutex_);
                settings_.frozen = true;
            }
            if ((polled.at(1).revents & POLLIN) != 0) {
                acceptLinks();
            }
        }
    }

    void acceptLinks() {
        // Accepts until the non-blocking listener has none left; ECONNABORTED is a client that
        // went before it was accepted.
        for (;;) {
            Descriptor client(
                ::accept4(listener_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!client.valid()) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ||
                    errno == ECONNABORTED) {
                    return;
                }
                throw platform::SystemError(errno, QStringLiteral("accept4"));
            }
            // Counted even when the target then refuses the link.
            counters.links.fetch_add(1, std::memory_order_relaxed);
            SendSmallWritesAtOnce(client.get());
            try {
                // StartConnect runs before emplace_back is entered, so when it throws, client
                // still owns the accepted socket and closes it at the end of this iteration.
                links_.emplace_back(std::move(client), StartConnect(target_));
            } catch (const platform::SystemError&) {
                // The target refused at once: the client's link closes, as it would had the
                // client dialled the target itself.
            }
        }
    }

    Descriptor listener_;
    SocketAddress target_;
    Descriptor wake_;
    std::list<RelayedLink> links_;
    // How many cut requests the thread has acted on; only the thread touches it.
    quint64 cutsDone_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable applied_;
    Settings settings_;
    quint64 requested_ = 0;
    // requested_ counts change() calls and appliedGeneration_ the last one takeSettings has taken
    // in; both only grow.
    quint64 appliedGeneration_ = 0;
    bool finished_ = false;
    QString failure_;

    std::thread thread_;
};

LinkRelay::LinkRelay(const QString& listenAddress, quint16 listenPort, const QString& targetHost,
                     quint16 targetPort) {
    // The target is resolved before the listener opens, so a bad target throws without a port ever
    // being bound.
    const SocketAddress target = ResolveAddress(targetHost, targetPort);
    Descriptor listener = ListenOn(NumericAddress(listenAddress, listenPort));
    // Read before the listener is moved into the Loop, since the Loop does not expose it.
    port_ = LocalPort(listener.get());
    loop_ = std::make_unique<Loop>(std::move(listener), target);
}

LinkRelay::~LinkRelay() = default;

void LinkRelay::SetDelay(std::chrono::microseconds delay) {
    loop_->change([delay](Settings& settings) { settings.delay = delay; });
}

void LinkRelay::Freeze() {
    loop_->change([](Settings& settings) { settings.frozen = true; });
}

void LinkRelay::Thaw() {
    loop_->change([this](Settings& settings) {
        settings.frozen = false;
        // Clears the round-trip trigger and its reached flag inside change, under the mutex, so
        // the next turn sees them together with frozen off.
        loop_->counters.freezeAtRoundTrip = 0;
        loop_->counters.freezeReached = false;
    });
}

void LinkRelay::FreezeAtRoundTrip(qint64 roundTrip, bool passRequest) {
    // Capturing by reference is sound because change() does not return until the edit has been
    // applied.
    loop_->change([&](Settings&) {
        loop_->counters.freezeReached = false;
        loop_->counters.freezePassesRequest = passRequest;
        loop_->counters.freezeAtRoundTrip = roundTrip;
    });
}

bool LinkRelay::FrozenAtRoundTrip() const {
    return loop_->counters.freezeReached.load();
}

void LinkRelay::CutLinks() {
    loop_->change([](Settings& settings) { ++settings.cutsRequested; });
}

RelayCounts LinkRelay::Counts() const {
    const Counters& counters = loop_->counters;
    return {counters.links.load(), counters.roundTrips.load(), counters.bytesToTarget.load(),
            counters.bytesToClients.load()};
}

void LinkRelay::ResetCounts() {
    Counters& counters = loop_->counters;
    // Written directly, without the mutex; a Handle running at the same moment may add to the
    // fresh zeros.
    counters.links = 0;
    counters.roundTrips = 0;
    counters.bytesToTarget = 0;
    counters.bytesToClients = 0;
}

int LinkRelay::OpenLinks() const {
    return loop_->openLinks.load();
}

QString LinkRelay::Failure() const {
    return loop_->failure();
}

} // namespace relay
