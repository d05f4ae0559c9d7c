#include "log_reservation.h"

#include "firebird_fixture.h"
#include "platform/errors.h"

#include <QDeadlineTimer>
#include <QThread>
#include <chrono>

bool WaitForLogReservation(const TestDatabase& database, int timeoutMs) {
    auto probe = database.Connect();
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        try {
            probe->StartTransaction({std::chrono::seconds(1), {QStringLiteral("TCHLOG")}});
            probe->Rollback();
        } catch (const platform::DatabaseError&) {
            // Refused: the log is reserved by another transaction, which is what is waited for.
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}
