#pragma once

#include "terminal/terminal_sdk.h"

namespace load {

// The terminal of a replay, which has none: the records come from archives. Every operation
// throws TerminalError, so that a replay that reached for a terminal would fail at once
// rather than dial, pause or clear one.
class ReplayTerminal : public terminal::TerminalSdk {
public:
    terminal::TerminalBool OpenTerminalLink(const QString& address, qint32 port) override;
    void QueryErrorCode(qint32& code) override;
    terminal::TerminalBool PrepareLogRead(qint32 M) override;
    terminal::TerminalBool NextFaceLogRecord(qint32 M, QString& enrolment, qint32& verification,
                                             qint32& mode, qint32& year, qint32& month, qint32& day,
                                             qint32& hour, qint32& minute, qint32& second,
                                             qint32& workCode, qint32& reserved,
                                             QString& reservedText) override;
    terminal::TerminalBool NextTextLogRecord(qint32 M, QString& enrolment, qint32& verification,
                                             qint32& mode, qint32& year, qint32& month, qint32& day,
                                             qint32& hour, qint32& minute, qint32& second,
                                             qint32& workCode) override;
    terminal::TerminalBool NextNumericLogRecord(qint32 M, qint32& recordingMachine,
                                                qint32& enrolment, qint32& enrolmentMachine,
                                                qint32& verification, qint32& mode, qint32& year,
                                                qint32& month, qint32& day, qint32& hour,
                                                qint32& minute) override;
    terminal::TerminalBool AfterReadStep1(qint32 M) override;
    terminal::TerminalBool AfterReadStep2(qint32 M) override;
    terminal::TerminalBool SetTerminalActive(qint32 M, terminal::TerminalBool flag) override;
    void CloseTerminalLink() override;
};

} // namespace load
