/*
 * Turns a record's log-type number into its letter, names the start-time column for a date's
 * weekday, and decides whether an "I" record is a late first sign-in. DecidePosting takes the
 * letter from LogTypeLetter and the time check from AfterStartTime, and puts "L" in place of the
 * letter when the record is late.
 */
#include "posting_decision.h"

#include "common/general_text.h"

#include <array>

namespace posting {

QString LogTypeLetter(int logTypeNumber) {
    switch (logTypeNumber) {
    case 1:
        return QStringLiteral("I");
    case 2:
        return QStringLiteral("O");
    case 3:
        return QStringLiteral("A");
    default:
        return {};
    }
}

QString StartTimeColumn(QDate date) {
    static const std::array<const char*, 7> columns{
        "TIMEI_SUN", "TIMEI_MON", "TIMEI_TUE", "TIMEI_WED", "TIMEI_THU", "TIMEI_FRI", "TIMEI_SAT"};
    // Qt counts Monday 1 to Sunday 7; the columns run from Sunday.
    const int weekday = date.dayOfWeek() % 7 + 1;
    // A Sunday has dayOfWeek 7, and 7 % 7 + 1 = 1 gives index 0, TIMEI_SUN; a Monday has 1, and 1
    // % 7 + 1 = 2 gives TIMEI_MON.
    return QLatin1String(columns.at(static_cast<std::size_t>(weekday - 1)));
}

bool AfterStartTime(const PostingFacts& facts) {
    return !facts.startTime.IsZero() && facts.recordTime > facts.startTime;
}

PostingDecision DecidePosting(const PostingFacts& facts) {
    const QString letter = LogTypeLetter(facts.logTypeNumber);
    PostingDecision decision;
    decision.remark = facts.remark;
    if (letter == QLatin1String("I")) {
        if (AfterStartTime(facts) && !facts.signedInBefore && !facts.signedInEarlierInLog) {
            decision.late = true;
            // A remark that was passed in is kept even for a late record; only an empty one
            // becomes "Lewat".
            if (facts.remark.isEmpty()) {
                decision.remark = QStringLiteral("Lewat");
            }
        }
    }
    decision.logType = General::ChooseText(decision.late, QStringLiteral("L"), letter);
    return decision;
}

} // namespace posting
