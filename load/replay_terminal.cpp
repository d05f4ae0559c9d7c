#include "replay_terminal.h"

#include "platform/errors.h"

namespace load {

namespace {

[[noreturn]] void refuse() {
    throw platform::TerminalError(
        QStringLiteral("A replay loads archives and contacts no terminal"));
}

} // namespace

terminal::TerminalBool ReplayTerminal::OpenTerminalLink(const QString& /*address*/,
                                                        qint32 /*port*/) {
    refuse();
}

void ReplayTerminal::QueryErrorCode(qint32& /*code*/) {
    refuse();
}

terminal::TerminalBool ReplayTerminal::PrepareLogRead(qint32 /*M*/) {
    refuse();
}

terminal::TerminalBool ReplayTerminal::NextFaceLogRecord(
    qint32 /*M*/, QString& /*enrolment*/, qint32& /*verification*/, qint32& /*mode*/,
    qint32& /*year*/, qint32& /*month*/, qint32& /*day*/, qint32& /*hour*/, qint32& /*minute*/,
    qint32& /*second*/, qint32& /*workCode*/, qint32& /*reserved*/, QString& /*reservedText*/) {
    refuse();
}

terminal::TerminalBool ReplayTerminal::NextTextLogRecord(qint32 /*M*/, QString& /*enrolment*/,
                                                         qint32& /*verification*/, qint32& /*mode*/,
                                                         qint32& /*year*/, qint32& /*month*/,
                                                         qint32& /*day*/, qint32& /*hour*/,
                                                         qint32& /*minute*/, qint32& /*second*/,
                                                         qint32& /*workCode*/) {
    refuse();
}

terminal::TerminalBool ReplayTerminal::NextNumericLogRecord(
    qint32 /*M*/, qint32& /*recordingMachine*/, qint32& /*enrolment*/, qint32& /*enrolmentMachine*/,
    qint32& /*verification*/, qint32& /*mode*/, qint32& /*year*/, qint32& /*month*/,
    qint32& /*day*/, qint32& /*hour*/, qint32& /*minute*/) {
    refuse();
}

terminal::TerminalBool ReplayTerminal::AfterReadStep1(qint32 /*M*/) {
    refuse();
}

terminal::TerminalBool ReplayTerminal::AfterReadStep2(qint32 /*M*/) {
    refuse();
}

terminal::TerminalBool ReplayTerminal::SetTerminalActive(qint32 /*M*/,
                                                         terminal::TerminalBool /*flag*/) {
    refuse();
}

void ReplayTerminal::CloseTerminalLink() {
    refuse();
}

} // namespace load
