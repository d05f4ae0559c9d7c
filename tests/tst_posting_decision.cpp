// The rules that turn a terminal record into a teacher log row, as functions of what they look
// at: no database, no window.

#include "data_row.h"
#include "platform/errors.h"
#include "posting/posting_decision.h"
#include "posting/posting_text.h"
#include "terminal/date_text.h"

#include <QTest>

using platform::DateTime;

namespace {

DateTime at(int hour, int minute, int second = 0) {
    return DateTime::FromTime(QTime(hour, minute, second));
}

} // namespace

class PostingDecisionTest : public QObject {
    Q_OBJECT

private slots:
    void decision_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<DateTime>("recordTime");
        QTest::addColumn<DateTime>("startTime");
        QTest::addColumn<bool>("signedInBefore");
        // Whether the log holds a sign-in of the teacher earlier that day, stored by an
        // earlier load of a terminal cleared since.
        QTest::addColumn<bool>("signedInEarlierInLog");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("logType");
        QTest::addColumn<QString>("storedRemark");
        QTest::addColumn<bool>("late");

        const DateTime start = at(7, 30);
        const DateTime none;
        // clang-format off
        DataRow("in at the start time is on time", 1, at(7, 30, 0), start, false, false, "", "I", "", false);
        // One second past the 7:30:00 start is enough to be late: the type becomes L and, with no
        // remark passed in, the stored remark becomes "Lewat"; the row above shows that exactly
        // 7:30:00 is still on time.
        DataRow("in a second later is late", 1, at(7, 30, 1), start, false, false, "", "L", "Lewat", true);
        // A sign-in earlier in the same run cancels lateness: only the first in of the day can be
        // late.
        DataRow("late, but not the first in of the day", 1, at(9, 0), start, true, false, "", "I", "", false);
        // A remark passed in is not replaced by "Lewat", yet the posting is still marked late.
        DataRow("a remark passed in stays, also when late", 1, at(9, 0), start, false, false, "Kursus", "L", "Kursus", true);
        // A default-constructed DateTime stands for "no start time", and nothing is late against
        // it.
        DataRow("no start time: never late", 1, at(9, 0), none, false, false, "", "I", "", false);
        DataRow("early first in is on time", 1, at(7, 0), start, false, false, "", "I", "", false);
        // Mode numbers 1, 2 and 3 map to I, O and A; only mode 1 is ever checked for lateness.
        DataRow("out is never late", 2, at(9, 0), start, false, false, "", "O", "", false);
        DataRow("third mode", 3, at(9, 0), start, false, false, "", "A", "", false);
        // Outside 1 to 3 the type letter is empty, but the remark is still passed through
        // unchanged, as row 52 shows with "x".
        DataRow("mode number 0: no letter", 0, at(9, 0), start, false, false, "", "", "", false);
        DataRow("mode number 4: no letter", 4, at(9, 0), start, false, false, "x", "", "x", false);
        DataRow("negative mode number: no letter", -1, at(9, 0), start, false, false, "", "", "", false);
        // An earlier sign-in that day held in the log counts like one in the run: 8:00 is after
        // the start, yet this row is not late.
        DataRow("late, but the log holds an earlier sign-in that day", 1, at(8, 0), start, false, true, "", "I", "", false);
        DataRow("late, the log's earlier sign-in and one in the run", 1, at(8, 0), start, true, true, "", "I", "", false);
        DataRow("the log's earlier sign-in keeps a remark as passed in", 1, at(8, 0), start, false, true, "Kursus", "I", "Kursus", false);
        // The log's sign-in only matters once the record is late; an early record is on time
        // either way.
        DataRow("on time whatever the log holds", 1, at(7, 20), start, false, true, "", "I", "", false);
        DataRow("out with the log's earlier sign-in", 2, at(8, 0), start, false, true, "", "O", "", false);
        // The start time is compared as stored: one that carries a date lies after every time
        // of day on day zero, so nothing is late against it.
        DataRow("start time stored with a date", 1, at(23, 59, 59), DateTime::FromDateAndTime(QDate(2024, 1, 1), QTime(7, 30)), false, false, "", "I", "", false);
        // clang-format on
    }

    void decision() {
        QFETCH(int, number);
        QFETCH(DateTime, recordTime);
        QFETCH(DateTime, startTime);
        QFETCH(bool, signedInBefore);
        QFETCH(bool, signedInEarlierInLog);
        QFETCH(QString, remark);
        QFETCH(QString, logType);
        QFETCH(QString, storedRemark);
        QFETCH(bool, late);

        // The braces follow the order of the decision's input, not the column order: remark comes
        // before signedInEarlierInLog.
        const posting::PostingDecision decision = posting::DecidePosting(
            {number, recordTime, startTime, signedInBefore, remark, signedInEarlierInLog});
        QCOMPARE(decision.logType, logType);
        QCOMPARE(decision.remark, storedRemark);
        // Each row checks all three outputs, so a right letter with a wrong remark or a wrong late
        // flag still fails.
        QCOMPARE(decision.late, late);
    }

    // Monday 11 March 2024 to Sunday 17 March 2024.
    void startTimeColumnOfEachWeekday_data() {
        // The day is a day of March 2024, so 11 to 17 covers each weekday exactly once, Monday
        // first.
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("column");
        QTest::newRow("Monday") << 11 << "TIMEI_MON";
        QTest::newRow("Tuesday") << 12 << "TIMEI_TUE";
        QTest::newRow("Wednesday") << 13 << "TIMEI_WED";
        QTest::newRow("Thursday") << 14 << "TIMEI_THU";
        QTest::newRow("Friday") << 15 << "TIMEI_FRI";
        QTest::newRow("Saturday") << 16 << "TIMEI_SAT";
        QTest::newRow("Sunday") << 17 << "TIMEI_SUN";
    }

    void startTimeColumnOfEachWeekday() {
        QFETCH(int, day);
        QFETCH(QString, column);
        QCOMPARE(posting::StartTimeColumn(QDate(2024, 3, day)), column);
    }

    // The text the download hands on, read back by fixed rules.
    void postingText_data() {
        QTest::addColumn<QString>("text");
        // An invalid QDateTime marks the rows whose text must be refused.
        QTest::addColumn<QDateTime>("moment"); // invalid: the text is refused

        // clang-format off
        QTest::newRow("morning")              << "15/03/2024 07:45:12 AM" << QDateTime(QDate(2024, 3, 15), QTime(7, 45, 12));
        QTest::newRow("evening")              << "15/03/2024 07:45:12 PM" << QDateTime(QDate(2024, 3, 15), QTime(19, 45, 12));
        // On the 12-hour clock, 12 AM is hour 0 and 12 PM is hour 12: "12:05:00 AM" reads as
        // 00:05.
        QTest::newRow("12 AM is after midnight") << "15/03/2024 12:05:00 AM" << QDateTime(QDate(2024, 3, 15), QTime(0, 5));
        QTest::newRow("12 PM is after noon")  << "15/03/2024 12:05:00 PM" << QDateTime(QDate(2024, 3, 15), QTime(12, 5));
        // The hour must lie between 01 and 12, so 13 PM and 00 AM are both refused.
        QTest::newRow("hour 13")              << "15/03/2024 13:05:00 PM" << QDateTime();
        QTest::newRow("hour 00")              << "15/03/2024 00:05:00 AM" << QDateTime();
        QTest::newRow("31 April")             << "31/04/2024 08:00:00 AM" << QDateTime();
        QTest::newRow("minute 60")            << "15/03/2024 08:60:00 AM" << QDateTime();
        // Each field needs digits; the blank padding that the terminal's own date text uses is not
        // accepted here.
        QTest::newRow("blank for a digit")    << "15/ 3/2024 08:00:00 AM" << QDateTime();
        QTest::newRow("no AM or PM")          << "15/03/2024 08:00:00 XM" << QDateTime();
        QTest::newRow("one character short")  << "15/03/2024 08:00:00 A" << QDateTime();
        // Year 0000 is refused even though it fits the four-digit field.
        QTest::newRow("year 0")               << "15/03/0000 08:00:00 AM" << QDateTime();
        // clang-format on
    }

    void postingText() {
        QFETCH(QString, text);
        QFETCH(QDateTime, moment);
        if (!moment.isValid()) {
            // A refused text throws platform::InputError rather than returning an invalid moment.
            QVERIFY_THROWS_EXCEPTION(platform::InputError, posting::ReadPostingText(text));
            return;
        }
        const posting::PostingMoment read = posting::ReadPostingText(text);
        QCOMPARE(read.date, moment.date());
        QCOMPARE(read.time, moment.time());
        // Writing the read moment back must give the exact input text, so each accepted row is
        // already in the form PostingText writes, with zero-padded fields.
        QCOMPARE(posting::PostingText(DateTime::FromDateAndTime(read.date, read.time)), text);
    }

    // The date text of a terminal record, "%2d/%2d/%4d %2d:%2d:%2d", and its reading: straight
    // from the numbers it gives what reading the text gives, errors included.
    void dateTextOfARecord_data() {
        QTest::addColumn<QList<int>>("fields"); // day, month, year, hour, minute, second
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");

        // clang-format off
        QTest::newRow("blanks, not zeros")   << QList<int>{5, 3, 2008, 7, 5, 9} << " 5/ 3/2008  7: 5: 9" << true;
        QTest::newRow("two-digit fields")    << QList<int>{28, 12, 2024, 23, 59, 58} << "28/12/2024 23:59:58" << true;
        QTest::newRow("zero")                << QList<int>{1, 1, 2001, 0, 0, 0} << " 1/ 1/2001  0: 0: 0" << true;
        // DateText formats any numbers it is given; only reading rejects them, so invalid rows
        // still have a fixed text.
        QTest::newRow("month 13")            << QList<int>{1, 13, 2024, 8, 0, 0} << " 1/13/2024  8: 0: 0" << false;
        // A number too wide for its field widens the text, so "123/" takes the place of a
        // two-character day.
        QTest::newRow("a wider number")      << QList<int>{123, 1, 2024, 8, 0, 0} << "123/ 1/2024  8: 0: 0" << false;
        QTest::newRow("a negative number")   << QList<int>{-1, 1, 2024, 8, 0, 0} << "-1/ 1/2024  8: 0: 0" << false;
        // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit
        // in an int.
        QTest::newRow("the lowest number")   << QList<int>{1, 1, 2024, 8, 0, -2147483647 - 1} << " 1/ 1/2024  8: 0:-2147483648" << false;
        QTest::newRow("year 10000")          << QList<int>{1, 1, 10000, 8, 0, 0} << " 1/ 1/10000  8: 0: 0" << false;
        // 2023 is no leap year, so 29 February is refused even though every field is in range.
        QTest::newRow("29 February 2023")    << QList<int>{29, 2, 2023, 8, 0, 0} << "29/ 2/2023  8: 0: 0" << false;
        // clang-format on
    }

    void dateTextOfARecord() {
        QFETCH(QList<int>, fields);
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto [day, month, year, hour, minute, second] =
            std::tuple(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
        // The formatting is checked for every row, valid or not, before anything is read.
        QCOMPARE(terminal::DateText(day, month, year, hour, minute, second), text);
        if (!valid) {
            // The expected message quotes the formatted text even when the error comes from
            // ReadDateFields, so both ways of reading must report the same message.
            const QString message = QStringLiteral("'%1' is not a valid date and time").arg(text);
            QVERIFY_THROWS_EXCEPTION(platform::InputError, terminal::ReadDateText(text));
            // A try block is used here instead of QVERIFY_THROWS_EXCEPTION so that the text of the
            // error can be compared.
            try {
                terminal::ReadDateFields(day, month, year, hour, minute, second);
                QFAIL("the numbers were taken");
            } catch (const platform::InputError& error) {
                QCOMPARE(error.text(), message);
            }
            return;
        }
        const terminal::DateFields read =
            terminal::ReadDateFields(day, month, year, hour, minute, second);
        // For valid rows, reading the numbers directly must agree with reading their formatted
        // text.
        QCOMPARE(DateTime::FromDateAndTime(read.date, read.time), terminal::ReadDateText(text));
    }
};

QTEST_GUILESS_MAIN(PostingDecisionTest)
#include "tst_posting_decision.moc"
