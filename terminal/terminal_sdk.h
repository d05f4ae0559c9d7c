#pragma once

#include "log_report.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace terminal {

class TerminalClock;

// The terminal library answers with 16-bit booleans: 0 is False, any other value True.
using TerminalBool = qint16;
constexpr TerminalBool TerminalFalse = 0;
constexpr TerminalBool TerminalTrue = -1;
inline bool IsTrue(TerminalBool value) {
    return value != 0;
}

// The ten operations the download uses of an attendance terminal, with the terminal
// library's argument orders and out values. M is the machine number. An operation that fails
// below the level of its answer (the link, the library) throws platform::TerminalError; a
// False answer is no error.
class TerminalSdk {
public:
    TerminalSdk() = default;
    TerminalSdk(const TerminalSdk&) = delete;
    TerminalSdk& operator=(const TerminalSdk&) = delete;
    virtual ~TerminalSdk() = default;

    // Opens the link to the terminal at the address on the port. True: the link is open.
    virtual TerminalBool OpenTerminalLink(const QString& address, qint32 port) = 0;
    // The code of the failed open.
    virtual void QueryErrorCode(qint32& code) = 0;
    // Readies the attendance records for fetching. True: records can be fetched.
    virtual TerminalBool PrepareLogRead(qint32 M) = 0;

    // Each call that answers True delivers the next record; False ends the records. Besides
    // the enrolment (user id), the in/out mode and the moment, a record gives how the user was
    // verified (0 password, 1 fingerprint, 2 card, 15 face) and, where the fetch has them, the
    // work code the user keyed in and fields the terminal keeps reserved; the numeric fetch
    // gives the number of the machine that recorded it and of the one the user was enrolled on.
    virtual TerminalBool NextFaceLogRecord(qint32 M, QString& enrolment, qint32& verification,
                                           qint32& mode, qint32& year, qint32& month, qint32& day,
                                           qint32& hour, qint32& minute, qint32& second,
                                           qint32& workCode, qint32& reserved,
                                           QString& reservedText) = 0;
    virtual TerminalBool NextTextLogRecord(qint32 M, QString& enrolment, qint32& verification,
                                           qint32& mode, qint32& year, qint32& month, qint32& day,
                                           qint32& hour, qint32& minute, qint32& second,
                                           qint32& workCode) = 0;
    // The numeric fetch gives no seconds.
    virtual TerminalBool NextNumericLogRecord(qint32 M, qint32& recordingMachine, qint32& enrolment,
                                              qint32& enrolmentMachine, qint32& verification,
                                              qint32& mode, qint32& year, qint32& month,
                                              qint32& day, qint32& hour, qint32& minute) = 0;

    // The two steps run after the records have been committed, in this order. Step 1 ends the
    // read on the terminal: it frees the buffer the terminal prepared the records in, and
    // clears the log that was read when the load is to clear it. Step 2 makes the terminal
    // refresh its data, which step 1 may have changed.
    virtual TerminalBool AfterReadStep1(qint32 M) = 0;
    virtual TerminalBool AfterReadStep2(qint32 M) = 0;
    virtual TerminalBool SetTerminalActive(qint32 M, TerminalBool flag) = 0;
    virtual void CloseTerminalLink() = 0;

    // What a terminal can tell beyond the ten operations; one that cannot keeps the defaults.
    // A fetch may also throw platform::UnreadableRecordError for a record it cannot deliver; it
    // has then moved past that record, and the load goes on with the next.

    // The terminal's clock, when it keeps one (nullptr when not): the load checks it.
    virtual TerminalClock* Clock() { return nullptr; }
    // The bytes of the record the last fetch delivered or could not deliver, as the terminal
    // keeps it; empty when not known.
    virtual QByteArray LastRecordBytes() const { return {}; }
    // What the terminal told of its log when it readied its records.
    virtual LogReport LastLogReport() const { return {}; }
    // Keeps the terminal's log after this read, although it was to be cleared after the load:
    // some of its records could not be loaded, and must not go without a copy. True when a
    // clear was to follow and now will not.
    virtual bool KeepLogAfterRead() { return false; }
};

// Makes the terminal object of a load window; the program and the tests each choose theirs.
using TerminalFactory = std::function<std::unique_ptr<TerminalSdk>()>;

} // namespace terminal
