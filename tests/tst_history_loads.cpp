// The run history and the failure command as loads through the real program leave them:
// headless copies of the loader against the database server and the terminal simulator.

#include "data_row.h"
#include "firebird_fixture.h"
#include "load/run_history.h"
#include "load_run.h"
#include "loader_copy.h"
#include "simulator_process.h"
#include "test_helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

namespace {

// The program always dials port 4370, so the terminal gets a loopback address of its own.
constexpr auto kTerminalAddress = "127.0.0.92";

const char* const kSchool = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 101);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T02', 'PAGI', 102);
INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE) VALUES ('PAGI', '1899-12-30 07:30:00', '1899-12-30 07:30:00');
INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('', '127.0.0.92', 0);
)";

const QList<terminal::DeviceRecord>& terminalRecords() {
    static const QList<terminal::DeviceRecord> records{
        Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 25, 0),
        Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 40, 30),
        Record(QStringLiteral("555"), 0, 2024, 3, 11, 8, 0, 0),
        Record(QStringLiteral("555"), 1, 2024, 3, 11, 16, 0, 0),
        Record(QStringLiteral("556"), 0, 2024, 3, 12, 8, 0, 0),
        Record(QStringLiteral("557"), 0, 2024, 3, 12, 8, 1, 0),
        Record(QStringLiteral("558"), 0, 2024, 3, 12, 8, 2, 0),
        Record(QStringLiteral("559"), 0, 2024, 3, 12, 8, 3, 0),
        Record(QStringLiteral("560"), 0, 2024, 3, 12, 8, 4, 0),
    };
    return records;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ISO 8601 with the offset from UTC.
