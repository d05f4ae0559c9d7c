#pragma once

class LoadSteps;

// The program's start-up sequence: admits one copy per executable and user, creates the
// load window (which runs the load), shows it and runs until it closes. Returns the exit
// code: 0 for a normal end and a start refused beside another load, 5 for a start refused
// beside live mode (told on standard error), 1 when the single-instance block cannot be
// created, without a display 2 when any message or error box was reported (or the run history
// could not be written), and 4 when a stop signal (app/stop_signals.h) ended it; a stop also
// closes the window and every box at once. Every run but a refused start ends with its record
// in the run history, and, when it failed or was stopped, the school's failure command
// (FinishRun, run_journal.h).
int RunAttendanceLoader(int argc, char** argv, LoadSteps& steps);
