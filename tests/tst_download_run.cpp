// The whole load inside the program: the real load window and its database steps against a
// real database, over a simulated terminal; what lands in TCHLOG is compared with rows
// written down by hand from the loader's rules.

#include "captured_log.h"
#include "data_row.h"
#include "db/batched_school_store.h"
#include "db/connection.h"
#include "db/literal_school_store.h"
#include "db/memory_set.h"
#include "db/school_tables.h"
#include "db/sql_helpers.h"
#include "db/statement.h"
#include "db/table.h"
#include "load_run.h"
#include "platform/errors.h"
#include "posting/post_tch_log.h"
#include "terminal/terminal_clock.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

using terminal::DeviceRecord;
using Records = QList<DeviceRecord>;

namespace {

// Monday 11 March 2024 to Sunday 17 March 2024.
constexpr int kMonday = 11;
constexpr int kTuesday = 12;
// Saturday and Sunday are the days on which session PAGI in kSchool has a NULL and a zero start
// time, so records dated on them exercise the empty-start and zero-start rules.
constexpr int kSaturday = 16;
constexpr int kSunday = 17;

// Seeds the shared database once: four teachers with enrolment numbers 101 to 104 and two
// sessions. T03 alone has a QDATE, and T04's session NOSESS has no TCHSESS row. Every start time
// carries the same date part 1899-12-30, so only its time of day differs. PAGI has a NULL Saturday
// start and a midnight Sunday start, and PETANG starts at 13:00 on every day.
const char* const kSchool = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 101);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T02', 'PETANG', 102);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO, QDATE) VALUES ('T03', 'PETANG', 103, '2024-01-31');
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T04', 'NOSESS', 104);
INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE, TIMEI_WED, TIMEI_THU, TIMEI_FRI, TIMEI_SAT,
                     TIMEI_SUN, TIMEO_MON)
  VALUES ('PAGI', '1899-12-30 07:30:00', '1899-12-30 07:30:00', '1899-12-30 07:30:00',
          '1899-12-30 07:30:00', '1899-12-30 07:30:00', NULL, '1899-12-30 00:00:00',
          '1899-12-30 01:00:00');
INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE, TIMEI_WED, TIMEI_THU, TIMEI_FRI, TIMEI_SAT,
                     TIMEI_SUN)
  VALUES ('PETANG', '1899-12-30 13:00:00', '1899-12-30 13:00:00', '1899-12-30 13:00:00',
          '1899-12-30 13:00:00', '1899-12-30 13:00:00', '1899-12-30 13:00:00',
          '1899-12-30 13:00:00');
)";

// Every record built here falls in March 2024 with mode 0. The expected rows show mode 0 becoming
// an I (on time) or L (late) row, which makes it the sign-in mode these tests judge for lateness.
DeviceRecord in(const char* enrolment, int day, int hour, int minute, int second = 0) {
    return Record(QLatin1String(enrolment), 0, 2024, 3, day, hour, minute, second);
}

// Takes the record by value and returns the changed copy, so calls can be nested as
// withMode(in(...), 1) without touching any other record.
DeviceRecord withMode(DeviceRecord record, int mode) {
    record.mode = mode;
    return record;
}

// A record of teacher 101 at a wall-clock moment, in whole seconds.
DeviceRecord at(const QDateTime& moment) {
    // Uses mode 1, which the posting rows show as O and never as late, so records built from the
    // current time add nothing to the late count. Milliseconds are dropped, since the record holds
    // whole seconds only.
    const QDate date = moment.date();
    const QTime time = moment.time();
    return Record(QStringLiteral("101"), 1, date.year(), date.month(), date.day(), time.hour(),
                  time.minute(), time.second());
}

// Two records any clock check leaves alone, and the summary line of their load.
Records twoRecords() {
    return {in("101", kMonday, 7, 0), in("102", kMonday, 12, 0)};
}
// The clock tests compare the summary line against this text with their own findings appended, so
// it must match exactly what a clean load of twoRecords() reports.
constexpr auto kTwoRecordsLoaded =
    "records read 2, passed over 0, inserted 2, already present 0, late 0, committed";

// How far a clock that restarted on 1 January 2000 is behind today, at the same time of day.
qint64 secondsBackTo2000() {
    // daysTo counts whole days from 1 January 2000 to today, and the minus sign turns that into an
    // offset back in time. For example, ten days after that start daysTo gives 10, and the result
    // is -864000 seconds. The time of day is left unchanged.
    return -QDate(2000, 1, 1).daysTo(QDate::currentDate()) * 86400;
}

} // namespace

// The data-driven slots all share one database. Each case calls configure first, which empties
// TCHLOG and SYSCONFIG, so no case sees rows or settings left by an earlier one. Teachers and
// sessions are written only once, in initTestCase.
class DownloadRunTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    // Held by pointer so that it is built in initTestCase, only after the temporary folder has
    // proved valid, and dropped explicitly in cleanupTestCase.
    std::unique_ptr<TestDatabase> database_;
    // Path of the settings file that most cases use. Cases that need [Terminal] lines get a
    // separate file from settingsWithTerminalLines instead, so this one never gains such a
    // section.
    QString settings_;

    // The three arguments are spliced into the SQL as they stand, so callers pass SQL literals:
    // quoted text, '' for an empty address, or NULL. The single arg call fills %1 to %3 in one
    // pass. Deleting TCHLOG here is what makes CommittedTeacherLog show only the current case's
    // rows.
    void configure(const QString& faceId, const QString& addressT, const QString& addressP) {
        database_->Execute(
            QStringLiteral(
                "DELETE FROM TCHLOG; DELETE FROM SYSCONFIG;"
                "INSERT INTO SYSCONFIG (AXFACEID, AXIPADDRT, AXIPADDR) VALUES (%1, %2, %3);")
                .arg(faceId, addressT, addressP));
    }

    // The usual configuration: the text fetch from the terminal at AXIPADDRT.
    void configureTextFetch() {
        // Flag 0 with T set and P empty is the "0, T set, P empty" row of the record-source table:
        // the text fetch, connected to 10.0.0.9.
        configure(QStringLiteral("0"), QStringLiteral("'10.0.0.9'"), QStringLiteral("''"));
    }

    // Looks up the window's connection by its object name "db". The check passes when no
    // transaction is left open, whether the run committed or rolled back, so it is used after
    // successful and failed loads alike.
    bool rolledBackCleanly(LoadRun& run) {
        auto* connection = run.Window().findChild<db::Connection*>(QStringLiteral("db"));
        return !connection->InTransaction();
    }

    // An active Timer1 means the window will close by itself. The error cases expect it stopped,
    // leaving the window open until its Close button is used.
    static bool timerArmed(LoadRun& run) {
        return run.Window().findChild<QTimer*>(QStringLiteral("Timer1"))->isActive();
    }

    // A settings file of its own, with these lines in its [Terminal] section.
    QString settingsWithTerminalLines(const QString& lines) {
        // Writes into a "clock" subfolder so the shared settings_ file is never changed. qFatal
        // ends the whole test program, not just the current case, if the folder or file cannot be
        // made.
        const QString place = folder_.filePath(QStringLiteral("clock"));
        if (!QDir().mkpath(place)) {
            qFatal("cannot make %s", qPrintable(place));
        }
        QString path = WriteSettingsFile(place, *database_);
        QFile file(path);
        // The [Terminal] header is appended after everything WriteSettingsFile wrote, so the given
        // lines must carry their own line endings. An empty string leaves the section empty, and
        // the defaults apply.
        if (!file.open(QIODevice::Append) ||
            file.write(QStringLiteral("[Terminal]\n%1").arg(lines).toUtf8()) < 0) {
            qFatal("cannot write %s", qPrintable(path));
        }
        return path;
    }

    // Matches any call beginning with SetTerminalTime whatever its arguments, so it tells only
    // whether the clock was set, not the time it was set to.
    static bool clockWasSet(LoadRun& run) {
        const QStringList calls = run.Terminal().Calls();
        return std::any_of(calls.cbegin(), calls.cend(), [](const QString& call) {
            return call.startsWith(QLatin1String("SetTerminalTime"));
        });
    }

