// The two ways of writing the teacher log, record by record and in bulk, run the same
// randomized schools and terminals through the whole load window against the real server:
// the rows that land in TCHLOG (every column, exactly), the summary and status lines, the
// messages shown and the commit must be the same. Each scenario comes from a seed of the list
// below and is made anew from it, so a failure names its seed and happens again with it.

#include "db/connection.h"
#include "db/load_settings.h"
#include "load/download_run.h"
#include "load_path_scenario.h"
#include "load_run.h"
#include "shaped_school.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>
#include <stdexcept>

Q_DECLARE_METATYPE(LogShape)

namespace {

// The seeds, by the shape of the log they run on, the size of their runs and whether a record
// or the terminal may end them. A large run holds a few thousand records, so that the bulk way
// writes them in several statements.
struct SeedPlan {
    LogShape shape;
    bool large;
    bool mayFail;
    QList<quint32> seeds;
};

// The seeds first to last.
QList<quint32> seeds(quint32 first, quint32 last) {
    QList<quint32> list;
    for (quint32 seed = first; seed <= last; ++seed) {
        list.append(seed);
    }
    return list;
}

// A few seeds past a range are there for the record of day zero their runs hold.
QList<SeedPlan> seedPlans() {
    return {
        {LogShape::Keyed, false, true, seeds(101, 118) + QList<quint32>{130}},
        {LogShape::Keyless, false, true, seeds(201, 210) + QList<quint32>{221, 222}},
        {LogShape::FixedWidth, false, true, seeds(301, 308) + QList<quint32>{322}},
        {LogShape::CaseInsensitive, false, true, seeds(401, 410)},
        {LogShape::ExtraNotNull, false, true, seeds(501, 508)},
        {LogShape::Keyed, true, false, {601}},
        {LogShape::Keyed, true, true, {603}},
    };
}

QList<LogShape> allShapes() {
    return {LogShape::Keyed, LogShape::Keyless, LogShape::FixedWidth, LogShape::CaseInsensitive,
            LogShape::ExtraNotNull};
}

// What one run left behind.
struct Outcome {
    QStringList teacherOrder; // as the table gives them, to know both runs met the same school
    QStringList rowsBefore;
    QStringList rows;
    std::optional<load::RunSummary> summary;
    QString status;
    QStringList messages;
    bool endedCleanly = false; // no transaction left open
};

QString summaryText(const Outcome& outcome) {
    return outcome.summary ? load::SummaryLine(*outcome.summary) : QStringLiteral("(none)");
}

bool committed(const Outcome& outcome) {
    return outcome.summary && outcome.summary->committed;
}

// The rows of one list missing from the other, at most a few of each, for a failure report.
QString rowDifferences(const QStringList& literal, const QStringList& batched) {
    QMap<QString, int> count;
    for (const QString& row : literal) {
        ++count[row];
    }
    for (const QString& row : batched) {
        --count[row];
    }
    QStringList onlyLiteral;
    QStringList onlyBatched;
    for (auto it = count.cbegin(); it != count.cend(); ++it) {
        for (int i = 0; i < it.value() && onlyLiteral.size() < 5; ++i) {
            onlyLiteral.append(it.key());
        }
        for (int i = 0; i < -it.value() && onlyBatched.size() < 5; ++i) {
            onlyBatched.append(it.key());
        }
    }
    return QStringLiteral("TCHLOG: %1 rows record by record, %2 in bulk\n    only record by "
                          "record: %3\n    only in bulk: %4")
        .arg(literal.size())
        .arg(batched.size())
        .arg(onlyLiteral.join(QStringLiteral("\n      ")),
             onlyBatched.join(QStringLiteral("\n      ")));
}

// Everything the two runs disagree on, or nothing.
QStringList differences(const Outcome& literal, const Outcome& batched) {
    QStringList found;
    if (literal.rows != batched.rows) {
        found << rowDifferences(literal.rows, batched.rows);
    }
    const auto compare = [&found](const char* what, const QString& a, const QString& b) {
        if (a != b) {
            found << QStringLiteral("%1:\n    record by record: %2\n    in bulk:          %3")
                         .arg(QLatin1String(what), a, b);
        }
    };
    compare("summary line", summaryText(literal), summaryText(batched));
    compare("status line", literal.status, batched.status);
    compare("messages", literal.messages.join(QStringLiteral(" | ")),
            batched.messages.join(QStringLiteral(" | ")));
    compare("ended cleanly", QVariant(literal.endedCleanly).toString(),
            QVariant(batched.endedCleanly).toString());
    return found;
}

QString pathName(db::LoadPath path) {
    return path == db::LoadPath::Literal ? QStringLiteral("literal") : QStringLiteral("batched");
}

} // namespace

class LoadPathsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    std::map<LogShape, std::unique_ptr<ShapedSchool>> schools_;
    std::map<std::pair<LogShape, db::LoadPath>, QString> settingsFiles_;
    QMap<QString, int> casesRun_;
    QString report_; // the running scenario, told when it fails

    // A settings file naming the shape's database and choosing the way.
    QString writeSettings(LogShape shape, db::LoadPath path) {
        const QString folder =
            folder_.filePath(ShapeName(shape) + QLatin1Char('-') + pathName(path));
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error("cannot make a settings folder");
        }
        QString file = WriteSettingsFile(folder, schools_.at(shape)->Database());
        QFile settings(file);
        if (!settings.open(QIODevice::Append)) {
            throw std::runtime_error("cannot append to the settings file");
        }
        settings.write(QStringLiteral("[Database]\nLoadPath=%1\n").arg(pathName(path)).toUtf8());
        return file;
    }

    Outcome run(const Scenario& scenario, db::LoadPath path) {
        ShapedSchool& school = *schools_.at(scenario.shape);
        Outcome outcome;
        outcome.teacherOrder = school.Fill(scenario);
        outcome.rowsBefore = school.LogRows();
        {
            terminal::SimulatedTerminal::Faults faults;
            faults.fetchThrowsAfter = scenario.stopsAfter;
            LoadRun load(settingsFiles_.at({scenario.shape, path}), scenario.records, faults);
            outcome.summary = load.Steps().LastSummary();
            outcome.messages = load.Messages();
            outcome.status = load.Window().findChild<QLabel*>(QStringLiteral("lblTchID"))->text();
            const auto* connection = load.Window().findChild<db::Connection*>(QStringLiteral("db"));
            outcome.endedCleanly = !connection->InTransaction();
        }
        outcome.rows = school.LogRows();
        return outcome;
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        try {
            for (const LogShape shape : allShapes()) {
                schools_[shape] = std::make_unique<ShapedSchool>(shape);
                for (const db::LoadPath path : {db::LoadPath::Literal, db::LoadPath::Batched}) {
                    settingsFiles_[{shape, path}] = writeSettings(shape, path);
                }
            }
        } catch (const std::exception& error) {
            // The databases made so far are dropped on the way out.
            schools_.clear();
            QFAIL(error.what());
        }
    }

    void cleanupTestCase() {
        schools_.clear();
        for (auto it = casesRun_.cbegin(); it != casesRun_.cend(); ++it) {
            qInfo("%3d scenarios with %s", it.value(), qUtf8Printable(it.key()));
        }
    }

    void bothWaysAgree_data() {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<LogShape>("shape");
        QTest::addColumn<bool>("large");
        QTest::addColumn<bool>("mayFail");
        for (const SeedPlan& plan : seedPlans()) {
            for (const quint32 seed : plan.seeds) {
                const QString tag = QStringLiteral("seed %1 %2%3")
                                        .arg(seed)
                                        .arg(ShapeName(plan.shape),
                                             plan.large ? QStringLiteral(" large") : QString());
                QTest::newRow(qUtf8Printable(tag))
                    << seed << plan.shape << plan.large << plan.mayFail;
            }
        }
    }

    void bothWaysAgree() {
        QFETCH(quint32, seed);
        QFETCH(LogShape, shape);
        QFETCH(bool, large);
        QFETCH(bool, mayFail);
        const Scenario scenario = MakeScenario(seed, shape, large, mayFail);
        report_ = scenario.Description();
        const QString failing = QStringLiteral("seed %1: ").arg(seed);

        Outcome literal;
        Outcome batched;
        try {
            literal = run(scenario, db::LoadPath::Literal);
            batched = run(scenario, db::LoadPath::Batched);
        } catch (const std::exception& error) {
            QFAIL(qPrintable(failing + QStringLiteral("filling or reading the school failed: ") +
                             QString::fromUtf8(error.what())));
        }
        for (const QString& name : scenario.cases) {
            ++casesRun_[name];
        }
        ++casesRun_[committed(literal) ? QStringLiteral("a committed run")
                                       : QStringLiteral("a rolled-back run")];
        report_ += QStringLiteral("\nrecord by record: %1 | %2\nin bulk:          %3 | %4")
                       .arg(summaryText(literal), literal.messages.join(QStringLiteral(" | ")),
                            summaryText(batched), batched.messages.join(QStringLiteral(" | ")));

        // Both runs must have met the same school for the comparison to mean anything.
        QVERIFY2(literal.teacherOrder == batched.teacherOrder &&
                     literal.rowsBefore == batched.rowsBefore,
                 qPrintable(failing + QStringLiteral("the two fills differ")));

        const QStringList found = differences(literal, batched);
        QStringList what;
        for (const QString& difference : found) {
            report_ += QLatin1Char('\n') + difference;
            what << difference.section(QLatin1Char(':'), 0, 0);
        }
        QVERIFY2(found.isEmpty(), qPrintable(failing + QStringLiteral("the two ways disagree on ") +
                                             what.join(QStringLiteral(", "))));

        // What each run must be on its own (the bulk way's is the same, as compared above): a
        // whole commit without a message, or a whole rollback with one clear error naming its
        // record.
        QVERIFY2(literal.summary.has_value(), qPrintable(failing + QStringLiteral("no summary")));
        QVERIFY2(literal.endedCleanly,
                 qPrintable(failing + QStringLiteral("a transaction was left open")));
        const std::optional<PlannedFault> fault = scenario.FirstFault();
        if (committed(literal)) {
            QVERIFY2(!fault, qPrintable(failing + QStringLiteral("committed despite its fault")));
            QCOMPARE(literal.messages, QStringList());
            QCOMPARE(literal.rows.size(), literal.rowsBefore.size() + literal.summary->inserted);
            QCOMPARE(literal.summary->log.unreadable, scenario.Unreadable());
            return;
        }
        QVERIFY2(fault || shape == LogShape::ExtraNotNull,
                 qPrintable(failing + QStringLiteral("not committed without a fault")));
        QCOMPARE(literal.rows, literal.rowsBefore);
        QCOMPARE(literal.messages.size(), 1);
        const QString message = literal.messages.first();
        const QString stopped = QStringLiteral("The terminal stopped answering after %1 records.")
                                    .arg(literal.summary->read);
        static const QRegularExpression namesItsRecord(
            QStringLiteral("^Record (\\d+) from the terminal: "));
        const QRegularExpressionMatch match = namesItsRecord.match(message);
        QVERIFY2(message == stopped ||
                     (match.hasMatch() && match.captured(1).toInt() == literal.summary->read),
                 qPrintable(failing + QStringLiteral("the error does not name its record")));
        // Only the extra column can end a run before the faults put in it.
        if (fault && shape != LogShape::ExtraNotNull) {
            if (fault->fault == Fault::TerminalStops) {
                QCOMPARE(message, stopped);
                QCOMPARE(literal.summary->read, fault->recordNumber - 1);
            } else {
                QVERIFY2(match.hasMatch(), qPrintable(failing + message));
                QCOMPARE(literal.summary->read, fault->recordNumber);
            }
        }
    }

    // A failing scenario is told in full: what it holds and what each way made of it.
    void cleanup() {
        if (QTest::currentTestFailed() && !report_.isEmpty()) {
            qWarning().noquote() << report_;
        }
        report_.clear();
    }
};

QTEST_MAIN(LoadPathsTest)
#include "tst_load_paths.moc"
