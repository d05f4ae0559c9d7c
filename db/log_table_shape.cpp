/*
 * Reads TCHLOG's column definitions and its count of active before-triggers from the system tables
 * into a LogTableShape. It also turns the server's errors into reasons that name a column.
 * ReadLogTableShape builds the shape that Column, WhyKeysNeedTheServer and ExplainTooLongValue
 * then query without further calls to the server. ExplainMissingValue and IsTruncationError look
 * only at an error's code and text.
 */
#include "log_table_shape.h"

#include "prepared_statement.h"
#include "system_field_types.h"

#include <QRegularExpression>
#include <firebird/Interface.h>

namespace db {

namespace {

using namespace system_field_type;

// Character sets and collations of the server.
constexpr int kCharSetOctets = 1;
constexpr int kCharSetUtf8 = 4;
constexpr int kCollationDefault = 0;
constexpr int kCollationUcsBasic = 1; // of UTF8

// The seven selected values are read by index 0 to 6 in ReadLogTableShape, so their order must
// stay in step with it. A column's own null flag and collation take precedence over its domain's,
// and a missing one reads as 0.
constexpr QLatin1String kColumnsSql(
    "SELECT TRIM(rf.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, COALESCE(f.RDB$CHARACTER_LENGTH, 0), "
    "COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), COALESCE(f.RDB$CHARACTER_SET_ID, 0), "
    "COALESCE(rf.RDB$COLLATION_ID, f.RDB$COLLATION_ID, 0), "
    "IIF(f.RDB$COMPUTED_BLR IS NULL, 0, 1) "
    "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
    "WHERE rf.RDB$RELATION_NAME = 'TCHLOG' ORDER BY rf.RDB$FIELD_POSITION");

// Active triggers that run before a row is stored (their type plus one is even).
constexpr QLatin1String kBeforeTriggersSql(
    "SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = 'TCHLOG' AND "
    "COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0 AND BIN_AND(RDB$TRIGGER_TYPE + 1, 1) = 0");

// True only for the default collation of a set other than octets, or for UCS_BASIC of UTF8. Any
// other collation makes WhyKeysNeedTheServer return a reason.
bool comparesCharacterByCharacter(const LogColumn& column) {
    if (column.characterSet == kCharSetOctets) {
        return false; // pads with zero bytes, not blanks
    }
    return column.collation == kCollationDefault ||
           (column.characterSet == kCharSetUtf8 && column.collation == kCollationUcsBasic);
}

// What the database compares and checks: blanks at the end of a text do not count.
QString withoutTrailingBlanks(const QString& text) {
    // Only spaces are dropped, not tabs. For example, "ab  " stops at end 2 and gives "ab", and a
    // text of blanks alone gives an empty string.
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) {
        --end;
    }
    return text.left(end);
}

} // namespace

// A linear, case-sensitive search over the trimmed names. The pointer returned points into columns
// and stays valid only while that list is unchanged.
const LogColumn* LogTableShape::Column(const QString& name) const {
    for (const LogColumn& column : columns) {
        if (column.name == name) {
            return &column;
        }
    }
    return nullptr;
}

// The checks run in this order, and the first that fails gives the reason.
std::optional<QString> LogTableShape::WhyKeysNeedTheServer() const {
    const LogColumn* logDate = Column(QStringLiteral("LOGDATE"));
    const LogColumn* teacher = Column(QStringLiteral("TCHID"));
    if (logDate == nullptr || teacher == nullptr || Column(QStringLiteral("LOGTYPE")) == nullptr ||
        Column(QStringLiteral("REMARK")) == nullptr) {
        return QStringLiteral("TCHLOG lacks one of LOGDATE, TCHID, LOGTYPE and REMARK");
    }
    if (logDate->type != kTimestamp) {
        return QStringLiteral("TCHLOG.LOGDATE is not a timestamp");
    }
    if (teacher->type != kChar && teacher->type != kVarchar) {
        return QStringLiteral("TCHLOG.TCHID is not a text column");
    }
    if (!comparesCharacterByCharacter(*teacher)) {
        return QStringLiteral("TCHLOG.TCHID has a collation that compares by language rules");
    }
    // Any computed column refuses the check, not only the key columns.
    for (const LogColumn& column : columns) {
        if (column.computed) {
            return QStringLiteral("TCHLOG.%1 is computed").arg(column.name);
        }
    }
    if (hasBeforeTriggers) {
        return QStringLiteral("TCHLOG has triggers that may change a row before it is stored");
    }
    return std::nullopt;
}

LogTableShape ReadLogTableShape(Connection& connection) {
    LogTableShape shape;
    PreparedStatement columns(connection, QString(kColumnsSql));
    columns.Execute();
    while (columns.Next()) {
        LogColumn column;
        column.name = columns.Text(0);
        // A NULL field type reads as 0 through toInt, which matches none of the field type codes
        // compared elsewhere.
        column.type = columns.Value(1).toInt();
        column.characterLength = columns.Value(2).toInt();
        column.notNull = columns.Value(3).toInt() != 0;
        column.characterSet = columns.Value(4).toInt();
        column.collation = columns.Value(5).toInt();
        column.computed = columns.Value(6).toInt() != 0;
        shape.columns.append(column);
    }
    PreparedStatement triggers(connection, QString(kBeforeTriggersSql));
    triggers.Execute();
    // With no row the answer is false rather than an error.
    shape.hasBeforeTriggers = triggers.Next() && triggers.Value(0).toLongLong() > 0;
    return shape;
}

// Only CHAR and VARCHAR columns named TCHID, LOGTYPE or REMARK are measured. The reason given is
// for the first too-long one in table order.
std::optional<QString> ExplainTooLongValue(const LogTableShape& shape, const LogRow& row) {
    const std::pair<const char*, const QString*> texts[] = {
        {"TCHID", &row.teacherId}, {"LOGTYPE", &row.logType}, {"REMARK", &row.remark}};
    for (const LogColumn& column : shape.columns) {
        for (const auto& [name, text] : texts) {
            if (column.name != QLatin1String(name) ||
                (column.type != kChar && column.type != kVarchar)) {
                continue;
            }
            const QString value = withoutTrailingBlanks(*text);
            // Length counts code points, so a surrogate pair counts as one character. For example,
            // with a limit of 10, "ABCDEFGHIJK  " trims to 11 characters and is refused, and the
            // message quotes the text untrimmed.
            if (value.toUcs4().size() > column.characterLength) {
                return QStringLiteral("'%1' is longer than TCHLOG.%2, which holds %3 characters; "
                                      "it is not stored cut short")
                    .arg(*text, column.name)
                    .arg(column.characterLength);
            }
        }
    }
    return std::nullopt;
}

std::optional<QString> ExplainMissingValue(long long code, const QString& databaseText) {
    // "validation error for column "TCHLOG"."EXTRA", value "*** null ***""
    static const QRegularExpression column(
        QStringLiteral("column \"TCHLOG\"\\.\"([^\"]+)\", value \"\\*\\*\\* null \\*\\*\\*\""));
    // Only this code's text is parsed. Any other error, or text that does not match, gives
    // nothing, and the caller rethrows the original error.
    if (code != isc_not_valid) {
        return std::nullopt;
    }
    const QRegularExpressionMatch match = column.match(databaseText);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return QStringLiteral("TCHLOG.%1 must have a value, and the loader gives it none (%2)")
        .arg(match.captured(1), databaseText);
}

bool IsTruncationError(long long code) {
    // Both codes count as a cut text, so either leads the caller to look for the value that is too
    // long.
    return code == isc_arith_except || code == isc_string_truncation;
}

} // namespace db
