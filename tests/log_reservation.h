#pragma once

class TestDatabase;

// Waits until some transaction holds the teacher log (TCHLOG) reserved, as a load does while it
// runs: a reservation of the test's own is then refused. False when none did within the wait.
bool WaitForLogReservation(const TestDatabase& database, int timeoutMs = 30000);
