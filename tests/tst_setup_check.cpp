// attendance-loader --check: the real program, headless, against the real database server and a
// terminal simulator over TCP and UDP. A good setup passes every check and is left exactly as it
// was; each broken setup is named by its own line and exit code.

#include "app/exit_codes.h"
#include "db/connection_logon.h"
#include "db/connection_settings.h"
#include "db/prepared_statement.h"
#include "firebird_fixture.h"
#include "loader_copy.h"
#include "platform/errors.h"
#include "simulator_process.h"
#include "terminal/network/network_terminal.h"
#include "test_helpers.h"

#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

// The program always dials port 4370, so the terminal gets a loopback address of its own.
constexpr auto kTerminalAddress = "127.0.0.91";

// One teacher, T01 with AXENRLNO 101 in session PAGI; a SYSCONFIG row whose address is only in
// AXIPADDRT; and two TCHLOG rows. The good setup's expected lines, such as the one naming
// AXIPADDRT, rest on exactly this content.
const char* const kSchool = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 101);
INSERT INTO TCHSESS (CODE, TIMEI_MON) VALUES ('PAGI', '1899-12-30 07:30:00');
INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('', '127.0.0.91', 0);
INSERT INTO TCHLOG (LOGDATE, TCHID, LOGTYPE) VALUES ('2024-03-15 07:45:12', 'T01', 'I');
INSERT INTO TCHLOG (LOGDATE, TCHID, LOGTYPE) VALUES ('2024-03-15 16:02:40', 'T01', 'O');
)";

// The school above with its teacher log made again without any key.
const char* const kLogWithoutKey = R"(
DROP TABLE TCHLOG;
CREATE TABLE TCHLOG (LOGDATE TIMESTAMP NOT NULL, TCHID VARCHAR(10) NOT NULL,
                     LOGTYPE VARCHAR(1), REMARK VARCHAR(40));
GRANT SELECT, INSERT ON TCHLOG TO ROLE ATTENDANCE_LOADER;
)";

// What the terminal holds.
QList<terminal::DeviceRecord> terminalImage() {
    // Three records, which is why the record count lines expect 3 records and terminalRecords must
    // return 3 after the check.
    return {{QStringLiteral("101"), 0, 2024, 3, 18, 7, 41, 5},
            {QStringLiteral("101"), 1, 2024, 3, 18, 15, 2, 0},
            {QStringLiteral("102"), 0, 2024, 3, 18, 7, 12, 9}};
}

// The loader's own database user, in the role of loader-user.sql: a setup that passes every
// check logs on so.
constexpr auto kRoleScript = LOADER_SOURCE_DIR "/sql/loader-user.sql";
constexpr auto kRole = "ATTENDANCE_LOADER";
// The password CREATE USER sets, and the one writeSettings scrambles when a row gives none.
constexpr auto kLoaderPassword = "ch3ck!";

// The role and its grant in a school database.
QString roleSql(const QString& user) {
    // An unreadable role script is fatal for the whole run, since every setup but the
    // administrator's relies on the role.
    QFile script{QLatin1String(kRoleScript)};
    if (!script.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", kRoleScript);
    }
    // The script's text comes first and the grant is appended, so the role exists before it is
    // granted to user.
    return QString::fromUtf8(script.readAll()) +
           QStringLiteral("GRANT %1 TO USER %2;\n").arg(QLatin1String(kRole), user);
}

// The checks there are: one line each, whatever failed.
constexpr qsizetype kCheckCount = 19;

// Long enough for every bounded wait of a check; a run beyond it has waited unbounded.
constexpr int kCheckLimitMs = 60000;

// The check's lines and exit code, with what it wrote to standard error.
struct CheckRun {
    int exitCode = -1;
    QStringList lines;
    QString errors;
    // The run's duration as LoaderCopy measured it; brokenSetupIsNamed bounds it.
    qint64 milliseconds = 0;
};

