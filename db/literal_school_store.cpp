#include "literal_school_store.h"

#include "platform/errors.h"
#include "prepared_statement.h"
#include "sql_helpers.h"
#include "statement.h"

namespace db {

namespace {

// A sign-in of the teacher on the day before the moment: LOGDATE from the day's start (bound
// first) to the moment (bound second, not included).
const QString& signInSql() {
    static const QString sql =
        QStringLiteral("SELECT FIRST 1 1 FROM TCHLOG WHERE TCHID = ? AND LOGDATE >= ? AND "
                       "LOGDATE < ? AND ") +
        kSignInCondition;
    return sql;
}

// NULL stands for no text in the log, so empty and missing values read the same.
QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

LiteralSchoolStore::LiteralSchoolStore(Connection& connection, Statement& sqlInsLog,
                                       TransactionOptions runTransaction)
    : connection_(connection), sqlInsLog_(sqlInsLog), runTransaction_(std::move(runTransaction)) {}

void LiteralSchoolStore::BeginRun() {
    counts_ = {};
    connection_.StartTransaction(runTransaction_);
}

void LiteralSchoolStore::EndRun() {
    if (connection_.InTransaction()) {
        connection_.Rollback();
    }
}

QString LiteralSchoolStore::TeacherCode(const QString& enrolmentNumber) {
    // The number is joined into the lookup's text, as the loader has always sent it: only a
    // plain number may get there, whoever calls.
    if (!IsPlainInteger32(enrolmentNumber)) {
        throw platform::InputError(
            QStringLiteral("The enrolment number '%1' is not a plain whole number of at most 32 "
                           "bits, so no teacher is looked up for it")
                .arg(enrolmentNumber));
    }
    const QVariant code =
        SqlLookup(connection_, QStringLiteral("Teacher"),
                  QStringLiteral("AXEnrlNo=") + enrolmentNumber, QStringLiteral("Code"));
    return code.isNull() ? QString() : code.toString();
}

bool LiteralSchoolStore::SignedInEarlier(const QString& teacherId, QDate date, QTime time) {
    const platform::DateTime dayStart = platform::DateTime::FromDateAndTime(date, QTime(0, 0));
    // The zero moment stands for no value and bounds nothing (it would be sent as NULL).
    if (dayStart.IsZero()) {
        return false;
    }
    // An id longer than the log's column is in no row of it; bound, it would be refused as cut
    // short. Its own row, when it comes to that, is refused with the reason named.
    if (!shape_) {
        shape_ = ReadLogTableShape(connection_);
    }
    LogRow asked;
    asked.teacherId = teacherId;
    if (ExplainTooLongValue(*shape_, asked)) {
        return false;
    }
    PreparedStatement signIn(connection_, signInSql());
    signIn.Execute({teacherId, QVariant::fromValue(dayStart),
                    QVariant::fromValue(platform::DateTime::FromDateAndTime(date, time))});
    const bool found = signIn.Next();
    signIn.Close();
    return found;
}

void LiteralSchoolStore::AddLogRow(const LogRow& row) {
    if (InsertIfAbsent(row)) {
        ++counts_.inserted;
        counts_.late += row.late ? 1 : 0;
    } else {
        ++counts_.alreadyPresent;
    }
}

bool LiteralSchoolStore::InsertIfAbsent(const LogRow& row) {
    const QString condition = QStringLiteral("LogDate=") + SqlDateLiteral(row.Moment()) +
                              QStringLiteral(" AND ") + QStringLiteral("TchID=") +
                              QuotedText(row.teacherId);
    if (RecordExists(connection_, QStringLiteral("TchLog"), condition)) {
        return false;
    }
    Insert(row);
    return true;
}

void LiteralSchoolStore::Insert(const LogRow& row) {
    try {
        sqlInsLog_.Prepare();
        sqlInsLog_.SetParam(QStringLiteral("TchID"), row.teacherId);
        sqlInsLog_.SetParam(QStringLiteral("LogDate"), QVariant::fromValue(row.Moment()));
        sqlInsLog_.SetParam(QStringLiteral("LogType"), textOrNull(row.logType));
        sqlInsLog_.SetParam(QStringLiteral("Remark"), textOrNull(row.remark));
        sqlInsLog_.Execute();
        sqlInsLog_.Unprepare();
    } catch (const platform::DatabaseError& error) {
        if (const std::optional<QString> why = ExplainMissingValue(error.code(), error.text())) {
            throw platform::DatabaseError(*why, error.code());
        }
        if (!IsTruncationError(error.code())) {
            throw;
        }
        // The database says only that some text was cut: name the value and its column.
        if (!shape_) {
            shape_ = ReadLogTableShape(connection_);
        }
        if (const std::optional<QString> why = ExplainTooLongValue(*shape_, row)) {
            throw platform::DatabaseError(*why, error.code());
        }
        throw;
    }
}

void LiteralSchoolStore::Commit() {
    connection_.Commit();
}

} // namespace db
