/*
 * Moves teacher log rows between TCHLOG, tab-separated files and comparisons for the bench.
 * InsertLogRows seeds the table, ReadLogRows reads it back and CompareLogRows checks it against
 * the expected rows. WriteLogRowsFile and ReadLogRowsFile handle the file form the floor program
 * is given. Comparison turns each row into its Text() and sorts both lists, so order is ignored
 * but repeats count.
 */
#include "teacher_log_rows.h"

#include "db/connection.h"
#include "db/query.h"
#include "db/school_tables.h"
#include "db/sql_helpers.h"
#include "db/statement.h"
#include "platform/errors.h"

#include <QDateTime>
#include <QFile>
#include <QSet>
#include <algorithm>

namespace bench {

namespace {

// At most this many missing and this many extra rows are quoted in a difference.
constexpr int ShownDifferences = 5;
// WriteLogRowsFile and ReadLogRowsFile share this format, so a written file reads back to the same
// moments, to the second.
constexpr auto MomentFormat = "yyyy-MM-dd HH:mm:ss";

QVariant textOrNull(const QString& text) {
    // An empty type or remark is passed as a null parameter rather than an empty string.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QStringList texts(const QList<LogRow>& rows) {
    QStringList list;
    list.reserve(rows.size());
    for (const LogRow& row : rows) {
        list.append(row.Text());
    }
    // Sorting is needed because std::set_difference in lacking only works on sorted ranges.
    list.sort();
    return list;
}

// The rows of one sorted list that the other lacks, counting repeats.
QStringList lacking(const QStringList& from, const QStringList& in) {
    QStringList missing;
    // On sorted lists this acts on multisets: a row three times in from and once in in is reported
    // twice, so duplicates are caught.
    std::set_difference(from.cbegin(), from.cend(), in.cbegin(), in.cend(),
                        std::back_inserter(missing));
    return missing;
}

} // namespace

void InsertLogRows(db::Connection& connection, const QList<LogRow>& rows) {
    db::Statement insert(connection, nullptr);
    insert.setObjectName(QStringLiteral("insertLogRows"));
    insert.SetSQL(db::BuildInsertSql(connection, QStringLiteral("TchLog")));
    // The transaction starts before Prepare, so a LoaderError from any step, including the first
    // insert, rolls back every row inserted so far before it is rethrown.
    connection.StartTransaction();
    try {
        insert.Prepare();
        for (const LogRow& row : rows) {
            insert.SetParam(QStringLiteral("TchID"), row.teacher);
            insert.SetParam(QStringLiteral("LogDate"), QVariant::fromValue(row.moment));
            insert.SetParam(QStringLiteral("LogType"), textOrNull(row.logType));
            insert.SetParam(QStringLiteral("Remark"), textOrNull(row.remark));
            insert.Execute();
        }
        // The statement is released before the commit ends the transaction.
        insert.Unprepare();
        connection.Commit();
    } catch (const platform::LoaderError&) {
        connection.Rollback();
        throw;
    }
}

QList<LogRow> ReadLogRows(db::Connection& connection) {
    db::Query query(connection,
                    {QStringLiteral("SELECT LOGDATE, TCHID, LOGTYPE, REMARK FROM TCHLOG")},
                    QStringLiteral("TCHLOG"), db::school::TchLogColumns(), nullptr);
    query.setObjectName(QStringLiteral("teacherLog"));
    query.Open();
    QList<LogRow> rows;
    // RecordCount only sizes the list; the loop below still walks every record until Eof.
    rows.reserve(query.RecordCount());
    for (query.First(); !query.Eof(); query.Next()) {
        rows.append({query.FieldByName(QStringLiteral("LOGDATE")).AsDateTime(),
                     query.FieldByName(QStringLiteral("TCHID")).AsString(),
                     query.FieldByName(QStringLiteral("LOGTYPE")).AsString(),
                     query.FieldByName(QStringLiteral("REMARK")).AsString()});
    }
    query.Close();
    return rows;
}

QString CompareLogRows(const QList<LogRow>& actual, const QList<LogRow>& expected) {
    const QStringList have = texts(actual);
    const QStringList want = texts(expected);
    // Equal sorted lists mean the same rows with the same repeats, so the difference text is
    // empty.
    if (have == want) {
        return {};
    }
    // missing holds expected rows the table lacks, and extra holds table rows that were not
    // expected.
    const QStringList missing = lacking(want, have);
    const QStringList extra = lacking(have, want);
    return QStringLiteral("TCHLOG holds %1 rows where %2 are expected; %3 missing (%4); %5 extra "
                          "(%6)")
        .arg(have.size())
        .arg(want.size())
        .arg(missing.size())
        .arg(missing.mid(0, ShownDifferences).join(QStringLiteral(", ")))
        .arg(extra.size())
        .arg(extra.mid(0, ShownDifferences).join(QStringLiteral(", ")));
}

void WriteLogRowsFile(const QString& fileName, const QList<LogRow>& rows) {
    QByteArray text;
    for (const LogRow& row : rows) {
        // Each row becomes one line of four tab-separated fields, so a tab or newline inside a
        // field would change the file's layout.
        text += (row.moment.ToQDateTime().toString(QLatin1String(MomentFormat)) +
                 QLatin1Char('\t') + row.teacher + QLatin1Char('\t') + row.logType +
                 QLatin1Char('\t') + row.remark + QLatin1Char('\n'))
                    .toUtf8();
    }
    QFile file(fileName);
    // The whole file is built in memory and written at once; a failed open, a short write or a
    // failed flush throws.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
        !file.flush()) {
        throw platform::InputError(
            QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString()));
    }
}

QList<LogRow> ReadLogRowsFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        throw platform::InputError(
            QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString()));
    }
    QList<LogRow> rows;
    int lineNumber = 0;
    while (!file.atEnd()) {
        ++lineNumber;
        // readLine keeps the newline, and the last line may lack one, hence the conditional chop.
        QString line = QString::fromUtf8(file.readLine());
        if (line.endsWith(QLatin1Char('\n'))) {
            line.chop(1);
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        // A line without exactly four fields gets an invalid moment, and because || stops early,
        // fields.at(1) is only reached when the line has four fields. Example: "2023-01-01
        // 08:00:00\tT1\t\t" is accepted with an empty type and remark.
        const QDateTime moment =
            fields.size() == 4 ? QDateTime::fromString(fields.at(0), QLatin1String(MomentFormat))
                               : QDateTime();
        if (!moment.isValid() || fields.at(1).isEmpty()) {
            throw platform::InputError(QStringLiteral("%1, line %2: a row is expected, found '%3'")
                                           .arg(fileName)
                                           .arg(lineNumber)
                                           .arg(line));
        }
        rows.append({platform::DateTime::FromDateAndTime(moment.date(), moment.time()),
                     fields.at(1), fields.at(2), fields.at(3)});
    }
    return rows;
}

} // namespace bench
