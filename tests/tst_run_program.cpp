/*
 * Tests General::RunProgram by starting real shell commands and reading what they leave in a
 * marker file in a temporary folder. Each test starts with the marker removed, so its presence
 * proves that a program ran, and its content shows what the program received: arguments,
 * environment, working directory or signal mask. Waited calls are checked right after they return,
 * detached calls by polling with a timeout, and failing commands by the marker staying absent. For
 * the calculator tests, PathOverride narrows PATH to a per-test folder, so only the scripts
 * written there can be found.
 */
#include "common/general_program.h"
#include "data_row.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using General::RunProgram;

namespace {

// Calculators in the order the calculator command prefers them.
QStringList calculatorOrder() {
    // The preference test builds its rows from suffixes of this list, so reordering names here
    // changes which script each row expects to run.
    return {"gnome-calculator", "kcalc", "galculator", "mate-calc", "qalculate-gtk", "xcalc"};
}

// Writes an executable shell script.
bool writeScript(const QString& path, const QString& body) {
    // Truncates any earlier file at path and wraps body in a /bin/sh script. Returns false if the
    // file cannot be opened or its mode cannot be set.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    file.write(QStringLiteral("#!/bin/sh\n%1\n").arg(body).toUtf8());
    file.close();
    // Sets mode 0700, so only the owner may read, write and run the script.
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Sets PATH for one test and puts the old value back afterwards, also when the test fails.
class PathOverride {
public:
    // Records whether PATH existed at all, not only its value, so an unset PATH is unset again
    // rather than restored as empty.
    explicit PathOverride(const QString& path)
        : hadPath_(qEnvironmentVariableIsSet("PATH")), oldPath_(qgetenv("PATH")) {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~PathOverride() {
        if (hadPath_) {
            qputenv("PATH", oldPath_);
        } else {
            qunsetenv("PATH");
        }
    }
    // Not copyable, so exactly one object restores the saved PATH.
    PathOverride(const PathOverride&) = delete;
    PathOverride& operator=(const PathOverride&) = delete;

private:
    bool hadPath_;
    QByteArray oldPath_;
};

} // namespace

class TestRunProgram : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // The marker lives in the shared temporary folder, and its path is embedded unquoted into the
    // commands.
    QString marker() const { return dir_.filePath(QStringLiteral("marker")); }
    // An absent or unreadable marker reads as an empty string, which the polling comparisons treat
    // as not yet written.
    QString readMarker() const {
        QFile file(marker());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // The commands below embed paths unquoted.
        QVERIFY(!dir_.path().contains(QLatin1Char(' ')));
        // Set in this process before any command runs, so the environment row can see whether the
        // caller's environment reaches the started program.
        qputenv("LOADER_PROBE", "probe-value");
        // write-arg sleeps, then writes its first argument into the file named by its second, so a
        // call that returned early would find no marker.
        QVERIFY(writeScript(dir_.filePath("write-arg"), "sleep 0.3; printf '%s' \"$1\" > \"$2\""));
        // Sleeps a full second, far longer than a return without waiting should take.
        QVERIFY(writeScript(dir_.filePath("late-writer"), "sleep 1; printf late > \"$1\""));
        // A script that would mark its run, but may not be executed.
        QVERIFY(writeScript(dir_.filePath("not-executable"), "printf ran > \"$1\""));
        // Drops the execute bit that writeScript set, leaving read and write for the owner only.
        QVERIFY(QFile::setPermissions(dir_.filePath("not-executable"),
                                      QFile::ReadOwner | QFile::WriteOwner));
    }
    void init() {
        // The remove may fail when no marker exists; the check after it is what counts.
        QFile::remove(marker());
        QVERIFY(!QFile::exists(marker()));
    }

    // Each command leaves its result in the marker only after a short sleep, so the marker is
    // complete on return only if the call really waited.
    void waitedStart_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("expected");
        // clang-format off
        DataRow("program looked up on PATH", QStringLiteral("sh -c \"sleep 0.3; printf found > %1\"").arg(marker()), "found");
        // The two blanks inside the quotes survive only if the quoted text reaches write-arg as
        // one argument, not split on blanks and joined again.
        DataRow("program by path, quoted argument kept whole", QStringLiteral("%1 \"two  words\" %2").arg(dir_.filePath("write-arg"), marker()), "two  words");
        DataRow("caller's environment", QStringLiteral("sh -c \"sleep 0.3; printf %s $LOADER_PROBE > %1\"").arg(marker()), "probe-value");
        // pwd -P prints the physical directory and a newline, so the expected text is the
        // canonical path plus that newline.
        DataRow("caller's current directory", QStringLiteral("sh -c \"sleep 0.3; pwd -P > %1\"").arg(marker()), QDir::current().canonicalPath() + "\n");
        // clang-format on
    }
    void waitedStart() {
        QFETCH(QString, command);
        QFETCH(QString, expected);
        // No polling here: with wait set, the marker must already hold its final text when
        // RunProgram returns.
        RunProgram(command, true);
        QCOMPARE(readMarker(), expected);
    }

