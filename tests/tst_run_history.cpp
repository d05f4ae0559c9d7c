// The run history as a file: its record's JSON, the state folder it lives in, its bound, its
// damaged lines, and its replacement as a whole, with real files.

#include "captured_log.h"
#include "data_row.h"
#include "load/event_hours.h"
#include "load/run_history.h"
#include "load/state_folder.h"
#include "platform/errors.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <cerrno>
#include <csignal>
#include <optional>
#include <sys/resource.h>

namespace {

// A file that cannot be opened, missing ones included, reads as empty bytes rather than failing
// the test here.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A file ending in '\n' splits into one trailing empty element, which is dropped so the count
// equals the records. Blank lines inside the file stay in the list.
QList<QByteArray> fileLines(const QString& path) {
    QList<QByteArray> lines = fileBytes(path).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

// A run record whose "read" count tells it apart.
QJsonObject numberedRun(int number, const QString& outcome = QStringLiteral("committed")) {
    // Only "read" (and the outcome) varies between calls, so tests tell records apart by "read".
    // The fixed +08:00 moments let appendsALinePerRun compare "ended" with 07:00:05 at UTC+8.
    return {{QStringLiteral("started"), QStringLiteral("2026-03-11T07:00:00+08:00")},
            {QStringLiteral("ended"), QStringLiteral("2026-03-11T07:00:05+08:00")},
            {QStringLiteral("outcome"), outcome},
            {QStringLiteral("read"), number}};
}

// Compact JSON has no line breaks, so one record is one line. The tests compare these bytes with
// the file's lines directly.
QByteArray lineOf(const QJsonObject& record) {
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// Sets (or, with no value, unsets) environment variables for one test and puts them back.
class EnvironmentOverride {
public:
    // Saves the name's earlier state before each change. A separate wasSet flag is needed because
    // qgetenv gives empty bytes both for an unset variable and for an empty one. Only the name
    // pointer is kept, so it must outlive the override; callers pass string literals.
    void Set(const char* name, const std::optional<QString>& value) {
        saved_.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        if (value) {
            qputenv(name, QFile::encodeName(*value));
        } else {
            qunsetenv(name);
        }
    }
    EnvironmentOverride() = default;
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;
    // Restores in reverse order. If one name was set twice, its first saved entry, the state
    // before the test, is applied last and wins.
    ~EnvironmentOverride() {
        for (auto saved = saved_.crbegin(); saved != saved_.crend(); ++saved) {
            if (saved->wasSet) {
                qputenv(saved->name, saved->value);
            } else {
                qunsetenv(saved->name);
            }
        }
    }

private:
    // One environment variable's state from before a Set, for the destructor to restore.
    struct Saved {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> saved_;
};

// Files may grow to this many bytes while it lives; a longer write fails with EFBIG instead
// of ending the process, as on a full disk.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored before the limit is lowered; its default action would end the test
    // process at the first oversized write. Only the soft limit changes and the hard limit stays,
    // so the destructor can raise it back.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Restores the limit first, then the signal action, so no write outside the test meets the
    // lowered limit with the signal ignored.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace

class RunHistoryTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Counts freshHistory calls; dir_ is shared by every test of the class, so each call gets its
    // own folder (round1, round2, ...).
    int round_ = 0;

    // A history file in a folder of its own for each test.
    QString freshHistory() {
        // mkpath makes the folder only; the history file itself is not created here.
        const QString folder = dir_.filePath(QStringLiteral("round%1").arg(++round_));
        QDir().mkpath(folder);
        return folder + QStringLiteral("/history.jsonl");
    }

private slots:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // Where the history lives: systemd's folder first, then the XDG one, then the default.
    void stateFolder_data() {
        QTest::addColumn<QString>("stateDirectory");
        QTest::addColumn<QString>("xdgStateHome");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("expected");
        // clang-format off
        DataRow("systemd's folder", "/var/lib/attendance-loader", "/x/state", "/home/a", "/var/lib/attendance-loader");
        DataRow("systemd's first of several", "/var/lib/attendance-loader:/var/lib/other", "", "/home/a", "/var/lib/attendance-loader");
        DataRow("XDG folder", "", "/x/state", "/home/a", "/x/state/attendance-loader");
        DataRow("XDG folder with a trailing slash", "", "/x/state/", "/home/a", "/x/state/attendance-loader");
        DataRow("default under the home", "", "", "/home/a", "/home/a/.local/state/attendance-loader");
        DataRow("relative systemd folder", "var/lib/x", "", "/home/a", "STATE_DIRECTORY=var/lib/x");
        DataRow("systemd list with an empty first", ":/var/lib/x", "", "/home/a", "STATE_DIRECTORY=:/var/lib/x");
        DataRow("relative XDG folder", "", "state", "/home/a", "XDG_STATE_HOME=state");
        DataRow("no home", "", "", "", "Neither STATE_DIRECTORY");
        // clang-format on
    }
    void stateFolder() {
        QFETCH(QString, stateDirectory);
        QFETCH(QString, xdgStateHome);
        QFETCH(QString, home);
        QFETCH(QString, expected);
        EnvironmentOverride environment;
        // An empty column value unsets the variable, so no row can test a variable that is set but
        // empty.
        const auto valueOrUnset = [](const QString& value) {
            return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
        };
        environment.Set("STATE_DIRECTORY", valueOrUnset(stateDirectory));
        environment.Set("XDG_STATE_HOME", valueOrUnset(xdgStateHome));
        environment.Set("HOME", valueOrUnset(home));
        // Path rows check both the folder and the history file name inside it, then stop.
        if (expected.startsWith(QLatin1Char('/'))) {
            QCOMPARE(load::StateFolder(), expected);
            QCOMPARE(load::HistoryFile(), expected + QStringLiteral("/history.jsonl"));
            return;
        }
        // Error rows: StateFolder must throw InputError, and its text must hold the expected part.
        try {
            load::StateFolder();
            QFAIL("the state folder was given");
        } catch (const platform::InputError& error) {
            QVERIFY2(error.text().contains(expected), qPrintable(error.text()));
        }
    }

    // A load's record: every field a monitor reads, the counts and lists whole.
    void recordCarriesTheRun() {
        load::RunRecord record;
        // The two moments carry different offsets, +08:00 and -05:30 (5*3600+1800 = 19800 s). The
        // JSON must keep each moment's own offset, not convert one to the other.
        record.started = QDateTime(QDate(2026, 3, 11), QTime(7, 0, 1), QTimeZone(8 * 3600));
        record.ended = QDateTime(QDate(2026, 3, 11), QTime(7, 0, 9), QTimeZone(-(5 * 3600 + 1800)));
        record.outcome = load::RunOutcome::Committed;
        record.terminalAddress = QStringLiteral("192.168.1.201");
        load::RunSummary summary;
        summary.read = 612;
        summary.passedOver = 31;
        summary.inserted = 581;
        summary.late = 64;
        summary.committed = true;
        summary.clock.reading = load::ClockFindings::Reading::Read;
        summary.clock.terminalTime =
            platform::DateTime::FromDateAndTime(QDate(2026, 3, 11), QTime(6, 53, 0));
        // -421 seconds means the terminal is 7 min 1 s behind; the record keeps the signed number
        // as given.
        summary.clock.aheadSeconds = -421;
        summary.clock.skewed = true;
        // 92000 records of a capacity of 100000 give the fillPercent of 92 checked below.
        summary.log.report = {92000, 100000, {}};
        // Enrolments 9001 to 9007 with record counts 7 down to 1, so the last entry is 9007 with
        // 1.
        for (int number = 1; number <= 7; ++number) {
            summary.unknownEnrolments.append({QString::number(9000 + number), 8 - number});
        }
        record.summary = summary;
        record.errors = QStringList{QStringLiteral("first"), QStringLiteral("second")};
        record.archiveFile = QStringLiteral(
            "/var/lib/attendance-loader/archive/2026-03-11T07-00-02_192.168.1.201.csv.gz");

        const QJsonObject json = load::RunRecordJson(record);
        QCOMPARE(json.value("started").toString(), QStringLiteral("2026-03-11T07:00:01+08:00"));
        QCOMPARE(json.value("ended").toString(), QStringLiteral("2026-03-11T07:00:09-05:30"));
        QCOMPARE(json.value("outcome").toString(), QStringLiteral("committed"));
        QCOMPARE(json.value("terminal").toString(), QStringLiteral("192.168.1.201"));
        QCOMPARE(json.value("read").toInt(), 612);
        QCOMPARE(json.value("passedOver").toInt(), 31);
        QCOMPARE(json.value("inserted").toInt(), 581);
        // alreadyPresent was never set; the record still writes it, as 0.
        QCOMPARE(json.value("alreadyPresent").toInt(), 0);
        QCOMPARE(json.value("late").toInt(), 64);
        QCOMPARE(json.value("committed").toBool(), true);
        QCOMPARE(json.value("summary").toString(), load::SummaryLine(summary));
        QCOMPARE(json.value("errors").toArray(), QJsonArray({"first", "second"}));
        const QJsonObject clock = json.value("clock").toObject();
        QCOMPARE(clock.value("reading").toString(), QStringLiteral("read"));
        QCOMPARE(clock.value("aheadSeconds").toInt(), -421);
        // terminalTime carries no offset, unlike started and ended.
        QCOMPARE(clock.value("terminalTime").toString(), QStringLiteral("2026-03-11T06:53:00"));
        QCOMPARE(clock.value("skewed").toBool(), true);
        const QJsonObject log = json.value("log").toObject();
        QCOMPARE(log.value("records").toInt(), 92000);
        QCOMPARE(log.value("capacity").toInt(), 100000);
        QCOMPARE(log.value("fillPercent").toInt(), 92);
        // All seven numbers, where the summary line names five.
        const QJsonArray unknown = json.value("unknownEnrolments").toArray();
        QCOMPARE(unknown.size(), 7);
        QCOMPARE(unknown.at(6).toObject(), QJsonObject({{"enrolment", "9007"}, {"records", 1}}));
        QCOMPARE(json.value("archive").toString(), record.archiveFile);
    }

    // Every record tells its kind; a line written before kinds reads as a load's, and a kind
    // this loader does not know makes the line damaged.
    void kindIsWrittenAndRead_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("name");
        DataRow("load", int(load::RunKind::Load), QStringLiteral("load"));
        DataRow("reconciliation", int(load::RunKind::Reconciliation),
                QStringLiteral("reconciliation"));
        DataRow("events", int(load::RunKind::Events), QStringLiteral("events"));
    }
    void kindIsWrittenAndRead() {
        QFETCH(int, kind);
        QFETCH(QString, name);
        // Three lines: one with the row's kind, one with no kind, and one with an unknown kind.
        // Two runs are read and one line is damaged.
        QJsonObject record = numberedRun(1);
        record.insert(QStringLiteral("kind"), name);
        QJsonObject old = numberedRun(2);
        old.remove(QStringLiteral("kind"));
        QJsonObject unknown = numberedRun(3);
        unknown.insert(QStringLiteral("kind"), QStringLiteral("dream"));
        const QString file = freshHistory();
        WriteTestFile(file, lineOf(record) + '\n' + lineOf(old) + '\n' + lineOf(unknown) + '\n');
        const CapturedLog log;
        const load::History history = load::ReadHistory(file);
        QCOMPARE(history.runs.size(), 2);
        QCOMPARE(int(history.runs.at(0).kind), kind);
        QCOMPARE(history.runs.at(1).kind, load::RunKind::Load);
        QCOMPARE(history.damagedLines, 1);
        load::RunRecord written;
        // A record written with this kind gives the same name back, so writing and reading agree.
        written.kind = static_cast<load::RunKind>(kind);
        written.started = written.ended = QDateTime::currentDateTime();
        QCOMPARE(load::RunRecordJson(written).value("kind").toString(), name);
    }

    // Live mode's events of one hour become one record: the counts of the committed events
    // summed, a failed event's rows not counted but its error kept, started at the first event
    // and ended at the last; the next hour's first event gives the hour's record back.
    void eventsOfAnHourAreOneRecord() {
        const QDate day(2026, 3, 11);
        // Each event reads one record, so the four events of hour 7 sum to read 4.
        const auto event = [](int inserted, int present, int late, bool committed,
                              const QString& unknown = QString()) {
            load::RunSummary summary;
            summary.read = 1;
            summary.inserted = inserted;
            summary.alreadyPresent = present;
            summary.late = late;
            summary.committed = committed;
            if (!unknown.isEmpty()) {
                summary.unknownEnrolments.append({unknown, 1});
            }
            return summary;
        };
        load::EventHours hours;
        // Add gives nothing back while events stay within the open hour.
        QVERIFY(!hours.Add(QDateTime(day, QTime(7, 2)), event(1, 0, 1, true), {}, "10.0.0.9"));
        QVERIFY(
            !hours.Add(QDateTime(day, QTime(7, 15)), event(0, 1, 0, true, "555"), {}, "10.0.0.9"));
        // This event failed: its inserted row is left out (1+0+1 = 2 inserted), but its error is
        // kept, and it makes the hour Failed and not committed. Its read still counts.
        QVERIFY(!hours.Add(QDateTime(day, QTime(7, 30)), event(1, 0, 0, false),
                           {QStringLiteral("lock conflict")}, "10.0.0.9"));
        QVERIFY(!hours.Add(QDateTime(day, QTime(7, 59, 59)), event(1, 0, 0, true, "555"), {},
                           "10.0.0.9"));
        // 7:59:59 still lies in hour 7, so the hour is not yet over.
        QVERIFY(!hours.TakeEnded(QDateTime(day, QTime(7, 59, 59))));
        // The first event at 8:00:01 closes hour 7 and returns it, and it opens hour 8 with
        // itself. Enrolment 555 from two events becomes one entry counting 2 records.
        const std::optional<load::RunRecord> hour =
            hours.Add(QDateTime(day, QTime(8, 0, 1)), event(1, 0, 0, true), {}, "10.0.0.9");
        QVERIFY(hour);
        QCOMPARE(hour->kind, load::RunKind::Events);
        QCOMPARE(hour->started, QDateTime(day, QTime(7, 2)));
        QCOMPARE(hour->ended, QDateTime(day, QTime(7, 59, 59)));
        QCOMPARE(hour->outcome, load::RunOutcome::Failed);
        QCOMPARE(hour->errors, QStringList{QStringLiteral("lock conflict")});
        QCOMPARE(hour->summary->read, 4);
        QCOMPARE(hour->summary->inserted, 2);
        QCOMPARE(hour->summary->alreadyPresent, 1);
        QCOMPARE(hour->summary->late, 1);
        QCOMPARE(hour->summary->committed, false);
        QCOMPARE(hour->summary->unknownEnrolments.size(), 1);
        QCOMPARE(hour->summary->unknownEnrolments.at(0).records, 2);
        const QJsonObject json = load::RunRecordJson(*hour);
        QCOMPARE(json.value("kind").toString(), QStringLiteral("events"));
        QCOMPARE(json.value("terminal").toString(), QStringLiteral("10.0.0.9"));

        // The next hour went well; it is given once the clock has left it.
        QVERIFY(!hours.TakeEnded(QDateTime(day, QTime(8, 59))));
        const std::optional<load::RunRecord> next = hours.TakeEnded(QDateTime(day, QTime(9, 0)));
        QVERIFY(next);
        QCOMPARE(next->outcome, load::RunOutcome::Committed);
        QCOMPARE(next->summary->inserted, 1);
        QVERIFY(!hours.Take());
    }

    // A run that never reached the download has no summary, clock or log, and counts nothing.
    void recordOfARunWithoutDownload() {
        load::RunRecord record;
        record.started = record.ended = QDateTime::currentDateTime();
        record.outcome = load::RunOutcome::Failed;
        record.errors = QStringList{QStringLiteral("Server I/P or Path Error!")};
        // A record with no summary still writes the count and list keys.
        const QJsonObject json = load::RunRecordJson(record);
        QCOMPARE(json.value("outcome").toString(), QStringLiteral("failed"));
        QVERIFY(json.value("terminal").isNull());
        QVERIFY(json.value("summary").isNull());
        QVERIFY(json.value("clock").isNull());
        QVERIFY(json.value("log").isNull());
        // The defaults -1 and true fail the checks if the keys are missing, so these prove read is
        // written as 0 and committed as false.
        QCOMPARE(json.value("read").toInt(-1), 0);
        QCOMPARE(json.value("committed").toBool(true), false);
        QCOMPARE(json.value("unknownEnrolments").toArray(), QJsonArray());
        QVERIFY(json.value("archive").isNull());
    }

    void outcomeOfARun_data() {
        QTest::addColumn<bool>("downloaded");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<bool>("committed");
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("expected");
        // An error reported makes the run failed, even after a commit. Without one, a download
        // inserting nothing is nothing-new, whether or not it committed. Rows inserted and
        // committed give committed.
        DataRow("rows committed", true, 5, true, false, QStringLiteral("committed"));
        DataRow("nothing new", true, 0, true, false, QStringLiteral("nothing-new"));
        DataRow("terminal without records", true, 0, false, false, QStringLiteral("nothing-new"));
        DataRow("rows committed, then an error", true, 5, true, true, QStringLiteral("failed"));
        DataRow("rolled back", true, 5, false, true, QStringLiteral("failed"));
        DataRow("no download, reported", false, 0, false, true, QStringLiteral("failed"));
    }
    // A summary exists only when the run downloaded, as for a real run that stops before the
    // download.
    void outcomeOfARun() {
        QFETCH(bool, downloaded);
        QFETCH(int, inserted);
        QFETCH(bool, committed);
        QFETCH(bool, reported);
        QFETCH(QString, expected);
        std::optional<load::RunSummary> summary;
        if (downloaded) {
            summary.emplace();
            summary->inserted = inserted;
            summary->committed = committed;
        }
        QCOMPARE(load::OutcomeName(load::OutcomeOf(summary, reported)), expected);
    }

    // A missing history (and its folder) is made, for its owner alone; each run adds a line.
    void appendsALinePerRun() {
        // None of these folders exist yet. Reading a missing history gives no runs, not an error.
        const QString folder = dir_.filePath(QStringLiteral("made/for/it"));
        const QString file = folder + QStringLiteral("/history.jsonl");
        QCOMPARE(load::ReadHistory(file).runs.size(), 0);
        load::AppendToHistory(file, numberedRun(1));
        load::AppendToHistory(file, numberedRun(2, QStringLiteral("failed")));
        QCOMPARE(fileLines(file),
                 QList<QByteArray>({lineOf(numberedRun(1)), lineOf(numberedRun(2, "failed"))}));
        // 0x0077 selects the group and other permission bits of QFile::Permissions; all must be
        // clear, leaving the folder to its owner.
        QCOMPARE(QFileInfo(folder).permissions() & 0x0077, QFile::Permissions());
        const load::History history = load::ReadHistory(file);
        QCOMPARE(history.runs.size(), 2);
        QCOMPARE(history.runs.at(1).outcome, load::RunOutcome::Failed);
        // The moment read back keeps the +08:00 offset it was written with.
        QCOMPARE(history.runs.at(1).ended,
                 QDateTime(QDate(2026, 3, 11), QTime(7, 0, 5), QTimeZone(8 * 3600)));
        QCOMPARE(history.damagedLines, 0);
    }

    // The file keeps the last thousand runs, the newest last.
    void keepsTheLastThousandRuns() {
        const QString file = freshHistory();
        QByteArray full;
        // The file starts full at kHistoryRuns lines. Each of the two appends drops the oldest
        // line, so runs 1 and 2 go and run 3 comes first.
        for (int number = 1; number <= load::kHistoryRuns; ++number) {
            full += lineOf(numberedRun(number)) + '\n';
        }
        WriteTestFile(file, full);
        load::AppendToHistory(file, numberedRun(1001));
        load::AppendToHistory(file, numberedRun(1002));
        const QList<QByteArray> lines = fileLines(file);
        QCOMPARE(lines.size(), load::kHistoryRuns);
        QCOMPARE(lines.first(), lineOf(numberedRun(3)));
        QCOMPARE(lines.last(), lineOf(numberedRun(1002)));
        QCOMPARE(load::ReadHistory(file).runs.size(), load::kHistoryRuns);
    }

    // A damaged line is passed over, told with its number; the good ones around it are read.
    void damagedLinesAreSkipped_data() {
        QTest::addColumn<QByteArray>("damaged");
        // Each row is one kind of damage. The line must be skipped and counted whether it fails as
        // JSON or as a run record.
        DataRow("cut short", QByteArray("{\"started\":\"2026-03-11T07:00:00+08:00\",\"outc"));
        DataRow("no object", QByteArray("[1,2,3]"));
        DataRow("binary", QByteArray("\x01\xff\xfe garbage", 12));
        DataRow("unknown outcome", lineOf(numberedRun(0, QStringLiteral("exploded"))));
        DataRow("no moment", QByteArray("{\"outcome\":\"committed\"}"));
        DataRow(
            "moment no date",
            QByteArray("{\"outcome\":\"failed\",\"started\":\"yesterday\",\"ended\":\"today\"}"));
    }
    void damagedLinesAreSkipped() {
        QFETCH(QByteArray, damaged);
        const QString file = freshHistory();
        WriteTestFile(file, lineOf(numberedRun(1)) + '\n' + damaged + "\n\n" +
                                lineOf(numberedRun(3)) + '\n');
        const CapturedLog log;
        const load::History history = load::ReadHistory(file);
        QCOMPARE(history.runs.size(), 2);
        QCOMPARE(history.runs.at(0).record.value("read").toInt(), 1);
        QCOMPARE(history.runs.at(1).record.value("read").toInt(), 3);
        QCOMPARE(history.damagedLines, 1);
        QVERIFY2(log.Text().contains(file + QStringLiteral(": line 2 is no run record")),
                 qPrintable(log.Text()));
        // A later run keeps the damaged line as it was, for whoever looks into it.
        load::AppendToHistory(file, numberedRun(4));
        // After the rewrite the damaged bytes are still the second line, unchanged.
        QCOMPARE(fileLines(file).at(1), damaged);
    }

    // A history that is no file, or cannot be written, is an error naming it; nothing of the
    // old history changes.
    void unusableHistoryIsAnError_data() {
        QTest::addColumn<QString>("kind");
        DataRow("history is a folder", QStringLiteral("folder"));
        DataRow("folder is a file", QStringLiteral("under a file"));
    }
    void unusableHistoryIsAnError() {
        QFETCH(QString, kind);
        QString file = freshHistory();
        // The folder case makes the history path itself a directory. The other case makes its
        // parent a regular file, so no file can be made under it.
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(file));
        } else {
            WriteTestFile(file, "plain file\n");
            file += QStringLiteral("/history.jsonl");
        }
        // QVERIFY_THROWS_EXCEPTION checks only the type, so a second call inspects the text.
        QVERIFY_THROWS_EXCEPTION(platform::InputError, load::AppendToHistory(file, numberedRun(1)));
        try {
            load::AppendToHistory(file, numberedRun(1));
        } catch (const platform::InputError& error) {
            QVERIFY2(error.text().contains(file), qPrintable(error.text()));
        }
        if (kind == QLatin1String("folder")) {
            QVERIFY_THROWS_EXCEPTION(platform::InputError, load::ReadHistory(file));
            // The failed calls leave the directory where it was.
            QVERIFY(QFileInfo(file).isDir());
        }
    }

