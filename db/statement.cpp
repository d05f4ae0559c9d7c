/*
 * Keeps a statement text with named placeholders, and hands PreparedStatement the same text with
 * each name turned into "?". Each name is mapped, in upper case, to every position where it
 * appears. The calls go SetSQL, then Prepare, then SetParam, then Execute. SetSQL unprepares the
 * statement, which drops any parameter values set before it. Values stay set from one Execute to
 * the next.
 */
#include "statement.h"

#include "connection.h"
#include "platform/errors.h"
#include "prepared_statement.h"

namespace db {

namespace {

// Calls found(start, length) for each named placeholder (":NAME") outside quoted texts.
template <typename Found> void scanPlaceholders(const QString& sql, Found found) {
    // quote holds the opening quote character while inside a quoted text, and is null outside one.
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            // A doubled quote closes the text and at once reopens it, so 'it''s' stays quoted to
            // its end.
            if (c == quote) {
                quote = QChar();
            }
            continue;
        }
        // Both single and double quotes open a quoted span, so a colon inside one is never read as
        // a placeholder.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        // A name is made of letters, digits, "_" and "$". A colon with no name after it is
        // skipped, so in "a::b" only the second colon starts a placeholder.
        if (c == QLatin1Char(':')) {
            qsizetype end = i + 1;
            while (end < sql.size() &&
                   (sql.at(end).isLetterOrNumber() || sql.at(end) == QLatin1Char('_') ||
                    sql.at(end) == QLatin1Char('$'))) {
                ++end;
            }
            if (end > i + 1) {
                found(i, end - i);
                // Jumps past the name so that the scan goes on after it.
                i = end - 1;
            }
        }
    }
}

} // namespace

QStringList PlaceholderNames(const QString& sql) {
    QStringList names;
    scanPlaceholders(sql, [&](qsizetype start, qsizetype length) {
        // The colon is dropped and repeats are kept: ":A,:B,:A" gives A,B,A.
        names.append(sql.mid(start + 1, length - 1));
    });
    return names;
}

QString PositionalSql(const QString& sql) {
    QString text;
    qsizetype copied = 0;
    scanPlaceholders(sql, [&](qsizetype start, qsizetype length) {
        // Copies the text between the previous placeholder and this one.
        text += QStringView(sql).mid(copied, start - copied);
        text += QLatin1Char('?');
        copied = start + length;
    });
    // Copies whatever follows the last placeholder.
    text += QStringView(sql).mid(copied);
    return text;
}

Statement::Statement(Connection& connection, QObject* owner)
    : QObject(owner), connection_(connection) {}

Statement::~Statement() = default;

void Statement::SetSQL(const QString& text) {
    Unprepare();
    sql_ = text;
}

void Statement::Prepare() {
    // Calling Prepare again keeps the values already set.
    if (Prepared()) {
        return;
    }
    auto prepared = std::make_unique<PreparedStatement>(connection_, PositionalSql(sql_));
    placeholders_.clear();
    const QStringList names = PlaceholderNames(sql_);
    for (int position = 0; position < names.size(); ++position) {
        // The positions count the "?" marks in order, so ":A and :a" maps "A" to both 0 and 1.
        placeholders_[names.at(position).toUpper()].append(position);
    }
    // A parameter that is not set stores no value.
    values_ = QVariantList(names.size());
    prepared_ = std::move(prepared);
}

void Statement::Unprepare() {
    prepared_.reset();
    placeholders_.clear();
    values_.clear();
}

void Statement::SetParam(const QString& name, const QVariant& value) {
    if (!Prepared()) {
        throw platform::DatabaseError(QStringLiteral("%1 is not prepared").arg(objectName()));
    }
    const auto found = placeholders_.constFind(name.toUpper());
    if (found == placeholders_.constEnd()) {
        throw platform::DatabaseError(
            QStringLiteral("%1: parameter %2 not found").arg(objectName(), name));
    }
    // A name that appears several times gets the value at each of its positions.
    for (const int position : *found) {
        values_[position] = value;
    }
}

void Statement::Execute() {
    if (!Prepared()) {
        throw platform::DatabaseError(QStringLiteral("%1 is not prepared").arg(objectName()));
    }
    prepared_->Execute(values_);
}

} // namespace db
