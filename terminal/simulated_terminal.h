#pragma once

#include "device_image.h"
#include "terminal_clock.h"
#include "terminal_sdk.h"

#include <QList>
#include <QStringList>
#include <optional>

namespace terminal {

// A terminal in memory that answers the ten operations from a list of records (a device
// image), and keeps a clock: the computer's wall clock moved by an offset. Its faults can be
// set to see how the download meets a terminal that fails. It writes down every operation
// called, in order.
class SimulatedTerminal : public TerminalSdk, public TerminalClock {
public:
    explicit SimulatedTerminal(QList<DeviceRecord> records);

    struct Faults {
        std::optional<qint32> connectErrorCode; // the connect answers False with this code
        bool prepareAnswersFalse = false;
        std::optional<int> fetchThrowsAfter; // records delivered before a fetch fails
        bool afterReadThrows = false;
        qint64 clockAheadSeconds = 0; // the clock runs this far ahead (negative: behind)
        bool clockUnanswered = false; // the time is neither told nor set
        bool clockThrows = false;     // the link fails at the time requests
    };
    Faults faults;

    QStringList Calls() const { return calls_; }
    QString ConnectedAddress() const { return address_; }
    qint32 ConnectedPort() const { return port_; }

    TerminalBool OpenTerminalLink(const QString& address, qint32 port) override;
    void QueryErrorCode(qint32& code) override;
    TerminalBool PrepareLogRead(qint32 M) override;
    TerminalBool NextFaceLogRecord(qint32 M, QString& enrolment, qint32& verification, qint32& mode,
                                   qint32& year, qint32& month, qint32& day, qint32& hour,
                                   qint32& minute, qint32& second, qint32& workCode,
                                   qint32& reserved, QString& reservedText) override;
    TerminalBool NextTextLogRecord(qint32 M, QString& enrolment, qint32& verification, qint32& mode,
                                   qint32& year, qint32& month, qint32& day, qint32& hour,
                                   qint32& minute, qint32& second, qint32& workCode) override;
    TerminalBool NextNumericLogRecord(qint32 M, qint32& recordingMachine, qint32& enrolment,
                                      qint32& enrolmentMachine, qint32& verification, qint32& mode,
                                      qint32& year, qint32& month, qint32& day, qint32& hour,
                                      qint32& minute) override;
    TerminalBool AfterReadStep1(qint32 M) override;
    TerminalBool AfterReadStep2(qint32 M) override;
    TerminalBool SetTerminalActive(qint32 M, TerminalBool flag) override;
    void CloseTerminalLink() override;

    TerminalClock* Clock() override { return this; }
    std::optional<platform::DateTime> ReadTerminalTime() override;
    bool SetTerminalTime(platform::DateTime moment) override;
    // The clock's time now, as the terminal would tell it, whatever its faults.
    platform::DateTime ClockTime() const;

private:
    // The next record, or none at the end; counts deliveries for the fetch fault.
    const DeviceRecord* next(const char* operation, qint32 M);
    TerminalBool textRecord(const char* operation, qint32 M, QString& enrolment,
                            qint32& verification, qint32& mode, qint32& year, qint32& month,
                            qint32& day, qint32& hour, qint32& minute, qint32& second,
                            qint32& workCode);
    void call(const QString& operation);

    QList<DeviceRecord> records_;
    QStringList calls_;
    QString address_;
    qint32 port_ = 0;
    qint32 errorCode_ = 0;
    qsizetype position_ = 0;
    bool prepared_ = false;
};

} // namespace terminal