    // A write that fails half-way (here the file size limit, as a full disk) leaves the old
    // history byte for byte, and no new file beside it.
    void failedWriteKeepsTheOldHistory() {
        const QString file = freshHistory();
        QByteArray old;
        for (int number = 1; number <= 500; ++number) {
            old += lineOf(numberedRun(number)) + '\n';
        }
        WriteTestFile(file, old);
        {
            // A limit of half the old file's size makes a rewrite of the whole history fail part
            // way. The block ends the limit before the file is read back.
            const FileSizeLimit limit(static_cast<rlim_t>(old.size() / 2));
            try {
                load::AppendToHistory(file, numberedRun(501));
                QFAIL("the history was written");
            } catch (const platform::InputError& error) {
                // The system's own reason, for whoever mends it.
                QVERIFY2(error.text().contains(qt_error_string(EFBIG)), qPrintable(error.text()));
            }
        }
        QCOMPARE(fileBytes(file), old);
        // The filter keeps any name containing "history.jsonl", hidden ones included. A count of 1
        // means no partly written file is left beside the history.
        QCOMPARE(QDir(QFileInfo(file).path())
                     .entryList(QDir::Files | QDir::Hidden)
                     .filter(QStringLiteral("history.jsonl"))
                     .size(),
                 1);
    }

