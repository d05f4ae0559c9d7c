#include "batched_school_store.h"

#include "db_logging.h"
#include "firebird_client.h"
#include "firebird_message.h"
#include "platform/errors.h"
#include "prepared_statement.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>

namespace db {

namespace {

constexpr QLatin1String kTeachersSql("SELECT AXENRLNO, CODE FROM Teacher");
// The keys of the log, and whether each row is a sign-in, by the server's own comparison.
const QString& keysSql() {
    static const QString sql = QStringLiteral("SELECT LOGDATE, TCHID, CASE WHEN ") +
                               kSignInCondition +
                               QStringLiteral(" THEN 1 ELSE 0 END FROM TCHLOG WHERE LOGDATE "
                                              "BETWEEN ? AND ?");
    return sql;
}

// The server takes a statement text of at most 64 KB; a block of rows stays well below.
constexpr qsizetype kMaxBlockText = 60000;
constexpr qsizetype kMaxBlockRows = 256;

QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

platform::DateTime momentOf(long long ticks) {
    const long long days = ticks / firebird::kTicksPerDay;
    const long long time = ticks % firebird::kTicksPerDay;
    return platform::DateTime::FromDateAndTime(
        QDate::fromJulianDay(firebird::kServerEpochJulianDay + days),
        QTime::fromMSecsSinceStartOfDay(static_cast<int>(time / 10)));
}

// The server's day number of a moment in ticks, also for the days before its epoch.
long long dayOf(long long ticks) {
    return ticks >= 0 ? ticks / firebird::kTicksPerDay
                      : (ticks - firebird::kTicksPerDay + 1) / firebird::kTicksPerDay;
}

bool isWholeNumber(const QVariant& value) {
    const int type = value.metaType().id();
    return type == QMetaType::Int || type == QMetaType::LongLong;
}

// The parameters and the insert of one row of a block: each of the log's columns gets the
// row's value, or NULL where the loader gives it none, as the window's insert statement does.
QString blockRowParameters(qsizetype row) {
    return QStringLiteral("d%1 TYPE OF COLUMN TCHLOG.LOGDATE = ?, t%1 TYPE OF COLUMN TCHLOG.TCHID "
                          "= ?, y%1 TYPE OF COLUMN TCHLOG.LOGTYPE = ?, r%1 TYPE OF COLUMN "
                          "TCHLOG.REMARK = ?")
        .arg(row);
}

QString blockRowInsert(const LogTableShape& shape, qsizetype row) {
    QStringList values;
    for (const LogColumn& column : shape.columns) {
        if (column.name == QLatin1String("LOGDATE")) {
            values.append(QStringLiteral(":d%1").arg(row));
        } else if (column.name == QLatin1String("TCHID")) {
            values.append(QStringLiteral(":t%1").arg(row));
        } else if (column.name == QLatin1String("LOGTYPE")) {
            values.append(QStringLiteral(":y%1").arg(row));
        } else if (column.name == QLatin1String("REMARK")) {
            values.append(QStringLiteral(":r%1").arg(row));
        } else {
            values.append(QStringLiteral("NULL"));
        }
    }
    return QStringLiteral("INSERT INTO TCHLOG VALUES (") + values.join(QLatin1Char(',')) +
           QStringLiteral(");");
}

// A block of rows: its first parameter says how many of its rows are given; the rows after
// them are left out, so one statement serves any number up to its size and is prepared once.
QString blockSql(const LogTableShape& shape, qsizetype rows) {
    QStringList parameters{QStringLiteral("n INTEGER = ?")};
    QString inserts;
    for (qsizetype row = 0; row < rows; ++row) {
        parameters.append(blockRowParameters(row));
        inserts += QStringLiteral("IF (n > %1) THEN ").arg(row) + blockRowInsert(shape, row);
    }
    return QStringLiteral("EXECUTE BLOCK (") + parameters.join(QStringLiteral(", ")) +
           QStringLiteral(") AS BEGIN ") + inserts + QStringLiteral(" END");
}

} // namespace

BatchedSchoolStore::BatchedSchoolStore(Connection& connection, Statement& sqlInsLog,
                                       TransactionOptions runTransaction)
    : connection_(connection), literal_(connection, sqlInsLog, std::move(runTransaction)) {}

BatchedSchoolStore::~BatchedSchoolStore() = default;

void BatchedSchoolStore::BeginRun() {
    counts_ = {};
    refused_.reset();
    pending_.clear();
    teachersRead_ = false;
    teachers_.clear();
    teachersAsked_.clear();
    shape_.reset();
    whyRowByRow_.reset();
    keys_.clear();
    firstSignIns_.clear();
    teacherNumbers_.clear();
    teacherTextNumbers_.clear();
    keysRange_.reset();
    literal_.BeginRun();
}

void BatchedSchoolStore::EndRun() {
    pending_.clear();
    blockStatements_.clear();
    literal_.EndRun();
}

void BatchedSchoolStore::Commit() {
    literal_.Commit();
}

void BatchedSchoolStore::readTeachers() {
    teachersRead_ = true;
    QElapsedTimer phase;
    phase.start();
    const auto logTime =
        qScopeGuard([&] { qCDebug(lcDbStore, "teachers read in %lld ms", phase.elapsed()); });
    PreparedStatement teachers(connection_, QString(kTeachersSql));
    teachers.Execute();
    // In the table's own order, as the record-by-record lookup finds them: the first teacher
    // of an enrolment number is the one.
    while (teachers.Next()) {
        const QVariant enrolment = teachers.Value(0);
        if (enrolment.isNull()) {
            continue;
        }
        if (!isWholeNumber(enrolment)) {
            teachersByServer_ = true;
            teachers_.clear();
            qCInfo(lcDbStore, "Teacher.AXENRLNO holds no whole numbers: teachers are looked up "
                              "one enrolment number at a time");
            return;
        }
        const long long number = enrolment.toLongLong();
        if (!teachers_.contains(number)) {
            const QVariant code = teachers.Value(1);
            teachers_.insert(number, code.isNull() ? QString() : code.toString());
        }
    }
}

QString BatchedSchoolStore::TeacherCode(const QString& enrolmentNumber) {
    if (!teachersRead_) {
        readTeachers();
    }
    if (teachersByServer_) {
        const auto asked = teachersAsked_.constFind(enrolmentNumber);
        if (asked != teachersAsked_.constEnd()) {
            return *asked;
        }
        return *teachersAsked_.insert(enrolmentNumber, literal_.TeacherCode(enrolmentNumber));
    }
    bool number = false;
    const long long enrolment = enrolmentNumber.toLongLong(&number, 10);
    if (!number) {
        // Only the record-by-record lookup can say what the database makes of this text.
        return literal_.TeacherCode(enrolmentNumber);
    }
    return teachers_.value(enrolment);
}

void BatchedSchoolStore::AddLogRow(const LogRow& row) {
    pending_.push_back({row, place_, firebird::TicksOf(row.date, row.time)});
}

void BatchedSchoolStore::readShape() {
    shape_ = ReadLogTableShape(connection_);
    whyRowByRow_ = shape_->WhyKeysNeedTheServer();
    if (whyRowByRow_) {
        qCInfo(lcDbStore, "%s: the log is asked record by record", qUtf8Printable(*whyRowByRow_));
    }
}

int BatchedSchoolStore::teacherNumber(std::string_view teacherId) {
    while (!teacherId.empty() && teacherId.back() == ' ') {
        teacherId.remove_suffix(1);
    }
    const auto found = teacherNumbers_.find(teacherId);
    if (found != teacherNumbers_.end()) {
        return found->second;
    }
    const int number = static_cast<int>(teacherNumbers_.size());
    teacherNumbers_.emplace(std::string(teacherId), number);
    return number;
}

int BatchedSchoolStore::teacherNumber(const QString& teacherId) {
    const auto known = teacherTextNumbers_.constFind(teacherId);
    if (known != teacherTextNumbers_.constEnd()) {
        return *known;
    }
    const QByteArray bytes = teacherId.toUtf8();
    const int number = teacherNumber(std::string_view(bytes.constData(), bytes.size()));
    teacherTextNumbers_.insert(teacherId, number);
    return number;
}

void BatchedSchoolStore::readKeys(long long from, long long to) {
    PreparedStatement keys(connection_, keysSql());
    keys.Execute({QVariant::fromValue(momentOf(from)), QVariant::fromValue(momentOf(to))});
    while (keys.Next()) {
        // A row without a moment or teacher never equals a record's.
        if (keys.IsNull(0) || keys.IsNull(1)) {
            continue;
        }
        const Key key{keys.Ticks(0), teacherNumber(keys.TextBytes(1))};
        keys_.insert(key);
        if (keys.Value(2).toInt() == 1) {
            const TeacherDay day{dayOf(key.ticks), key.teacher};
            const auto known = firstSignIns_.find(day);
            if (known == firstSignIns_.end()) {
                firstSignIns_.insert(day, key.ticks);
            } else {
                *known = std::min(*known, key.ticks);
            }
        }
    }
}

void BatchedSchoolStore::coverMoments(long long from, long long to) {
    if (!keysRange_) {
        readKeys(from, to);
        keysRange_ = std::pair(from, to);
        return;
    }
    if (from < keysRange_->first) {
        readKeys(from, keysRange_->first - 1);
        keysRange_->first = from;
    }
    if (to > keysRange_->second) {
        readKeys(keysRange_->second + 1, to);
        keysRange_->second = to;
    }
}

void BatchedSchoolStore::ExpectDays(QDate first, QDate last) {
    if (!shape_) {
        readShape();
    }
    const long long from = firebird::TicksOf(first, QTime(0, 0));
    // The zero moment bounds no range (it is sent as NULL); the record-by-record way asks
    // then.
    if (whyRowByRow_ || momentOf(from).IsZero()) {
        return;
    }
    QElapsedTimer phase;
    phase.start();
    coverMoments(from, firebird::TicksOf(last.addDays(1), QTime(0, 0)) - 1);
    qCDebug(lcDbStore, "%lld keys of the log read for the records' days in %lld ms",
            static_cast<long long>(keys_.size()), phase.elapsed());
}

bool BatchedSchoolStore::SignedInEarlier(const QString& teacherId, QDate date, QTime time) {
    if (!shape_) {
        readShape();
    }
    if (whyRowByRow_) {
        // Only the server can tell which teacher ids are the same here, and record by record
        // it would see the run's rows before this one: they are written first.
        if (!pending_.empty()) {
            flushRowByRow();
        }
        return literal_.SignedInEarlier(teacherId, date, time);
    }
    const long long dayStart = firebird::TicksOf(date, QTime(0, 0));
    // No sign-in is found from the zero moment, which stands for no value.
    if (momentOf(dayStart).IsZero()) {
        return false;
    }
    coverMoments(dayStart, firebird::TicksOf(date.addDays(1), QTime(0, 0)) - 1);
    const auto first = firstSignIns_.constFind({dayOf(dayStart), teacherNumber(teacherId)});
    return first != firstSignIns_.constEnd() && *first < firebird::TicksOf(date, time);
}

void BatchedSchoolStore::Flush() {
    refused_.reset();
    if (pending_.empty()) {
        return;
    }
    if (!shape_) {
        readShape();
    }
    if (whyRowByRow_) {
        flushRowByRow();
        return;
    }
    // A zero moment stands for no value: the record-by-record test (LogDate=NULL) never finds a
    // row for it, so its row is new however often it comes, and it bounds no range of keys (a
    // zero bound is sent as NULL, and the range would hold no key at all).
    std::optional<std::pair<long long, long long>> range;
    for (const Pending& pending : pending_) {
        if (!pending.row.Moment().IsZero()) {
            range = range ? std::pair(std::min(range->first, pending.ticks),
                                      std::max(range->second, pending.ticks))
                          : std::pair(pending.ticks, pending.ticks);
        }
    }
    QElapsedTimer phase;
    phase.start();
    if (range) {
        coverMoments(range->first, range->second);
    }

    qCDebug(lcDbStore, "%lld keys of the log read in %lld ms", static_cast<long long>(keys_.size()),
            phase.restart());
    // Each row in turn, against the log and the rows decided before it.
    std::vector<bool> isNew(pending_.size(), false);
    std::vector<qsizetype> newRows;
    for (qsizetype i = 0; i < static_cast<qsizetype>(pending_.size()); ++i) {
        const Pending& pending = pending_[static_cast<size_t>(i)];
        if (pending.row.Moment().IsZero()) {
            isNew[static_cast<size_t>(i)] = true;
            newRows.push_back(i);
            continue;
        }
        const Key key{pending.ticks, teacherNumber(pending.row.teacherId)};
        if (!keys_.contains(key)) {
            keys_.insert(key);
            isNew[static_cast<size_t>(i)] = true;
            newRows.push_back(i);
        }
    }
    qCDebug(lcDbStore, "%lld keys held, %zu rows decided in %lld ms", keys_.size(), pending_.size(),
            phase.restart());
    insertInBlocks(newRows, isNew);
    qCDebug(lcDbStore, "%zu new rows written in %lld ms", newRows.size(), phase.restart());
    settle(static_cast<qsizetype>(pending_.size()), isNew);
    pending_.clear();
}

void BatchedSchoolStore::flushRowByRow() {
    std::vector<bool> isNew(pending_.size(), false);
    for (qsizetype i = 0; i < static_cast<qsizetype>(pending_.size()); ++i) {
        try {
            isNew[static_cast<size_t>(i)] =
                literal_.InsertIfAbsent(pending_[static_cast<size_t>(i)].row);
        } catch (const platform::LoaderError&) {
            refuseAt(i, isNew);
            throw;
        }
    }
    settle(static_cast<qsizetype>(pending_.size()), isNew);
    pending_.clear();
}

PreparedStatement& BatchedSchoolStore::blockStatement(qsizetype rows) {
    std::unique_ptr<PreparedStatement>& statement = blockStatements_[rows];
    if (!statement) {
        QElapsedTimer clock;
        clock.start();
        statement = std::make_unique<PreparedStatement>(connection_, blockSql(*shape_, rows));
        qCDebug(lcDbStore, "a statement of %lld rows prepared in %lld ms",
                static_cast<long long>(rows), clock.elapsed());
    }
    return *statement;
}

void BatchedSchoolStore::insertInBlocks(const std::vector<qsizetype>& newRows,
                                        const std::vector<bool>& isNew) {
    if (newRows.empty()) {
        return;
    }
    // As many rows to a statement as fit its text (the last row's text is the longest, its
    // numbers having the most digits), and no more than there are: preparing a block costs the
    // server time in proportion to its size, so a few new rows get a small block (the next
    // power of two, so that runs share their sizes).
    const qsizetype rowText = blockRowParameters(kMaxBlockRows - 1).size() + 24 +
                              blockRowInsert(*shape_, kMaxBlockRows - 1).size();
    const qsizetype fitting =
        std::clamp<qsizetype>((kMaxBlockText - 64) / rowText, 1, kMaxBlockRows);
    qsizetype blockRows = 1;
    while (blockRows < fitting && blockRows < static_cast<qsizetype>(newRows.size())) {
        blockRows *= 2;
    }
    blockRows = std::min(blockRows, fitting);
    PreparedStatement& statement = blockStatement(blockRows);
    for (size_t first = 0; first < newRows.size(); first += static_cast<size_t>(blockRows)) {
        const size_t count = std::min(newRows.size() - first, static_cast<size_t>(blockRows));
        QVariantList values;
        values.reserve(1 + static_cast<qsizetype>(blockRows) * 4);
        values << static_cast<int>(count);
        for (size_t i = first; i < first + count; ++i) {
            const LogRow& row = pending_[static_cast<size_t>(newRows[i])].row;
            values << QVariant::fromValue(row.Moment()) << row.teacherId << textOrNull(row.logType)
                   << textOrNull(row.remark);
        }
        while (values.size() < 1 + blockRows * 4) {
            values << QVariant();
        }
        try {
            statement.Execute(values);
        } catch (const platform::DatabaseError& error) {
            if (!connection_.Connected()) {
                throw; // the link is gone: no row is to blame
            }
            // The database undid the whole statement; row by row, through the window's insert
            // statement, the refusal falls on its row with its own words.
            qCDebug(lcDbStore, "a block of %zu rows was refused, its rows go one by one: %s", count,
                    error.what());
            for (size_t i = first; i < first + count; ++i) {
                try {
                    literal_.Insert(pending_[static_cast<size_t>(newRows[i])].row);
                } catch (const platform::LoaderError&) {
                    refuseAt(newRows[i], isNew);
                    throw;
                }
            }
        }
    }
}

void BatchedSchoolStore::settle(qsizetype count, const std::vector<bool>& isNew) {
    for (qsizetype i = 0; i < count; ++i) {
        if (isNew[static_cast<size_t>(i)]) {
            ++counts_.inserted;
            counts_.late += pending_[static_cast<size_t>(i)].row.late ? 1 : 0;
        } else {
            ++counts_.alreadyPresent;
        }
    }
}

void BatchedSchoolStore::refuseAt(qsizetype pendingIndex, const std::vector<bool>& isNew) {
    // The rows before the refused one count as they would have, record by record; the run ends
    // with the refusal, so the rows after it are dropped. A link that is gone blames no row.
    settle(pendingIndex, isNew);
    if (connection_.Connected()) {
        const Pending& refused = pending_[static_cast<size_t>(pendingIndex)];
        refused_ = RefusedRow{refused.place, refused.row.teacherId};
    }
    pending_.clear();
}

} // namespace db
