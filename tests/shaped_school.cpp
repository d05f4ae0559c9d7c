/*
 * Builds a test school database whose TCHLOG has one of the LogShape layouts, fills it from a
 * Scenario, and reads the log back as exact text. The constructor passes shape-specific SQL to the
 * database fixture and keeps one connection for every call. Fill first clears the four tables in
 * one committed transaction and reads each table once. It then writes config, sessions, teachers
 * and existing log rows in a second transaction, and returns the teacher codes as read back.
 * LogRows renders every column of every row, with timestamps down to the tick, sorted, so two logs
 * compare as string lists.
 */
#include "shaped_school.h"

#include "db/connection.h"
#include "db/firebird_client.h"
#include "db/prepared_statement.h"

#include <QDate>
#include <QDateTime>
#include <QScopeGuard>
#include <QTime>

namespace {

// The value the tests give the extra NOT NULL column in the rows they write themselves.
constexpr QLatin1String kExtraColumnValue("HQ");

// Keyed keeps the schema as it is, so it returns no SQL. Keyless and ExtraNotNull alter the table,
// and the other two drop and recreate it.
QString shapeSql(LogShape shape) {
    // The collation comes after NOT NULL in a column's definition.
    const auto keyedLog = [](const char* teacherType, const char* collation) {
        // FixedWidth gives "TCHID CHAR(10) NOT NULL " with no collation. CaseInsensitive gives
        // "TCHID VARCHAR(10) CHARACTER SET UTF8 NOT NULL COLLATE UNICODE_CI".
        return QStringLiteral("DROP TABLE TCHLOG;\n"
                              "CREATE TABLE TCHLOG (LOGDATE TIMESTAMP NOT NULL, TCHID %1 NOT NULL "
                              "%2, LOGTYPE VARCHAR(1), REMARK VARCHAR(40), "
                              "CONSTRAINT PK_TCHLOG PRIMARY KEY (LOGDATE, TCHID));\n")
            .arg(QLatin1String(teacherType), QLatin1String(collation));
    };
    switch (shape) {
    case LogShape::Keyed:
        return {};
    case LogShape::Keyless:
        return QStringLiteral("ALTER TABLE TCHLOG DROP CONSTRAINT PK_TCHLOG;\n");
    case LogShape::FixedWidth:
        return keyedLog("CHAR(10)", "");
    case LogShape::CaseInsensitive:
        return keyedLog("VARCHAR(10) CHARACTER SET UTF8", "COLLATE UNICODE_CI");
    case LogShape::ExtraNotNull:
        return QStringLiteral("ALTER TABLE TCHLOG ADD SITE VARCHAR(4) NOT NULL;\n");
    }
    // This is reached only for a value outside the listed enumerators.
    return {};
}

QVariant textOrNull(const QString& text) {
    // Empty text becomes SQL NULL, so an empty string can never be stored through this helper.
    return text.isEmpty() ? QVariant() : QVariant(text);
}

void execute(db::Connection& connection, const QString& sql, const QVariantList& values = {}) {
    db::PreparedStatement statement(connection, sql);
    statement.Execute(values);
}

// NULL comes back bare and non-timestamps come back single-quoted. Timestamps are built from raw
// server ticks, so the fraction is the tick remainder padded to four digits.
QString exactValue(const db::PreparedStatement& rows, int column) {
    if (rows.IsNull(column)) {
        return QStringLiteral("NULL");
    }
    const QVariant value = rows.Value(column);
    if (value.metaType() != QMetaType::fromType<QDateTime>()) {
        return QLatin1Char('\'') + value.toString() + QLatin1Char('\'');
    }
    const long long ticks = rows.Ticks(column);
    // Whole days of ticks are added to the server epoch's Julian day, and the remainder gives the
    // seconds of the day and the fraction. For example, 2 days, 3661 s and 5 ticks gives epoch+2
    // days at 01:01:01.0005.
    const QDate date = QDate::fromJulianDay(db::firebird::kServerEpochJulianDay +
                                            ticks / db::firebird::kTicksPerDay);
    const long long seconds = ticks % db::firebird::kTicksPerDay / db::firebird::kTicksPerSecond;
    return date.toString(QStringLiteral("yyyy-MM-dd ")) +
           QTime(0, 0).addSecs(static_cast<int>(seconds)).toString(QStringLiteral("HH:mm:ss")) +
           QStringLiteral(".%1").arg(ticks % db::firebird::kTicksPerSecond, 4, 10,
                                     QLatin1Char('0'));
}

} // namespace

ShapedSchool::ShapedSchool(LogShape shape)
    : shape_(shape), database_(shapeSql(shape)), connection_(database_.Connect()) {}

ShapedSchool::~ShapedSchool() = default;

