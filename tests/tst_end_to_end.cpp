// The loader as a scheduler runs it: the real executable, headless, against a terminal
// simulator on the network and the real database server.

#include "app/check_previous.h"
#include "data_row.h"
#include "firebird_fixture.h"
#include "load_run.h"
#include "simulator_process.h"
#include "terminal/device_image.h"
#include "terminal/network/byte_order.h"
#include "terminal/network/network_terminal.h"
#include "terminal/network/terminal_time.h"
#include "terminal/terminal_clock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// The program always dials port 4370, so the terminal gets a loopback address of its own.
constexpr auto kTerminalAddress = "127.0.0.77";

const char* const kSchool = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 101);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T02', 'PAGI', 102);
INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE) VALUES ('PAGI', '1899-12-30 07:30:00', '1899-12-30 07:30:00');
INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('', '127.0.0.77', 0);
)";

struct Finished {
    int exitCode = -1;
    QString output;
    QString errors;
};

} // namespace

class EndToEndTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QTemporaryDir runtime_;
    std::unique_ptr<TestDatabase> database_;
    QString program_;

    // Runs the copy headless; `logging` is its QT_LOGGING_RULES, none by default.
    Finished runLoader(const QString& logging = QString()) {
        QProcess loader;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_LOGGING_RULES"));
        if (!logging.isEmpty()) {
            env.insert(QStringLiteral("QT_LOGGING_RULES"), logging);
        }
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        // The program keeps the user's language setting; the test's copies keep theirs here.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime_.filePath(QStringLiteral("config")));
        // And their run history.
        env.remove(QStringLiteral("STATE_DIRECTORY"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), runtime_.filePath(QStringLiteral("state")));
        loader.setProcessEnvironment(env);
        loader.start(program_, {});
        Finished finished;
        if (loader.waitForFinished(120000) && loader.exitStatus() == QProcess::NormalExit) {
            finished.exitCode = loader.exitCode();
        }
        finished.output = QString::fromUtf8(loader.readAllStandardOutput());
        finished.errors = QString::fromUtf8(loader.readAllStandardError());
        return finished;
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        QVERIFY(runtime_.isValid());
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kSchool));
        program_ = folder_.filePath(QStringLiteral("attendance-loader"));
        QVERIFY(QFile::copy(QStringLiteral(LOADER_EXECUTABLE), program_));
        // The settings file beside the executable, as a user writes it.
        const QString settings = WriteSettingsFile(folder_.path(), *database_);
        QCOMPARE(settings, program_ + QStringLiteral(".ini"));
    }

    void cleanupTestCase() { database_.reset(); }

    // The settings file beside the program, with these lines in its [Terminal] section, and
    // these in its [Database] section.
    void writeSettings(const QString& terminalLines, const QString& databaseLines = QString()) {
        const QString path = WriteSettingsFile(folder_.path(), *database_);
        QFile file(path);
        QString sections = QStringLiteral("[Terminal]\n") + terminalLines;
        if (!databaseLines.isEmpty()) {
            sections += QStringLiteral("[Database]\n") + databaseLines;
        }
        if (!file.open(QIODevice::Append) || file.write(sections.toUtf8()) < 0) {
            qFatal("cannot write %s", qPrintable(path));
        }
    }

    // The time the terminal at the program's address tells now.
    static std::optional<platform::DateTime> terminalTime() {
        terminal::NetworkTerminal terminal;
        if (!terminal::IsTrue(terminal.OpenTerminalLink(QLatin1String(kTerminalAddress), 4370))) {
            return std::nullopt;
        }
        std::optional<platform::DateTime> time = terminal.ReadTerminalTime();
        terminal.CloseTerminalLink();
        return time;
    }

    // A clean teacher log, these [Terminal] lines in the settings file, and a terminal at the
    // program's address that holds the records, started with these further arguments; false
    // (with the reason in error) when the terminal does not start.
    bool prepareLoad(SimulatorProcess& simulator, const QList<terminal::DeviceRecord>& records,
                     const QString& terminalLines, const QStringList& simulatorArguments) {
        database_->Execute(QStringLiteral("DELETE FROM TCHLOG;"));
        writeSettings(terminalLines);
        const QString image =
            WriteDeviceImage(folder_.filePath(QStringLiteral("terminal-image.txt")), records);
        return simulator.Start(QStringLiteral(SIMULATOR),
                               TerminalArguments(image, QLatin1String(kTerminalAddress)) +
                                   simulatorArguments);
    }

    // How many records the terminal at the program's address holds now, or -1.
    static int terminalRecords() {
        terminal::NetworkTerminal terminal;
        if (!terminal::IsTrue(terminal.OpenTerminalLink(QLatin1String(kTerminalAddress), 4370))) {
            return -1;
        }
        terminal.PrepareLogRead(1);
        const auto records = static_cast<int>(terminal.LastLogReport().records);
        terminal.CloseTerminalLink();
        return records;
    }

    // A clean log is filled once; the same terminal again adds nothing; a terminal that is
    // gone is reported and changes nothing.
    void loadsOnceAndReportsAMissingTerminal() {
        const QList<terminal::DeviceRecord> records{
            Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 25, 0),
            Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 40, 30),
            Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 40, 30),
            Record(QStringLiteral("101"), 1, 2024, 3, 11, 13, 30, 5),
            Record(QStringLiteral("555"), 0, 2024, 3, 12, 8, 0, 0),
            Record(QStringLiteral("102"), 1, 2024, 3, 12, 0, 15, 0),
        };
        const QStringList rows{
            "11/03/2024 07:25:00 T01 I -",     "11/03/2024 07:40:30 T02 L Lewat",
            "11/03/2024 13:30:05 T01 O -",     "12/03/2024 00:15:00 T02 O -",
            "12/03/2024 08:00:00 555 L Lewat",
        };
        const QString image =
            WriteDeviceImage(folder_.filePath(QStringLiteral("image.txt")), records);

        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 TerminalArguments(image, QLatin1String(kTerminalAddress))),
                 qPrintable(simulator.Error()));

        const Finished first = runLoader();
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.output.trimmed(),
                 QStringLiteral("records read 6, passed over 1, inserted 5, already present 0, "
                                "late 2, committed, unknown enrolment 555 (1)"));
        QCOMPARE(CommittedTeacherLog(*database_), rows);

        const Finished second = runLoader();
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.output.trimmed(),
                 QStringLiteral("records read 6, passed over 1, inserted 0, already present 5, "
                                "late 0, committed, unknown enrolment 555 (1)"));
        QCOMPARE(CommittedTeacherLog(*database_), rows);

        simulator.Kill();
        const Finished gone = runLoader();
        QCOMPARE(gone.exitCode, 2);
        QVERIFY2(gone.errors.contains(QStringLiteral("! ConnectDevice ErrorNo.=")),
                 qPrintable(gone.errors));
        QVERIFY2(gone.output.contains(QStringLiteral("not committed")), qPrintable(gone.output));
        QCOMPARE(CommittedTeacherLog(*database_), rows);
    }

    // The layers' debug lines, which support turns on to compare timings: off by default; on,
    // each reads "attendance-loader: <category>: <text>" on standard error, and standard
    // output still holds the summary line alone.
    void debugLinesOnlyWhenTurnedOn() {
        database_->Execute(QStringLiteral("DELETE FROM TCHLOG;"));
        writeSettings(QString());
        const QString image =
            WriteDeviceImage(folder_.filePath(QStringLiteral("debug-image.txt")),
                             {Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 25, 0)});
        SimulatorProcess simulator;
        QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                 TerminalArguments(image, QLatin1String(kTerminalAddress))),
                 qPrintable(simulator.Error()));

        const Finished quiet = runLoader();
        QCOMPARE(quiet.exitCode, 0);
        QCOMPARE(quiet.output, QStringLiteral("records read 1, passed over 0, inserted 1, "
                                              "already present 0, late 0, committed\n"));
        QVERIFY2(!quiet.errors.contains(QLatin1String(": loader.")), qPrintable(quiet.errors));

        const Finished told = runLoader(QStringLiteral("loader.*.debug=true"));
        QCOMPARE(told.exitCode, 0);
        QCOMPARE(told.output, QStringLiteral("records read 1, passed over 0, inserted 0, "
                                             "already present 1, late 0, committed\n"));
        const QStringList lines = told.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& expected :
             {QStringLiteral("attendance-loader: loader.app: admitted; the load begins"),
              QStringLiteral("attendance-loader: loader.app: the run's tables are open")}) {
            QVERIFY2(lines.contains(expected), qPrintable(told.errors));
        }
        for (const QString& start :
             {QStringLiteral("attendance-loader: loader.app: connected to the database in "),
              QStringLiteral("attendance-loader: loader.run: committed in "),
              QStringLiteral("attendance-loader: loader.db.store: teachers read in ")}) {
            QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                                 [&](const QString& line) { return line.startsWith(start); }),
                     qPrintable(start + QStringLiteral(" in:\n") + told.errors));
        }
    }

    // The terminal's clock as the scheduled program meets it over the network: off by more
    // than the limit is told on standard error and in the summary line; a clock that restarted
    // in 2000 shows its records dated before 2001; SetClock=1 sets the clock after a committed
    // load, never after a failed one; a terminal without a clock is no error.
    void terminalClock_data() {
        QTest::addColumn<QStringList>("simulatorArguments");
        QTest::addColumn<QString>("terminalLines");
        QTest::addColumn<QList<terminal::DeviceRecord>>("records");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("summary");        // a pattern of the whole line
        QTest::addColumn<QString>("warning");        // on standard error; empty: none
        QTest::addColumn<qint64>("aheadAfterwards"); // the clock afterwards, in seconds

        const QList<terminal::DeviceRecord> two{
            Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 25, 0),
            Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 40, 30)};
        const QString twoLoaded = QRegularExpression::escape(
            "records read 2, passed over 0, inserted 2, already present 0, late 1, committed");
        const qint64 back2000 = -QDate(2000, 1, 1).daysTo(QDate::currentDate()) * 86400;
        const QString since2000 = QString::number(back2000);

        DataRow("right", QStringList(), "", two, 0, twoLoaded, "", qint64(0));
        DataRow("7 min behind", QStringList{"--clock-offset", "-420"}, "", two, 0,
                twoLoaded + ", terminal clock 7 min behind", "terminal clock 7 min behind",
                qint64(-420));
        DataRow("4 min ahead, within the limit", QStringList{"--clock-offset", "240"}, "", two, 0,
                twoLoaded, "", qint64(240));
        DataRow("7 min behind, set", QStringList{"--clock-offset", "-420"}, "SetClock=1\n", two, 0,
                twoLoaded + ", terminal clock 7 min behind, terminal clock set",
                "terminal clock 7 min behind", qint64(0));
        DataRow(
            "restarted in 2000, set", QStringList{"--clock-offset", since2000}, "SetClock=1\n",
            QList<terminal::DeviceRecord>{Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 25, 0),
                                          Record(QStringLiteral("101"), 1, 2000, 1, 1, 8, 0, 0),
                                          Record(QStringLiteral("102"), 0, 2000, 1, 1, 9, 0, 0)},
            0,
            "records read 3, passed over 0, inserted 3, already present 0, late 0, "
            "committed, terminal clock \\d+ days behind, newest record \\d+ days after the "
            "terminal clock, 2 records dated before 2001, terminal clock set",
            " days behind", qint64(0));
        DataRow("no clock", QStringList{"--no-clock"}, "SetClock=1\n", two, 0,
                twoLoaded + ", terminal clock could not be read, terminal clock "
                            "could not be set",
                "", qint64(0));
        DataRow("row refused, not set", QStringList{"--clock-offset", "-7200"}, "SetClock=1\n",
                two + QList<terminal::DeviceRecord>{Record(QStringLiteral("000000000012"), 0, 2024,
                                                           3, 11, 8, 0, 0)},
                2,
                "records read 3, .*, not committed, terminal clock 2 h behind, unknown enrolment "
                "000000000012 \\(1\\)",
                "terminal clock 2 h behind", qint64(-7200));
    }

    // Terminals as schools own them: garbage among good records is passed over, named on
    // standard error, and keeps the log from being cleared; 16-byte records in either order of
    // their flag bytes, with fingerprint and face verification, and the warning when the order
    // set looks wrong; 49-byte records over TCP and UDP; the log's fill level.
    void fieldTerminals_data() {
        QTest::addColumn<QStringList>("simulatorArguments");
        QTest::addColumn<QString>("terminalLines");
        QTest::addColumn<QList<terminal::DeviceRecord>>("records");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("told"); // lines of standard error starting so
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("left"); // records on the terminal afterwards

        using terminal::DeviceRecord;
        const QList<DeviceRecord> three{Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 25, 0),
                                        Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 40, 30),
                                        Record(QStringLiteral("101"), 1, 2024, 3, 11, 13, 30, 5)};
        const QStringList threeRows{"11/03/2024 07:25:00 T01 I -",
                                    "11/03/2024 07:40:30 T02 L Lewat",
                                    "11/03/2024 13:30:05 T01 O -"};
        const QString threeLoaded = QStringLiteral(
            "records read 3, passed over 0, inserted 3, already present 0, late 1, committed");
        const QStringList size16{"--record-size", "16"};
        const QStringList stateFirst{"--record16-order", "state-first"};
        const QStringList face{"--verification", "15"};
        const QStringList size49 = QStringList{"--record-size", "49"} + face;

        // Among the good ones: a date the terminal's encoding allows but no calendar has, and
        // served as raw bytes, an all-zero record and one with an empty user id.
        const QList<DeviceRecord> garbage{
            three.at(0), Record(QStringLiteral("101"), 0, 2024, 2, 31, 8, 0, 0), three.at(1)};
        QByteArray emptyId(40, '\0');
        emptyId[0] = 5;  // the user's serial
        emptyId[26] = 1; // fingerprint
        terminal::network::WriteU32(emptyId, 27,
                                    terminal::network::EncodeTerminalTime({2024, 3, 11, 8, 0, 0}));
        const QStringList zeroRecord{"--raw-record", "3:" + QString(80, QLatin1Char('0')),
                                     "--raw-record", "4:" + QString::fromLatin1(emptyId.toHex())};
        const QString place = QStringLiteral("attendance-loader: Record %1 from the terminal "
                                             "passed over, as ");
        const QStringList garbageTold{
            place.arg(2) + "'31/ 2/2024  8: 0: 0' is not a valid date and time; its fields: "
                           "enrolment '101', state 0, verification 1, work code 0, day 31, month "
                           "2, year 2024, 8:0:0; its bytes: ",
            place.arg(3) +
                "its enrolment number '' is not a whole number of at most 32 bits; "
                "its fields: enrolment '', state 0, verification 0, work code 0, day "
                "1, month 1, year 2000, 0:0:0; its bytes: " +
                QStringList(QList<QString>(40, QStringLiteral("00"))).join(QLatin1Char(' ')),
            place.arg(4) + "its enrolment number '' is not a whole number of at most 32 bits; "
                           "its fields: enrolment '', state 0, verification 1, work code 0, day "
                           "11, month 3, year 2024, 8:0:0; its bytes: "};

        // clang-format off
        DataRow("unreadable records, no archive, not cleared", zeroRecord, "ClearAfterLoad=1\n[Archive]\nEnabled=0\n", garbage,
                "records read 5, passed over 0, inserted 2, already present 0, late 1, committed, "
                "3 unreadable records passed over, terminal not cleared: it holds unreadable records",
                garbageTold, threeRows.mid(0, 2), 5);
        DataRow("unreadable records, archived and cleared", zeroRecord, "ClearAfterLoad=1\n", garbage,
                "records read 5, passed over 0, inserted 2, already present 0, late 1, committed, "
                "3 unreadable records passed over",
                garbageTold, threeRows.mid(0, 2), 0);
        DataRow("readable records, cleared", QStringList(), "ClearAfterLoad=1\n", three,
                threeLoaded, QStringList(), threeRows, 0);
        DataRow("16 bytes, verify first, fingerprint", size16, "", three, threeLoaded, QStringList(), threeRows, 3);
        DataRow("16 bytes, verify first, face", size16 + face, "", three, threeLoaded, QStringList(), threeRows, 3);
        DataRow("16 bytes, state first, fingerprint", size16 + stateFirst, "Record16Order=state-first\n", three, threeLoaded, QStringList(), threeRows, 3);
        DataRow("16 bytes, state first, face", size16 + stateFirst + face, "Record16Order=state-first\n", three, threeLoaded, QStringList(), threeRows, 3);
        DataRow("16 bytes, state first read verify first, face", size16 + stateFirst + face, "", three,
                "records read 3, passed over 0, inserted 3, already present 0, late 0, committed, "
                "most in/out states unknown: try Record16Order=state-first in section [Terminal]",
                QStringList(),
                QStringList{"11/03/2024 07:25:00 T01 - -", "11/03/2024 07:40:30 T02 - -", "11/03/2024 13:30:05 T01 - -"}, 3);
        DataRow("49 bytes, TCP", size49, "Transport=tcp\n", three, threeLoaded, QStringList(), threeRows, 3);
        DataRow("49 bytes, UDP", size49, "Transport=udp\n", three, threeLoaded, QStringList(), threeRows, 3);
        DataRow("log above the limit", QStringList{"--capacity", "4"}, "WarnLogFull=74\n", three,
                threeLoaded + ", terminal log 75% full (3 of 4)", QStringList(), threeRows, 3);
        DataRow("log full", QStringList{"--capacity", "3"}, "", three,
                threeLoaded + ", terminal log 100% full (3 of 3)", QStringList(), threeRows, 3);
        DataRow("log at the limit", QStringList{"--capacity", "4"}, "WarnLogFull=75\n", three, threeLoaded, QStringList(), threeRows, 3);
        DataRow("log without a capacity", QStringList{"--capacity", "0"}, "WarnLogFull=1\n", three, threeLoaded, QStringList(), threeRows, 3);
        DataRow("capacity below the count", QStringList{"--capacity", "2"}, "WarnLogFull=1\n", three, threeLoaded, QStringList(), threeRows, 3);
        // clang-format on
    }

    void fieldTerminals() {
        QFETCH(QStringList, simulatorArguments);
        QFETCH(QString, terminalLines);
        QFETCH(QList<terminal::DeviceRecord>, records);
        QFETCH(QString, summary);
        QFETCH(QStringList, told);
        QFETCH(QStringList, rows);
        QFETCH(int, left);
        SimulatorProcess simulator;
        QVERIFY2(prepareLoad(simulator, records, terminalLines, simulatorArguments),
                 qPrintable(simulator.Error()));

        const Finished loaded = runLoader();
        QCOMPARE(loaded.exitCode, 0);
        QCOMPARE(loaded.output.trimmed(), summary);
        const QStringList lines = loaded.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), told.size());
        for (qsizetype index = 0; index < told.size(); ++index) {
            QVERIFY2(lines.at(index).startsWith(told.at(index)), qPrintable(loaded.errors));
        }
        QCOMPARE(CommittedTeacherLog(*database_), rows);
        QCOMPARE(terminalRecords(), left);
    }

    // A terminal cleared after each load holds only the records made since the load before: a
    // teacher's first sign-in of the day may stand in the log already, stored by an earlier
    // load, and a later sign-in that day is then not late. Only a sign-in ("I" or "L") of the
    // same teacher, earlier on the same day, counts.
    void signInsOfAClearedTerminal_data() {
        QTest::addColumn<QString>("loadPath");
        QTest::addColumn<QList<terminal::DeviceRecord>>("firstLoad");
        QTest::addColumn<QList<terminal::DeviceRecord>>("secondLoad");
        QTest::addColumn<int>("firstLate"); // late sign-ins of the first load
        QTest::addColumn<int>("late");      // and of the second
        QTest::addColumn<QStringList>("rows");

        // Monday 11 and Tuesday 12 March 2024; the session starts at 07:30 on both.
        const auto in = [](const char* enrolment, int day, int hour, int minute) {
            return QList<terminal::DeviceRecord>{
                Record(QLatin1String(enrolment), 0, 2024, 3, day, hour, minute, 0)};
        };
        const auto out = [](const char* enrolment, int day, int hour, int minute) {
            return QList<terminal::DeviceRecord>{
                Record(QLatin1String(enrolment), 1, 2024, 3, day, hour, minute, 0)};
        };
        for (const char* path : {"batched", "literal"}) {
            // clang-format off
            QTest::addRow("%s: on time, then in again after the start", path)
                << path << in("101", 11, 7, 20) << in("101", 11, 8, 0) << 0 << 0
                << QStringList{"11/03/2024 07:20:00 T01 I -", "11/03/2024 08:00:00 T01 I -"};
            QTest::addRow("%s: late, then in again", path)
                << path << in("101", 11, 7, 45) << in("101", 11, 8, 0) << 1 << 0
                << QStringList{"11/03/2024 07:45:00 T01 L Lewat", "11/03/2024 08:00:00 T01 I -"};
            QTest::addRow("%s: in before a sign-in loaded earlier", path)
                << path << in("101", 11, 8, 0) << in("101", 11, 7, 40) << 1 << 1
                << QStringList{"11/03/2024 07:40:00 T01 L Lewat", "11/03/2024 08:00:00 T01 L Lewat"};
            QTest::addRow("%s: only an out earlier that day", path)
                << path << out("101", 11, 7, 0) << in("101", 11, 8, 0) << 0 << 1
                << QStringList{"11/03/2024 07:00:00 T01 O -", "11/03/2024 08:00:00 T01 L Lewat"};
            QTest::addRow("%s: a sign-in the day before", path)
                << path << in("101", 11, 7, 20) << in("101", 12, 8, 0) << 0 << 1
                << QStringList{"11/03/2024 07:20:00 T01 I -", "12/03/2024 08:00:00 T01 L Lewat"};
            QTest::addRow("%s: another teacher's sign-in", path)
                << path << in("102", 11, 7, 20) << in("101", 11, 8, 0) << 0 << 1
                << QStringList{"11/03/2024 07:20:00 T02 I -", "11/03/2024 08:00:00 T01 L Lewat"};
            // clang-format on
        }
    }

    void signInsOfAClearedTerminal() {
        QFETCH(QString, loadPath);
        QFETCH(QList<terminal::DeviceRecord>, firstLoad);
        QFETCH(QList<terminal::DeviceRecord>, secondLoad);
        QFETCH(int, firstLate);
        QFETCH(int, late);
        QFETCH(QStringList, rows);
        database_->Execute(QStringLiteral("DELETE FROM TCHLOG;"));
        writeSettings(QStringLiteral("ClearAfterLoad=1\n"),
                      QStringLiteral("LoadPath=%1\n").arg(loadPath));
        const QString loaded = QStringLiteral("records read 1, passed over 0, inserted 1, already "
                                              "present 0, late %1, committed");
        int load = 0;
        for (const QList<terminal::DeviceRecord>& records : {firstLoad, secondLoad}) {
            ++load;
            // The terminal holds what was made since the load before, which cleared it.
            const QString image = WriteDeviceImage(
                folder_.filePath(QStringLiteral("cleared-%1.txt").arg(load)), records);
            SimulatorProcess simulator;
            QVERIFY2(simulator.Start(QStringLiteral(SIMULATOR),
                                     TerminalArguments(image, QLatin1String(kTerminalAddress))),
                     qPrintable(simulator.Error()));
            const Finished finished = runLoader();
            QCOMPARE(finished.exitCode, 0);
            QCOMPARE(finished.output.trimmed(), loaded.arg(load == 1 ? firstLate : late));
            QCOMPARE(terminalRecords(), 0);
        }
        QCOMPARE(CommittedTeacherLog(*database_), rows);
    }

    // A terminal that takes long to prepare its log is waited for, over TCP and UDP, up to
    // PrepareTimeout; one that never answers ends the load after that time with an error that
    // names the setting, and loads nothing.
    void slowPreparationIsWaitedFor_data() {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<int>("prepareDelayMs");
        QTest::addColumn<int>("prepareTimeout"); // seconds
        QTest::addColumn<bool>("loads");
        DataRow("20 s over TCP", "tcp", 20000, 60, true);
        DataRow("20 s over UDP", "udp", 20000, 60, true);
        DataRow("never over TCP", "tcp", 3600000, 2, false);
        DataRow("never over UDP", "udp", 3600000, 2, false);
    }

    void slowPreparationIsWaitedFor() {
        QFETCH(QString, transport);
        QFETCH(int, prepareDelayMs);
        QFETCH(int, prepareTimeout);
        QFETCH(bool, loads);
        SimulatorProcess simulator;
        QVERIFY2(prepareLoad(simulator,
                             {Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 25, 0),
                              Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 40, 30)},
                             QStringLiteral("Transport=%1\nPrepareTimeout=%2\n")
                                 .arg(transport)
                                 .arg(prepareTimeout),
                             {"--prepare-delay", QString::number(prepareDelayMs)}),
                 qPrintable(simulator.Error()));

        QElapsedTimer clock;
        clock.start();
        const Finished loaded = runLoader();
        const qint64 took = clock.elapsed();
        qInfo("the load ended after %lld ms", took);
        if (loads) {
            QCOMPARE(loaded.exitCode, 0);
            QCOMPARE(loaded.output.trimmed(),
                     QStringLiteral("records read 2, passed over 0, inserted 2, already present 0, "
                                    "late 1, committed"));
            QVERIFY2(took >= prepareDelayMs, qPrintable(QString::number(took)));
            QCOMPARE(CommittedTeacherLog(*database_).size(), 2);
            return;
        }
        QCOMPARE(loaded.exitCode, 2);
        QVERIFY2(loaded.errors.contains(
                     QStringLiteral("the terminal did not answer request 1503 within 2.0 s, the "
                                    "time it is given to prepare its data (PrepareTimeout in "
                                    "section [Terminal])")),
                 qPrintable(loaded.errors));
        QVERIFY2(loaded.output.contains(QStringLiteral("not committed")),
                 qPrintable(loaded.output));
        // The setting's time, and not the time of several tries of it.
        QVERIFY2(took >= 2000 && took < 2000 + 6000, qPrintable(QString::number(took)));
        QCOMPARE(CommittedTeacherLog(*database_), QStringList());
    }

    void terminalClock() {
        QFETCH(QStringList, simulatorArguments);
        QFETCH(QString, terminalLines);
        QFETCH(QList<terminal::DeviceRecord>, records);
        QFETCH(int, exitCode);
        QFETCH(QString, summary);
        QFETCH(QString, warning);
        QFETCH(qint64, aheadAfterwards);
        SimulatorProcess simulator;
        QVERIFY2(prepareLoad(simulator, records, terminalLines, simulatorArguments),
                 qPrintable(simulator.Error()));
        const platform::DateTime before = terminal::ComputerClock();
        const Finished loaded = runLoader();
        QCOMPARE(loaded.exitCode, exitCode);
        const QRegularExpression line(QStringLiteral("^%1$").arg(summary));
        QVERIFY2(line.match(loaded.output.trimmed()).hasMatch(), qPrintable(loaded.output));
        if (warning.isEmpty()) {
            QVERIFY2(!loaded.errors.contains(QLatin1String("terminal clock")),
                     qPrintable(loaded.errors));
        } else {
            // The terminal's warning, one line in the program's words.
            const QStringList lines = loaded.errors.split(QLatin1Char('\n'));
            QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                                 [&](const QString& line) {
                                     return line.contains(warning) &&
                                            line.startsWith(QStringLiteral(
                                                "attendance-loader: terminal clock ")) &&
                                            line.contains(
                                                QStringLiteral(": the terminal's clock reads "));
                                 }),
                     qPrintable(loaded.errors));
        }
        QCOMPARE(CommittedTeacherLog(*database_).size(), exitCode == 0 ? records.size() : 0);

        // Whole seconds on the terminal: up to a second either way of the computer's reading.
        if (simulatorArguments.contains(QLatin1String("--no-clock"))) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("time request with unknown")));
            QVERIFY(!terminalTime().has_value());
            return;
        }
        const std::optional<platform::DateTime> time = terminalTime();
        const platform::DateTime now = terminal::ComputerClock();
        QVERIFY(time.has_value());
        QVERIFY(*time >= terminal::SecondsLater(before, aheadAfterwards - 1));
        QVERIFY(*time <= terminal::SecondsLater(now, aheadAfterwards + 1));
    }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_end_to_end.moc"
