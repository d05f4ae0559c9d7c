#pragma once

// The program's exit codes, one place for all of its modes; README.md ("Running it") lists
// them for the people who schedule and watch it.
namespace exit_code {

// A load (the program without options).
constexpr int kNormal = 0;             // nothing reported, or another copy was running
constexpr int kGuardFailed = 1;        // the single-instance block could not be made
constexpr int kUnattendedReported = 2; // without a display: a message or an error was reported
constexpr int kStopped = 4;            // stopped by a signal before it ended
constexpr int kLiveModeRunning = 5;    // live mode of this executable runs: nothing loaded

// The setup check (--check). The codes monitoring tools take for OK, WARNING and CRITICAL.
constexpr int kCheckPassed = 0; // every check OK
constexpr int kCheckWarned = 1; // warnings, no failure: a load runs
constexpr int kCheckFailed = 2; // a check failed: a load would fail too

// --status, by the monitoring plugins' convention (StatusLevel, load_status.h).
constexpr int kStatusOk = 0;
constexpr int kStatusWarning = 1;
constexpr int kStatusCritical = 2;
constexpr int kStatusUnknown = 3;

// A replay of archives (--replay).
constexpr int kReplayDone = 0;   // the records loaded and committed
constexpr int kReplayFailed = 2; // an archive refused or the load failed: nothing loaded

// Live mode (--live).
constexpr int kLiveEnded = 0;  // stopped by a signal, its work committed or rolled back
constexpr int kLiveFailed = 2; // its settings or the database could not be made ready
constexpr int kLiveBusy = 3;   // another copy of this executable (a load) holds the place
// The terminal refused the registration for events: no retry mends it, so the service is not
// started again for it (RestartPreventExitStatus=).
constexpr int kLiveNoEvents = 6;

// Wrong options on the command line.
constexpr int kUsage = 64;

} // namespace exit_code
