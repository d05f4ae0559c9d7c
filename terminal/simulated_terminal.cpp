/*
 * Plays a terminal from a fixed list of records for the download code to run against. Every
 * operation first appends its name, and the machine number where it has one, to calls_, so tests
 * can check the order of calls. PrepareLogRead must succeed before the fetches deliver anything.
 * next then walks position_ through the records, and the three fetch kinds fill their out values
 * from each record. The clock is the computer's clock moved by faults.clockAheadSeconds, and
 * setting the time only changes that offset. Fields of faults make single operations answer False,
 * throw or stay silent.
 */
#include "simulated_terminal.h"

#include "platform/errors.h"

namespace terminal {

namespace {
// The fields every fetch delivers alike.
void deliver(const DeviceRecord& record, qint32& mode, qint32& year, qint32& month, qint32& day,
             qint32& hour, qint32& minute) {
    mode = record.mode;
    year = record.year;
    month = record.month;
    day = record.day;
    hour = record.hour;
    minute = record.minute;
}
} // namespace

SimulatedTerminal::SimulatedTerminal(QList<DeviceRecord> records) : records_(std::move(records)) {}

void SimulatedTerminal::call(const QString& operation) {
    calls_.append(operation);
}

TerminalBool SimulatedTerminal::OpenTerminalLink(const QString& address, qint32 port) {
    call(QStringLiteral("OpenTerminalLink"));
    address_ = address;
    // The address and port are kept even when the connect fault makes the open fail.
    port_ = port;
    if (faults.connectErrorCode) {
        // The code is kept so a later QueryErrorCode reports it.
        errorCode_ = *faults.connectErrorCode;
        return TerminalFalse;
    }
    return TerminalTrue;
}

void SimulatedTerminal::QueryErrorCode(qint32& code) {
    call(QStringLiteral("QueryErrorCode"));
    code = errorCode_;
}

TerminalBool SimulatedTerminal::PrepareLogRead(qint32 M) {
    call(QStringLiteral("PrepareLogRead %1").arg(M));
    // A False answer leaves prepared_ and position_ as they were, and an empty record list answers
    // False like a terminal with nothing to read.
    if (faults.prepareAnswersFalse || records_.isEmpty()) {
        return TerminalFalse;
    }
    prepared_ = true;
    position_ = 0;
    return TerminalTrue;
}

const DeviceRecord* SimulatedTerminal::next(const char* operation, qint32 M) {
    call(QStringLiteral("%1 %2").arg(QLatin1String(operation)).arg(M));
    // Before a successful prepare, or past the last record, the fetch answers False; the call is
    // still logged.
    if (!prepared_ || position_ >= records_.size()) {
        return nullptr;
    }
    // The fault is checked before advancing. With fetchThrowsAfter set to 2, records 0 and 1 are
    // delivered and the third fetch throws, as does every later one, because position_ stays at 2.
    if (faults.fetchThrowsAfter && position_ >= *faults.fetchThrowsAfter) {
        throw platform::TerminalError(
            QStringLiteral("The terminal stopped answering after %1 records").arg(position_));
    }
    // The position moves past the record before any caller can reject it, so a fetch that then
    // throws UnreadableRecordError has already moved past that record.
    return &records_.at(position_++);
}

TerminalBool SimulatedTerminal::NextFaceLogRecord(qint32 M, QString& enrolment,
                                                  qint32& verification, qint32& mode, qint32& year,
                                                  qint32& month, qint32& day, qint32& hour,
                                                  qint32& minute, qint32& second, qint32& workCode,
                                                  qint32& reserved, QString& reservedText) {
    if (!IsTrue(textRecord("NextFaceLogRecord", M, enrolment, verification, mode, year, month, day,
                           hour, minute, second, workCode))) {
        return TerminalFalse;
    }
    // The reserved outputs are always delivered empty.
    reserved = 0;
    reservedText.clear();
    return TerminalTrue;
}

TerminalBool SimulatedTerminal::NextTextLogRecord(qint32 M, QString& enrolment,
                                                  qint32& verification, qint32& mode, qint32& year,
                                                  qint32& month, qint32& day, qint32& hour,
                                                  qint32& minute, qint32& second,
                                                  qint32& workCode) {
    return textRecord("NextTextLogRecord", M, enrolment, verification, mode, year, month, day, hour,
                      minute, second, workCode);
}

// The face fetch delivers what the text fetch does, and two outputs more.
TerminalBool SimulatedTerminal::textRecord(const char* operation, qint32 M, QString& enrolment,
                                           qint32& verification, qint32& mode, qint32& year,
                                           qint32& month, qint32& day, qint32& hour, qint32& minute,
                                           qint32& second, qint32& workCode) {
    const DeviceRecord* record = next(operation, M);
    if (record == nullptr) {
        return TerminalFalse;
    }
    enrolment = record->enrolment;
    // The simulated records carry no verification or work code, so both are reported as 0.
    verification = workCode = 0;
    deliver(*record, mode, year, month, day, hour, minute);
    second = record->second;
    return TerminalTrue;
}

TerminalBool SimulatedTerminal::NextNumericLogRecord(qint32 M, qint32& recordingMachine,
                                                     qint32& enrolment, qint32& enrolmentMachine,
                                                     qint32& verification, qint32& mode,
                                                     qint32& year, qint32& month, qint32& day,
                                                     qint32& hour, qint32& minute) {
    const DeviceRecord* record = next("NextNumericLogRecord", M);
    if (record == nullptr) {
        return TerminalFalse;
    }
    bool numeric = false;
    // The id is parsed in base 10, so "007" gives 7 while "A12" is rejected.
    enrolment = record->enrolment.toInt(&numeric, 10);
    if (!numeric) {
        throw platform::UnreadableRecordError(
            QStringLiteral("its user id '%1' is not a number").arg(record->enrolment));
    }
    // Machine numbers and the verification method are not kept per record, so they are 0.
    recordingMachine = enrolmentMachine = verification = 0;
    deliver(*record, mode, year, month, day, hour, minute);
    return TerminalTrue;
}

TerminalBool SimulatedTerminal::AfterReadStep1(qint32 M) {
    call(QStringLiteral("AfterReadStep1 %1").arg(M));
    if (faults.afterReadThrows) {
        throw platform::TerminalError(QStringLiteral("The terminal did not free its buffer"));
    }
    return TerminalTrue;
}

TerminalBool SimulatedTerminal::AfterReadStep2(qint32 M) {
    call(QStringLiteral("AfterReadStep2 %1").arg(M));
    return TerminalTrue;
}

TerminalBool SimulatedTerminal::SetTerminalActive(qint32 M, TerminalBool flag) {
    // The flag is logged as its number, so TerminalTrue appears as -1.
    call(QStringLiteral("SetTerminalActive %1 %2").arg(M).arg(flag));
    return TerminalTrue;
}

void SimulatedTerminal::CloseTerminalLink() {
    call(QStringLiteral("CloseTerminalLink"));
}

// The clock's faults are not applied here, so tests can always see the time the clock holds.
platform::DateTime SimulatedTerminal::ClockTime() const {
    return SecondsLater(ComputerClock(), faults.clockAheadSeconds);
}

std::optional<platform::DateTime> SimulatedTerminal::ReadTerminalTime() {
    call(QStringLiteral("ReadTerminalTime"));
    if (faults.clockThrows) {
        throw platform::TerminalError(QStringLiteral("The terminal did not tell its time"));
    }
    if (faults.clockUnanswered) {
        return std::nullopt;
    }
    // A terminal tells whole seconds.
    const QDateTime now = ClockTime().ToQDateTime();
    // Milliseconds are subtracted, so 10:00:05.730 is told as 10:00:05.
    return platform::DateTime::FromQDateTime(now.addMSecs(-now.time().msec()));
}

bool SimulatedTerminal::SetTerminalTime(platform::DateTime moment) {
    call(QStringLiteral("SetTerminalTime %1")
             .arg(moment.ToQDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
    if (faults.clockThrows) {
        throw platform::TerminalError(QStringLiteral("The terminal did not take the time"));
    }
    if (faults.clockUnanswered) {
        return false;
    }
    // The offset is taken from the computer's clock, so setting a moment 90 s ahead makes
    // clockAheadSeconds 90, and later readings run from there.
    faults.clockAheadSeconds = SecondsBetween(ComputerClock(), moment);
    return true;
}

} // namespace terminal
