#pragma once

#include <QString>
#include <chrono>

namespace load {

// How live mode (--live) keeps its terminal session, from the optional section "Live" of the
// settings file:
//   ReconcileMinutes=<minutes>  a whole load of the terminal's log through the live session this
//                               often (besides at the start and after every reconnection), so
//                               that a sign-in pushed while the link or the loader was down lands
//                               all the same, 1 to 1440 (default 60)
//   SilenceSeconds=<seconds>    a link silent longer than this is taken for dead and
//                               reconnected, 5 to 3600 (default 30)
struct LiveSettings {
    int reconcileMinutes = 60;
    int silenceSeconds = 30;
};

// The wait before the next reconnection: the first after kFirstReconnectDelay, each next one
// twice as long, never longer than kLongestReconnectDelay. Fixed rather than set: a terminal
// serves one client at a time, and these bounds suit every school's network alike.
constexpr std::chrono::seconds kFirstReconnectDelay{1};
constexpr std::chrono::seconds kLongestReconnectDelay{60};

// A missing file, section or key gives the default; a malformed value is an InputError naming
// the file, the key and the value.
LiveSettings ReadLiveSettings(const QString& settingsFile);

} // namespace load