QStringList ShapedSchool::Fill(const Scenario& scenario) {
    const QStringList tables{QStringLiteral("TCHLOG"), QStringLiteral("TEACHER"),
                             QStringLiteral("TCHSESS"), QStringLiteral("SYSCONFIG")};
    // A fill that fails leaves no transaction open for the next one.
    const auto rollBack = qScopeGuard([this] {
        try {
            if (connection_->InTransaction()) {
                connection_->Rollback();
            }
        } catch (const std::exception&) {
            // The fill's own error is the one reported; a rollback that fails too leaves the
            // next fill to fail on its own.
        }
    });
    connection_->StartTransaction();
    for (const QString& table : tables) {
        execute(*connection_, QStringLiteral("DELETE FROM ") + table);
    }
    // The deletions are committed before any insert, so the new rows never meet the old ones under
    // the log's key.
    connection_->Commit();
    // Reading the tables collects the deleted rows' space now, so that the rows written next
    // take their places in the order written, on every fill alike.
    for (const QString& table : tables) {
        db::PreparedStatement count(*connection_, QStringLiteral("SELECT COUNT(*) FROM ") + table);
        count.Execute();
        count.Next();
        // Close releases each count query before the next table is read.
        count.Close();
    }

    connection_->StartTransaction();
    execute(
        *connection_,
        QStringLiteral("INSERT INTO SYSCONFIG (AXFACEID, AXIPADDRT, AXIPADDR) VALUES (?, ?, ?)"),
        {scenario.faceFetch ? 1 : 0, QStringLiteral("10.0.0.9"), QString()});
    db::PreparedStatement session(
        *connection_, QStringLiteral("INSERT INTO TCHSESS (CODE, TIMEI_SUN, TIMEI_MON, TIMEI_TUE, "
                                     "TIMEI_WED, TIMEI_THU, TIMEI_FRI, TIMEI_SAT) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const ScenarioSession& each : scenario.sessions) {
        QVariantList values{each.code};
        // The seven start times follow the code in the column order TIMEI_SUN to TIMEI_SAT, with
        // an empty time stored as NULL.
        for (const QString& start : each.startTimes) {
            values.append(textOrNull(start));
        }
        session.Execute(values);
    }
    db::PreparedStatement teacher(
        *connection_, QStringLiteral("INSERT INTO TEACHER (CODE, AXENRLNO, SESSION, QDATE) "
                                     "VALUES (?, ?, ?, ?)"));
    for (const ScenarioTeacher& each : scenario.teachers) {
        // A missing enrolment is stored as NULL. Only inactive teachers get a QDATE; active ones
        // get NULL.
        teacher.Execute({each.code, each.enrolment ? QVariant(*each.enrolment) : QVariant(),
                         textOrNull(each.session),
                         each.inactive ? QVariant(QStringLiteral("2024-01-31")) : QVariant()});
    }
    // Only ExtraNotNull has SITE. Rows the test writes fill it with kExtraColumnValue to meet NOT
    // NULL, while rows the loader writes leave it unset.
    const bool extra = shape_ == LogShape::ExtraNotNull;
    db::PreparedStatement log(
        *connection_, extra ? QStringLiteral("INSERT INTO TCHLOG (LOGDATE, TCHID, LOGTYPE, REMARK, "
                                             "SITE) VALUES (?, ?, ?, ?, ?)")
                            : QStringLiteral("INSERT INTO TCHLOG (LOGDATE, TCHID, LOGTYPE, REMARK) "
                                             "VALUES (?, ?, ?, ?)"));
    for (const ScenarioLogRow& row : scenario.existingRows) {
        // The moment is passed as text in the 'yyyy-mm-dd hh:mm:ss.ffff' form, for the server to
        // convert.
        QVariantList values{row.moment, row.teacherId, textOrNull(row.logType),
                            textOrNull(row.remark)};
        if (extra) {
            values.append(QString(kExtraColumnValue));
        }
        log.Execute(values);
    }
    connection_->Commit();

    QStringList order;
    // There is no ORDER BY, so the codes come back in the order the server reads them, for the
    // caller to compare with the scenario's writing order.
    db::PreparedStatement teachers(*connection_, QStringLiteral("SELECT CODE FROM TEACHER"));
    teachers.Execute();
    while (teachers.Next()) {
        order.append(teachers.Text(0));
    }
    return order;
}

QStringList ShapedSchool::LogRows() {
    // SELECT * picks up whatever columns the shape has, SITE included, under their own names.
    db::PreparedStatement rows(*connection_, QStringLiteral("SELECT * FROM TCHLOG"));
    rows.Execute();
    QStringList texts;
    while (rows.Next()) {
        QStringList columns;
        for (int column = 0; column < rows.ColumnCount(); ++column) {
            columns.append(rows.ColumnNames().at(column) + QLatin1Char('=') +
                           exactValue(rows, column));
        }
        texts.append(columns.join(QLatin1Char(' ')));
    }
    // Sorting removes any dependence on the table's physical row order. A row reads like
    // "LOGDATE=2024-03-05 07:30:00.0000 TCHID='T01' LOGTYPE=NULL REMARK=NULL".
    texts.sort();
    return texts;
}
