#pragma once

#include "terminal/terminal_sdk.h"

#include <functional>

namespace load {

// The terminal of live mode's session as a whole load sees it: a terminal::TerminalSdk that
// hands every operation to the terminal whose link live mode holds open, except the link's own
// opening and closing. A terminal serves one client at a time, so a load through live mode's
// session (the reconciliation) must not dial it again, nor hang up the link live mode goes on
// using after the load. OpenTerminalLink answers True while the held link is open and False
// when it is not (live mode reconnects it on its own schedule; QueryErrorCode then tells the held
// terminal's code); CloseTerminalLink does nothing. Everything else, the clock, the last record's
// bytes, the log report and keeping the log after a read included, is the held terminal's.
class HeldLinkTerminal : public terminal::TerminalSdk {
public:
    // linkOpen tells whether live mode's link to held is open at the moment it is asked.
    HeldLinkTerminal(terminal::TerminalSdk& held, std::function<bool()> linkOpen)
        : held_(held), linkOpen_(std::move(linkOpen)) {}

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

    terminal::TerminalClock* Clock() override;
    QByteArray LastRecordBytes() const override;
    terminal::LogReport LastLogReport() const override;
    bool KeepLogAfterRead() override;

private:
    terminal::TerminalSdk& held_;
    std::function<bool()> linkOpen_;
};

} // namespace load