private slots:
    // The TestDatabase is built from kSchool once for the whole run. Only TCHLOG and SYSCONFIG
    // change between cases afterwards, which is why the literal-store case can expect exactly four
    // teachers.
    void initTestCase() {
        QVERIFY(folder_.isValid());
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kSchool));
        settings_ = WriteSettingsFile(folder_.path(), *database_);
    }

    void cleanupTestCase() { database_.reset(); }

    // Every row of the record-source table: which fetch reads the records, or that nothing
    // is read (the terminal is still connected, activated and closed, and nothing committed).
    void recordSourceFollowsTheConfiguration_data() {
        // Each row gives AXFACEID, AXIPADDRT and AXIPADDR as SQL literals, followed by the fetch
        // the run should use and the address it should connect to. An empty fetch means no record
        // is read at all. Whenever P is non-empty it is the address connected to; otherwise T is
        // used, and otherwise no address.
        QTest::addColumn<QString>("faceId");
        QTest::addColumn<QString>("addressT");
        QTest::addColumn<QString>("addressP");
        QTest::addColumn<QString>("fetch");
        QTest::addColumn<QString>("connectedTo");

        // clang-format off
        DataRow("1, T set, P set", "1", "'10.0.0.9'", "'10.0.0.5'", "NextFaceLogRecord", "10.0.0.5");
        DataRow("1, T set, P empty", "1", "'10.0.0.9'", "''", "NextFaceLogRecord", "10.0.0.9");
        // With flag 1 and T empty, the outcome turns on P: both empty gives the numeric fetch with
        // no address, while P set reads nothing. An address of '' and one of NULL count alike as
        // empty, as this row and the next show.
        DataRow("1, T empty, P empty", "1", "''", "NULL", "NextNumericLogRecord", "");
        DataRow("1, T empty, P set", "1", "NULL", "'10.0.0.5'", "", "10.0.0.5");
        DataRow("0, T set, P set", "0", "'10.0.0.9'", "'10.0.0.5'", "NextTextLogRecord", "10.0.0.5");
        DataRow("0, T set, P empty", "0", "'10.0.0.9'", "''", "NextTextLogRecord", "10.0.0.9");
        // A NULL flag leads to the same fetch and address as flag 0 with the same addresses.
        DataRow("null flag reads 0", "NULL", "'10.0.0.9'", "''", "NextTextLogRecord", "10.0.0.9");
        DataRow("0, T empty, P set", "0", "''", "'10.0.0.5'", "NextNumericLogRecord", "10.0.0.5");
        DataRow("0, T empty, P empty", "0", "''", "''", "NextNumericLogRecord", "");
        // Flag 2 with T set takes the numeric fetch, not the text one, while flag 2 with only P
        // set reads nothing.
        DataRow("2, T set, P empty", "2", "'10.0.0.9'", "''", "NextNumericLogRecord", "10.0.0.9");
        DataRow("2, T empty, P set", "2", "''", "'10.0.0.5'", "", "10.0.0.5");
        // Flag -1 reads nothing even with both addresses set; it still connects to P.
        DataRow("-1, T set, P set", "-1", "'10.0.0.9'", "'10.0.0.5'", "", "10.0.0.5");
        // clang-format on
    }

    void recordSourceFollowsTheConfiguration() {
        QFETCH(QString, faceId);
        QFETCH(QString, addressT);
        QFETCH(QString, addressP);
        QFETCH(QString, fetch);
        QFETCH(QString, connectedTo);
        configure(faceId, addressT, addressP);

        // A single on-time record of teacher 101 at 07:10:05, so a run that does read commits
        // exactly one row.
        LoadRun run(settings_, {in("101", kMonday, 7, 10, 5)});
        QStringList expected{QStringLiteral("OpenTerminalLink"),
                             QStringLiteral("ReadTerminalTime")};
        // For the one record the fetch appears twice in the expected list, between PrepareLogRead
        // and the two after-read steps. Without a fetch none of these five calls are expected.
        if (!fetch.isEmpty()) {
            expected << QStringLiteral("PrepareLogRead 1") << fetch + QStringLiteral(" 1")
                     << fetch + QStringLiteral(" 1") << QStringLiteral("AfterReadStep1 1")
                     << QStringLiteral("AfterReadStep2 1");
        }
        // Activation and closing are expected whether or not anything was read, so a configuration
        // that reads nothing still hands the terminal back and closes the link.
        expected << QStringLiteral("SetTerminalActive 1 -1") << QStringLiteral("CloseTerminalLink");
        QCOMPARE(run.Terminal().Calls(), expected);
        QCOMPARE(run.Terminal().ConnectedAddress(), connectedTo);
        // The port is the same 4370 in every row, whatever address was chosen.
        QCOMPARE(run.Terminal().ConnectedPort(), 4370);
        QCOMPARE(run.Messages(), QStringList());
        QVERIFY(timerArmed(run));
        QVERIFY(rolledBackCleanly(run));
        // A run commits only when a fetch was made. The committed row count, 1 or 0, follows the
        // same rule.
        QCOMPARE(run.Steps().LastSummary()->committed, !fetch.isEmpty());
        QCOMPARE(CommittedTeacherLog(*database_).size(), fetch.isEmpty() ? 0 : 1);
    }

    // A terminal that cannot be reached: its error code in the message, nothing written, the
    // link neither activated nor closed, and the window still closes by its timer.
    void connectFailure() {
        configureTextFetch();
        terminal::SimulatedTerminal::Faults faults;
        // The error code set on the simulated terminal must come back in the message as
        // ErrorNo.=-7. The call list stops at QueryErrorCode, so a failed link is neither read,
        // activated nor closed.
        faults.connectErrorCode = -7;
        LoadRun run(settings_, {in("101", kMonday, 7, 10)}, faults);
        QCOMPARE(run.Messages(), QStringList{"! ConnectDevice ErrorNo.=-7"});
        QCOMPARE(run.Terminal().Calls(), (QStringList{"OpenTerminalLink", "QueryErrorCode"}));
        // Unlike a failure during the read, a connect failure still leaves Timer1 running, so the
        // window closes by itself.
        QVERIFY(timerArmed(run));
        QVERIFY(rolledBackCleanly(run));
        QCOMPARE(CommittedTeacherLog(*database_), QStringList());
    }

    void terminalWithNothingToRead() {
        configureTextFetch();
        terminal::SimulatedTerminal::Faults faults;
        // When PrepareLogRead answers false, no fetch and no after-read step follow, yet the
        // terminal is still activated and closed. Nothing is committed, and the timer stays armed.
        faults.prepareAnswersFalse = true;
        LoadRun run(settings_, {in("101", kMonday, 7, 10)}, faults);
        QCOMPARE(run.Terminal().Calls(),
                 (QStringList{"OpenTerminalLink", "ReadTerminalTime", "PrepareLogRead 1",
                              "SetTerminalActive 1 -1", "CloseTerminalLink"}));
        QVERIFY(!run.Steps().LastSummary()->committed);
        QVERIFY(timerArmed(run));
        QCOMPARE(CommittedTeacherLog(*database_), QStringList());
    }

    // The posting rules, record by record. Session PAGI starts 07:30 on weekdays, has no
    // start on Saturday and a zero start on Sunday; PETANG starts 13:00; T03 has left; T04's
    // session does not exist.
    void recordsBecomeTeacherLogRows_data() {
        QTest::addColumn<Records>("records");
        QTest::addColumn<QStringList>("rows");

        // Lateness is measured to the second and is strict. 07:30:00 equals PAGI's start and is on
        // time, while 07:30:01 is after it and late. The second record is dated Tuesday so that it
        // is the first sign-in of its own day.
        DataRow("at the start time on time, a second later late",
                Records{in("101", kMonday, 7, 30, 0), in("101", kTuesday, 7, 30, 1)},
                QStringList{"11/03/2024 07:30:00 T01 I -", "12/03/2024 07:30:01 T01 L Lewat"});
        DataRow("only the first sign-in of the day can be late",
                Records{in("101", kMonday, 7, 40), in("101", kMonday, 7, 50)},
                QStringList{"11/03/2024 07:40:00 T01 L Lewat", "11/03/2024 07:50:00 T01 I -"});
        DataRow("an early first sign-in makes later ones on time",
                Records{in("101", kMonday, 7, 0), in("101", kMonday, 7, 45)},
                QStringList{"11/03/2024 07:00:00 T01 I -", "11/03/2024 07:45:00 T01 I -"});
        // The mode 0 record at 07:49 comes after four records of other modes on the same Monday
        // morning and is still late. So only mode 0 records count when finding the day's first
        // sign-in.
        DataRow("out, third mode and other modes are never late",
                Records{withMode(in("101", kMonday, 7, 45), 1),
                        withMode(in("101", kMonday, 7, 46), 2),
                        withMode(in("101", kMonday, 7, 47), 3),
                        withMode(in("101", kMonday, 7, 48), 5), in("101", kMonday, 7, 49)},
                QStringList{"11/03/2024 07:45:00 T01 O -", "11/03/2024 07:46:00 T01 A -",
                            "11/03/2024 07:47:00 T01 - -", "11/03/2024 07:48:00 T01 - -",
                            "11/03/2024 07:49:00 T01 L Lewat"});
        // Saturday's start is NULL in PAGI, so a 09:00 first sign-in is not late.
        DataRow("empty start time: on time, and the day is marked",
                Records{in("101", kSaturday, 9, 0), in("101", kSaturday, 9, 5)},
                QStringList{"16/03/2024 09:00:00 T01 I -", "16/03/2024 09:05:00 T01 I -"});
        // Sunday's start is midnight. A 09:00 sign-in, which is after it, is still on time, so a
        // zero start is treated like no start.
        DataRow("zero start time", Records{in("101", kSunday, 9, 0)},
                QStringList{"17/03/2024 09:00:00 T01 I -"});
        // T04's session NOSESS has no TCHSESS row, so nothing makes its 09:00 sign-in late.
        DataRow("session that does not exist", Records{in("104", kMonday, 9, 0)},
                QStringList{"11/03/2024 09:00:00 T04 I -"});
        // The second 08:00 record of 101 directly repeats the one before it and is passed over.
        // The fourth is not next to its twin, since 102 stands between them, yet the rows still
        // show only one 08:00 row for T01.
        DataRow("repeat passed over; after another teacher the log decides",
                Records{in("101", kMonday, 8, 0), in("101", kMonday, 8, 0),
                        in("102", kMonday, 12, 0), in("101", kMonday, 8, 0)},
                QStringList{"11/03/2024 08:00:00 T01 L Lewat", "11/03/2024 12:00:00 T02 I -"});
        // The record of enrolment 0 yields no row at all, and the 08:00 record after it is still
        // treated as a repeat of the first.
        DataRow(
            "enrolment 0 does not separate a repeat",
            Records{in("101", kMonday, 8, 0), in("0", kMonday, 8, 30), in("101", kMonday, 8, 0)},
            QStringList{"11/03/2024 08:00:00 T01 L Lewat"});
        // Two records of one teacher in the same second yield one row, the earlier one. That
        // matches the sign set in remarkPassedInIsKept being keyed by TchID and LogDate.
        DataRow("two modes in one second: the first only",
                Records{in("101", kMonday, 7, 0), withMode(in("101", kMonday, 7, 0), 1)},
                QStringList{"11/03/2024 07:00:00 T01 I -"});
        // An enrolment with no teacher is stored under its own number. Its lateness is judged by
        // the session the lookup last stood on, PETANG from teacher 102, so 13:30 against 13:00
        // comes out late.
        DataRow("unknown enrolment: its number, the session the query stood on",
                Records{in("102", kMonday, 12, 0), in("999", kMonday, 13, 30)},
                QStringList{"11/03/2024 12:00:00 T02 I -", "11/03/2024 13:30:00 999 L Lewat"});
        // With no earlier lookup, the first row of the teacher query supplies the session, and
        // 07:45 comes out late against it.
        DataRow("unknown enrolment first: the query's first row",
                Records{in("999", kMonday, 7, 45)}, QStringList{"11/03/2024 07:45:00 999 L Lewat"});
        // T03 has a QDATE. Its code is still stored, but 07:45 counts as late, which it would not
        // be against T03's own PETANG start of 13:00. So PAGI, left from the T01 lookup, decided
        // it.
        DataRow("teacher who left: the code, the session the query stood on",
                Records{in("101", kMonday, 7, 0), in("103", kMonday, 7, 45)},
                QStringList{"11/03/2024 07:00:00 T01 I -", "11/03/2024 07:45:00 T03 L Lewat"});
        // Mode 1 keeps lateness out of it, so only the hours are compared: 0, 12 and 13 must come
        // back as 00, 12 and 13 in the 24-hour rows, not shifted by twelve.
        DataRow("hours 0, 12 and 13",
                Records{withMode(in("101", kMonday, 0, 5), 1),
                        withMode(in("101", kMonday, 12, 5), 1),
                        withMode(in("101", kMonday, 13, 5), 1)},
                QStringList{"11/03/2024 00:05:00 T01 O -", "11/03/2024 12:05:00 T01 O -",
                            "11/03/2024 13:05:00 T01 O -"});
    }

    void recordsBecomeTeacherLogRows() {
        QFETCH(Records, records);
        QFETCH(QStringList, rows);
        configureTextFetch();
        LoadRun run(settings_, records);
        QCOMPARE(run.Messages(), QStringList());
        QCOMPARE(CommittedTeacherLog(*database_), rows);
    }

    // An error after some records have been posted: nothing of the run is committed, the link
    // is left as it was, and the window waits for its Close button.
    void errorsRollTheWholeRunBack_data() {
        // fetchThrowsAfter is how many records the simulated terminal hands out before its fetch
        // fails. The message repeats that count.
        QTest::addColumn<Records>("records");
        QTest::addColumn<int>("fetchThrowsAfter");
        QTest::addColumn<QString>("message");
        const Records good{in("101", kMonday, 7, 0), in("102", kMonday, 12, 0)};

        DataRow("fetch fails", (good + Records{in("101", kTuesday, 7, 0)}), 2,
                "The terminal stopped answering after 2 records.");
        // The count of 3 includes the unreadable record with an empty enrolment, so a passed-over
        // record still counts as one fetched from the terminal.
        DataRow("fetch fails after an unreadable record",
                (good + Records{in("", kMonday, 8, 0), in("101", kTuesday, 7, 0)}), 3,
                "The terminal stopped answering after 3 records.");
    }

    void errorsRollTheWholeRunBack() {
        QFETCH(Records, records);
        QFETCH(int, fetchThrowsAfter);
        QFETCH(QString, message);
        configureTextFetch();
        terminal::SimulatedTerminal::Faults faults;
        // Only a count of 0 or more is set; otherwise the simulated terminal keeps its default for
        // this field.
        if (fetchThrowsAfter >= 0) {
            faults.fetchThrowsAfter = fetchThrowsAfter;
        }
        LoadRun run(settings_, records, faults);
        QCOMPARE(run.Messages(), QStringList{message});
        QCOMPARE(CommittedTeacherLog(*database_), QStringList());
        // Two rows were posted before the failure, yet none are committed and no transaction is
        // left open.
        QVERIFY(rolledBackCleanly(run));
        // After a failure during the read, the timer stays stopped and CloseTerminalLink is never
        // called.
        QVERIFY(!timerArmed(run));
        QVERIFY(!run.Terminal().Calls().contains(QStringLiteral("CloseTerminalLink")));
        QVERIFY(!run.Steps().LastSummary()->committed);
    }

    // A record that cannot become a row is passed over and told on standard error with its
    // fields; the rest of the load is committed. Passed over, it does not separate two equal
    // records around it. The numeric fetch cannot deliver a user id that is no number.
    void unreadableRecordsArePassedOver_data() {
        QTest::addColumn<bool>("numeric");
        QTest::addColumn<Records>("records");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("told"); // one line each, in order

        // Two records that load cleanly. Each row below appends one unreadable record as record 3,
        // so goodRows stays the expected result.
        const Records good{in("101", kMonday, 7, 0), in("102", kMonday, 12, 0)};
        const QStringList goodRows{"11/03/2024 07:00:00 T01 I -", "11/03/2024 12:00:00 T02 I -"};
        // Records read counts the unreadable record too (3), while passed over stays 0, because
        // that count is for repeats. The unreadable one is reported in its own trailing part.
        const QString one = QStringLiteral("records read 3, passed over 0, inserted 2, already "
                                           "present 0, late 0, committed, 1 unreadable record "
                                           "passed over");
        // Builds the single warning each row expects, numbering the record from 1 by its place in
        // the terminal's order.
        const auto told = [](const char* why, const char* fields) {
            return QStringList{QStringLiteral("Record 3 from the terminal passed over, as %1; its "
                                              "fields: %2; its bytes are not known")
                                   .arg(QLatin1String(why), QLatin1String(fields))};
        };
        // clang-format off
        DataRow("month 13", false, good + Records{Record("101", 0, 2024, 13, 1, 8, 0, 0)}, goodRows, one,
                told("' 1/13/2024  8: 0: 0' is not a valid date and time", "enrolment '101', state 0, verification 0, work code 0, day 1, month 13, year 2024, 8:0:0"));
        // The date text in the warning is day first, with day, month, hour, minute and second
        // padded by a blank to two places. Day 31, month 2, 16:05:09 thus reads '31/ 2/2024 16: 5:
        // 9'.
        DataRow("31 February", false, good + Records{Record("102", 1, 2024, 2, 31, 16, 5, 9)}, goodRows, one,
                told("'31/ 2/2024 16: 5: 9' is not a valid date and time", "enrolment '102', state 1, verification 0, work code 0, day 31, month 2, year 2024, 16:5:9"));
        DataRow("minute 60", false, good + Records{in("101", kMonday, 8, 60)}, goodRows, one,
                told("'11/ 3/2024  8:60: 0' is not a valid date and time", "enrolment '101', state 0, verification 0, work code 0, day 11, month 3, year 2024, 8:60:0"));
        // A five-digit year is refused like any other impossible date, and is written as '1/
        // 1/10000'.
        DataRow("year 10000", false, good + Records{Record("101", 0, 10000, 1, 1, 8, 0, 0)}, goodRows, one,
                told("' 1/ 1/10000  8: 0: 0' is not a valid date and time", "enrolment '101', state 0, verification 0, work code 0, day 1, month 1, year 10000, 8:0:0"));
        DataRow("empty enrolment", false, good + Records{in("", kMonday, 8, 0)}, goodRows, one,
                told("its enrolment number '' is not a whole number of at most 32 bits", "enrolment '', state 0, verification 0, work code 0, day 11, month 3, year 2024, 8:0:0"));
        // The text is refused as no whole number before it reaches any lookup. The good rows still
        // commit, and the teachers are unchanged.
        DataRow("enrolment with SQL in it", false, good + Records{in("1 OR 1=1", kMonday, 8, 0)}, goodRows, one,
                told("its enrolment number '1 OR 1=1' is not a whole number of at most 32 bits", "enrolment '1 OR 1=1', state 0, verification 0, work code 0, day 11, month 3, year 2024, 8:0:0"));
        // 4294967397 is above 4294967295, the largest 32-bit unsigned value, so it fails the same
        // check as text does.
        DataRow("enrolment beyond 32 bits", false, good + Records{in("4294967397", kMonday, 8, 0)}, goodRows, one,
                told("its enrolment number '4294967397' is not a whole number of at most 32 bits", "enrolment '4294967397', state 0, verification 0, work code 0, day 11, month 3, year 2024, 8:0:0"));
        // The impossible 30 February is numbered record 2 and does not separate the two 08:00
        // records, so the third is a repeat (passed over 1). The first is inserted and late
        // against 07:30 (late 1).
        DataRow("between two equal records, which stay a repeat", false,
                Records{in("101", kMonday, 8, 0), Record("101", 0, 2024, 2, 30, 8, 0, 0), in("101", kMonday, 8, 0)},
                QStringList{"11/03/2024 08:00:00 T01 L Lewat"},
                QStringLiteral("records read 3, passed over 1, inserted 1, already present 0, late 1, committed, 1 unreadable record passed over"),
                QStringList{"Record 2 from the terminal passed over, as '30/ 2/2024  8: 0: 0' is not a valid date and time; its fields: enrolment '101', state 0, verification 0, work code 0, day 30, month 2, year 2024, 8:0:0; its bytes are not known"});
        // The numeric fetch reports a non-numeric user id with a shorter warning that gives no
        // fields. Both such records are still counted among the 4 read, and the part turns plural
        // for 2.
        DataRow("numeric fetch: a user id that is no number", true,
                Records{in("101", kMonday, 7, 0), in("12A", kMonday, 8, 0), in("", kMonday, 8, 0), in("102", kMonday, 12, 0)},
                goodRows,
                QStringLiteral("records read 4, passed over 0, inserted 2, already present 0, late 0, committed, 2 unreadable records passed over"),
                QStringList{"Record 2 from the terminal passed over, as its user id '12A' is not a number; its bytes are not known",
                            "Record 3 from the terminal passed over, as its user id '' is not a number; its bytes are not known"});
        // clang-format on
    }

    void unreadableRecordsArePassedOver() {
        QFETCH(bool, numeric);
        QFETCH(Records, records);
        QFETCH(QStringList, rows);
        QFETCH(QString, summary);
        QFETCH(QStringList, told);
        if (numeric) {
            // Flag 0 with T empty and P set selects the numeric fetch, as in the record-source
            // table.
            configure(QStringLiteral("0"), QStringLiteral("''"), QStringLiteral("'10.0.0.9'"));
        } else {
            configureTextFetch();
        }
        // Created before the run so that every warning written during the load is captured; the
        // passed-over records are told under category loader.run.
        const CapturedLog errors;
        LoadRun run(settings_, records);
        QCOMPARE(run.Messages(), QStringList());
        QCOMPARE(CommittedTeacherLog(*database_), rows);
        QCOMPARE(load::SummaryLine(*run.Steps().LastSummary()), summary);
        QCOMPARE(errors.Of(QStringLiteral("loader.run"), QtWarningMsg), told);
        QVERIFY(rolledBackCleanly(run));
        // Passed-over records do not fail the load: the link is still closed normally.
        QVERIFY(run.Terminal().Calls().contains(QStringLiteral("CloseTerminalLink")));
    }

    // The parts about the terminal's log: told above the limit only, the percent rounded down
    // and the counts grouped by thousands, whatever the machine's locale.
    void logFindingsInTheSummary_data() {
        // records and capacity fill the terminal's log report, unreadable is the count of
        // passed-over records, and parts is the expected text joined with ", ".
        QTest::addColumn<quint32>("records");
        QTest::addColumn<quint32>("capacity");
        QTest::addColumn<int>("unreadable");
        QTest::addColumn<QString>("parts");
        // clang-format off
        DataRow("92% of 100,000", 92000U, 100000U, 0, "terminal log 92% full (92,000 of 100,000)");
        // 80,001 of 100,000 is 80.001 percent, rounded down to 80, yet it is told because it lies
        // above the limit.
        DataRow("just above the limit", 80001U, 100000U, 0, "terminal log 80% full (80,001 of 100,000)");
        // Exactly 80,000 of 100,000 is not above the limit, so nothing is told.
        DataRow("at the limit", 80000U, 100000U, 0, "");
        DataRow("full", 1234567U, 1234567U, 0, "terminal log 100% full (1,234,567 of 1,234,567)");
        // A capacity of 0 gives no percentage and no part at all.
        DataRow("no capacity", 5U, 0U, 0, "");
        DataRow("one unreadable", 5U, 0U, 1, "1 unreadable record passed over");
        // clang-format on
    }
    void logFindingsInTheSummary() {
        QFETCH(quint32, records);
        QFETCH(quint32, capacity);
        QFETCH(int, unreadable);
        QFETCH(QString, parts);
        // The default locale is switched to German, which groups thousands differently, to show
        // the commas do not come from the default. It is restored before QCOMPARE, because a
        // failing QCOMPARE returns at once and would otherwise leave German as the default for the
        // cases after it.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        load::LogFindings findings;
        findings.report.records = records;
        findings.report.capacity = capacity;
        findings.unreadable = unreadable;
        const QString told = load::LogSummaryParts(findings).join(QStringLiteral(", "));
        QLocale::setDefault(before);
        QCOMPARE(told, parts);
    }

    // Enrolment numbers no teacher has are named at the end of the summary line, the most
    // records first and at most five, so that the school can add them to its teachers; their
    // records still become rows under the number, and the parts before stay as they were.
    void unknownEnrolmentsAreNamed_data() {
        QTest::addColumn<Records>("records");
        QTest::addColumn<QString>("part");
        DataRow("all known", Records{in("101", kMonday, 7, 0), in("102", kMonday, 12, 0)},
                QString());
        // A repeat of the record before is passed over, but the terminal holds it all the same.
        DataRow("most records first, a repeat counted",
                Records{in("999", kMonday, 6, 0), in("101", kMonday, 7, 0),
                        in("4410", kMonday, 8, 0), in("4410", kMonday, 8, 0),
                        in("4410", kMonday, 9, 0)},
                QStringLiteral("unknown enrolment 4410 (3), 999 (1)"));
        // 9001 has two records and goes first. The single ones keep the terminal's order: 9006,
        // 9002, 9003, 9004. 9005 and 9007 fall beyond the first five and are counted as +2 more.
        DataRow("five named, then how many more, equal counts in the terminal's order",
                Records{in("9006", kMonday, 8, 0), in("9002", kMonday, 8, 1),
                        in("9003", kMonday, 8, 2), in("9004", kMonday, 8, 3),
                        in("9005", kMonday, 8, 4), in("9001", kMonday, 8, 5),
                        in("9001", kMonday, 8, 6), in("9007", kMonday, 8, 7)},
                QStringLiteral("unknown enrolment 9001 (2), 9006 (1), 9002 (1), 9003 (1), "
                               "9004 (1), +2 more"));
    }
    // In the 4410 row, the direct repeat at 08:00 is passed over but still counted, giving 4410
    // (3).
    void unknownEnrolmentsAreNamed() {
        QFETCH(Records, records);
        QFETCH(QString, part);
        configureTextFetch();
        LoadRun run(settings_, records);
        QCOMPARE(run.Messages(), QStringList());
        const load::RunSummary summary = *run.Steps().LastSummary();
        QVERIFY(summary.committed);
        // Clearing unknownEnrolments from a copy and rebuilding the line shows that everything
        // before the unknown-enrolment part is unchanged by it.
        load::RunSummary withoutThem = summary;
        withoutThem.unknownEnrolments.clear();
        const QString before = load::SummaryLine(withoutThem);
        QCOMPARE(load::SummaryLine(summary),
                 part.isEmpty() ? before : before + QStringLiteral(", ") + part);
        // Unknown enrolments are still inserted. In the 4410 row 5 are read, 1 is passed over and
        // 4 are inserted.
        QCOMPARE(summary.inserted, summary.read - summary.passedOver);
    }

    // After the commit an error of the terminal's own after-read step leaves the rows in
    // place; it is shown like any error of creation.
    void errorAfterTheCommitKeepsTheRows() {
        configureTextFetch();
        terminal::SimulatedTerminal::Faults faults;
        // The failure comes at the terminal's after-read step. The committed row survives, but the
        // timer stays stopped as after any error, and the message is shown.
        faults.afterReadThrows = true;
        LoadRun run(settings_, {in("101", kMonday, 7, 0)}, faults);
        QCOMPARE(run.Messages(), QStringList{"The terminal did not free its buffer."});
        QCOMPARE(CommittedTeacherLog(*database_), QStringList{"11/03/2024 07:00:00 T01 I -"});
        QVERIFY(!timerArmed(run));
    }

    // The numeric fetch gives no seconds: the record is posted at the start of its minute,
    // whatever the clock says, so a second run of the same terminal adds nothing.
    void numericFetchPostsWholeMinutes() {
        // Flag 0 with T empty and P set selects the numeric fetch.
        configure(QStringLiteral("0"), QStringLiteral("''"), QStringLiteral("'10.0.0.5'"));
        // Both records fall in 09:10. Without seconds they share 09:10:00, so the second, of mode
        // 1, is dropped as the same second, and the first is late against 07:30.
        const Records records{in("101", kMonday, 9, 10, 59),
                              withMode(in("101", kMonday, 9, 10, 5), 1)};
        {
            // Scoped so the first run's window is gone before the second opens on the same
            // terminal records.
            LoadRun first(settings_, records);
            QCOMPARE(first.Messages(), QStringList());
        }
        const QStringList rows{"11/03/2024 09:10:00 T01 L Lewat"};
        QCOMPARE(CommittedTeacherLog(*database_), rows);
        LoadRun second(settings_, records);
        // Every record now maps to a row already in TCHLOG, so the second run inserts nothing.
        QCOMPARE(second.Steps().LastSummary()->inserted, 0);
        QCOMPARE(CommittedTeacherLog(*database_), rows);
    }

    // One whole load: three teachers over two weeks into an empty log; a second run of the
    // same terminal adds nothing.
    void wholeLoadAndASecondRunThatAddsNothing() {
        configureTextFetch();
        Records records;
        QStringList rows;
        // Days 11 to 22 of March 2024, skipping Saturdays and Sundays (dayOfWeek 6 and 7), leave
        // ten weekdays with four records each.
        for (int day = 11; day <= 22; ++day) {
            const QDate date(2024, 3, day);
            if (date.dayOfWeek() > 5) {
                continue;
            }
            const QString d = date.toString(QStringLiteral("dd/MM/yyyy"));
            // Days divisible by 3 (12, 15, 18 and 21) sign in at 07:35:15, after PAGI's 07:30 and
            // so late; the rest sign in at 07:20:15.
            const int lateMinute = day % 3 == 0 ? 35 : 20; // late on some days
            records << in("101", day, 7, lateMinute, 15) << withMode(in("101", day, 14, 30), 1)
                    << in("102", day, 12, 55) << withMode(in("102", day, 18, 0, 30), 1);
            rows << QStringLiteral("%1 07:%2:15 T01 %3")
                        .arg(d)
                        .arg(lateMinute)
                        .arg(lateMinute > 30 ? QStringLiteral("L Lewat") : QStringLiteral("I -"))
                 << QStringLiteral("%1 12:55:00 T02 I -").arg(d)
                 << QStringLiteral("%1 14:30:00 T01 O -").arg(d)
                 << QStringLiteral("%1 18:00:30 T02 O -").arg(d);
        }
        // Two equal records of T04 back to back: the second is passed over, and NOSESS leaves the
        // first on time.
        records << in("104", 22, 16, 0) << in("104", 22, 16, 0);
        rows << QStringLiteral("22/03/2024 16:00:00 T04 I -");
        // Sorting the text puts the expected rows in the same time order as the committed ones.
        rows.sort(); // one month only, so day-first texts sort in time order
        {
            LoadRun first(settings_, records);
            QCOMPARE(first.Messages(), QStringList());
            const load::RunSummary summary = *first.Steps().LastSummary();
            // 10 days of 4 records plus the 2 of T04 is 42 read, 1 passed over and 41 inserted.
            QCOMPARE(summary.read, records.size());
            QCOMPARE(summary.passedOver, 1);
            QCOMPARE(summary.inserted, rows.size());
            QCOMPARE(summary.late, 4); // the 12th, 15th, 18th and 21st
            // The label shows the teacher of the last record loaded, T04.
            QCOMPARE(first.Window().findChild<QLabel*>(QStringLiteral("lblTchID"))->text(),
                     QStringLiteral("Loading Teacher ID: T04"));
        }
        QCOMPARE(CommittedTeacherLog(*database_), rows);
        LoadRun second(settings_, records);
        QCOMPARE(second.Steps().LastSummary()->inserted, 0);
        // On the second run all 41 rows are already present, while the adjacent T04 repeat is
        // passed over again rather than counted among them.
        QCOMPARE(second.Steps().LastSummary()->alreadyPresent, rows.size());
        QCOMPARE(CommittedTeacherLog(*database_), rows);
    }

    // The terminal's clock against the computer's: off by more than MaxClockSkew (5 minutes
    // unless set) is told on standard error and in the summary line, anything less not at all;
    // with SetClock=1 the clock is set after the load and is right afterwards. Nothing of it
    // changes what is loaded.
    void clockIsComparedAndSet_data() {
        QTest::addColumn<QString>("terminalLines");
        QTest::addColumn<qint64>("aheadSeconds");
        QTest::addColumn<bool>("tellsNoTime");
        QTest::addColumn<QString>("parts"); // after the usual summary line
        QTest::addColumn<bool>("warned");

        // clang-format off
        DataRow("right", "", qint64(0), false, "", false);
        DataRow("7 min behind", "", qint64(-420), false, ", terminal clock 7 min behind", true);
        DataRow("7 min ahead", "", qint64(420), false, ", terminal clock 7 min ahead", true);
        DataRow("4 min behind, within the limit", "", qint64(-240), false, "", false);
        DataRow("4 min ahead, within the limit", "", qint64(240), false, "", false);
        // 320 seconds rounds to 5 whole minutes, which does not exceed the 5-minute limit. 340
        // seconds on the next row rounds to 6 and is told.
        DataRow("5 min 20 s behind: 5 whole minutes, within the limit", "", qint64(-320), false, "", false);
        DataRow("5 min 40 s behind: 6 whole minutes", "", qint64(-340), false, ", terminal clock 6 min behind", true);
        DataRow("7 min behind, within MaxClockSkew=10", "MaxClockSkew=10\n", qint64(-420), false, "", false);
        DataRow("2 min ahead, beyond MaxClockSkew=1", "MaxClockSkew=1\n", qint64(120), false, ", terminal clock 2 min ahead", true);
        // A whole-hour skew is shown in hours: 10800 seconds becomes 3 h.
        DataRow("3 h ahead", "", qint64(3 * 3600), false, ", terminal clock 3 h ahead", true);
        // A clock that does not answer is reported in the summary but gives no skew warning.
        DataRow("no time told", "", qint64(0), true, ", terminal clock could not be read", false);
        // SetClock=0 leaves the clock as it was, the same as leaving the line out.
        DataRow("SetClock=0", "SetClock=0\n", qint64(-7200), false, ", terminal clock 2 h behind", true);
        DataRow("2 h behind, set", "SetClock=1\n", qint64(-7200), false, ", terminal clock 2 h behind, terminal clock set", true);
        DataRow("right, set", "SetClock=1\n", qint64(0), false, ", terminal clock set", false);
        // SetTerminalTime is still called when the time could not be read, and the summary then
        // says the clock could not be set.
        DataRow("no time told, setting refused", "SetClock=1\n", qint64(-7200), true, ", terminal clock could not be read, terminal clock could not be set", false);
        // clang-format on
    }

    void clockIsComparedAndSet() {
        QFETCH(QString, terminalLines);
        QFETCH(qint64, aheadSeconds);
        QFETCH(bool, tellsNoTime);
        QFETCH(QString, parts);
        QFETCH(bool, warned);
        configureTextFetch();
        terminal::SimulatedTerminal::Faults faults;
        faults.clockAheadSeconds = aheadSeconds;
        faults.clockUnanswered = tellsNoTime;
        // Only a literal SetClock=1 line counts as asking for the clock to be set.
        const bool setting = terminalLines.contains(QLatin1String("SetClock=1"));

        const CapturedLog errors;
        // Taken before the run, so that a clock set during it must read a time between this moment
        // and the end of the run.
        const platform::DateTime before = terminal::ComputerClock();
        LoadRun run(settingsWithTerminalLines(terminalLines), twoRecords(), faults);

        QCOMPARE(run.Messages(), QStringList());
        QCOMPARE(load::SummaryLine(*run.Steps().LastSummary()),
                 QLatin1String(kTwoRecordsLoaded) + parts);
        QCOMPARE(CommittedTeacherLog(*database_),
                 (QStringList{"11/03/2024 07:00:00 T01 I -", "11/03/2024 12:00:00 T02 I -"}));
        QVERIFY(timerArmed(run));
        // The skew is the terminal's warning, which the program writes on standard error.
        const QStringList warnings = errors.Of(QStringLiteral("loader.terminal"), QtWarningMsg);
        if (warned) {
            // Drops the leading ", " and keeps the first part. For example ", terminal clock 2 h
            // behind, terminal clock set" gives "terminal clock 2 h behind", which the warning
            // must start with.
            const QString skew = parts.mid(2).section(QStringLiteral(", "), 0, 0);
            QCOMPARE(warnings.size(), 1);
            QVERIFY2(
                warnings.first().startsWith(skew + QStringLiteral(": the terminal's clock reads ")),
                qPrintable(errors.Text()));
        } else {
            QCOMPARE(warnings, QStringList());
        }
        QCOMPARE(clockWasSet(run), setting);
        if (setting && !tellsNoTime) {
            // The terminal's clock reads the computer's time now: no earlier than the load's
            // start, no later than now.
            const platform::DateTime terminalTime = run.Terminal().ClockTime();
            const platform::DateTime now = terminal::ComputerClock();
            QVERIFY(terminalTime >= before);
            QVERIFY(terminalTime <= now);
            const QStringList calls = run.Terminal().Calls();
            // The clock is set only after the second after-read step, that is, after the load
            // itself.
            QVERIFY(calls.indexOf(QStringLiteral("AfterReadStep2 1")) <
                    calls.indexOf(QRegularExpression(QStringLiteral("SetTerminalTime .*"))));
        } else {
            // When the clock was not set, the simulated terminal's offset is unchanged from what
            // the row gave it.
            QCOMPARE(run.Terminal().faults.clockAheadSeconds, aheadSeconds);
        }
    }

    // A terminal that restarted in 2000 with a flat clock battery: its records since carry
    // dates of 2000, and its clock is far behind the computer's and behind its own newest
    // record. They are loaded as they are, and counted.
    void clockThatRestartedIn2000() {
        configureTextFetch();
        terminal::SimulatedTerminal::Faults faults;
        // The terminal's clock reads 1 January 2000 at the current time of day.
        faults.clockAheadSeconds = secondsBackTo2000();
        // 1 January 2000 was a Saturday. PAGI has no Saturday start, so T01's 08:00 is on time,
        // while PETANG starts at 13:00 on Saturdays, so T02's 13:05 is the one late record.
        const Records records{in("101", kMonday, 7, 0), Record("101", 0, 2000, 1, 1, 8, 0, 0),
                              Record("102", 0, 2000, 1, 1, 13, 5, 0)};
        const CapturedLog errors;
        LoadRun run(settings_, records, faults);
        QCOMPARE(run.Messages(), QStringList());
        QCOMPARE(CommittedTeacherLog(*database_),
                 (QStringList{"01/01/2000 08:00:00 T01 I -", "01/01/2000 13:05:00 T02 L Lewat",
                              "11/03/2024 07:00:00 T01 I -"}));

        // Day counts depend on today's date, so they are captured rather than written into the
        // expected text.
        static const QRegularExpression line(QStringLiteral(
            "^records read 3, passed over 0, inserted 3, already present 0, late 1, committed, "
            "terminal clock (\\d+) days behind, newest record (\\d+) days after the terminal "
            "clock, 2 records dated before 2001$"));
        const QString summary = load::SummaryLine(*run.Steps().LastSummary());
        const QRegularExpressionMatch match = line.match(summary);
        QVERIFY2(match.hasMatch(), qPrintable(summary));
        // Whole days, give or take one for a load that runs over midnight.
        const qint64 behind = -secondsBackTo2000() / 86400;
        QVERIFY2(qAbs(match.captured(1).toLongLong() - behind) <= 1, qPrintable(summary));
        // The newest record is the Monday one of 2024, and the terminal's clock stands at the
        // start of 2000, so the gap is about the days between those two dates.
        const qint64 newest = QDate(2000, 1, 1).daysTo(QDate(2024, 3, kMonday));
        QVERIFY2(qAbs(match.captured(2).toLongLong() - newest) <= 1, qPrintable(summary));
        // The same day count appears in the captured warning text, not only in the summary line.
        QVERIFY2(errors.Text().contains(
                     QStringLiteral("terminal clock %1 days behind").arg(match.captured(1))),
                 qPrintable(errors.Text()));
    }

    // Records dated past the computer's clock by more than MaxClockSkew are counted, and
    // loaded as they are; one within the limit is not counted.
    void recordsDatedInTheFuture() {
        configureTextFetch();
        const QDateTime now = QDateTime::currentDateTime();
        // Both records built from the current time use mode 1, so none is late. +120 seconds is
        // within the default 5 minutes and is not counted; +3 days is counted and gives the newest
        // record's lead.
        const Records records{in("101", kMonday, 7, 0), at(now.addSecs(120)), at(now.addDays(3))};
        LoadRun run(settings_, records);
        QCOMPARE(run.Messages(), QStringList());
        QCOMPARE(load::SummaryLine(*run.Steps().LastSummary()),
                 QStringLiteral("records read 3, passed over 0, inserted 3, already present 0, "
                                "late 0, committed, newest record 3 days after the terminal "
                                "clock, 1 record dated in the future"));
        QCOMPARE(CommittedTeacherLog(*database_).size(), 3);
    }

    // A load that fails sets no clock, though SetClock=1 asks for it: not for a row the
    // database refuses, not when the time request fails. A row refused after the whole read
    // gives the terminal back enabled: paused, it would refuse sign-ins for minutes.
    void noClockSetAfterAFailedLoad_data() {
        QTest::addColumn<Records>("records");
        QTest::addColumn<bool>("clockThrows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("summary");

        // '000000000012' has 12 characters against TCHLOG.TCHID's 10. The month-13 record behind
        // it is read but does not appear in the counts or parts, so findings of records after the
        // refused one are taken back.
        DataRow("row refused, an unreadable record behind it",
                (twoRecords() + Records{in("000000000012", kMonday, 8, 0),
                                        Record("101", 0, 2024, 13, 1, 8, 0, 0)}),
                false,
                "Record 3 from the terminal: '000000000012' is longer than TCHLOG.TCHID, which "
                "holds 10 characters; it is not stored cut short.",
                "records read 3, passed over 0, inserted 2, already present 0, late 0, not "
                "committed, terminal clock 2 h behind, unknown enrolment 000000000012 (1)");
        DataRow("row refused", (twoRecords() + Records{in("000000000012", kMonday, 8, 0)}), false,
                "Record 3 from the terminal: '000000000012' is longer than TCHLOG.TCHID, which "
                "holds 10 characters; it is not stored cut short.",
                "not committed, terminal clock 2 h behind, unknown enrolment 000000000012 (1)");
        // Rows written in bulk are refused only after the records behind them were read: the
        // findings of those records are taken back with the counts.
        DataRow("row refused, a record of 2000 behind it",
                (twoRecords() +
                 Records{in("000000000012", kMonday, 8, 0), Record("101", 0, 2000, 1, 1, 8, 0, 0)}),
                false,
                "Record 3 from the terminal: '000000000012' is longer than TCHLOG.TCHID, which "
                "holds 10 characters; it is not stored cut short.",
                "records read 3, passed over 0, inserted 2, already present 0, late 0, not "
                "committed, terminal clock 2 h behind, unknown enrolment 000000000012 (1)");
        // The 2000 record comes before the refused one, so it stays counted as record 3: read 4,
        // inserted 3, and one record dated before 2001.
        DataRow("row refused, a record of 2000 before it",
                (twoRecords() +
                 Records{Record("101", 0, 2000, 1, 1, 8, 0, 0), in("000000000012", kMonday, 8, 0)}),
                false,
                "Record 4 from the terminal: '000000000012' is longer than TCHLOG.TCHID, which "
                "holds 10 characters; it is not stored cut short.",
                "records read 4, passed over 0, inserted 3, already present 0, late 0, not "
                "committed, terminal clock 2 h behind, 1 record dated before 2001, unknown "
                "enrolment 000000000012 (1)");
        // When the time request itself fails, no record is read and all counts stay 0.
        DataRow("time request fails", twoRecords(), true, "The terminal did not tell its time.",
                "records read 0, passed over 0, inserted 0, already present 0, late 0, not "
                "committed");
    }

    void noClockSetAfterAFailedLoad() {
        QFETCH(Records, records);
        QFETCH(bool, clockThrows);
        QFETCH(QString, message);
        QFETCH(QString, summary);
        configureTextFetch();
        terminal::SimulatedTerminal::Faults faults;
        // The clock is two hours behind, so SetClock=1 would normally set it; the offset must
        // still be -7200 afterwards.
        faults.clockAheadSeconds = -7200;
        faults.clockThrows = clockThrows;
        LoadRun run(settingsWithTerminalLines(QStringLiteral("SetClock=1\n")), records, faults);
        QCOMPARE(run.Messages(), QStringList{message});
        QCOMPARE(CommittedTeacherLog(*database_), QStringList());
        QVERIFY(!run.Steps().LastSummary()->committed);
        const QString line = load::SummaryLine(*run.Steps().LastSummary());
        QVERIFY2(line.endsWith(summary), qPrintable(line));
        QVERIFY(!clockWasSet(run));
        QCOMPARE(run.Terminal().faults.clockAheadSeconds, qint64(-7200));
        const QStringList calls = run.Terminal().Calls();
        // A failed time request never activates the terminal. A refused row ends with activation
        // followed by closing, so the terminal is handed back enabled.
        if (clockThrows) {
            QVERIFY2(!calls.contains(QStringLiteral("SetTerminalActive 1 -1")),
                     qPrintable(calls.join(u' ')));
        } else {
            QCOMPARE(calls.mid(calls.size() - 2),
                     (QStringList{"SetTerminalActive 1 -1", "CloseTerminalLink"}));
        }
    }

    // A clock setting that is no number stops the load before the terminal is called.
    void malformedClockSettingIsAnError() {
        configureTextFetch();
        // "5min" is no number. The only message names the faulty line, and the terminal is never
        // called.
        LoadRun run(settingsWithTerminalLines(QStringLiteral("MaxClockSkew=5min\nSetClock=1\n")),
                    twoRecords());
        QCOMPARE(run.Messages().size(), 1);
        QVERIFY2(run.Messages().constFirst().contains(QLatin1String("MaxClockSkew=5min")),
                 qPrintable(run.Messages().constFirst()));
        QCOMPARE(run.Terminal().Calls(), QStringList());
        QCOMPARE(CommittedTeacherLog(*database_), QStringList());
    }

    // The record-by-record store joins the enrolment number into its teacher lookup, so it
    // takes none but a plain number itself, whoever calls it; the teachers stay as they were.
    void literalStoreLooksUpPlainNumbersOnly_data() {
        QTest::addColumn<QString>("enrolment");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("code");
        // clang-format off
        DataRow("a teacher's number", "101", false, "T01");
        // A minus sign followed by digits passes as a plain number and simply finds no teacher,
        // giving an empty code.
        DataRow("nobody's number", "-7", false, "");
        DataRow("a condition", "1 OR 1=1", true, "");
        DataRow("a second statement", "101; DELETE FROM TEACHER", true, "");
        DataRow("a comment", "101 --", true, "");
        DataRow("a quote", "101'", true, "");
        DataRow("empty", "", true, "");
        // A leading blank or a plus sign is refused even though the rest is digits.
        DataRow("a blank before", " 101", true, "");
        DataRow("beyond 32 bits", "4294967397", true, "");
        DataRow("a plus sign", "+101", true, "");
        // clang-format on
    }
    void literalStoreLooksUpPlainNumbersOnly() {
        QFETCH(QString, enrolment);
        QFETCH(bool, refused);
        QFETCH(QString, code);
        auto connection = database_->Connect();
        db::Statement insert(*connection, nullptr);
        insert.SetSQL(db::BuildInsertSql(*connection, QStringLiteral("TchLog")));
        // Has its own connection and an insert statement already prepared, as the store is given
        // both; BeginRun must come before any lookup.
        db::LiteralSchoolStore store(*connection, insert, db::TransactionOptions{});
        store.BeginRun();
        if (!refused) {
            QCOMPARE(store.TeacherCode(enrolment), code);
        } else {
            // A refused enrolment must raise platform::InputError quoting the text as given; any
            // other exception type would escape this catch.
            try {
                store.TeacherCode(enrolment);
                QFAIL("the store looked it up");
            } catch (const platform::InputError& error) {
                QVERIFY2(error.text().contains(QStringLiteral("'%1'").arg(enrolment)),
                         qPrintable(error.text()));
            }
        }
        store.EndRun();
        // All four teachers from kSchool remain, so none of the refused texts, including the
        // DELETE, reached the database.
        QCOMPARE(db::SqlLookup(*connection, QStringLiteral("TEACHER"), QString(),
                               QStringLiteral("COUNT(*)"))
                     .toInt(),
                 4);
    }

    // A remark given by the caller is stored as it is, also with a late first sign-in, by
    // either store.
    void remarkPassedInIsKept_data() {
        QTest::addColumn<bool>("batched");
        QTest::newRow("record by record") << false;
        QTest::newRow("in bulk") << true;
    }

    void remarkPassedInIsKept() {
        QFETCH(bool, batched);
        configureTextFetch();
        auto connection = database_->Connect();
        // The store, the TCHSESS table keyed by Code and the in-memory sign set keyed by TchID and
        // LogDate together form the targets that PostTchLog writes through.
        db::Table sessions(*connection, QStringLiteral("TCHSESS"), db::school::TchSessColumns(),
                           {QStringLiteral("Code")}, nullptr);
        sessions.Open();
        db::MemorySet sign(db::school::SignFields(),
                           {QStringLiteral("TchID"), QStringLiteral("LogDate")}, nullptr);
        sign.CreateDataSet();
        db::Statement insert(*connection, nullptr);
        insert.SetSQL(db::BuildInsertSql(*connection, QStringLiteral("TchLog")));
        std::unique_ptr<db::SchoolStore> store;
        if (batched) {
            store = std::make_unique<db::BatchedSchoolStore>(*connection, insert,
                                                             db::TransactionOptions{});
        } else {
            store = std::make_unique<db::LiteralSchoolStore>(*connection, insert,
                                                             db::TransactionOptions{});
        }
        posting::PostingTargets targets{sessions, sign, *store};
        store->BeginRun();
        // 07:45 AM is after PAGI's 07:30 start and is the day's first row with mode 1, so the row
        // is L and late, but the given remark Kursus replaces Lewat.
        posting::PostTchLog(targets, QStringLiteral("11/03/2024 07:45:00 AM"),
                            QStringLiteral("T01"), QStringLiteral("PAGI"), QStringLiteral("Kursus"),
                            1);
        // 01:45 PM posts as 13:45. It is not the first row of the day, so it is I, and it keeps
        // Kursus.
        posting::PostTchLog(targets, QStringLiteral("11/03/2024 01:45:00 PM"),
                            QStringLiteral("T01"), QStringLiteral("PAGI"), QStringLiteral("Kursus"),
                            1);
        // 12:05 AM posts as 00:05. With mode 2 the row is O, and an empty remark is stored as '-'.
        posting::PostTchLog(targets, QStringLiteral("11/03/2024 12:05:00 AM"),
                            QStringLiteral("T01"), QStringLiteral("PAGI"), QString(), 2);
        // Flush comes before Commit so that rows still held back by the bulk store are written
        // inside the transaction being committed.
        store->Flush();
        store->Commit();
        store->EndRun();
        // Three rows inserted, of which only the 07:45 one is late.
        QCOMPARE(store->Counts().inserted, 3);
        QCOMPARE(store->Counts().late, 1);
        QCOMPARE(CommittedTeacherLog(*database_),
                 (QStringList{"11/03/2024 00:05:00 T01 O -", "11/03/2024 07:45:00 T01 L Kursus",
                              "11/03/2024 13:45:00 T01 I Kursus"}));
    }
};

// QTEST_MAIN supplies main(), which makes the application object and runs the private slots in
// order, each _data row as its own case.
QTEST_MAIN(DownloadRunTest)
#include "tst_download_run.moc"
