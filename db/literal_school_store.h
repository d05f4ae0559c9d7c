#pragma once

#include "connection.h"
#include "log_table_shape.h"
#include "school_store.h"

#include <optional>

namespace db {

class Statement;

// The school store that asks the database record by record, with the statements the loader
// has always sent: for each record a lookup of its teacher, a count of the log's rows for the
// teacher and moment, and, for a new row, the prepared insert, each prepared, run and freed.
class LiteralSchoolStore : public SchoolStore {
public:
    // sqlInsLog holds the insert statement the window built from the log's own columns.
    LiteralSchoolStore(Connection& connection, Statement& sqlInsLog,
                       TransactionOptions runTransaction);

    void BeginRun() override;
    void EndRun() override;
    bool InTransaction() const override { return connection_.InTransaction(); }
    void StartRecord(const RecordPlace&) override {}
    // Asked record by record: nothing is read ahead.
    void ExpectDays(QDate /*first*/, QDate /*last*/) override {}
    bool SignedInEarlier(const QString& teacherId, QDate date, QTime time) override;
    QString TeacherCode(const QString& enrolmentNumber) override;
    void AddLogRow(const LogRow& row) override;
    void Flush() override {}
    void Commit() override;
    StoreCounts Counts() const override { return counts_; }
    std::optional<RefusedRow> RefusedRowOf() const override { return std::nullopt; }

    // Whether the log holds a row for the row's teacher and moment, and the row inserted when
    // it does not; true when inserted. The counts are the caller's.
    bool InsertIfAbsent(const LogRow& row);
    // Inserts the row through the window's statement.
    void Insert(const LogRow& row);

private:
    Connection& connection_;
    Statement& sqlInsLog_;
    TransactionOptions runTransaction_;
    StoreCounts counts_;
    std::optional<LogTableShape> shape_;
};

} // namespace db