    // A history bigger than the bound, written by something else, is read from its end only.
    void oversizedHistoryIsReadFromItsEnd() {
        const QString file = freshHistory();
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Each filler line is 1 MiB with its newline. Lines are written until the file passes
            // kMaxHistoryBytes, so the bound is exceeded before run 7 goes last.
            const QByteArray filler(1024 * 1024 - 1, 'x');
            for (qint64 written = 0; written <= load::kMaxHistoryBytes; written += filler.size()) {
                out.write(filler + '\n');
            }
            out.write(lineOf(numberedRun(7)) + '\n');
        }
        const CapturedLog log;
        const load::History history = load::ReadHistory(file);
        QCOMPARE(history.runs.size(), 1);
        QCOMPARE(history.runs.first().record.value("read").toInt(), 7);
        // Reading from the end still meets some filler lines, each a damaged line; the bound keeps
        // their number small.
        QVERIFY(history.damagedLines < 40);
        QVERIFY2(log.Text().contains(QStringLiteral("only its last")), qPrintable(log.Text()));
        // Written again, it shrinks to the bound.
        load::AppendToHistory(file, numberedRun(8));
        // The append writes the file again within the bound, with run 8 as its last line.
        QVERIFY(QFileInfo(file).size() <= load::kMaxHistoryBytes);
        QCOMPARE(fileLines(file).last(), lineOf(numberedRun(8)));
    }
};

// These tests use no widgets, so no GUI application is started.
QTEST_GUILESS_MAIN(RunHistoryTest)
#include "tst_run_history.moc"
