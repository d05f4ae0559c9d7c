#include "log_findings.h"

#include <QLocale>

namespace load {

namespace {

// Record counts with thousands grouped by commas, as the summary line is English whatever the
// machine's locale.
QString grouped(quint32 value) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(qulonglong(value));
}

} // namespace

QStringList LogSummaryParts(const LogFindings& findings) {
    QStringList parts;
    if (findings.unreadable > 0) {
        parts << QStringLiteral("%1 unreadable %2 passed over")
                     .arg(findings.unreadable)
                     .arg(findings.unreadable == 1 ? QStringLiteral("record")
                                                   : QStringLiteral("records"));
    }
    if (findings.keptForUnreadable) {
        parts << QStringLiteral("terminal not cleared: it holds unreadable records");
    }
    if (!findings.report.likelierRecordOrder.isEmpty()) {
        parts << QStringLiteral("most in/out states unknown: try %1 in section [Terminal]")
                     .arg(findings.report.likelierRecordOrder);
    }
    const terminal::LogReport& log = findings.report;
    // Exact in whole numbers: a log is told when it is filled above the limit, by however
    // little; the percent shown is rounded down, so a log shows 100% only when full.
    if (log.capacity > 0 &&
        quint64(log.records) * 100 > quint64(findings.warnFullPercent) * log.capacity) {
        parts << QStringLiteral("terminal log %1% full (%2 of %3)")
                     .arg(quint64(log.records) * 100 / log.capacity)
                     .arg(grouped(log.records), grouped(log.capacity));
    }
    return parts;
}

} // namespace load
