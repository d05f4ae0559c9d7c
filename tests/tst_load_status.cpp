// attendance-loader --status and --status --json as a monitor runs them: the real program
// over prepared run histories, with and without a [Monitor] section.

#include "data_row.h"
#include "loader_copy.h"
#include "test_helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One prepared run: its outcome and how many hours before now it ended; a text of its own
// instead when the line is to be damaged.
struct PreparedRun {
    // Used by Damaged, and needed so QTest can keep PreparedRun values in its data columns.
    PreparedRun() = default;
    PreparedRun(const char* outcomeName, double hours) : outcome(outcomeName), hoursAgo(hours) {}
    // A damaged entry keeps an empty outcome and hoursAgo 0. historyOf writes only its text, so
    // neither of those is ever read.
    static PreparedRun Damaged(const QByteArray& text) {
        PreparedRun run;
        run.damaged = text;
        return run;
    }

    QString outcome;
    // May be fractional: 0.5 becomes 1800 seconds before now, which the status shows as "30 min
    // ago".
    double hoursAgo = 0;
    QByteArray damaged;
};
using PreparedRuns = QList<PreparedRun>;

// Builds the history text the program reads, one line per run in the given order, oldest first as
// the rows list them. Each record ends hoursAgo before one shared "now" and starts 30 seconds
// earlier. Only a "failed" record carries an error, and that is the text the WARNING row expects
// after "the last run failed: ". A damaged entry is written as it stands.
QByteArray historyOf(const PreparedRuns& runs) {
    const QDateTime now = QDateTime::currentDateTime();
    QByteArray text;
    for (const PreparedRun& run : runs) {
        if (!run.damaged.isEmpty()) {
            text += run.damaged + '\n';
            continue;
        }
        // Worked example: hoursAgo 30 gives -108000 seconds. The cast truncates after multiplying,
        // so fractions of a second are dropped.
        const QDateTime ended = now.addSecs(static_cast<qint64>(-run.hoursAgo * 3600));
        // The timestamps are written with the offset local time has at that moment. The summary
        // text is the same for every record, and only outcome and the times vary between rows.
        const QJsonObject record{
            {"started",
             ended.addSecs(-30).toOffsetFromUtc(ended.offsetFromUtc()).toString(Qt::ISODate)},
            {"ended", ended.toOffsetFromUtc(ended.offsetFromUtc()).toString(Qt::ISODate)},
            {"outcome", run.outcome},
            {"summary", "records read 1, passed over 0, inserted 1, already present 0, late 0, "
                        "committed"},
            {"errors", run.outcome == QLatin1String("failed")
                           ? QJsonArray{"! ConnectDevice ErrorNo.=-2"}
                           : QJsonArray{}},
        };
        // Compact JSON has no line break of its own, so the appended '\n' keeps one record per
        // line.
        text += QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    }
    return text;
}

} // namespace

// Lets addColumn and QFETCH carry PreparedRun and the PreparedRuns list built from it.
Q_DECLARE_METATYPE(PreparedRun)

class LoadStatusTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Created once in initTestCase and shared by every test. Each test writes the settings and
    // history it relies on before it runs the program.
    std::unique_ptr<LoaderCopy> copy_;

    // A display the program cannot reach: a status that started the window toolkit would fail.
    static QProcessEnvironment noWindows() {
        QProcessEnvironment extra;
        // Forces the X11 backend, so any attempt to open a window must connect to DISPLAY rather
        // than fall back to another backend.
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        extra.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
        return extra;
    }

    // The settings file sits next to the program, named after it with ".ini". An empty argument
    // writes an empty file with no [Monitor] section, so the rows that pass QString() run with the
    // defaults of 24 and 72 hours.
    void writeMonitor(const QString& lines) const {
        WriteTestFile(copy_->Program() + QStringLiteral(".ini"),
                      lines.isEmpty() ? QByteArray()
                                      : QStringLiteral("[Monitor]\n%1").arg(lines).toUtf8());
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // The program is copied into the temporary directory, so its settings and history files
        // stay inside dir_.
        copy_ = std::make_unique<LoaderCopy>(dir_.filePath(QStringLiteral("loader")));
    }

    // The exit codes are 0 OK, 1 WARNING, 2 CRITICAL and 3 UNKNOWN. historyFile false means no
    // history file exists at all, while an empty runs list with historyFile true means an empty
    // file.
    void exitCodesFollowTheMonitoringConvention_data() {
        QTest::addColumn<QString>("monitor");
        QTest::addColumn<PreparedRuns>("runs");
        QTest::addColumn<bool>("historyFile");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("lastSuccessOutcome"); // empty: none
        QTest::addColumn<bool>("stale");
        // A JSON object cut off mid-key, so it can never parse as a record.
        const PreparedRun damaged = PreparedRun::Damaged("{\"outcome\":\"committed\",\"sta");
        // clang-format off
        DataRow("OK, committed an hour ago", QString(), PreparedRuns{{"failed", 30}, {"committed", 1}}, true, 0, "ATTENDANCE-LOADER OK - the last good load ended 1 h 0 min ago", "committed", false);
        // The last good load is the nothing-new run half an hour ago, so nothing-new counts as a
        // success. Its 30 min is what the first line reports.
        DataRow("OK, nothing new", QString(), PreparedRuns{{"committed", 5}, {"nothing-new", 0.5}}, true, 0, "ATTENDANCE-LOADER OK - the last good load ended 30 min ago", "nothing-new", false);
        // The last run failing gives WARNING even though the good load 2 h ago is fresh. The
        // expected text ends in "\n" so the whole first line must match.
        DataRow("WARNING, last run failed", QString(), PreparedRuns{{"committed", 2}, {"failed", 1}}, true, 1, "ATTENDANCE-LOADER WARNING - the last run failed: ! ConnectDevice ErrorNo.=-2\n", "committed", false);
        DataRow("WARNING, last run stopped", QString(), PreparedRuns{{"nothing-new", 2}, {"stopped", 1}}, true, 1, "ATTENDANCE-LOADER WARNING - the last run was stopped", "nothing-new", false);
        DataRow("WARNING, success older than the default 24 h", QString(), PreparedRuns{{"committed", 30}}, true, 1, "ATTENDANCE-LOADER WARNING - the last good load ended 30 h 0 min ago, more than 24 hours", "committed", true);
        DataRow("WARNING, older than WarnAfterHours=2", "WarnAfterHours=2\nCriticalAfterHours=5\n", PreparedRuns{{"committed", 3}}, true, 1, "ATTENDANCE-LOADER WARNING - the last good load ended 3 h 0 min ago, more than 2 hours", "committed", true);
        DataRow("CRITICAL, older than CriticalAfterHours=5", "WarnAfterHours=2\nCriticalAfterHours=5\n", PreparedRuns{{"committed", 6}}, true, 2, "ATTENDANCE-LOADER CRITICAL - the last good load ended 6 h 0 min ago, more than 5 hours", "committed", true);
        // 80 hours is shown as days: 80 = 3 × 24 + 8, so "3 days 8 h". The later failure does not
        // change the verdict from CRITICAL.
        DataRow("CRITICAL, older than the default 72 h", QString(), PreparedRuns{{"committed", 80}, {"failed", 1}}, true, 2, "ATTENDANCE-LOADER CRITICAL - the last good load ended 3 days 8 h ago, more than 72 hours", "committed", true);
        // The reason counts every record read, here 3, none of them a success.
        DataRow("CRITICAL, no success although runs exist", QString(), PreparedRuns{{"failed", 3}, {"stopped", 2}, {"failed", 1}}, true, 2, "ATTENDANCE-LOADER CRITICAL - no good load among the 3 runs of the history", "", true);
        DataRow("UNKNOWN, no history", QString(), PreparedRuns{}, false, 3, "ATTENDANCE-LOADER UNKNOWN - no load in the run history", "", true);
        DataRow("UNKNOWN, empty history", QString(), PreparedRuns{}, true, 3, "ATTENDANCE-LOADER UNKNOWN - no load in the run history", "", true);
        // Lines that do not parse are not runs, so a history of only those reads like an empty
        // one.
        DataRow("UNKNOWN, only damaged lines", QString(), PreparedRuns{damaged, damaged}, true, 3, "ATTENDANCE-LOADER UNKNOWN - no load in the run history", "", true);
        DataRow("damaged lines skipped", QString(), PreparedRuns{{"committed", 2}, damaged, {"committed", 1}, damaged}, true, 0, "ATTENDANCE-LOADER OK - the last good load ended 1 h 0 min ago", "committed", false);
        // A non-numeric value, like a critical limit below the warning one in the next row, makes
        // the status UNKNOWN with a reason beginning "Settings file".
        DataRow("UNKNOWN, [Monitor] malformed", "WarnAfterHours=soon\n", PreparedRuns{{"committed", 1}}, true, 3, "ATTENDANCE-LOADER UNKNOWN - Settings file", "", true);
        DataRow("UNKNOWN, critical below warning", "WarnAfterHours=10\nCriticalAfterHours=5\n", PreparedRuns{{"committed", 1}}, true, 3, "ATTENDANCE-LOADER UNKNOWN - Settings file", "", true);
        // clang-format on
    }
    void exitCodesFollowTheMonitoringConvention() {
        QFETCH(QString, monitor);
        QFETCH(PreparedRuns, runs);
        QFETCH(bool, historyFile);
        QFETCH(int, exitCode);
        QFETCH(QString, firstLine);
        QFETCH(QString, lastSuccessOutcome);
        QFETCH(bool, stale);
        writeMonitor(monitor);
        const QString history = copy_->HistoryFile();
        // Each row starts with no history, so a row without one is not read against the previous
        // row's file.
        QFile::remove(history);
        if (historyFile) {
            QDir().mkpath(QFileInfo(history).path());
            WriteTestFile(history, historyOf(runs));
        }
        const QByteArray before = historyFile ? historyOf(runs) : QByteArray();

        const LoaderCopy::Finished text =
            copy_->Run(30000, {QStringLiteral("--status")}, noWindows());
        QCOMPARE(text.exitCode, exitCode);
        // Output ending in a line break leaves an empty last element, so lines.first() is the
        // whole first line without its break.
        const QStringList lines = text.output.split(QLatin1Char('\n'));
        // A first line written out whole ends with a line break.
        QVERIFY2((lines.first() + QLatin1Char('\n')).startsWith(firstLine),
                 qPrintable(text.output));
        // UNKNOWN rows are not checked for the "loads stale" text. Their stale flag is still
        // compared in the JSON below, where every such row expects true.
        if (exitCode != 3) {
            QVERIFY2(text.output.contains(
                         QStringLiteral("loads stale: %1")
                             .arg(stale ? QStringLiteral("yes") : QStringLiteral("no"))),
                     qPrintable(text.output));
        }
        // Each damaged entry must give exactly one "skipped" notice on the error stream; the
        // "damaged lines skipped" row expects two.
        const int damagedLines =
            static_cast<int>(std::count_if(runs.cbegin(), runs.cend(), [](const PreparedRun& run) {
                return !run.damaged.isEmpty();
            }));
        QCOMPARE(text.errors.count(QStringLiteral("is no run record and is skipped")),
                 damagedLines);

        // The same history is read a second time with --json, and that output must agree with the
        // text run above.
        const LoaderCopy::Finished json =
            copy_->Run(30000, {QStringLiteral("--status"), QStringLiteral("--json")}, noWindows());
        QCOMPARE(json.exitCode, exitCode);
        QJsonParseError error{};
        const QJsonObject status = QJsonDocument::fromJson(json.output.toUtf8(), &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(json.output));
        // Exactly one line break means the status is a single compact object on one line.
        QCOMPARE(json.output.count(QLatin1Char('\n')), 1); // one object, one line
        QCOMPARE(status.value("exitCode").toInt(-1), exitCode);
        // status and reason, put back into the text format, must equal the text run's first line
        // exactly.
        QCOMPARE(QStringLiteral("ATTENDANCE-LOADER %1 - %2")
                     .arg(status.value("status").toString(), status.value("reason").toString()),
                 lines.first());
        QCOMPARE(status.value("stale").toBool(), stale);
        QCOMPARE(status.value("damagedLines").toInt(), damagedLines);
        // With no success, both fields are JSON null, not absent-but-zero.
        if (lastSuccessOutcome.isEmpty()) {
            QVERIFY(status.value("lastSuccess").isNull());
            QVERIFY(status.value("secondsSinceSuccess").isNull());
        } else {
            QCOMPARE(status.value("lastSuccess").toObject().value("outcome").toString(),
                     lastSuccessOutcome);
            QVERIFY(status.value("secondsSinceSuccess").toDouble() >= 0);
            // lastRun is the last record that parsed. When the list ends in a damaged entry, as in
            // "damaged lines skipped", that is the entry before it.
            QCOMPARE(status.value("lastRun").toObject().value("outcome").toString(),
                     runs.last().damaged.isEmpty() ? runs.last().outcome
                                                   : runs.at(runs.size() - 2).outcome);
        }
        // The status only reads.
        if (historyFile) {
            QFile file(history);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // The file is byte for byte what was written, so --status never rewrites it.
            QCOMPARE(file.readAll(), before);
        } else {
            // Without a history, --status must not create one.
            QVERIFY(!QFileInfo::exists(history));
        }
    }

    // Live mode's records judged as loads: a reconciliation committed half an hour ago is OK, a
    // failed hour of events after it a WARNING; the kind shows in the text and the JSON, and an
    // old line without one is a load.
    void liveModeRecordsAreJudged_data() {
        QTest::addColumn<QString>("lastOutcome");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("lastRunLine");
        DataRow("reconciled 30 min ago, a quiet hour after", QStringLiteral("nothing-new"), 0,
                QStringLiteral(" nothing-new (events): "));
        DataRow("an hour of events failed", QStringLiteral("failed"), 1,
                QStringLiteral(" failed (events): "));
    }
    void liveModeRecordsAreJudged() {
        QFETCH(QString, lastOutcome);
        QFETCH(int, exitCode);
        QFETCH(QString, lastRunLine);
        // With a 2-hour limit, only a good record newer than 2 hours keeps the verdict OK, which
        // the record from 300 minutes ago is not.
        writeMonitor(QStringLiteral("WarnAfterHours=2\n"));
        const QDateTime now = QDateTime::currentDateTime();
        // A null kind leaves the "kind" key out, as in lines written before kinds existed. Each
        // record ends minutesAgo before now and starts 5 seconds earlier.
        const auto line = [&now](const char* kind, const QString& outcome, int minutesAgo) {
            const QDateTime ended = now.addSecs(-60LL * minutesAgo);
            QJsonObject record{
                {"started",
                 ended.addSecs(-5).toOffsetFromUtc(ended.offsetFromUtc()).toString(Qt::ISODate)},
                {"ended", ended.toOffsetFromUtc(ended.offsetFromUtc()).toString(Qt::ISODate)},
                {"outcome", outcome},
                {"summary", "records read 1, passed over 0, inserted 0, already present 1, "
                            "late 0, committed"},
                {"errors",
                 outcome == QLatin1String("failed") ? QJsonArray{"lock conflict"} : QJsonArray{}},
            };
            if (kind != nullptr) {
                record.insert("kind", QLatin1String(kind));
            }
            return QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
        };
        const QString history = copy_->HistoryFile();
        QDir().mkpath(QFileInfo(history).path());
        // Oldest first: an unkinded commit 300 min ago, a reconciliation commit 30 min ago, then
        // the events record 10 min ago with the row's outcome.
        WriteTestFile(history, line(nullptr, "committed", 300) +
                                   line("reconciliation", "committed", 30) +
                                   line("events", lastOutcome, 10));

        const LoaderCopy::Finished text =
            copy_->Run(30000, {QStringLiteral("--status")}, noWindows());
        QCOMPARE(text.exitCode, exitCode);
        const QStringList lines = text.output.split(QLatin1Char('\n'));
        // The second line describes the last run and the third the last success, each with its
        // kind in parentheses. When the events run failed, the last success is the reconciliation.
        QVERIFY2(lines.size() > 2 && lines.at(1).startsWith(QStringLiteral("last run: ")) &&
                     lines.at(1).contains(lastRunLine),
                 qPrintable(text.output));
        QVERIFY2(lines.at(2).contains(exitCode == 0
                                          ? QStringLiteral(" nothing-new (events): ")
                                          : QStringLiteral(" committed (reconciliation): ")),
                 qPrintable(text.output));

        const LoaderCopy::Finished json =
            copy_->Run(30000, {QStringLiteral("--status"), QStringLiteral("--json")}, noWindows());
        const QJsonObject status = QJsonDocument::fromJson(json.output.toUtf8()).object();
        QCOMPARE(status.value("lastRunKind").toString(), QStringLiteral("events"));
        QCOMPARE(status.value("lastSuccessKind").toString(),
                 exitCode == 0 ? QStringLiteral("events") : QStringLiteral("reconciliation"));
        QCOMPARE(status.value("lastRun").toObject().value("kind").toString(),
                 QStringLiteral("events"));
    }

    // An old history, all of whose lines were written before kinds, reads as loads.
    void oldLinesAreLoads() {
        writeMonitor(QString());
        const QString history = copy_->HistoryFile();
        QDir().mkpath(QFileInfo(history).path());
        // historyOf never writes a kind, so both records must be reported with the kind "load".
        WriteTestFile(history, historyOf({{"committed", 1}}));
        const LoaderCopy::Finished json =
            copy_->Run(30000, {QStringLiteral("--status"), QStringLiteral("--json")}, noWindows());
        const QJsonObject status = QJsonDocument::fromJson(json.output.toUtf8()).object();
        QCOMPARE(status.value("lastRunKind").toString(), QStringLiteral("load"));
        QCOMPARE(status.value("lastSuccessKind").toString(), QStringLiteral("load"));
        const LoaderCopy::Finished text =
            copy_->Run(30000, {QStringLiteral("--status")}, noWindows());
        QVERIFY2(text.output.contains(QStringLiteral(" committed (load): ")),
                 qPrintable(text.output));
    }

    // A load that is writing the history (and holds its lock) does not hold the status back:
    // it reads the file a rename replaces whole.
    void answersWhileALoadWrites() {
        writeMonitor(QString());
        const QString history = copy_->HistoryFile();
        QDir().mkpath(QFileInfo(history).path());
        WriteTestFile(history, historyOf({{"committed", 1}}));
        // tryLock(0) takes the lock at once or fails. The lock is held until this test returns, so
        // the status runs against a held lock throughout.
        QLockFile writing(history + QStringLiteral(".lock"));
        QVERIFY(writing.tryLock(0));
        QElapsedTimer clock;
        clock.start();
        const LoaderCopy::Finished finished =
            copy_->Run(30000, {QStringLiteral("--status")}, noWindows());
        QCOMPARE(finished.exitCode, 0);
        // The run's own timeout is 30 s, and finishing under 5 s shows the status did not wait for
        // the lock.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // A history that cannot be read is UNKNOWN, with the reason.
    void unreadableHistoryIsUnknown() {
        writeMonitor(QString());
        const QString history = copy_->HistoryFile();
        QFile::remove(history);
        // A directory at the history's path exists but cannot be read as a file.
        QVERIFY(QDir().mkpath(history));
        const LoaderCopy::Finished finished =
            copy_->Run(30000, {QStringLiteral("--status")}, noWindows());
        // Removed before any check, because a failing check returns at once and would otherwise
        // leave the directory in place for later tests.
        QVERIFY(QDir(history).removeRecursively());
        QCOMPARE(finished.exitCode, 3);
        QVERIFY2(finished.output.startsWith(QStringLiteral("ATTENDANCE-LOADER UNKNOWN - The run "
                                                           "history ") +
                                            history),
                 qPrintable(finished.output));
    }

    // --json alone, --replay without a file or with another mode, or an option the program
    // does not know, is a usage error.
    void wrongOptionsAreUsageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        DataRow("json without status", QStringList{"--json"}, "--json goes only with --status");
        DataRow("unknown option", QStringList{"--status", "--verbose"}, "unknown option --verbose");
        DataRow("replay without files", QStringList{"--replay"},
                "--replay needs at least one archive file");
        DataRow("replay with status", QStringList{"--replay", "a.csv.gz", "--status"},
                "--status goes with no other mode, and is given once");
        DataRow("live with replay", QStringList{"--live", "--replay", "a.csv.gz"},
                "--replay goes with no other mode, and is given once");
        DataRow("live twice", QStringList{"--live", "--live"},
                "--live goes with no other mode, and is given once");
        DataRow("live with json", QStringList{"--live", "--json"},
                "--json goes only with --status");
    }
    void wrongOptionsAreUsageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const LoaderCopy::Finished finished = copy_->Run(30000, arguments, noWindows());
        // Every usage error exits with 64 and names the problem on the error stream.
        QCOMPARE(finished.exitCode, 64);
        QVERIFY2(finished.errors.contains(message), qPrintable(finished.errors));
        QVERIFY2(
            finished.errors.contains(QStringLiteral("usage: attendance-loader [--check | --status "
                                                    "[--json] | --replay <archive>... | --live]")),
            qPrintable(finished.errors));
        // Nothing goes to standard output on a usage error.
        QCOMPARE(finished.output, QString());
    }
};

// The test itself needs no window toolkit, since it only starts the program and reads what it
// prints.
QTEST_GUILESS_MAIN(LoadStatusTest)
#include "tst_load_status.moc"
