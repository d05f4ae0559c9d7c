/*
 * Hands every terminal operation to the held terminal, except opening and closing the link.
 * OpenTerminalLink never dials: it reports whether live mode's link is open at that moment,
 * through linkOpen_. CloseTerminalLink leaves the link up. Every other call, from the log read
 * through its after-read steps to the clock and report queries, goes to held_ with its arguments
 * and results unchanged. held_ is a reference, so the held terminal must outlive this object.
 */
#include "held_link_terminal.h"

namespace load {

// The address and port are ignored. The answer rests only on linkOpen_ at the moment of the call,
// so the same object can answer False on one load and True on the next.
terminal::TerminalBool HeldLinkTerminal::OpenTerminalLink(const QString& /*address*/,
                                                          qint32 /*port*/) {
    return linkOpen_() ? terminal::TerminalTrue : terminal::TerminalFalse;
}

// After a False from OpenTerminalLink, the code returned is whatever the held terminal last
// recorded, since this object keeps no error of its own.
void HeldLinkTerminal::QueryErrorCode(qint32& code) {
    held_.QueryErrorCode(code);
}

terminal::TerminalBool HeldLinkTerminal::PrepareLogRead(qint32 M) {
    // M and the result pass through untouched. Any machine selection or state the read needs lives
    // in the held terminal.
    return held_.PrepareLogRead(M);
}

terminal::TerminalBool
HeldLinkTerminal::NextFaceLogRecord(qint32 M, QString& enrolment, qint32& verification,
                                    qint32& mode, qint32& year, qint32& month, qint32& day,
                                    qint32& hour, qint32& minute, qint32& second, qint32& workCode,
                                    qint32& reserved, QString& reservedText) {
    return held_.NextFaceLogRecord(M, enrolment, verification, mode, year, month, day, hour, minute,
                                   second, workCode, reserved, reservedText);
}

terminal::TerminalBool HeldLinkTerminal::NextTextLogRecord(qint32 M, QString& enrolment,
                                                           qint32& verification, qint32& mode,
                                                           qint32& year, qint32& month, qint32& day,
                                                           qint32& hour, qint32& minute,
                                                           qint32& second, qint32& workCode) {
    return held_.NextTextLogRecord(M, enrolment, verification, mode, year, month, day, hour, minute,
                                   second, workCode);
}

terminal::TerminalBool
HeldLinkTerminal::NextNumericLogRecord(qint32 M, qint32& recordingMachine, qint32& enrolment,
                                       qint32& enrolmentMachine, qint32& verification, qint32& mode,
                                       qint32& year, qint32& month, qint32& day, qint32& hour,
                                       qint32& minute) {
    return held_.NextNumericLogRecord(M, recordingMachine, enrolment, enrolmentMachine,
                                      verification, mode, year, month, day, hour, minute);
}

terminal::TerminalBool HeldLinkTerminal::AfterReadStep1(qint32 M) {
    return held_.AfterReadStep1(M);
}

terminal::TerminalBool HeldLinkTerminal::AfterReadStep2(qint32 M) {
    return held_.AfterReadStep2(M);
}

terminal::TerminalBool HeldLinkTerminal::SetTerminalActive(qint32 M, terminal::TerminalBool flag) {
    return held_.SetTerminalActive(M, flag);
}

void HeldLinkTerminal::CloseTerminalLink() {
    // Live mode goes on using the link after the load.
}

// The pointer is the one the held terminal returns, so its lifetime follows the held terminal, not
// this object.
terminal::TerminalClock* HeldLinkTerminal::Clock() {
    return held_.Clock();
}

QByteArray HeldLinkTerminal::LastRecordBytes() const {
    return held_.LastRecordBytes();
}

terminal::LogReport HeldLinkTerminal::LastLogReport() const {
    return held_.LastLogReport();
}

// Whether the log stays after a read is the held terminal's answer, not a choice made here.
bool HeldLinkTerminal::KeepLogAfterRead() {
    return held_.KeepLogAfterRead();
}

} // namespace load
