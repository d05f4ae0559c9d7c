#pragma once

#include <QString>

namespace load {

// The loader's state folder, where it keeps what outlives a run (its run history):
// - under systemd, $STATE_DIRECTORY (the service's StateDirectory=); the first path when it
//   names several, separated by ':';
// - otherwise $XDG_STATE_HOME/attendance-loader;
// - otherwise ~/.local/state/attendance-loader.
// Throws platform::InputError naming the variable when the one that counts is not an absolute
// path (or, for the default, when HOME is not one).
QString StateFolder();

// The run history in the state folder: one JSON object per line.
QString HistoryFile();

} // namespace load
