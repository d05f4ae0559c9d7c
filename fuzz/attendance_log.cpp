// The attendance log data set, its 40-, 16- and 8-byte records and the user list over any
// bytes: a data set is taken or refused with a TerminalError, and every record of a taken one
// decodes (or, for a serial the user list lacks, is refused) without reading past its bytes.
//
// Input: record count (4 bytes), user count (4), the data set's length (4), the data set, and
// the user list in the bytes that follow it.

#include "terminal/network/attendance_log.h"

#include "fuzz_check.h"
#include "platform/errors.h"

using namespace terminal::network;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Reader input(data, size);
    const quint32 recordCount = input.U32();
    const quint32 userCount = input.U32();
    const QByteArray dataSet = input.Take(input.U32());
    const QByteArray userList = input.Rest();
    try {
        AttendanceLog log(dataSet, recordCount, QStringLiteral("fuzz terminal"));
        fuzz::Require(qsizetype(recordCount) * log.RecordSize() + 4 == dataSet.size(),
                      "a log is its count and its records");
        if (log.NeedsUserList()) {
            log.SetUserList(userList, userCount);
        }
        for (qsizetype index = 0; index < log.Size(); ++index) {
            try {
                const LogRecord record = log.Record(index);
                fuzz::Require(record.enrolment.size() <= 24, "a user id has at most 24 bytes",
                              record.enrolment);
                NumericEnrolment(record.enrolment);
            } catch (const platform::TerminalError&) {
                // A serial the user list lacks, or an id that is no number for the numeric
                // fetch: the download reports it.
            }
        }
    } catch (const platform::TerminalError&) {
        // A data set or user list that does not divide into records: the download fails.
    }
    return 0;
}
