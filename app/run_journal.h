#pragma once

#include "load/run_record.h"

// The end of every load: its record goes to the run history, and after a failed or stopped
// run the school's failure command ([Monitor] OnFailure of the settings file) runs with it.
// Neither changes what the load did; what goes wrong with them is told on standard error.
// Gives the program's exit code: that of the load, except that an unattended load whose
// record cannot be written, or whose [Monitor] section is wrong, ends with
// exit_code::kUnattendedReported when it would have ended with exit_code::kNormal.
int FinishRun(const load::RunRecord& record, const QString& settingsFile, bool unattended,
              int exitCode);
