#pragma once

// attendance-loader --status [--json]: tells on standard output how loads stand, from the run
// history and the [Monitor] section of the settings file the loads read, as text or as one
// JSON object. Needs no display, database or terminal, and may run beside a load. Gives the
// monitoring plugins' exit code: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN (no history, or the
// history or the settings cannot be read).
int ShowLoadStatus(bool json);
