/*
 * Polls the relay's counts every 20 ms until the link is open and its round-trip count has stayed
 * the same for quietMs.
 */
#include "quiet_link.h"

#include "link_relay.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

std::optional<qint64> WaitForQuietLink(const relay::LinkRelay& link, int quietMs, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    qint64 seen = -1;
    QElapsedTimer quiet;
    quiet.start();
    while (!deadline.hasExpired()) {
        const relay::RelayCounts counts = link.Counts();
        // A closed link or a new round trip restarts the quiet clock. seen is -1 while the link is
        // closed, so a link that opens counts as a change.
        if (counts.links == 0 || counts.roundTrips != seen) {
            seen = counts.links == 0 ? -1 : counts.roundTrips;
            quiet.restart();
        } else if (quiet.elapsed() >= quietMs) {
            return seen;
        }
        QThread::msleep(20);
    }
    return std::nullopt;
}
