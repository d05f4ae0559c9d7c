// The scramble-password tool as a real process: what it prints goes into a real settings file
// and must come back as the password; what it refuses ends with exit code 2 and a reason.

#include "db/connection_logon.h"
#include "db/connection_settings.h"
#include "test_helpers.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Bounds both the start and the finish of the tool. Exceeding either is fatal for the whole test
// run, not just one row.
constexpr int ToolTimeoutMs = 30000;

struct ToolRun {
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

ToolRun runTool(const QByteArray& input, const QStringList& arguments = QStringList()) {
    QProcess tool;
    tool.start(QStringLiteral(SCRAMBLE_TOOL), arguments);
    if (!tool.waitForStarted(ToolTimeoutMs)) {
        qFatal("cannot start %s", SCRAMBLE_TOOL);
    }
    // Closing the write channel gives the tool end of input, so input without a line end still
    // ends the password.
    tool.write(input);
    tool.closeWriteChannel();
    // A crash counts as failure too, because the exit status must be NormalExit before the exit
    // code is trusted.
    if (!tool.waitForFinished(ToolTimeoutMs) || tool.exitStatus() != QProcess::NormalExit) {
        qFatal("%s did not end normally", SCRAMBLE_TOOL);
    }
    return {tool.exitCode(), tool.readAllStandardOutput(), tool.readAllStandardError()};
}

} // namespace

class ScramblePasswordToolTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    // All tests share one load.ini in the folder; each call overwrites it and returns its path.
    QString writeSettings(const QByteArray& content) {
        return WriteTestFile(folder_.filePath(QStringLiteral("load.ini")), content);
    }

private slots:
    void initTestCase() { QVERIFY(folder_.isValid()); }

    void printedValueGivesThePasswordBack_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("password");
        QTest::newRow("line end") << QByteArray("masterkey\n") << "masterkey";
        QTest::newRow("CR LF line end") << QByteArray("masterkey\r\n") << "masterkey";
        QTest::newRow("no line end") << QByteArray("masterkey") << "masterkey";
        QTest::newRow("only the first line counts") << QByteArray("first\nsecond\n") << "first";
        QTest::newRow("empty line is an empty password") << QByteArray("\n") << "";
        QTest::newRow("quotes, blanks and comment signs")
            << QByteArray("\"a 'b ;#c\"\n") << "\"a 'b ;#c\"";
        QTest::newRow("backquotes and backslashes") << QByteArray("`\\x`\n") << "`\\x`";
        // Sixteen characters pass here and seventeen are refused below, so 16 is the longest
        // accepted password.
        QTest::newRow("16 characters") << QByteArray("0123456789abcdef\n") << "0123456789abcdef";
    }
    void printedValueGivesThePasswordBack() {
        QFETCH(QByteArray, input);
        QFETCH(QString, password);

        const ToolRun run = runTool(input);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.errors, QByteArray());
        QVERIFY2(run.output.endsWith('\n'), run.output.constData());
        // The output must be one line: after the trailing newline is dropped, what remains is a
        // double-quoted value with no CR or LF inside.
        const QByteArray value = run.output.chopped(1);
        QVERIFY2(!value.contains('\n') && !value.contains('\r'), run.output.constData());
        QVERIFY2(value.size() >= 2 && value.startsWith('"') && value.endsWith('"'),
                 run.output.constData());

        // The value goes into [DEFAULT] under SYSDBA, in a file with CR LF line ends. Reading the
        // file back must give the original password.
        const QString settingsFile = writeSettings(
            "[Company "
            "List]\r\nSchooldb=\\\\SRV\\Data;D:\\Data\\school.fdb\r\n[DEFAULT]\r\nSYSDBA=" +
            value + "\r\n");
        const db::ConnectionSettings settings =
            db::ReadConnectionSettings(settingsFile, QStringLiteral("THISPC"));
        QCOMPARE(settings.password, password);
        // With Schooldb written as \\SRV\Data;D:\Data\school.fdb, the server comes from the UNC
        // part and the path after the semicolon gets forward slashes: SRV:D:/Data/school.fdb.
        QCOMPARE(settings.connectString, QStringLiteral("SRV:D:/Data/school.fdb"));
    }

    void refusedInputEndsWithCode2_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("no input at all") << QByteArray();
        QTest::newRow("17 characters") << QByteArray("0123456789abcdefg\n");
        QTest::newRow("leading blank") << QByteArray(" secret\n");
        QTest::newRow("trailing blank") << QByteArray("secret \n");
        QTest::newRow("tab") << QByteArray("sec\tret\n");
        QTest::newRow("non-ASCII") << QStringLiteral("sécret\n").toUtf8();
        QTest::newRow("not UTF-8") << QByteArray("sec\xff\xferet\n");
    }
    void refusedInputEndsWithCode2() {
        QFETCH(QByteArray, input);
        const ToolRun run = runTool(input);
        QCOMPARE(run.exitCode, 2);
        QCOMPARE(run.output, QByteArray());
        // The prefix is 19 bytes, so more than 30 bytes in all leaves room for at least a short
        // reason after it.
        QVERIFY(run.errors.startsWith("scramble-password: "));
        QVERIFY2(run.errors.size() > 30, run.errors.constData());
    }

    // The password comes from standard input only, never from the command line, where every
    // process list would show it.
    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray("standard input");
        QTest::newRow("-h") << QStringList{"-h"} << 0 << QByteArray("SYSDBA=");
        QTest::newRow("password as argument")
            << QStringList{"masterkey"} << 2 << QByteArray("read from standard input");
        QTest::newRow("unknown option")
            << QStringList{"--password=masterkey"} << 2 << QByteArray("Unknown option");
    }
    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, said);

        // masterkey is sent on standard input here as well, so a run that read it despite the
        // arguments would print a scrambled line.
        const ToolRun run = runTool("masterkey\n", arguments);
        QCOMPARE(run.exitCode, exitCode);
        // Help goes to standard output with code 0. Refusals go to standard error with code 2 and
        // leave standard output empty.
        if (exitCode == 0) {
            QCOMPARE(run.errors, QByteArray());
            QVERIFY2(run.output.contains(said), run.output.constData());
        } else {
            QCOMPARE(run.output, QByteArray());
            QVERIFY2(run.errors.startsWith("scramble-password: "), run.errors.constData());
            QVERIFY2(run.errors.contains(said), run.errors.constData());
        }
        // Nothing scrambled is printed but for a password read.
        QVERIFY2(!run.output.contains("\"\n"), run.output.constData());
    }
};

QTEST_GUILESS_MAIN(ScramblePasswordToolTest)
#include "tst_scramble_password_tool.moc"