    // The loader keeps SIGTERM, SIGINT and SIGHUP blocked for its own signal thread; the
    // programs it starts, waited for or not, must not inherit that block.
    void startedProgramGetsTheStopSignals_data() {
        QTest::addColumn<bool>("wait");
        QTest::newRow("waited for") << true;
        QTest::newRow("detached") << false;
    }
    void startedProgramGetsTheStopSignals() {
        QFETCH(bool, wait);
        sigset_t stopSignals{};
        sigemptyset(&stopSignals);
        sigaddset(&stopSignals, SIGTERM);
        sigaddset(&stopSignals, SIGINT);
        sigaddset(&stopSignals, SIGHUP);
        sigset_t before{};
        // Blocks the three stop signals in this thread for the call only, keeping the previous
        // mask so it can be restored.
        pthread_sigmask(SIG_BLOCK, &stopSignals, &before);
        // grep reads /proc/self/status of its own process, so the SigBlk line shows the mask it
        // inherited through sh.
        RunProgram(QStringLiteral("sh -c \"grep SigBlk /proc/self/status > %1\"").arg(marker()),
                   wait);
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        // Waits for the whole line, ending in a newline, because a detached run may still be
        // writing when polling begins.
        QTRY_VERIFY_WITH_TIMEOUT(readMarker().endsWith(QLatin1Char('\n')), 10000);
        bool ok = false;
        // The text after the first colon of the SigBlk line is a hexadecimal mask in which signal
        // n sets bit n - 1.
        const qulonglong blocked =
            readMarker().section(QLatin1Char(':'), 1).trimmed().toULongLong(&ok, 16);
        QVERIFY2(ok, qPrintable(readMarker()));
        for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
            // For example, SIGTERM is 15, so bit 14 (0x4000) must be clear; for SIGINT and SIGHUP
            // it is bits 1 and 0.
            QVERIFY2((blocked & (1ULL << (signal - 1))) == 0, qPrintable(readMarker()));
        }
    }

    void notWaitedStartReturnsAtOnce() {
        // late-writer writes after one second, so the marker must still be absent right after a
        // detached call returns, and then appear within ten seconds.
        RunProgram(QStringLiteral("%1 %2").arg(dir_.filePath("late-writer"), marker()), false);
        QVERIFY(!QFile::exists(marker()));
        QTRY_COMPARE_WITH_TIMEOUT(readMarker(), QStringLiteral("late"), 10000);
    }

    void failedStartIsQuiet_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("wait");
        for (const bool wait : {true, false}) {
            const char* how = wait ? "waited" : "not waited";
            QTest::addRow("unknown program, %s", how) << "no-such-program-4f1c2a" << wait;
            QTest::addRow("empty command line, %s", how) << "" << wait;
            QTest::addRow("blanks only, %s", how) << "   " << wait;
            QTest::addRow("empty quoted word, %s", how) << "\"\"" << wait;
            QTest::addRow("missing path, %s", how) << dir_.filePath("missing/program") << wait;
            // A directory exists but cannot be run as a program.
            QTest::addRow("directory, %s", how) << dir_.path() << wait;
            // If this script did run, it would write ran into the marker, and the final check
            // would see it.
            QTest::addRow("file without execute permission, %s", how)
                << QStringLiteral("%1 %2").arg(dir_.filePath("not-executable"), marker()) << wait;
        }
    }
    void failedStartIsQuiet() {
        QFETCH(QString, command);
        QFETCH(bool, wait);
        // A start that fails must not show as an exception.
        QVERIFY_THROWS_NO_EXCEPTION(RunProgram(command, wait));
        if (!wait) {
            QTest::qWait(300); // room for a wrongly started program to leave its mark
        }
        QVERIFY(!QFile::exists(marker()));
    }

    // The Windows calculator command starts the preferred desktop calculator found on PATH.
    // PATH holds only stand-in scripts that write their own name into the marker.
    void calculatorCommand_data() {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("wait");
        QTest::addColumn<QString>("expected");
        // Row i installs the calculators from position i onward, so the first of them must win:
        // row 0 holds all six and expects gnome-calculator, while row 5 holds only xcalc.
        for (qsizetype i = 0; i < calculatorOrder().size(); ++i) {
            const QStringList installed = calculatorOrder().mid(i);
            QTest::addRow("%s preferred over the rest", qPrintable(installed.first()))
                << installed << "CALC.EXE" << false << installed.first();
        }
        const QStringList both = {"xcalc", "galculator"};
        // galculator precedes xcalc in calculatorOrder, so it wins although it is created second
        // here.
        QTest::newRow("galculator before xcalc") << both << "CALC.EXE" << false << "galculator";
        QTest::newRow("lower case, waited") << both << "calc.exe" << true << "galculator";
        QTest::newRow("only xcalc") << QStringList{"xcalc"} << "CALC.EXE" << false << "xcalc";
        // Names that a literal lookup of the command would find must not be started.
        const QStringList decoys = {"CALC.EXE", "calc.exe", "calc"};
        QTest::newRow("no calculator, waited") << decoys << "CALC.EXE" << true << "";
        QTest::newRow("no calculator, not waited") << decoys << "calc.exe" << false << "";
        // An empty list leaves the PATH folder empty, so nothing can be found at all.
        QTest::newRow("empty PATH folder") << QStringList{} << "CALC.EXE" << true << "";
    }
    void calculatorCommand() {
        QFETCH(QStringList, installed);
        QFETCH(QString, command);
        QFETCH(bool, wait);
        QFETCH(QString, expected);

        // bin is declared before the override, so PATH is restored before the folder and its
        // scripts are deleted.
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        for (const QString& name : installed) {
            // Each script writes only its own name, so the marker tells which calculator ran.
            QVERIFY(writeScript(bin.filePath(name),
                                QStringLiteral("printf %1 > %2").arg(name, marker())));
        }
        const PathOverride path(bin.path());

        RunProgram(command, wait);

        // An empty expectation means nothing may start. A detached call gets the same 300 ms grace
        // as in failedStartIsQuiet before the marker is checked.
        if (expected.isEmpty()) {
            if (!wait) {
                QTest::qWait(300);
            }
            QVERIFY(!QFile::exists(marker()));
        } else if (wait) {
            QCOMPARE(readMarker(), expected);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(readMarker(), expected, 10000);
        }
    }
};

QTEST_GUILESS_MAIN(TestRunProgram)
#include "tst_run_program.moc"
