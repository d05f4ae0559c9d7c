#pragma once

#include <QStringList>

// attendance-loader --replay <archive>...: loads the records of archive files (the loader's
// copies of earlier downloads) into the school database named by the settings file, as a load
// would have loaded them from the terminal: the same posting rules, one transaction for every
// file, oldest first, and the same summary line on standard output. No terminal is contacted
// and no window shown. Every file is read and checked before the database is asked: one that
// is damaged is refused, naming it and the line, and nothing is loaded. Returns the exit code
// (exit_code::kReplay*).
int RunReplay(const QStringList& archives, const QString& settingsFile);