const QRegularExpression& isoMoment() {
    static const QRegularExpression moment(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d$"));
    return moment;
}

// True when the process of this id is gone (or only waits to be reaped).
bool processGone(const QString& pid) {
    const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.isEmpty() || stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class HistoryLoadsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<LoaderCopy> copy_;

    // The settings file naming the test database (or, broken, a database that is not there),
    // with these further lines.
    void writeSettings(const QString& extra, bool databaseThere = true) const {
        copy_->WriteSettings(*database_, extra);
        if (!databaseThere) {
            const QString path = copy_->Program() + QStringLiteral(".ini");
            QByteArray text = fileBytes(path);
            text.replace(database_->Path().toUtf8(), "/nowhere/missing-school.fdb");
            WriteTestFile(path, text);
        }
    }

    void startAfresh() const {
        database_->Execute(QStringLiteral("DELETE FROM TCHLOG;"));
        QFile::remove(copy_->HistoryFile());
    }

    bool startTerminal(SimulatorProcess& simulator) const {
        const QString image =
            WriteDeviceImage(dir_.filePath(QStringLiteral("image.txt")), terminalRecords());
        return simulator.Start(QStringLiteral(SIMULATOR),
                               TerminalArguments(image, QLatin1String(kTerminalAddress)));
    }

    QList<QJsonObject> records() const {
        QList<QJsonObject> list;
        for (const load::HistoryEntry& entry : load::ReadHistory(copy_->HistoryFile()).runs) {
            list.append(entry.record);
        }
        return list;
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kSchool));
        copy_ = std::make_unique<LoaderCopy>(dir_.filePath(QStringLiteral("loader")));
    }

    void cleanupTestCase() { database_.reset(); }

    // A first load commits, a second finds nothing new, one without its terminal fails: each
    // leaves its record, the newest last.
    void eachLoadLeavesItsRecord() {
        startAfresh();
        writeSettings(QString());
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator), qPrintable(simulator.Error()));

        const LoaderCopy::Finished first = copy_->Run();
        QCOMPARE(first.exitCode, 0);
        const LoaderCopy::Finished second = copy_->Run();
        QCOMPARE(second.exitCode, 0);
        simulator.Kill();
        const LoaderCopy::Finished gone = copy_->Run();
        QCOMPARE(gone.exitCode, 2);

        const QList<QJsonObject> runs = records();
        QCOMPARE(runs.size(), 3);
        const QJsonObject& committed = runs.at(0);
        QCOMPARE(committed.value("outcome").toString(), QStringLiteral("committed"));
        QVERIFY2(isoMoment().match(committed.value("started").toString()).hasMatch(),
                 qPrintable(committed.value("started").toString()));
        QVERIFY(isoMoment().match(committed.value("ended").toString()).hasMatch());
        QVERIFY(QDateTime::fromString(committed.value("started").toString(), Qt::ISODate) <=
                QDateTime::fromString(committed.value("ended").toString(), Qt::ISODate));
        QCOMPARE(committed.value("terminal").toString(), QLatin1String(kTerminalAddress));
        QCOMPARE(committed.value("read").toInt(), 9);
        QCOMPARE(committed.value("passedOver").toInt(), 0);
        QCOMPARE(committed.value("inserted").toInt(), 9);
        QCOMPARE(committed.value("alreadyPresent").toInt(), 0);
        QCOMPARE(committed.value("late").toInt(), 7);
        QCOMPARE(committed.value("committed").toBool(), true);
        QCOMPARE(committed.value("summary").toString(), first.output.trimmed());
        QCOMPARE(committed.value("errors").toArray(), QJsonArray());
        // The terminal told its clock, and how full its log is.
        const QJsonObject clock = committed.value("clock").toObject();
        QCOMPARE(clock.value("reading").toString(), QStringLiteral("read"));
        QVERIFY(std::abs(clock.value("aheadSeconds").toDouble(1e9)) < 120);
        const QJsonObject log = committed.value("log").toObject();
        QCOMPARE(log.value("records").toInt(), 9);
        QVERIFY(log.value("capacity").toInt() > 0);
        QCOMPARE(log.value("fillPercent").toInt(-1), 0);
        // All six unknown numbers, where the summary line names five.
        QVERIFY(first.output.contains(QStringLiteral("+1 more")));
        const QJsonArray unknown = committed.value("unknownEnrolments").toArray();
        QCOMPARE(unknown.size(), 6);
        QCOMPARE(unknown.at(0).toObject(), QJsonObject({{"enrolment", "555"}, {"records", 2}}));
        QCOMPARE(unknown.at(5).toObject(), QJsonObject({{"enrolment", "560"}, {"records", 1}}));

        const QJsonObject& nothingNew = runs.at(1);
        QCOMPARE(nothingNew.value("outcome").toString(), QStringLiteral("nothing-new"));
        QCOMPARE(nothingNew.value("inserted").toInt(), 0);
        QCOMPARE(nothingNew.value("alreadyPresent").toInt(), 9);
        QCOMPARE(nothingNew.value("summary").toString(), second.output.trimmed());

        const QJsonObject& failed = runs.at(2);
        QCOMPARE(failed.value("outcome").toString(), QStringLiteral("failed"));
        QCOMPARE(failed.value("terminal").toString(), QLatin1String(kTerminalAddress));
        QCOMPARE(failed.value("committed").toBool(), false);
        QCOMPARE(failed.value("summary").toString(), gone.output.trimmed());
        const QJsonArray errors = failed.value("errors").toArray();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.at(0).toString().startsWith(QStringLiteral("! ConnectDevice ErrorNo.=")),
                 qPrintable(errors.at(0).toString()));
        QCOMPARE(failed.value("clock").toObject().value("reading").toString(),
                 QStringLiteral("not-asked"));
        QVERIFY(failed.value("clock").toObject().value("aheadSeconds").isNull());
    }

    // A database that cannot be reached: the run never reaches the terminal; its record holds
    // what the user was shown and the database's own reason.
    void unreachableDatabaseIsRecorded() {
        startAfresh();
        writeSettings(QString(), false);
        const LoaderCopy::Finished finished = copy_->Run();
        QCOMPARE(finished.exitCode, 2);
        const QList<QJsonObject> runs = records();
        QCOMPARE(runs.size(), 1);
        const QJsonObject& failed = runs.first();
        QCOMPARE(failed.value("outcome").toString(), QStringLiteral("failed"));
        QVERIFY(failed.value("terminal").isNull());
        QVERIFY(failed.value("summary").isNull());
        const QStringList errors = failed.value("errors").toVariant().toStringList();
        QVERIFY2(errors.contains(QStringLiteral("Server I/P or Path Error!")),
                 qPrintable(errors.join('|')));
        QVERIFY2(errors.join('|').contains(QStringLiteral("missing-school.fdb")),
                 qPrintable(errors.join('|')));
    }

    // A history that cannot be written is told and makes the exit code 2, but the load is
    // committed as ever, and a history there stays as it was.
    void unwritableHistoryLeavesTheLoad_data() {
        QTest::addColumn<QString>("kind");
        DataRow("state folder under a file", QStringLiteral("under a file"));
        DataRow("history is a folder", QStringLiteral("folder"));
        DataRow("disk full", QStringLiteral("full"));
    }
    void unwritableHistoryLeavesTheLoad() {
        QFETCH(QString, kind);
        startAfresh();
        writeSettings(QString());
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator), qPrintable(simulator.Error()));
        const QString history = copy_->HistoryFile();
        const QString state = QFileInfo(QFileInfo(history).path()).path();
        QDir(state).removeRecursively();
        QByteArray old;
        LoaderCopy::Finished finished;
        if (kind == QLatin1String("under a file")) {
            // No archive either, which would fail the load before anything is written: here
            // only the history may fail.
            writeSettings(QStringLiteral("[Archive]\nEnabled=0\n"));
            WriteTestFile(state, "no folder\n");
            finished = copy_->Run();
            QVERIFY(QFile::remove(state));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(history));
            finished = copy_->Run();
            QVERIFY(QFileInfo(history).isDir());
        } else {
            // Files may not grow past 256 KiB (dash counts 512-byte blocks, bash 1 KiB ones),
            // and the signal of a write past that is ignored: the write fails as on a full disk.
            QDir().mkpath(QFileInfo(history).path());
            for (int run = 0; old.size() < qsizetype{1024} * 1024; ++run) {
                old += QStringLiteral("{\"started\":\"2026-01-01T00:00:00+00:00\",\"ended\":"
                                      "\"2026-01-01T00:00:05+00:00\",\"outcome\":\"nothing-new\","
                                      "\"read\":%1,\"pad\":\"%2\"}")
                           .arg(run)
                           .arg(QString(900, QLatin1Char('x')))
                           .toUtf8() +
                       '\n';
            }
            WriteTestFile(history, old);
            finished = copy_->RunThroughShell(QStringLiteral("trap '' XFSZ\nulimit -f 512"));
            QCOMPARE(fileBytes(history), old);
            // No new file left beside it.
            QStringList names = QDir(QFileInfo(history).path()).entryList(QDir::Files);
            names.removeAll(QStringLiteral("history.jsonl.lock"));
            QCOMPARE(names, QStringList{QStringLiteral("history.jsonl")});
            QVERIFY2(finished.errors.contains(qt_error_string(EFBIG)), qPrintable(finished.errors));
        }
        QCOMPARE(finished.exitCode, 2);
        QVERIFY2(finished.errors.contains(QStringLiteral("The run history ") + history),
                 qPrintable(finished.errors));
        QCOMPARE(finished.output.trimmed(),
                 QStringLiteral("records read 9, passed over 0, inserted 9, already present 0, "
                                "late 7, committed, unknown enrolment 555 (2), 556 (1), 557 (1), "
                                "558 (1), 559 (1), +1 more"));
        QCOMPARE(CommittedTeacherLog(*database_).size(), 9);
        QDir(state).removeRecursively();
    }

    // A loader that dies while it writes (here ended by the file size limit) leaves the
    // history as it was.
    void crashWhileWritingKeepsTheHistory() {
        startAfresh();
        writeSettings(QString(), false);
        const QString history = copy_->HistoryFile();
        QDir().mkpath(QFileInfo(history).path());
        QByteArray old;
        for (int run = 0; old.size() < qsizetype{1024} * 1024; ++run) {
            old += QStringLiteral("{\"started\":\"2026-01-01T00:00:00+00:00\",\"ended\":"
                                  "\"2026-01-01T00:00:05+00:00\",\"outcome\":\"committed\","
                                  "\"read\":%1,\"pad\":\"%2\"}")
                       .arg(run)
                       .arg(QString(900, QLatin1Char('y')))
                       .toUtf8() +
                   '\n';
        }
        WriteTestFile(history, old);
        const LoaderCopy::Finished finished =
            copy_->RunThroughShell(QStringLiteral("ulimit -f 512"));
        QCOMPARE(finished.exitCode, -1); // killed by SIGXFSZ
        QCOMPARE(fileBytes(history), old);
        QCOMPARE(load::ReadHistory(history).runs.size(), old.count('\n'));
    }

    // After a failed run the school's command gets the run's record on its standard input and
    // the outcome in its environment.
    void failureCommandGetsTheRecord() {
        startAfresh();
        const QString input = dir_.filePath(QStringLiteral("command-input.json"));
        const QString outcome = dir_.filePath(QStringLiteral("command-outcome.txt"));
        QFile::remove(input);
        QFile::remove(outcome);
        writeSettings(
            QStringLiteral("[Monitor]\nOnFailure=cat > '%1'; printf %s "
                           "\"$ATTENDANCE_LOADER_OUTCOME\" > '%2'; echo said-by-the-command\n")
                .arg(input, outcome),
            false);
        const LoaderCopy::Finished finished = copy_->Run();
        QCOMPARE(finished.exitCode, 2);
        QCOMPARE(fileBytes(outcome), QByteArray("failed"));
        const QByteArray line = fileBytes(copy_->HistoryFile());
        QCOMPARE(fileBytes(input), line);
        QCOMPARE(QJsonDocument::fromJson(line).object().value("outcome").toString(),
                 QStringLiteral("failed"));
        // Its output goes to standard error; standard output keeps the summary line alone.
        QVERIFY2(finished.errors.contains(QStringLiteral("said-by-the-command")),
                 qPrintable(finished.errors));
        QCOMPARE(finished.output, QString());
    }

    // After a good run it does not run.
    void failureCommandNotRunAfterSuccess() {
        startAfresh();
        const QString marker = dir_.filePath(QStringLiteral("command-ran"));
        QFile::remove(marker);
        writeSettings(QStringLiteral("[Monitor]\nOnFailure=touch '%1'\n").arg(marker));
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator), qPrintable(simulator.Error()));
        QCOMPARE(copy_->Run().exitCode, 0); // committed
        QCOMPARE(copy_->Run().exitCode, 0); // nothing new
        QVERIFY(!QFileInfo::exists(marker));
        QCOMPARE(records().size(), 2);
    }

    // A command that fails or hangs is told on standard error and changes nothing else: the
    // exit code is that of the failed load, the record is the load's; one that runs over its
    // time is killed with what it started.
    void failingCommandChangesNothing_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("told");
        const QString pid = dir_.filePath(QStringLiteral("command-pid"));
        // clang-format off
        DataRow("non-zero exit", QStringLiteral("exit 3"), "ended with exit code 3");
        DataRow("missing program", QStringLiteral("/nonexistent/notify-office"), "ended with exit code 127");
        DataRow("hangs past its timeout", QStringLiteral("sleep 60 & echo $! > '%1'; wait").arg(pid), "ran longer than 2 seconds (OnFailureTimeoutSeconds) and was killed");
        DataRow("hangs without reading its input", QStringLiteral("exec sleep 60"), "ran longer than 2 seconds");
        // clang-format on
    }
    void failingCommandChangesNothing() {
        QFETCH(QString, command);
        QFETCH(QString, told);
        startAfresh();
        const QString pid = dir_.filePath(QStringLiteral("command-pid"));
        QFile::remove(pid);
        writeSettings(
            QStringLiteral("[Monitor]\nOnFailure=%1\nOnFailureTimeoutSeconds=2\n").arg(command),
            false);
        QElapsedTimer clock;
        clock.start();
        const LoaderCopy::Finished finished = copy_->Run(60000);
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(finished.exitCode, 2);
        QVERIFY2(finished.errors.contains(told), qPrintable(finished.errors));
        const QList<QJsonObject> runs = records();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().value("outcome").toString(), QStringLiteral("failed"));
        QVERIFY(!runs.first().value("errors").toVariant().toStringList().join('|').contains(
            QStringLiteral("OnFailure")));
        if (QFileInfo::exists(pid)) {
            const QString sleeper = QString::fromUtf8(fileBytes(pid)).trimmed();
            QVERIFY(!sleeper.isEmpty());
            QTRY_VERIFY_WITH_TIMEOUT(processGone(sleeper), 5000);
        }
    }

    // A [Monitor] section the loader cannot read is told at every load, a good one too, and
    // makes its exit code 2; the load itself is done.
    void malformedMonitorSectionIsTold() {
        startAfresh();
        writeSettings(QStringLiteral("[Monitor]\nOnFailureTimeoutSeconds=forever\n"));
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator), qPrintable(simulator.Error()));
        const LoaderCopy::Finished finished = copy_->Run();
        QCOMPARE(finished.exitCode, 2);
        QVERIFY2(finished.errors.contains(
                     QStringLiteral("section [Monitor]: OnFailureTimeoutSeconds=forever is not "
                                    "valid; a number of seconds from 1 to 600 is expected")),
                 qPrintable(finished.errors));
        QCOMPARE(CommittedTeacherLog(*database_).size(), 9);
        QCOMPARE(records().size(), 1);
        QCOMPARE(records().first().value("outcome").toString(), QStringLiteral("committed"));
    }
};

QTEST_GUILESS_MAIN(HistoryLoadsTest)
#include "tst_history_loads.moc"
