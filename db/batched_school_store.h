#pragma once

#include "connection.h"
#include "literal_school_store.h"
#include "log_table_shape.h"
#include "school_store.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace db {

class PreparedStatement;
class Statement;

// The school store that asks the database in bulk, with the results of the record-by-record
// one:
// - the teachers are read once per run;
// - the rows are kept until Flush, which decides each row in order against the keys (moment
//   and teacher) of the log and the rows added before it, and inserts the new rows many to a
//   statement;
// - the log's keys, and which of them are sign-ins, are read once for the days of the run's
//   records (ExpectDays), or else for the days and moments asked about, each part once;
// - where the database's rules of comparison cannot be reproduced exactly (see
//   LogTableShape), the rows are decided and written record by record instead;
// - a statement of many rows that the database refuses is undone by the database and its rows
//   written one by one through the window's insert statement, so the refusal names the same
//   row, with the same words, as record by record.
// Every value travels as a bound parameter; the statements are the store's own texts.
class BatchedSchoolStore : public SchoolStore {
public:
    BatchedSchoolStore(Connection& connection, Statement& sqlInsLog,
                       TransactionOptions runTransaction);
    ~BatchedSchoolStore() override;

    void BeginRun() override;
    void EndRun() override;
    bool InTransaction() const override { return literal_.InTransaction(); }
    void StartRecord(const RecordPlace& place) override { place_ = place; }
    void ExpectDays(QDate first, QDate last) override;
    bool SignedInEarlier(const QString& teacherId, QDate date, QTime time) override;
    QString TeacherCode(const QString& enrolmentNumber) override;
    void AddLogRow(const LogRow& row) override;
    void Flush() override;
    void Commit() override;
    StoreCounts Counts() const override { return counts_; }
    std::optional<RefusedRow> RefusedRowOf() const override { return refused_; }

private:
    struct Pending {
        LogRow row;
        RecordPlace place;
        long long ticks = 0;
    };
    // A teacher and moment of the log. The few hundred teacher ids are numbered once, so that
    // a key is two numbers however many rows the log holds.
    struct Key {
        long long ticks = 0;
        int teacher = 0;
        friend bool operator==(const Key& a, const Key& b) {
            return a.ticks == b.ticks && a.teacher == b.teacher;
        }
        friend size_t qHash(const Key& key, size_t seed = 0) {
            return qHashMulti(seed, key.ticks, key.teacher);
        }
    };
    // A teacher and day of the log, with its earliest sign-in.
    struct TeacherDay {
        long long day = 0;
        int teacher = 0;
        friend bool operator==(const TeacherDay& a, const TeacherDay& b) {
            return a.day == b.day && a.teacher == b.teacher;
        }
        friend size_t qHash(const TeacherDay& key, size_t seed = 0) {
            return qHashMulti(seed, key.day, key.teacher);
        }
    };
    // The number of a teacher id, blanks at its end aside (as the database compares them),
    // from its UTF-8 bytes or from its text.
    int teacherNumber(std::string_view teacherId);
    int teacherNumber(const QString& teacherId);

    void readTeachers();
    void readShape();
    // The log's keys and sign-ins of the moments from one to the other (ticks), as far as they
    // were not read before.
    void coverMoments(long long from, long long to);
    void readKeys(long long from, long long to);
    void flushRowByRow();
    void insertInBlocks(const std::vector<qsizetype>& newRows, const std::vector<bool>& isNew);
    PreparedStatement& blockStatement(qsizetype rows);
    // Counts the decided rows before count.
    void settle(qsizetype count, const std::vector<bool>& isNew);
    // Notes the row the database refused, after counting the rows before it.
    void refuseAt(qsizetype pendingIndex, const std::vector<bool>& isNew);

    Connection& connection_;
    LiteralSchoolStore literal_;
    RecordPlace place_;
    StoreCounts counts_;
    std::optional<RefusedRow> refused_;
    std::vector<Pending> pending_;

    bool teachersRead_ = false;
    bool teachersByServer_ = false; // the enrolment numbers are not whole numbers
    QHash<long long, QString> teachers_;
    QHash<QString, QString> teachersAsked_;

    std::optional<LogTableShape> shape_;
    std::optional<QString> whyRowByRow_;
    QSet<Key> keys_;
    // The moment (ticks) of each teacher's earliest sign-in ("I" or "L") on each day read.
    QHash<TeacherDay, long long> firstSignIns_;
    struct BytesHash {
        using is_transparent = void;
        size_t operator()(std::string_view bytes) const noexcept {
            return std::hash<std::string_view>{}(bytes);
        }
    };
    std::unordered_map<std::string, int, BytesHash, std::equal_to<>> teacherNumbers_;
    QHash<QString, int> teacherTextNumbers_;
    std::optional<std::pair<long long, long long>> keysRange_;
    std::map<qsizetype, std::unique_ptr<PreparedStatement>> blockStatements_;
};

} // namespace db
