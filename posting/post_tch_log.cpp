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
    PostingFacts facts;
    facts.logTypeNumber = logTypeNumber;
    facts.recordTime = db::DateTime::FromTime(moment.time);
    facts.remark = remark;
    const QVariantList signKey{teacherId, moment.date};
    if (LogTypeLetter(logTypeNumber) == QLatin1String("I")) {
        if (targets.tblTchSess.FindKey({sessionCode})) {
            facts.startTime =
                targets.tblTchSess.FieldByName(StartTimeColumn(moment.date)).AsDateTime();
        }
        facts.signedInBefore = targets.tblSign.FindKey(signKey);
    }
    const PostingDecision decision = DecidePosting(facts);
    if (decision.marksSignIn) {
        targets.tblSign.AppendRecord(signKey);
    }
    targets.store.AddLogRow({db::DateTime::FromDateAndTime(moment.date, moment.time), teacherId,
                             decision.logType, decision.remark, decision.late});
}

} // namespace posting
