// The archive of every download and its replay, through the real program: headless copies of
// the loader against the database server and the terminal simulator, the archive files read
// back with the system's gzip.

#include "data_row.h"
#include "firebird_fixture.h"
#include "load/archive_settings.h"
#include "load/run_history.h"
#include "load_run.h"
#include "loader_copy.h"
#include "simulator_process.h"
#include "terminal/network/byte_order.h"
#include "terminal/network/network_terminal.h"
#include "terminal/network/terminal_time.h"
#include "test_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

namespace {

// The program always dials port 4370, so the terminal gets a loopback address of its own.
constexpr auto kTerminalAddress = "127.0.0.95";

const char* const kSchool = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 101);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T02', 'PAGI', 102);
INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE) VALUES ('PAGI', '1899-12-30 07:30:00', '1899-12-30 07:30:00');
INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('', '127.0.0.95', 0);
)";

const char* const kHeader = "enrolment,mode,verification,work_code,time,bytes";

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The system's gzip on the data: -d to decompress, -c to compress; empty when it fails.
QByteArray gzip(const QString& option, const QByteArray& data) {
    QProcess process;
    process.start(QStringLiteral("gzip"), {option, QStringLiteral("-c")});
    if (!process.waitForStarted(10000)) {
        return {};
    }
    process.write(data);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return {};
    }
    return process.readAllStandardOutput();
}

// The hex after "its bytes: " in the standard error line of the record at that place.
QByteArray toldBytes(const QString& errors, int place) {
    const QRegularExpression line(
        QStringLiteral("Record %1 from the terminal passed over.*its bytes: ([0-9a-f ]+)")
            .arg(place));
    return line.match(errors).captured(1).remove(QLatin1Char(' ')).toLatin1();
}

} // namespace

class ArchiveTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<TestDatabase> database_;
    std::unique_ptr<LoaderCopy> copy_;

    QString stateFolder() const {
        return copy_->Folder() + QStringLiteral("/state/attendance-loader");
    }
    QString archiveFolder() const { return stateFolder() + QStringLiteral("/archive"); }

    QStringList archiveFiles() const {
        return QDir(archiveFolder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // A clean teacher log, history and archive; the settings file with these further lines.
    void startAfresh(const QString& extra) const {
        database_->Execute(QStringLiteral("DELETE FROM TCHLOG;"));
        QDir(stateFolder()).removeRecursively();
        copy_->WriteSettings(*database_, extra);
    }

    bool startTerminal(SimulatorProcess& simulator, const QList<terminal::DeviceRecord>& records,
                       const QStringList& further = {}) const {
        const QString image = WriteDeviceImage(dir_.filePath(QStringLiteral("image.txt")), records);
        return simulator.Start(QStringLiteral(SIMULATOR),
                               TerminalArguments(image, QLatin1String(kTerminalAddress)) + further);
    }

    // How many records the terminal holds now, or -1.
    static int terminalRecords() {
        terminal::NetworkTerminal terminal;
        if (!terminal::IsTrue(terminal.OpenTerminalLink(QLatin1String(kTerminalAddress), 4370))) {
            return -1;
        }
        terminal.PrepareLogRead(1);
        const auto records = static_cast<int>(terminal.LastLogReport().records);
        terminal.SetTerminalActive(1, terminal::TerminalTrue);
        terminal.CloseTerminalLink();
        return records;
    }

    QJsonObject lastRun() const {
        const QList<load::HistoryEntry> runs = load::ReadHistory(copy_->HistoryFile()).runs;
        return runs.isEmpty() ? QJsonObject() : runs.last().record;
    }

    // An archive file of these lines (after the header) in the archive folder, compressed by
    // the system's gzip.
    QString writeArchive(const QString& name, const QByteArrayList& lines) const {
        QDir().mkpath(archiveFolder());
        return WriteTestFile(
            QDir(archiveFolder()).filePath(name),
            gzip(QStringLiteral("-c"), QByteArray(kHeader) + '\n' + lines.join('\n') + '\n'));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kSchool));
        copy_ = std::make_unique<LoaderCopy>(dir_.filePath(QStringLiteral("loader")));
    }

    void cleanupTestCase() { database_.reset(); }

    // The archive holds every record as the terminal served it, in its order, the unreadable
    // ones with their bytes; once it is on the disk and the rows committed, the terminal is
    // cleared, unreadable records and all. The history names the file.
    void archiveHoldsTheRecordsAsRead() {
        startAfresh(QStringLiteral("[Terminal]\nClearAfterLoad=1\n"));
        const QList<terminal::DeviceRecord> records{
            Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 25, 0),
            Record(QStringLiteral("101"), 0, 2024, 2, 31, 8, 0, 0),
            Record(QStringLiteral("102"), 1, 2024, 3, 11, 16, 40, 30)};
        QByteArray emptyId(40, '\0');
        emptyId[0] = 5;  // the user's serial
        emptyId[26] = 1; // fingerprint
        terminal::network::WriteU32(emptyId, 27,
                                    terminal::network::EncodeTerminalTime({2024, 3, 11, 8, 0, 0}));
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator, records,
                               {"--raw-record", "3:" + QString(80, QLatin1Char('0')),
                                "--raw-record", "4:" + QString::fromLatin1(emptyId.toHex())}),
                 qPrintable(simulator.Error()));

        const LoaderCopy::Finished finished = copy_->Run();
        QCOMPARE(finished.exitCode, 0);
        QCOMPARE(finished.output.trimmed(),
                 QStringLiteral("records read 5, passed over 0, inserted 2, already present 0, "
                                "late 0, committed, 3 unreadable records passed over"));
        const QStringList files = archiveFiles();
        QCOMPARE(files.size(), 1);
        const QRegularExpression name(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d_127\\.0\\.0\\.95\\.csv\\.gz$"));
        QVERIFY2(name.match(files.first()).hasMatch(), qPrintable(files.first()));

        const QByteArray impossibleDate = toldBytes(finished.errors, 2);
        QCOMPARE(impossibleDate.size(), 80);
        const QByteArray text =
            gzip(QStringLiteral("-d"), fileBytes(QDir(archiveFolder()).filePath(files.first())));
        QCOMPARE(text.split('\n'),
                 QByteArrayList({QByteArray(kHeader), "101,0,1,0,2024-03-11 07:25:00,",
                                 "101,0,1,0,2024-02-31 08:00:00," + impossibleDate,
                                 ",0,0,0,2000-01-01 00:00:00," + QByteArray(80, '0'),
                                 ",0,1,0,2024-03-11 08:00:00," + emptyId.toHex(),
                                 "102,1,1,0,2024-03-11 16:40:30,", ""}));
        QCOMPARE(terminalRecords(), 0);
        QCOMPARE(lastRun().value("archive").toString(),
                 QDir(archiveFolder()).filePath(files.first()));
    }

    // An archive that cannot be written fails the run before anything is loaded or cleared,
    // naming the file and the cause; the terminal is enabled again and keeps its records.
    void archiveFailureLoadsNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        DataRow("folder not writable", QStringLiteral("folder"),
                QStringLiteral("its folder %1 cannot be made").arg(archiveFolder()));
        DataRow("no space", QStringLiteral("full"), qt_error_string(EFBIG));
    }
    void archiveFailureLoadsNothing() {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        startAfresh(QStringLiteral("[Terminal]\nClearAfterLoad=1\n"));
        // Enough records, each of its own moment, for a compressed archive above the limit.
        QList<terminal::DeviceRecord> records;
        for (int at = 0; at < 400; ++at) {
            records.append(Record(QString::number(101 + at % 2), at % 2, 2024, 3, 1 + at % 28,
                                  at % 24, (at * 7) % 60, (at * 13) % 60));
        }
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator, records), qPrintable(simulator.Error()));
        LoaderCopy::Finished finished;
        if (kind == QLatin1String("folder")) {
            QDir().mkpath(stateFolder());
            WriteTestFile(archiveFolder(), "no folder\n");
            finished = copy_->Run();
            QVERIFY(QFile::remove(archiveFolder()));
        } else {
            // Files may not grow past 512 bytes (dash counts 512-byte blocks), and the signal
            // of a write past that is ignored: the write fails as on a full disk.
            finished = copy_->RunThroughShell(QStringLiteral("trap '' XFSZ\nulimit -f 1"));
            // Nothing half written left behind.
            QCOMPARE(archiveFiles(), QStringList());
        }
        QCOMPARE(finished.exitCode, 2);
        QVERIFY2(
            finished.errors.contains(QStringLiteral("The archive file %1/").arg(archiveFolder())),
            qPrintable(finished.errors));
        QVERIFY2(finished.errors.contains(cause), qPrintable(finished.errors));
        QVERIFY2(finished.output.trimmed().startsWith(
                     QStringLiteral("records read 400, passed over 0, inserted 0, already "
                                    "present 0, late 0, not committed")),
                 qPrintable(finished.output));
        QCOMPARE(CommittedTeacherLog(*database_), QStringList());
        QCOMPARE(terminalRecords(), 400);
    }

    // After each archive written, files beyond KeepDays and then beyond MaxMegabytes go, the
    // oldest first; files that are no archive's stay. Enabled=0 writes nothing and removes
    // nothing, and the history names no file.
    void archiveKeepsWithinItsLimits_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QStringList>("kept"); // of the files there before, "new" for the run's
        const QDate today = QDate::currentDate();
        const auto old = [&today](int days, int number) {
            return today.addDays(-days).toString(Qt::ISODate) +
                   QStringLiteral("T06-00-0%1_127.0.0.95.csv.gz").arg(number);
        };
        DataRow("by days", QStringLiteral("KeepDays=400\n"),
                QStringList{old(300, 2), old(3, 3), old(2, 4), "new", "notes.txt"});
        DataRow("by days, shorter", QStringLiteral("KeepDays=5\n"),
                QStringList{old(3, 3), old(2, 4), "new", "notes.txt"});
        DataRow("by size", QStringLiteral("MaxMegabytes=1\n"),
                QStringList{old(2, 4), "new", "notes.txt"});
        DataRow("disabled", QStringLiteral("Enabled=0\nKeepDays=5\nMaxMegabytes=1\n"),
                QStringList{old(500, 1), old(300, 2), old(3, 3), old(2, 4), "notes.txt"});
    }
    void archiveKeepsWithinItsLimits() {
        QFETCH(QString, settings);
        QFETCH(QStringList, kept);
        startAfresh(QStringLiteral("[Archive]\n") + settings);
        const QDate today = QDate::currentDate();
        QDir().mkpath(archiveFolder());
        QStringList before;
        // 500 and 300 days old, small; 3 and 2 days old, 600 KiB each.
        const QList<std::pair<int, qsizetype>> ages{
            {500, 100}, {300, 100}, {3, 600 * 1024}, {2, 600 * 1024}};
        for (int at = 0; at < ages.size(); ++at) {
            const QString file = today.addDays(-ages.at(at).first).toString(Qt::ISODate) +
                                 QStringLiteral("T06-00-0%1_127.0.0.95.csv.gz").arg(at + 1);
            WriteTestFile(QDir(archiveFolder()).filePath(file),
                          QByteArray(ages.at(at).second, 'x'));
            before.append(file);
        }
        WriteTestFile(QDir(archiveFolder()).filePath(QStringLiteral("notes.txt")),
                      QByteArray(2 << 20, 'n'));
        SimulatorProcess simulator;
        QVERIFY2(
            startTerminal(simulator, {Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 25, 0)}),
            qPrintable(simulator.Error()));
        const LoaderCopy::Finished finished = copy_->Run();
        QCOMPARE(finished.exitCode, 0);
        QCOMPARE(CommittedTeacherLog(*database_).size(), 1);

        QStringList left = archiveFiles();
        const QString written = lastRun().value("archive").toString();
        if (kept.contains(QStringLiteral("new"))) {
            QVERIFY2(left.removeOne(QFileInfo(written).fileName()), qPrintable(written));
            kept.removeOne(QStringLiteral("new"));
        } else {
            QVERIFY(lastRun().value("archive").isNull());
        }
        kept.sort();
        QCOMPARE(left, kept);
    }

    // A load that clears its terminal, its rows lost from the log, then a replay of its
    // archive with no terminal anywhere: the same rows again. A second replay adds nothing.
    void replayGivesBackTheRows() {
        startAfresh(QStringLiteral("[Terminal]\nClearAfterLoad=1\n"));
        const QList<terminal::DeviceRecord> records{
            Record(QStringLiteral("101"), 0, 2024, 3, 11, 7, 25, 0),
            Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 40, 30),
            Record(QStringLiteral("102"), 0, 2024, 3, 11, 7, 40, 30),
            Record(QStringLiteral("555"), 0, 2024, 3, 12, 8, 0, 0),
            Record(QStringLiteral("0"), 0, 2024, 3, 12, 8, 5, 0),
            Record(QStringLiteral("101"), 1, 2024, 3, 11, 13, 30, 5)};
        SimulatorProcess simulator;
        QVERIFY2(startTerminal(simulator, records), qPrintable(simulator.Error()));
        const LoaderCopy::Finished loaded = copy_->Run();
        QCOMPARE(loaded.exitCode, 0);
        QCOMPARE(terminalRecords(), 0);
        simulator.Kill();
        const QStringList rows = CommittedTeacherLog(*database_);
        QCOMPARE(rows.size(), 4);
        const QString archive = lastRun().value("archive").toString();
        const qsizetype historyRuns = load::ReadHistory(copy_->HistoryFile()).runs.size();

        database_->Execute(QStringLiteral("DELETE FROM TCHLOG;"));
        const LoaderCopy::Finished replayed =
            copy_->Run(120000, {QStringLiteral("--replay"), archive});
        QCOMPARE(replayed.exitCode, 0);
        const QString counts = QStringLiteral(
            "records read 6, passed over 2, inserted 4, already present 0, late 2, committed, "
            "unknown enrolment 555 (1)");
        QCOMPARE(replayed.output.trimmed(), counts);
        QVERIFY2(loaded.output.trimmed().startsWith(counts), qPrintable(loaded.output));
        QCOMPARE(CommittedTeacherLog(*database_), rows);

        const LoaderCopy::Finished again =
            copy_->Run(120000, {QStringLiteral("--replay"), archive});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.output.trimmed(),
                 QStringLiteral("records read 6, passed over 2, inserted 0, already present 4, "
                                "late 0, committed, unknown enrolment 555 (1)"));
        QCOMPARE(CommittedTeacherLog(*database_), rows);
        // A replay is no load of the terminal: the history, which tells how loads stand, is
        // left as it was.
        QCOMPARE(load::ReadHistory(copy_->HistoryFile()).runs.size(), historyRuns);
    }

    // Several archives in one call go in one transaction, the oldest first by the moment in
    // their names, whatever their order on the command line: the first sign-in of the day is
    // the older file's.
    void replayTakesTheOldestFirst() {
        startAfresh(QString());
        const QString older = writeArchive(QStringLiteral("2024-03-11T07-30-00_127.0.0.95.csv.gz"),
                                           {"101,0,1,0,2024-03-11 07:25:00,"});
        const QString newer = writeArchive(QStringLiteral("2024-03-11T09-00-00_127.0.0.95.csv.gz"),
                                           {"101,0,1,,2024-03-11 08:00:00,"});
        const LoaderCopy::Finished replayed =
            copy_->Run(120000, {QStringLiteral("--replay"), newer, older});
        QCOMPARE(replayed.exitCode, 0);
        QCOMPARE(replayed.output.trimmed(),
                 QStringLiteral("records read 2, passed over 0, inserted 2, already present 0, "
                                "late 0, committed"));
        QCOMPARE(CommittedTeacherLog(*database_),
                 QStringList({"11/03/2024 07:25:00 T01 I -", "11/03/2024 08:00:00 T01 I -"}));
    }

    // A damaged archive is refused, naming the file and the line, and nothing of any file of
    // the call is loaded.
    void damagedArchiveIsRefused_data() {
        QTest::addColumn<QByteArray>("content"); // the file's bytes
        QTest::addColumn<QString>("told");
        const QByteArray good = QByteArray(kHeader) + "\n101,0,1,0,2024-03-11 07:25:00,\n";
        const QByteArray goodGzip = gzip(QStringLiteral("-c"), good);
        const auto zipped = [](const QByteArray& text) { return gzip(QStringLiteral("-c"), text); };
        DataRow("no gzip", good, QStringLiteral("is not readable gzip data"));
        DataRow("truncated stream", goodGzip.left(goodGzip.size() - 12),
                QStringLiteral("is cut short"));
        DataRow("bad header", zipped("enrolment,mode,time\n101,0,2024-03-11 07:25:00\n"),
                QStringLiteral(", line 1: the header is not"));
        DataRow("wrong field count", zipped(good + "102,0,1,0,2024-03-11 07:40:30\n"),
                QStringLiteral(", line 3: 5 fields where 6 are expected"));
        DataRow("mode no number", zipped(good + "102,in,1,0,2024-03-11 07:40:30,\n"),
                QStringLiteral(", line 3: mode 'in' is not a whole number"));
        DataRow("time no time", zipped(good + "102,0,1,0,11/03/2024 07:40:30,\n"),
                QStringLiteral(", line 3: time '11/03/2024 07:40:30' is not a time"));
        DataRow("bytes no hex", zipped(good + ",,,,,0g\n"),
                QStringLiteral(", line 3: bytes '0g' is not bytes in hexadecimal"));
        DataRow("text cut short", zipped(good + "102,0,1,0,2024-03-11 07:4"),
                QStringLiteral(", line 3: the line has no end"));
        DataRow("empty file", QByteArray(), QStringLiteral("is cut short"));
    }
    void damagedArchiveIsRefused() {
        QFETCH(QByteArray, content);
        QFETCH(QString, told);
        startAfresh(QString());
        const QString good = writeArchive(QStringLiteral("2024-03-10T09-00-00_127.0.0.95.csv.gz"),
                                          {"102,0,1,0,2024-03-10 07:25:00,"});
        QDir().mkpath(archiveFolder());
        const QString damaged = WriteTestFile(
            QDir(archiveFolder()).filePath(QStringLiteral("2024-03-11T09-00-00_x.csv.gz")),
            content);
        const LoaderCopy::Finished replayed =
            copy_->Run(120000, {QStringLiteral("--replay"), good, damaged});
        QCOMPARE(replayed.exitCode, 2);
        QVERIFY2(replayed.errors.contains(QStringLiteral("Archive file ") + damaged),
                 qPrintable(replayed.errors));
        QVERIFY2(replayed.errors.contains(told), qPrintable(replayed.errors));
        QVERIFY2(replayed.errors.contains(QStringLiteral("nothing was loaded")),
                 qPrintable(replayed.errors));
        QCOMPARE(replayed.output, QString());
        QCOMPARE(CommittedTeacherLog(*database_), QStringList());
    }

    // The section's values: defaults, the ends of the ranges, and malformed values refused
    // naming the key.
    void settingsAreRead_data() {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("keepDays");
        QTest::addColumn<int>("maxMegabytes");
        QTest::addColumn<QString>("refused"); // the start of the error's key=value, if refused
        DataRow("defaults", QString(), true, 400, 500, QString());
        DataRow("off", QStringLiteral("Enabled=0\n"), false, 400, 500, QString());
        DataRow("lowest", QStringLiteral("KeepDays=1\nMaxMegabytes=1\n"), true, 1, 1, QString());
        DataRow("highest", QStringLiteral("KeepDays=36500\nMaxMegabytes=1000000\n"), true, 36500,
                1000000, QString());
        DataRow("enabled word", QStringLiteral("Enabled=yes\n"), true, 0, 0,
                QStringLiteral("Enabled=yes is not valid; 0 or 1"));
        DataRow("no days", QStringLiteral("KeepDays=0\n"), true, 0, 0,
                QStringLiteral("KeepDays=0 is not valid; a number of days from 1 to 36500"));
        DataRow("size with unit", QStringLiteral("MaxMegabytes=500MB\n"), true, 0, 0,
                QStringLiteral("MaxMegabytes=500MB is not valid"));
    }
    void settingsAreRead() {
        QFETCH(QString, lines);
        QFETCH(bool, enabled);
        QFETCH(int, keepDays);
        QFETCH(int, maxMegabytes);
        QFETCH(QString, refused);
        const QString file = WriteTestFile(dir_.filePath(QStringLiteral("archive.ini")),
                                           ("[Archive]\n" + lines).toUtf8());
        if (!refused.isEmpty()) {
            try {
                load::ReadArchiveSettings(file);
                QFAIL("the value was taken");
            } catch (const platform::InputError& error) {
                QVERIFY2(error.text().contains(QStringLiteral("section [Archive]: ") + refused),
                         error.what());
            }
            return;
        }
        const load::ArchiveSettings settings = load::ReadArchiveSettings(file);
        QCOMPARE(settings.enabled, enabled);
        QCOMPARE(settings.keepDays, keepDays);
        QCOMPARE(settings.maxMegabytes, maxMegabytes);
    }
};

QTEST_GUILESS_MAIN(ArchiveTest)
#include "tst_archive.moc"
