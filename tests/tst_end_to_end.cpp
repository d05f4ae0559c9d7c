// The loader as a scheduler runs it: the real executable, headless, against a terminal
// simulator on the network and the real database server.

#include "app/check_previous.h"
#include "data_row.h"
#include "firebird_fixture.h"
#include "load_run.h"
#include "simulator_process.h"
#include "terminal/device_image.h"
#include "terminal/network/network_terminal.h"
#include "terminal/terminal_clock.h"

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

    // The settings file beside the program, with these lines in its [Terminal] section.
    void writeSettings(const QString& terminalLines) {
        const QString path = WriteSettingsFile(folder_.path(), *database_);
        QFile file(path);
        if (!file.open(QIODevice::Append) ||
            file.write(QStringLiteral("[Terminal]\n%1").arg(terminalLines).toUtf8()) < 0) {
            qFatal("cannot write %s", qPrintable(path));
        }
    }

    // The time the terminal at the program's address tells now.
    static std::optional<db::DateTime> terminalTime() {
        terminal::NetworkTerminal terminal;
        if (!terminal::IsTrue(terminal.OpenTerminalLink(QLatin1String(kTerminalAddress), 4370))) {
            return std::nullopt;
        }
        std::optional<db::DateTime> time = terminal.ReadTerminalTime();
        terminal.CloseTerminalLink();
        return time;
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
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR),
                                 TerminalArguments(image, QLatin1String(kTerminalAddress))),
                 qPrintable(simulator.error()));

        const Finished first = runLoader();
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.output.trimmed(),
                 QStringLiteral("records read 6, passed over 1, inserted 5, already present 0, "
                                "late 2, committed"));
        QCOMPARE(CommittedTeacherLog(*database_), rows);

        const Finished second = runLoader();
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.output.trimmed(),
                 QStringLiteral("records read 6, passed over 1, inserted 0, already present 5, "
                                "late 0, committed"));
        QCOMPARE(CommittedTeacherLog(*database_), rows);

        simulator.kill();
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
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR),
                                 TerminalArguments(image, QLatin1String(kTerminalAddress))),
                 qPrintable(simulator.error()));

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
                2, "records read 3, .*, not committed, terminal clock 2 h behind",
                "terminal clock 2 h behind", qint64(-7200));
    }

    void terminalClock() {
        QFETCH(QStringList, simulatorArguments);
        QFETCH(QString, terminalLines);
        QFETCH(QList<terminal::DeviceRecord>, records);
        QFETCH(int, exitCode);
        QFETCH(QString, summary);
        QFETCH(QString, warning);
        QFETCH(qint64, aheadAfterwards);
        database_->Execute(QStringLiteral("DELETE FROM TCHLOG;"));
        const QString image =
            WriteDeviceImage(folder_.filePath(QStringLiteral("clock-image.txt")), records);
        writeSettings(terminalLines);

        SimulatorProcess simulator;
        QVERIFY2(simulator.start(QStringLiteral(SIMULATOR),
                                 TerminalArguments(image, QLatin1String(kTerminalAddress)) +
                                     simulatorArguments),
                 qPrintable(simulator.error()));
        const db::DateTime before = terminal::ComputerClock();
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
        const std::optional<db::DateTime> time = terminalTime();
        const db::DateTime now = terminal::ComputerClock();
        QVERIFY(time.has_value());
        QVERIFY(*time >= terminal::SecondsLater(before, aheadAfterwards - 1));
        QVERIFY(*time <= terminal::SecondsLater(now, aheadAfterwards + 1));
    }
};

QTEST_GUILESS_MAIN(EndToEndTest)
#include "tst_end_to_end.moc"
