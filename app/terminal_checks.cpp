/*
 * Runs the terminal part of the setup check as four steps. terminalLink opens a session and keeps
 * it in context.terminal. The clock, log and event steps use that session, or return NotChecked
 * with context.whyNoTerminal when there is none. A TerminalError during any of those steps becomes
 * a Fail that advises checking the link. The session stays open for the life of the CheckContext,
 * whose destructor closes it.
 */
#include "terminal_checks.h"

#include "load/clock_watch.h"
#include "load/download_run.h"
#include "load/log_findings.h"
#include "platform/errors.h"
#include "terminal/network/connect_error.h"
#include "terminal/network/network_terminal.h"

namespace {

// What to do about a terminal that cannot be reached, by the connect's error code.
QString connectAdvice(qint32 code) {
    // The three codes with specific advice each name a single thing to correct. Every other code,
    // including an unknown one, gets the general advice about power, network, address and
    // transport.
    switch (code) {
    case terminal::ConnectUnauthorised:
        return QStringLiteral("set CommKey in [Terminal] to the communication key set on the "
                              "terminal");
    case terminal::ConnectBadAddress:
        return QStringLiteral("put the terminal's numeric IP address into AXIPADDR (or "
                              "AXIPADDRT) of SYSCONFIG");
    case terminal::ConnectWrongProtocol:
        return QStringLiteral("the unit at that address is no attendance terminal of this kind: "
                              "check the address in SYSCONFIG");
    default:
        return QStringLiteral("check that the terminal is on and on the network, its address in "
                              "SYSCONFIG, and Transport in [Terminal]");
    }
}

constexpr QLatin1String kLinkAdvice("check the terminal's network link, then run the check again");

CheckResult terminalLink(CheckContext& context) {
    const QString subject = QStringLiteral("terminal");
    // Without readable [Terminal] options there is nothing to open the link with. The reason is
    // stored for the steps that follow.
    if (!context.terminalOptions) {
        context.whyNoTerminal = QStringLiteral("the [Terminal] settings could not be read");
        return CheckResult::NotChecked(subject, context.whyNoTerminal);
    }
    if (!context.terminalAddress) {
        context.whyNoTerminal = context.whyNoAddress;
        return CheckResult::NotChecked(subject, context.whyNoTerminal);
    }
    // The reason is set before the attempt, so that a failed open leaves it in place for the
    // clock, log and event steps. It is cleared only after the session is kept.
    context.whyNoTerminal = QStringLiteral("the terminal could not be reached");
    auto terminal = std::make_unique<terminal::NetworkTerminal>(*context.terminalOptions);
    const qint32 port = load::TerminalPort();
    if (!terminal::IsTrue(terminal->OpenTerminalLink(*context.terminalAddress, port))) {
        qint32 code = 0;
        // The error code is read after the failed open. It selects both the number in the message
        // and the advice.
        terminal->QueryErrorCode(code);
        return CheckResult::Fail(
            subject, QStringLiteral("%1 (error %2)").arg(terminal->LastErrorText()).arg(code),
            connectAdvice(code));
    }
    // The label is read before the move below, because after the move the local pointer is empty.
    const QString link = terminal->LinkLabel();
    const bool keyed = context.terminalOptions->commKey.has_value();
    // Ownership passes to the context, so later steps share this session and the context's
    // destructor closes it.
    context.terminal = std::move(terminal);
    context.whyNoTerminal.clear();
    return CheckResult::Ok(subject,
                           QStringLiteral("%1: session open%2")
                               .arg(link, keyed ? QStringLiteral(", key accepted") : QString()));
}

// Turns a signed offset into text: 0 gives "in step with this computer's clock", 90 gives "90 s
// ahead of this computer's clock", and -90 gives "90 s behind this computer's clock".
QString offsetText(qint64 aheadSeconds) {
    if (aheadSeconds == 0) {
        return QStringLiteral("in step with this computer's clock");
    }
    return QStringLiteral("%1 s %2 this computer's clock")
        .arg(qAbs(aheadSeconds))
        .arg(aheadSeconds > 0 ? QStringLiteral("ahead of") : QStringLiteral("behind"));
}

// The terminal's clock, read and compared with this computer's as a load compares it.
CheckResult terminalClock(CheckContext& context) {
    const QString subject = QStringLiteral("terminal clock");
    if (!context.terminal) {
        return CheckResult::NotChecked(subject, context.whyNoTerminal);
    }
    load::ClockFindings findings;
    // clockOptions holds a value here, because a session exists only when terminalOptions was
    // read, and the two are stored together.
    load::ClockWatch watch(context.terminal.get(), *context.clockOptions);
    try {
        watch.CompareClocks(findings);
    } catch (const platform::TerminalError& error) {
        // The answer of this check: the link failed while it asked.
        return CheckResult::Fail(subject, error.text(), QString(kLinkAdvice));
    }
    // Any reading other than Read means there is no terminal time to show, so the result is a
    // warning rather than a failure.
    if (findings.reading != load::ClockFindings::Reading::Read) {
        return CheckResult::Warn(
            subject, QStringLiteral("the terminal does not tell its time, so no load can check it"),
            QStringLiteral("check the clock on the terminal itself"));
    }
    // For example, "reads 05/03/2024 08:15:00, 90 s behind this computer's clock".
    const QString reading = QStringLiteral("reads %1, %2")
                                .arg(findings.terminalTime.ToQDateTime().toString(
                                         QStringLiteral("dd/MM/yyyy HH:mm:ss")),
                                     offsetText(findings.aheadSeconds));
    // ClockWatch decides whether the clocks are skewed. The message repeats the configured limit
    // so the reader can compare it with the offset.
    if (findings.skewed) {
        return CheckResult::Warn(
            subject,
            QStringLiteral("%1, more than MaxClockSkew=%2 minutes")
                .arg(reading)
                .arg(context.clockOptions->maxSkewMinutes),
            QStringLiteral("set the terminal's clock, or SetClock=1 in [Terminal] to have each "
                           "load set it"));
    }
    return CheckResult::Ok(subject, reading);
}

// The terminal's log: how many records it holds and can hold, and whether it is filling up.
CheckResult terminalLog(CheckContext& context) {
    const QString subject = QStringLiteral("terminal log");
    if (!context.terminal) {
        return CheckResult::NotChecked(subject, context.whyNoTerminal);
    }
    terminal::LogReport report;
    try {
        report = context.terminal->ReadLogCounts();
    } catch (const platform::TerminalError& error) {
        // The answer of this check: the terminal did not tell, or the link failed.
        return CheckResult::Fail(subject, error.text(), QString(kLinkAdvice));
    }
    // For example, 1 record and a capacity of 50000 give "1 record, capacity 50000". A capacity of
    // zero or less is shown as "not told".
    QString counts =
        QStringLiteral("%1 %2, capacity ")
            .arg(report.records)
            .arg(report.records == 1 ? QStringLiteral("record") : QStringLiteral("records"));
    counts += report.capacity > 0 ? QString::number(report.capacity) : QStringLiteral("not told");
    load::LogFindings findings;
    findings.report = report;
    // warnLogFull comes from the settings file here, since a session exists only when every
    // [Terminal] reader succeeded.
    findings.warnFullPercent = context.warnLogFull;
    const QStringList parts = load::LogSummaryParts(findings);
    // Any part returned by LogSummaryParts means the log needs attention, and those parts are
    // added to the counts in the warning.
    if (!parts.isEmpty()) {
        return CheckResult::Warn(subject,
                                 counts + QStringLiteral(", ") + parts.join(QStringLiteral(", ")),
                                 QStringLiteral("clear the terminal's log once it is loaded, or "
                                                "set ClearAfterLoad=1 in [Terminal]"));
    }
    return CheckResult::Ok(subject, counts);
}

// Whether the terminal pushes attendance events, as live mode needs: the session registers for
// them and ends the registration again at once. The registration belongs to the check's session
// alone; nothing on the terminal changes.
CheckResult terminalEvents(CheckContext& context) {
    const QString subject = QStringLiteral("terminal events");
    if (!context.terminal) {
        return CheckResult::NotChecked(subject, context.whyNoTerminal);
    }
    bool accepted = false;
    try {
        accepted = terminal::IsTrue(context.terminal->RegisterAttendanceEvents());
    } catch (const platform::TerminalError& error) {
        // The answer of this check: the link failed while it asked.
        return CheckResult::Fail(subject, error.text(), QString(kLinkAdvice));
    }
    // A refused registration leaves nothing to end, so only the warning is returned.
    if (!accepted) {
        return CheckResult::Warn(
            subject,
            QStringLiteral("the terminal does not push attendance events; live mode needs them"),
            QStringLiteral("loads work without them; for live mode, update the terminal's "
                           "firmware or use a unit that pushes events"));
    }
    // Only an accepted registration is ended, so the session holds no event registration
    // afterwards.
    context.terminal->UnregisterEvents();
    return CheckResult::Ok(subject, QStringLiteral("the terminal pushes attendance events"));
}

} // namespace

QList<SetupCheck> TerminalChecks() {
    // The link step must come first, since the other three use the session it stores.
    return {terminalLink, terminalClock, terminalLog, terminalEvents};
}
