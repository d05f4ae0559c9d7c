#include "post_tch_log.h"

#include "db/memory_set.h"
#include "db/school_store.h"
#include "db/table.h"
#include "posting_decision.h"
#include "posting_text.h"

namespace posting {

void PostTchLog(PostingTargets& targets, const QString& dateTimeText, const QString& teacherId,
                const QString& sessionCode, const QString& remark, int logTypeNumber) {
    const PostingMoment moment = ReadPostingText(dateTimeText);
    PostRecord(targets, moment.date, moment.time, teacherId, sessionCode, remark, logTypeNumber);
}

void PostRecord(PostingTargets& targets, QDate date, QTime time, const QString& teacherId,
                const QString& sessionCode, const QString& remark, int logTypeNumber) {
    PostingFacts facts;
    facts.logTypeNumber = logTypeNumber;
    facts.recordTime = platform::DateTime::FromTime(time);
    facts.remark = remark;
    if (LogTypeLetter(logTypeNumber) == QLatin1String("I")) {
        auto known = targets.startTimes.constFind(sessionCode);
        if (known == targets.startTimes.constEnd()) {
            QList<platform::DateTime> times;
            if (targets.tblTchSess.FindKey({sessionCode})) {
                for (int day = 0; day < 7; ++day) {
                    // 7 January 2024 is a Sunday.
                    times.append(targets.tblTchSess
                                     .FieldByName(StartTimeColumn(QDate(2024, 1, 7).addDays(day)))
                                     .AsDateTime());
                }
            }
            known = targets.startTimes.insert(sessionCode, times);
        }
        if (!known->isEmpty()) {
            facts.startTime = known->at(date.dayOfWeek() % 7);
        }
        // The first sign-in of a teacher and date is marked as it is found.
        facts.signedInBefore = !targets.tblSign.AppendIfAbsent({teacherId, date});
        // The log is asked only where its answer can change the row: a load after the
        // terminal was cleared does not hold the day's earlier sign-ins.
        if (!facts.signedInBefore && AfterStartTime(facts)) {
            facts.signedInEarlierInLog = targets.store.SignedInEarlier(teacherId, date, time);
        }
    }
    const PostingDecision decision = DecidePosting(facts);
    targets.store.AddLogRow(
        {date, time, teacherId, decision.logType, decision.remark, decision.late});
}

} // namespace posting