// The teacher log's rows, in order, as one text.
QString teacherLog(const TestDatabase& database) {
    // NULL is written as <null>, so a NULL REMARK and an empty one differ. With the fixed ORDER
    // BY, two readings of an unchanged table give equal text.
    const std::unique_ptr<db::Connection> connection = database.Connect();
    db::PreparedStatement rows(*connection,
                               QStringLiteral("SELECT LOGDATE, TCHID, LOGTYPE, REMARK FROM TCHLOG "
                                              "ORDER BY LOGDATE, TCHID"));
    rows.Execute();
    QStringList text;
    while (rows.Next()) {
        QStringList row;
        for (int column = 0; column < 4; ++column) {
            row << (rows.IsNull(column) ? QStringLiteral("<null>") : rows.Value(column).toString());
        }
        text << row.join(QLatin1Char('|'));
    }
    return text.join(QLatin1Char('\n'));
}

// The lines of the simulator's output that tell of a change to the terminal.
QStringList changesTold(SimulatorProcess& simulator) {
    // The pattern is anchored, so only lines that are exactly one of the five change messages
    // count. Other simulator lines, such as the event registration messages, are ignored.
    static const QRegularExpression change(QStringLiteral(
        "^terminal-simulator: (disable device|enable device|clear data|clear attendance "
        "log|set time)$"));
    QStringList told;
    for (const QString& line : QString::fromUtf8(simulator.Output()).split(QLatin1Char('\n'))) {
        if (change.match(line).hasMatch()) {
            told << line;
        }
    }
    return told;
}

// How many records the terminal at the program's address holds, asked as the check asks.
int terminalRecords(const terminal::TerminalOptions& options) {
    terminal::NetworkTerminal terminal(options);
    if (!terminal::IsTrue(terminal.OpenTerminalLink(QLatin1String(kTerminalAddress), 4370))) {
        // -1 means the link could not be opened, a value no real record count can equal.
        return -1;
    }
    const int records = static_cast<int>(terminal.ReadLogCounts().records);
    terminal.CloseTerminalLink();
    return records;
}

} // namespace

class SetupCheckTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    // A user of the server's own, made for this run: users belong to the server.
    QString user_ = QStringLiteral("CHECK_%1")
                        .arg(QUuid::createUuid().toString(QUuid::Id128).left(16).toUpper());
    // Set only after CREATE USER succeeded, so cleanup never drops a user this run did not make.
    bool userMade_ = false;
    std::unique_ptr<LoaderCopy> loader_;
    std::unique_ptr<TestDatabase> school_;
    // The file the simulator loads the terminal's records from, written once in initTestCase.
    QString image_;

    // Runs the copy with --check under the 60 s limit. SkipEmptyParts drops the empty piece after
    // the final newline, so lines holds one entry per printed line.
    CheckRun runCheck() const {
        const LoaderCopy::Finished finished =
            loader_->Run(kCheckLimitMs, {QStringLiteral("--check")});
        CheckRun run;
        run.exitCode = finished.exitCode;
        run.lines = finished.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.errors = finished.errors;
        run.milliseconds = finished.milliseconds;
        return run;
    }

    // A settings file naming the database at path, logging on as account ("loader": the
    // loader's user in its role, "no role": that user without naming the role, "SYSDBA") with
    // this password (empty: the account's own), with these lines in [Database] and these
    // sections after it. The file is for its owner and group only, as the README asks.
    void writeSettings(const QString& path, const QString& account, const QString& password,
                       const QString& databaseLines, const QString& sections) const {
        // The fixed seed makes the scrambled password the same on every run.
        QRandomGenerator random(11);
        const bool sysdba = account == u"SYSDBA";
        const QString user = sysdba ? QStringLiteral("SYSDBA") : user_;
        QString accountLines;
        // SYSDBA gets no User= line; "no role" writes User= without Role=.
        if (!sysdba) {
            accountLines = QStringLiteral("User=%1\n").arg(user_);
            if (account == u"loader") {
                accountLines += QStringLiteral("Role=%1\n").arg(QLatin1String(kRole));
            }
        }
        // An empty password falls back to the account's real one: the server's administrator
        // password or kLoaderPassword.
        const QString ownPassword =
            sysdba ? firebird::Password() : QString::fromLatin1(kLoaderPassword);
        const QString file = loader_->Program() + QStringLiteral(".ini");
        // The scrambled password is stored in [DEFAULT] under the user's name. The database path
        // follows the localhost prefix in Schooldb, so an empty path leaves Schooldb naming no
        // file.
        WriteTestFile(file, QStringLiteral("[Company List]\nSchooldb=\\\\localhost\\fb;%1\n"
                                           "[DEFAULT]\n%2=%3\n[Database]\n%4%5\n%6")
                                .arg(path, user,
                                     db::QuotedSettingsValue(db::ScramblePassword(
                                         password.isEmpty() ? ownPassword : password, random)),
                                     accountLines, databaseLines, sections)
                                .toUtf8());
        KeepSettingsPrivate(file);
    }

    bool startTerminal(SimulatorProcess& simulator, const QStringList& arguments) const {
        // --tell-changes makes the simulator print a line for each change, which changesTold
        // reads; the row's own arguments come last.
        return simulator.Start(QStringLiteral(SIMULATOR),
                               TerminalArguments(image_, QLatin1String(kTerminalAddress)) +
                                   QStringList{QStringLiteral("--tell-changes")} + arguments);
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        loader_ = std::make_unique<LoaderCopy>(folder_.filePath(QStringLiteral("loader")));
        school_ = std::make_unique<TestDatabase>(QString::fromLatin1(kSchool));
        // The user name is CHECK_ followed by 16 upper-case hex digits of a fresh UUID, which the
        // CHECK_\w+ patterns in the expected lines match.
        school_->Execute(QStringLiteral("CREATE USER %1 PASSWORD '%2';")
                             .arg(user_, QLatin1String(kLoaderPassword)));
        userMade_ = true;
        // The role goes into the shared school; rows that build a database of their own append it
        // again.
        school_->Execute(roleSql(user_));
        image_ = WriteDeviceImage(folder_.filePath(QStringLiteral("image.txt")), terminalImage());
        // A program that wanted a display would find none: no X server, and Qt told to use
        // one, so a window or message box would end it at once.
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    void cleanupTestCase() {
        if (userMade_) {
            // Runs before school_ is reset, because the drop is executed through school_.
            school_->Execute(QStringLiteral("DROP USER %1;").arg(user_));
        }
        school_.reset();
    }

    void goodSetupPassesAndChangesNothing_data() {
        QTest::addColumn<QString>("terminalSection");
        QTest::addColumn<QStringList>("simulatorArguments");
        QTest::addColumn<QString>("link");

        QTest::newRow("tcp") << QStringLiteral("Transport=tcp\n") << QStringList()
                             << QStringLiteral("over TCP: session open");
        QTest::newRow("udp") << QStringLiteral("Transport=udp\n") << QStringList()
                             << QStringLiteral("over UDP: session open");
        // This row names no Transport. Because the simulator answers only over UDP and asks for a
        // key, the terminal line must report UDP with the key accepted.
        QTest::newRow("udp only, auto, with key")
            << QStringLiteral("CommKey=271828\n")
            << QStringList{QStringLiteral("--udp-only"), QStringLiteral("--comm-key"),
                           QStringLiteral("271828")}
            << QStringLiteral("over UDP: session open, key accepted");
    }

    void goodSetupPassesAndChangesNothing() {
        QFETCH(QString, terminalSection);
        QFETCH(QStringList, simulatorArguments);
        QFETCH(QString, link);
        writeSettings(school_->Path(), QStringLiteral("loader"), QString(), QString(),
                      QStringLiteral("[Terminal]\n") + terminalSection);
        SimulatorProcess simulator;
        // The capacity of 5000 is what the capacity line below expects.
        QVERIFY2(
            startTerminal(simulator, simulatorArguments + QStringList{QStringLiteral("--capacity"),
                                                                      QStringLiteral("5000")}),
            qPrintable(simulator.Error()));
        // Read before the check, so the comparison afterwards shows that the check wrote nothing
        // to TCHLOG.
        const QString logBefore = teacherLog(*school_);

        const CheckRun run = runCheck();

        QVERIFY2(run.exitCode == exit_code::kCheckPassed,
                 qPrintable(run.lines.join(QLatin1Char('\n')) + run.errors));
        // Exactly one line per check, each starting with OK, so a good setup raises neither WARN
        // nor FAIL.
        QCOMPARE(run.lines.size(), kCheckCount);
        for (const QString& line : run.lines) {
            QVERIFY2(line.startsWith(QLatin1String("OK ")), qPrintable(line));
        }
        QVERIFY(run.lines.contains(
            QStringLiteral("OK terminal: Terminal %1:4370 %2").arg(kTerminalAddress, link)));
        QVERIFY(run.lines.contains(QStringLiteral("OK terminal log: 3 records, capacity 5000")));
        QVERIFY(run.lines.contains(
            QStringLiteral("OK terminal events: the terminal pushes attendance events")));
        QVERIFY(run.lines.contains(
            QStringLiteral("OK teacher log key: primary key PK_TCHLOG on LOGDATE, TCHID")));
        QVERIFY(run.lines.contains(QStringLiteral(
            "OK configuration row: terminal 127.0.0.91 (from AXIPADDRT), read as records with "
            "text enrolments")));
        // Accepts either in step or a difference of 0 to 2 s in either direction, and nothing
        // larger.
        static const QRegularExpression clock(QStringLiteral(
            "^OK terminal clock: reads \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d, (in step with|"
            "[0-2] s (ahead of|behind)) this computer's clock$"));
        QVERIFY2(run.lines.filter(clock).size() == 1, qPrintable(run.lines.join(u'\n')));

        // Nothing changed: the teacher log, and the terminal, which was never paused.
        QCOMPARE(teacherLog(*school_), logBefore);
        QCOMPARE(changesTold(simulator), QStringList());
        // The check's session registered for events and ended that again.
        const auto registeredThenEnded = [&simulator]() {
            const QString output = QString::fromUtf8(simulator.Output());
            const qsizetype registered =
                output.indexOf(QLatin1String("terminal-simulator: events registered"));
            return registered >= 0 &&
                   output.indexOf(QLatin1String("terminal-simulator: events unregistered")) >
                       registered;
        };
        QTRY_VERIFY_WITH_TIMEOUT(registeredThenEnded(), 5000);
        const terminal::TerminalOptions options =
            terminal::ReadTerminalOptions(loader_->Program() + QStringLiteral(".ini"));
        // All three records are still on the terminal, so the check did not clear its log.
        QCOMPARE(terminalRecords(options), terminalImage().size());
        // The simulator tells of a pause when one comes.
        terminal::NetworkTerminal other(options);
        QVERIFY(terminal::IsTrue(other.OpenTerminalLink(QLatin1String(kTerminalAddress), 4370)));
        QVERIFY(terminal::IsTrue(other.SetTerminalActive(1, terminal::TerminalFalse)));
        other.CloseTerminalLink();
        QTRY_COMPARE_WITH_TIMEOUT(changesTold(simulator),
                                  QStringList{QStringLiteral("terminal-simulator: disable device")},
                                  5000);
    }

    void brokenSetupIsNamed_data() {
        QTest::addColumn<QString>("schoolSql"); // empty: the good school
        // empty: the school's database; MISSING: one that does not exist; EMPTY: none named
        QTest::addColumn<QString>("databasePath");
        QTest::addColumn<QString>("password"); // empty: the server's
        QTest::addColumn<QString>("sections");
        QTest::addColumn<QStringList>("simulatorArguments"); // "none": no terminal at all
        QTest::addColumn<QStringList>("expectedLines");      // patterns, each matching a line
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("account"); // as writeSettings takes it

        // An empty list starts the simulator with only the default arguments, unlike "none", which
        // starts none.
        const QStringList terminal;
        const int failed = exit_code::kCheckFailed;
        // A wrong password fails the connection, and each check that needs the database reports
        // not checked instead of a failure of its own.
        QTest::newRow("wrong password")
            << QString() << QString() << QStringLiteral("not-the-password") << QString() << terminal
            << QStringList{"^FAIL database: cannot connect to localhost:/\\S+\\.fdb: .+; check "
                           "Schooldb in \\[Company List\\], User= and Role= in "
                           "\\[Database\\], and the password, CHECK_\\w+= in "
                           "\\[DEFAULT\\], made with scramble-password$",
                           "^FAIL table TCHLOG: not checked, as the database connection failed",
                           "^FAIL configuration row: not checked, as the database connection "
                           "failed",
                           "^FAIL terminal: not checked, as the database connection failed"}
            << failed << QStringLiteral("loader");
        QTest::newRow("database missing")
            << QString() << QStringLiteral("MISSING") << QString() << QString() << terminal
            << QStringList{"^FAIL database: cannot connect to "
                           "localhost:/\\S+/no-such-school\\.fdb: "
                           ".+; check Schooldb"}
            << failed << QStringLiteral("loader");
        // Dropping TCHSESS fails only that table; the TCHLOG and terminal checks still pass, so
        // one failure does not hide the rest.
        QTest::newRow("table missing")
            << QStringLiteral("DROP TABLE TCHSESS;") << QString() << QString() << QString()
            << terminal
            << QStringList{"^FAIL table TCHSESS: Table TCHSESS does not exist; make it as "
                           "school-schema.sql does",
                           "^OK table TCHLOG: ", "^OK terminal log: 3 records"}
            << failed << QStringLiteral("loader");
        // A missing REMARK fails TCHLOG and turns the insert and key checks into not checked.
        QTest::newRow("column missing")
            << QStringLiteral("ALTER TABLE TCHLOG DROP REMARK;") << QString() << QString()
            << QString() << terminal
            << QStringList{"^FAIL table TCHLOG: Table TchLog has no column REMARK; make it",
                           "^FAIL teacher log insert: not checked, as table TCHLOG is not as a "
                           "load reads it",
                           "^FAIL teacher log key: not checked"}
            << failed << QStringLiteral("loader");
        QTest::newRow("column of another kind")
            << QStringLiteral("ALTER TABLE TEACHER ALTER AXENRLNO TYPE VARCHAR(12);") << QString()
            << QString() << QString() << terminal
            << QStringList{"^FAIL table TEACHER: Column Teacher.AXENRLNO is VARCHAR where "
                           "INTEGER is expected"}
            << failed << QStringLiteral("loader");
        // Without a key a load still works, so this is a warning with its own exit code, and the
        // insert is still prepared.
        QTest::newRow("teacher log without key")
            << QString::fromLatin1(kLogWithoutKey) << QString() << QString() << QString()
            << terminal
            << QStringList{"^WARN teacher log key: TCHLOG has no primary key or unique index on "
                           "LOGDATE, TCHID: a load adds a teacher's moment once, but other "
                           "writers can then double rows; remove doubled rows, then add one: "
                           "ALTER TABLE TCHLOG ADD CONSTRAINT PK_TCHLOG PRIMARY KEY \\(LOGDATE, "
                           "TCHID\\)$",
                           "^OK teacher log insert: prepared over the columns LOGDATE, TCHID, "
                           "LOGTYPE, REMARK$"}
            << exit_code::kCheckWarned << QStringLiteral("loader");
        // A unique index over exactly LOGDATE and TCHID counts as a key in either column order, so
        // this setup passes.
        QTest::newRow("teacher log with a unique index of its own")
            << QString::fromLatin1(kLogWithoutKey) +
                   QStringLiteral(
                       "CREATE UNIQUE INDEX UX_TCHLOG_MOMENT ON TCHLOG (TCHID, LOGDATE);")
            << QString() << QString() << QString() << terminal
            << QStringList{"^OK teacher log key: unique index UX_TCHLOG_MOMENT on TCHID, LOGDATE$"}
            << exit_code::kCheckPassed << QStringLiteral("loader");
        // A unique constraint that includes LOGTYPE still allows two rows for one teacher and
        // moment, so it warns.
        QTest::newRow("teacher log keyed on more than the moment")
            << QString::fromLatin1(kLogWithoutKey) +
                   QStringLiteral("ALTER TABLE TCHLOG ADD CONSTRAINT UQ_TCHLOG UNIQUE (LOGDATE, "
                                  "TCHID, LOGTYPE);")
            << QString() << QString() << QString() << terminal
            << QStringList{"^WARN teacher log key: TCHLOG has no primary key"}
            << exit_code::kCheckWarned << QStringLiteral("loader");
        // With no SYSCONFIG row there is no terminal address, so the terminal checks report not
        // checked.
        QTest::newRow("configuration without row")
            << QStringLiteral("DELETE FROM SYSCONFIG;") << QString() << QString() << QString()
            << terminal
            << QStringList{"^FAIL configuration row: SYSCONFIG holds no row, so a load does not "
                           "know the terminal's address; insert one row and put the terminal's "
                           "IP address into AXIPADDR \\(or AXIPADDRT\\) of SYSCONFIG$",
                           "^FAIL terminal: not checked, as SYSCONFIG names no terminal",
                           "^FAIL terminal log: not checked, as SYSCONFIG names no terminal"}
            << failed << QStringLiteral("loader");
        // With no simulator listening, the open fails with error -1 or -2, and the clock check is
        // skipped.
        QTest::newRow("terminal unreachable")
            << QString() << QString() << QString() << QString()
            << QStringList{QStringLiteral("none")}
            << QStringList{"^FAIL terminal: .*127\\.0\\.0\\.91.* \\(error -[12]\\); check that "
                           "the terminal is on",
                           "^FAIL terminal clock: not checked, as the terminal could not be "
                           "reached"}
            << failed << QStringLiteral("loader");
        QTest::newRow("terminal silent")
            << QString() << QString() << QString() << QString()
            << QStringList{QStringLiteral("--stop-after"), QStringLiteral("0")}
            << QStringList{"^FAIL terminal: .* \\(error -1\\); check that the terminal is on"}
            << failed << QStringLiteral("loader");
        // CommKey=999 in the settings against the simulator's 271828 must give error -3 over TCP.
        QTest::newRow("wrong comm key")
            << QString() << QString() << QString() << QStringLiteral("[Terminal]\nCommKey=999\n")
            << QStringList{QStringLiteral("--comm-key"), QStringLiteral("271828")}
            << QStringList{"^FAIL terminal: Terminal 127\\.0\\.0\\.91:4370 over TCP: the "
                           "terminal refused the communication key \\(.+\\) \\(error -3\\); set "
                           "CommKey in \\[Terminal\\] to the communication key set on the "
                           "terminal$"}
            << failed << QStringLiteral("loader");
        QTest::newRow("comm key missing")
            << QString() << QString() << QString() << QString()
            << QStringList{QStringLiteral("--comm-key"), QStringLiteral("271828")}
            << QStringList{"^FAIL terminal: .* asks for its communication key, and none is set "
                           ".*\\(error -3\\); set CommKey"}
            << failed << QStringLiteral("loader");
        // A bad [Terminal] value fails its settings line and skips the terminal check, while
        // database checks such as the configuration row still pass.
        QTest::newRow("malformed terminal value")
            << QString() << QString() << QString()
            << QStringLiteral("[Terminal]\nPrepareTimeout=forever\n") << terminal
            << QStringList{"^FAIL settings \\[Terminal\\]: Settings file \\S+, section "
                           "\\[Terminal\\]: PrepareTimeout=forever is not valid; .+; correct the "
                           "value, or remove the line to take the default$",
                           "^OK configuration row: ",
                           "^FAIL terminal: not checked, as the \\[Terminal\\] settings could "
                           "not be read"}
            << failed << QStringLiteral("loader");
        // A bad [Archive] value fails only its settings line; the terminal check still passes.
        QTest::newRow("malformed archive value")
            << QString() << QString() << QString()
            << QStringLiteral("[Archive]\nKeepDays=forever\n") << terminal
            << QStringList{"^FAIL settings \\[Archive\\]: Settings file \\S+, section "
                           "\\[Archive\\]: KeepDays=forever is not valid; .+; correct the "
                           "value, or remove the line to take the default$",
                           "^OK terminal: "}
            << failed << QStringLiteral("loader");
        QTest::newRow("no database named")
            << QString() << QStringLiteral("EMPTY") << QString() << QString() << terminal
            << QStringList{"^FAIL settings file: \\S+ names no database: Schooldb of \\[Company "
                           "List\\] is missing or empty; write it as README.md shows"}
            << failed << QStringLiteral("loader");
        // This text begins with [Database], so brokenSetupIsNamed moves its lines into the
        // [Database] section that writeSettings already writes.
        QTest::newRow("malformed database value")
            << QString() << QString() << QString() << QStringLiteral("[Database]\nStallTimeout=0\n")
            << terminal
            << QStringList{"^FAIL settings \\[Database\\]: .*StallTimeout=0 is not valid",
                           "^OK database: connected", "^OK terminal log: 3 records"}
            << failed << QStringLiteral("loader");
        // A clock 7200 s ahead may be reported as anything from 7190 to 7209 s, which allows for
        // seconds passing during the run and is far above MaxClockSkew of 5 minutes, that is 300
        // s.
        QTest::newRow("terminal clock skewed")
            << QString() << QString() << QString() << QString()
            << QStringList{QStringLiteral("--clock-offset"), QStringLiteral("7200")}
            << QStringList{"^WARN terminal clock: reads .+, 7(19|20)\\d s ahead of this computer's "
                           "clock, more than MaxClockSkew=5 minutes; set the terminal's clock"}
            << exit_code::kCheckWarned << QStringLiteral("loader");
        // A capacity of 3 with three records makes the log 100% full.
        QTest::newRow("terminal log filling up")
            << QString() << QString() << QString() << QString()
            << QStringList{QStringLiteral("--capacity"), QStringLiteral("3")}
            << QStringList{"^WARN terminal log: 3 records, capacity 3, terminal log 100% full "
                           "\\(3 of 3\\); clear the terminal's log"}
            << exit_code::kCheckWarned << QStringLiteral("loader");
        QTest::newRow("terminal without events")
            << QString() << QString() << QString() << QString()
            << QStringList{QStringLiteral("--no-events")}
            << QStringList{"^WARN terminal events: the terminal does not push attendance events; "
                           "live mode needs them; loads work without them",
                           "^OK terminal log: 3 records"}
            << exit_code::kCheckWarned << QStringLiteral("loader");
        // Logging on as SYSDBA passes the connection and rights checks but warns about the account
        // itself.
        QTest::newRow("the administrator")
            << QString() << QString() << QString() << QString() << terminal
            << QStringList{"^OK database: connected to \\S+ as SYSDBA$",
                           "^WARN database user: the loader logs on as SYSDBA, the server's "
                           "administrator, who may change every database on the server; give it "
                           "a user of its own in the role of loader-user.sql, as README.md shows "
                           "under \"Setting up a school\"$",
                           "^OK database rights: "}
            << exit_code::kCheckWarned << QStringLiteral("SYSDBA");
        // Without Role= the user has none of the role's rights, so the rights check fails and the
        // checks that need those rights are skipped.
        QTest::newRow("the role not named")
            << QString() << QString() << QString() << QString() << terminal
            << QStringList{"^OK database user: a user of its own, CHECK_",
                           "^FAIL database rights: no permission for SELECT access to TABLE "
                           "SYSCONFIG.*; name the role that holds the rights in Role= of "
                           "\\[Database\\]",
                           "^FAIL teacher log insert: not checked, as the database user lacks "
                           "rights a load needs",
                           "^FAIL configuration row: not checked, as the database user lacks "
                           "rights a load needs"}
            << failed << QStringLiteral("no role");
        // The role exists but holds nothing on TCHLOG, so the hint asks to run the script and
        // grant the role.
        QTest::newRow("the role without its grants")
            << QStringLiteral("REVOKE ALL ON TCHLOG FROM ROLE ATTENDANCE_LOADER;") << QString()
            << QString() << QString() << terminal
            << QStringList{"^FAIL database rights: no permission for SELECT access to TABLE "
                           "TCHLOG.*; run loader-user.sql on this database and give the role to "
                           "the user: GRANT ATTENDANCE_LOADER TO USER CHECK_\\w+$"}
            << failed << QStringLiteral("loader");
        // OPEN is not a section: brokenSetupIsNamed writes no sections and then widens the file to
        // mode 0644.
        QTest::newRow("settings file others may read")
            << QString() << QString() << QString() << QStringLiteral("OPEN") << terminal
            << QStringList{"^WARN settings file permissions: the settings file \\S+ holds the "
                           "database password and every user of this computer can read it "
                           "\\(mode 0644\\); make it readable by its owner and group only"}
            << exit_code::kCheckWarned << QStringLiteral("loader");
    }

    void brokenSetupIsNamed() {
        QFETCH(QString, schoolSql);
        QFETCH(QString, databasePath);
        QFETCH(QString, password);
        QFETCH(QString, sections);
        QFETCH(QStringList, simulatorArguments);
        QFETCH(QStringList, expectedLines);
        QFETCH(int, exitCode);
        QFETCH(QString, account);
        std::unique_ptr<TestDatabase> own;
        // A row with SQL of its own gets a fresh database: the good school, the role and its
        // grant, a COMMIT, then the breaking statement. The shared school stays untouched for
        // later rows.
        if (!schoolSql.isEmpty()) {
            own = std::make_unique<TestDatabase>(QString::fromLatin1(kSchool) + roleSql(user_) +
                                                 QStringLiteral("COMMIT;\n") + schoolSql);
        }
        const TestDatabase& school = own ? *own : *school_;
        QString path = school.Path();
        // MISSING names a file that does not exist in the server's data folder; EMPTY leaves
        // Schooldb naming nothing.
        if (databasePath == u"MISSING") {
            path = firebird::DataFolder() + QStringLiteral("/no-such-school.fdb");
        } else if (databasePath == u"EMPTY") {
            path.clear();
        }
        QString databaseLines;
        const QString databaseHeader = QStringLiteral("[Database]\n");
        // The header is stripped because writeSettings already writes [Database] and appends these
        // lines to it.
        if (sections.startsWith(databaseHeader)) {
            databaseLines = sections.mid(databaseHeader.size());
            sections.clear();
        }
        const bool open = sections == u"OPEN";
        if (open) {
            sections.clear();
        }
        writeSettings(path, account, password, databaseLines, sections);
        // Widening comes after writeSettings, whose KeepSettingsPrivate call would otherwise
        // narrow the file again. Owner read and write plus group and other read give mode 0644.
        if (open) {
            QVERIFY(QFile::setPermissions(loader_->Program() + QStringLiteral(".ini"),
                                          QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        SimulatorProcess simulator;
        const bool withTerminal = simulatorArguments != QStringList{QStringLiteral("none")};
        if (withTerminal) {
            QVERIFY2(startTerminal(simulator, simulatorArguments), qPrintable(simulator.Error()));
        }

        const CheckRun run = runCheck();

        const QString all = run.lines.join(QLatin1Char('\n'));
        QVERIFY2(run.exitCode == exitCode, qPrintable(all + QLatin1Char('\n') + run.errors));
        // One line a check, whatever failed.
        QCOMPARE(run.lines.size(), kCheckCount);
        for (const QString& pattern : expectedLines) {
            const QRegularExpression expected(pattern);
            // Prints every line before the failing verification, so the log shows what the check
            // said instead.
            if (run.lines.filter(expected).isEmpty()) {
                qInfo().noquote() << all;
            }
            QVERIFY2(!run.lines.filter(expected).isEmpty(), qPrintable(pattern));
        }
        // Every line must be OK, WARN or FAIL, then a name and a colon.
        static const QRegularExpression shape(QStringLiteral("^(OK|WARN|FAIL) [^:]+: "));
        QCOMPARE(run.lines.filter(shape).size(), run.lines.size());
        if (withTerminal) {
            // Even a broken setup must leave the terminal unchanged.
            QCOMPARE(changesTold(simulator), QStringList());
        }
        // 40 s is well below the 60 s run limit, so a check that waits much longer than its
        // bounded waits still fails here.
        QVERIFY2(run.milliseconds < 40000, qPrintable(QString::number(run.milliseconds)));
    }

    // The transaction the check looks through: the server refuses any write inside it.
    void lookingTransactionRefusesWrites() {
        const std::unique_ptr<db::Connection> connection = school_->Connect();
        db::TransactionOptions look;
        look.readOnly = true;
        connection->StartTransaction(look);
        db::PreparedStatement insert(
            *connection, QStringLiteral("INSERT INTO TCHLOG (LOGDATE, TCHID) VALUES (?, ?)"));
        QString refusal;
        // refusal stays empty if the insert is accepted, which fails the verification below.
        try {
            insert.Execute({QDateTime(QDate(2024, 3, 20), QTime(7, 0)), QStringLiteral("T01")});
        } catch (const platform::DatabaseError& error) {
            refusal = error.text();
        }
        QVERIFY2(refusal.contains(QLatin1String("read-only transaction")), qPrintable(refusal));
        connection->Rollback();
    }

    void wrongOptionIsRefused() {
        const LoaderCopy::Finished finished =
            loader_->Run(kCheckLimitMs, {QStringLiteral("--check"), QStringLiteral("--check")});
        QCOMPARE(finished.exitCode, exit_code::kUsage);
        QVERIFY2(finished.errors.contains(
                     QLatin1String("usage: attendance-loader [--check | --status [--json] | "
                                   "--replay <archive>... | --live]")),
                 qPrintable(finished.errors));
        QCOMPARE(finished.output, QString());
    }
};

QTEST_GUILESS_MAIN(SetupCheckTest)
#include "tst_setup_check.moc"
