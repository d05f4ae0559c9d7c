/*
 * Generates the benchmark school deterministically: SQL for its two sessions, its teachers and the
 * configuration row, and a terminal log in which every teacher signs in and out on each weekday.
 * Teachers are split between the sessions by index. Log draws arrival offsets and stay lengths
 * from a generator with a fixed seed, so equal inputs give equal output.
 */
#include "bench_school.h"

#include <QDate>
#include <QRandomGenerator>
#include <algorithm>
#include <array>

namespace bench {

namespace school {

namespace {

// Teachers with an index below this belong to the first session and the rest to the second: with
// 300 teachers, indices 0 to 199 and 200 to 299.
constexpr int MorningTeachers = 200;
constexpr quint32 Seed = 20230102;
// Teacher i is enrolled as FirstEnrolment + i in TEACHER and in the terminal records, so index 41
// is 1042.
constexpr int FirstEnrolment = 1001;
// Arrivals fall from half an hour early to twenty minutes late; a stay lasts six to seven hours.
constexpr int EarliestArrivalSeconds = -30 * 60;
constexpr int LatestArrivalSeconds = 20 * 60;
constexpr int StaySeconds = 6 * 3600;
constexpr int StayVariationSeconds = 3600;

struct Session {
    const char* code;
    const char* description;
    // Start times Monday to Friday, as seconds of the day.
    std::array<int, 5> starts;
};

const std::array<Session, 2>& sessions() {
    static const std::array<Session, 2> list{{
        {"PAGI", "Morning session", {27000, 27000, 27000, 27000, 26100}},
        {"PETANG", "Afternoon session", {46800, 46800, 46800, 46800, 52200}},
    }};
    return list;
}

// Zero-padded to at least three digits: index 0 gives T001 and index 41 gives T042.
QString teacherCode(int index) {
    return QStringLiteral("T%1").arg(index + 1, 3, 10, QLatin1Char('0'));
}

const Session& sessionOf(int teacher) {
    return sessions().at(teacher < MorningTeachers ? 0 : 1);
}

QString clockText(int seconds) {
    return QTime(0, 0).addSecs(seconds).toString(QStringLiteral("HH:mm:ss"));
}

struct Entry {
    int second;
    int teacher;
    int mode; // 0 sign-in, 1 sign-out
    bool late;
};

} // namespace

// Each session row carries its five start times as TIMEI_ columns, each a clock time on one fixed
// base day.
QString FillSql(const QString& terminalAddress, bool keyed) {
    static const std::array<const char*, 5> days{"MON", "TUE", "WED", "THU", "FRI"};
    QString sql;
    for (const Session& session : sessions()) {
        QString columns = QStringLiteral("CODE, DESCRIPTION");
        QString values = QStringLiteral("'%1', '%2'")
                             .arg(QLatin1String(session.code), QLatin1String(session.description));
        for (std::size_t day = 0; day < days.size(); ++day) {
            columns += QStringLiteral(", TIMEI_%1").arg(QLatin1String(days.at(day)));
            values += QStringLiteral(", '1899-12-30 %1'").arg(clockText(session.starts.at(day)));
        }
        sql += QStringLiteral("INSERT INTO TCHSESS (%1) VALUES (%2);\n").arg(columns, values);
    }
    for (int teacher = 0; teacher < Teachers; ++teacher) {
        sql += QStringLiteral("INSERT INTO TEACHER (CODE, NAME, SESSION, AXENRLNO) VALUES ('%1', "
                              "'Teacher %2', '%3', %4);\n")
                   .arg(teacherCode(teacher))
                   .arg(teacher + 1)
                   .arg(QLatin1String(sessionOf(teacher).code))
                   .arg(FirstEnrolment + teacher);
    }
    sql += QStringLiteral(
               "INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('', '%1', 0);\n")
               .arg(terminalAddress);
    // Unkeyed: the inserts are committed first, then TCHLOG's primary key constraint is dropped.
    if (!keyed) {
        sql += QStringLiteral("COMMIT;\nALTER TABLE TCHLOG DROP CONSTRAINT PK_TCHLOG;\n");
    }
    return sql;
}

TerminalLog Log(int recordCount) {
    QRandomGenerator random(Seed);
    TerminalLog log;
    log.records.reserve(recordCount);
    log.rows.reserve(recordCount);
    // Moves forward a day at a time until enough records exist, skipping dayOfWeek 6 and 7.
    for (QDate date(2023, 1, 2); log.records.size() < recordCount; date = date.addDays(1)) {
        if (date.dayOfWeek() > 5) {
            continue;
        }
        QList<Entry> day;
        // Every teacher draws two numbers each day, even on a day that gets cut short, so a
        // smaller recordCount gives a prefix of a larger one's log.
        for (int teacher = 0; teacher < Teachers; ++teacher) {
            const int start = sessionOf(teacher).starts.at(date.dayOfWeek() - 1);
            // bounded(3001) gives 0 to 3000, so the offset runs from -1800 to +1200 seconds around
            // the start, and a positive offset means late.
            int offset = EarliestArrivalSeconds +
                         random.bounded(LatestArrivalSeconds - EarliestArrivalSeconds + 1);
            // Never on the start time itself, so lateness is never a matter of rounding.
            offset = offset == 0 ? 1 : offset;
            day.append({start + offset, teacher, 0, offset > 0});
            // Sign-out comes six hours after the start plus 0 to 3599 seconds, and is never late.
            day.append(
                {start + StaySeconds + random.bounded(StayVariationSeconds), teacher, 1, false});
        }
        // Ties on a second fall back to the teacher index, which keeps the order fixed.
        std::sort(day.begin(), day.end(), [](const Entry& a, const Entry& b) {
            return a.second != b.second ? a.second < b.second : a.teacher < b.teacher;
        });
        for (const Entry& entry : day) {
            if (log.records.size() == recordCount) {
                break;
            }
            const QTime time = QTime(0, 0).addSecs(entry.second);
            log.records.append({QString::number(FirstEnrolment + entry.teacher), entry.mode,
                                date.year(), date.month(), date.day(), time.hour(), time.minute(),
                                time.second()});
            const QString type = entry.mode == 1 ? QStringLiteral("O")
                                 : entry.late    ? QStringLiteral("L")
                                                 : QStringLiteral("I");
            log.rows.append({platform::DateTime::FromDateAndTime(date, time),
                             teacherCode(entry.teacher), type,
                             entry.late ? QStringLiteral("Lewat") : QString()});
        }
    }
    return log;
}

} // namespace school

// An empty type or remark prints as -, so the four fields stay separated.
QString LogRow::Text() const {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(moment.Date().toString(Qt::ISODate) + QLatin1Char(' ') +
                 moment.Time().toString(QStringLiteral("HH:mm:ss")),
             teacher, logType.isEmpty() ? QStringLiteral("-") : logType,
             remark.isEmpty() ? QStringLiteral("-") : remark);
}

} // namespace bench
