#include "terminal_read.h"

#include "db/sql_helpers.h"
#include "platform/errors.h"

namespace load {

RecordRead ReadFetchedRecord(const FetchedRecord& fetched) {
    RecordRead record;
    record.fetched = fetched;
    const terminal::DeviceRecord& fields = fetched.fields;
    if (fields.enrolment == QLatin1String("0")) {
        return record;
    }
    // The teacher lookup joins the number into SQL, so only a plain number that fits the
    // teachers' integer column may get there.
    if (!db::IsPlainInteger32(fields.enrolment)) {
        record.whyUnreadable =
            QStringLiteral("its enrolment number '%1' is not a whole number of at most 32 bits")
                .arg(fields.enrolment);
        return record;
    }
    try {
        record.moment = terminal::ReadDateFields(fields.day, fields.month, fields.year, fields.hour,
                                                 fields.minute, fields.second);
    } catch (const platform::InputError& error) {
        // The answer: a record with an impossible date cannot become a row.
        record.whyUnreadable = error.text();
    }
    return record;
}

} // namespace load
