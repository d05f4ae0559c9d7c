/*
 * Builds SQL texts by joining names, conditions and literals, and runs three one-shot queries over
 * them. SqlDateLiteral and QuotedText are how values enter a joined text. RecordExists,
 * BuildInsertSql and SqlLookup each send the text made by the matching *Sql function, on a
 * PreparedStatement that lives only within the helper.
 */
#include "sql_helpers.h"

#include "common/general_text.h"
#include "platform/errors.h"
#include "prepared_statement.h"

#include <algorithm>

namespace db {

namespace {

// Pads to at least two digits with zeros: 7 gives "07", and a value over 99 is not cut.
QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString SqlDateLiteral(platform::DateTime value) {
    // Only a zero value gives NULL, and it is left unquoted so that the database reads it as no
    // value.
    if (value.IsZero()) {
        return QStringLiteral("NULL");
    }
    // The month comes first and the year is padded to four digits; a time of 9:05:07 gives
    // "09:05:07".
    const QDate date = value.Date();
    const QTime time = value.Time();
    // This system offers no date and time separators of its own: "/" and ":" are used.
    const QString text = twoDigits(date.month()) + QLatin1Char('/') + twoDigits(date.day()) +
                         QLatin1Char('/') +
                         QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')) +
                         QLatin1Char(' ') + twoDigits(time.hour()) + QLatin1Char(':') +
                         twoDigits(time.minute()) + QLatin1Char(':') + twoDigits(time.second());
    // The assembled text holds no quote, so QuotedText only wraps it.
    return QuotedText(text);
}

QString QuotedText(const QString& text) {
    // Each quote is doubled so that it cannot end the literal: it's becomes 'it''s'.
    return QLatin1Char('\'') +
           General::ReplaceAllText(text, QStringLiteral("'"), QStringLiteral("''")) +
           QLatin1Char('\'');
}

bool IsPlainInteger32(const QString& text) {
    // A leading minus is skipped only for the digit check, while toInt still reads the whole text.
    // A lone "-" or "+5" fails here, and "007" passes.
    const QStringView digits = text.startsWith(QLatin1Char('-')) ? QStringView(text).mid(1) : text;
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(),
                                         [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        return false;
    }
    bool fits = false;
    // toInt reports overflow, so "2147483648" is refused and "-2147483648" fits.
    text.toInt(&fits, 10);
    return fits;
}

QString RecordExistsSql(const QString& table, const QString& condition) {
    return QStringLiteral("SELECT COUNT(*) AS CNT FROM ") + table + QStringLiteral(" WHERE ") +
           condition;
}

QString ColumnProbeSql(const QString& table) {
    // 1=-1 is never true, so the query returns no rows but still reports the table's columns.
    return QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" WHERE 1=-1");
}

QString LookupSql(const QString& table, const QString& condition, const QString& fieldList) {
    // A field list such as "A;B" becomes "A,B".
    const QString fields =
        General::ReplaceAllText(fieldList, QStringLiteral(";"), QStringLiteral(","));
    // With an empty condition the WHERE clause is left out altogether.
    return QStringLiteral("SELECT ") + fields + QStringLiteral(" FROM ") + table +
           General::ChooseText(!condition.isEmpty(), QStringLiteral(" WHERE ") + condition,
                               QString());
}

// Each helper's query object lives only within the helper that made it.

bool RecordExists(Connection& connection, const QString& table, const QString& condition) {
    PreparedStatement query(connection, RecordExistsSql(table, condition));
    query.Execute();
    // COUNT(*) returns exactly one row, so a missing row is treated as an error rather than as
    // zero.
    if (!query.Next()) {
        throw platform::DatabaseError(
            QStringLiteral("The row count of %1 could not be read").arg(table));
    }
    // The count is found by its alias CNT, matched exactly, rather than by position; indexOf gives
    // -1 when the alias is not there.
    const int count = static_cast<int>(query.ColumnNames().indexOf(QStringLiteral("CNT")));
    if (count < 0) {
        throw platform::DatabaseError(
            QStringLiteral("The row count of %1 could not be read").arg(table));
    }
    // The count is read as a 64-bit value, and any count above zero means a row exists.
    return query.Value(count).toLongLong() > 0;
}

QString BuildInsertSql(Connection& connection, const QString& table) {
    // The probe is opened, though it matches no row, only to learn the table's columns.
    PreparedStatement probe(connection, ColumnProbeSql(table));
    probe.Execute();
    const QStringList columns = probe.ColumnNames();
    // The probe is closed as soon as the names are read, before the INSERT text is built.
    probe.Close();
    QString columnList;
    QString placeholderList;
    for (const QString& name : columns) {
        columnList += name + QLatin1Char(',');
        // Each placeholder repeats its column's name, so columns A,B give "(A,B) VALUES (:A,:B)".
        placeholderList += QLatin1Char(':') + name + QLatin1Char(',');
    }
    // chop drops the trailing comma left by the loop.
    columnList.chop(1);
    placeholderList.chop(1);
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columnList +
           QStringLiteral(") VALUES (") + placeholderList + QLatin1Char(')');
}

QVariant SqlLookup(Connection& connection, const QString& table, const QString& condition,
                   const QString& fieldList) {
    PreparedStatement query(connection, LookupSql(table, condition, fieldList));
    query.Execute();
    if (!query.Next()) {
        // When no row matches, the result is a null QVariant.
        return {};
    }
    // A single field is returned bare, not inside a one-item list.
    if (query.ColumnCount() == 1) {
        return query.Value(0);
    }
    QVariantList values;
    for (int i = 0; i < query.ColumnCount(); ++i) {
        values.append(query.Value(i));
    }
    return values;
}

} // namespace db
