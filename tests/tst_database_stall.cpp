// A database link that stops answering without closing (a server unplugged, a Wi-Fi link
// gone): the real program, headless, talks to the server through a relay that the test
// freezes. The run must end by itself within its stall timeout, with a clear error and the
// failed-run exit status, commit nothing it does not know of, give back its single-instance
// place, and leave the next run to load whatever is missing, exactly once.

#include "db/prepared_statement.h"
#include "firebird_fixture.h"
#include "link_relay.h"
#include "load_run.h"
#include "loader_copy.h"
#include "quiet_link.h"
#include "simulator_process.h"
#include "terminal/device_image.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr auto kTerminal = "127.0.0.83";
constexpr int kStallSeconds = 2;

const char* const kSchool = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 101);
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T02', 'PAGI', 102);
INSERT INTO TCHSESS (CODE, TIMEI_MON) VALUES ('PAGI', '1899-12-30 07:30:00');
INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('', '127.0.0.83', 0);
)";

QList<terminal::DeviceRecord> records() {
    QList<terminal::DeviceRecord> list;
    for (int day = 11; day <= 15; ++day) {
        list << Record(QStringLiteral("101"), 0, 2024, 3, day, 7, 10, 0)
             << Record(QStringLiteral("102"), 0, 2024, 3, day, 7, 20, 0)
             << Record(QStringLiteral("101"), 1, 2024, 3, day, 14, 0, 0);
    }
    return list;
}

} // namespace

class DatabaseStallTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    static int rowsIn(const TestDatabase& database) {
        auto connection = database.Connect();
        db::PreparedStatement count(*connection, QStringLiteral("SELECT COUNT(*) FROM TCHLOG"));
        count.Execute();
        return count.Next() ? count.Value(0).toInt() : -1;
    }

private slots:
    void initTestCase() { QVERIFY(folder_.isValid()); }

    // The link freezes during the run: once the run has read the terminal and begun its
    // transaction, its next call to the server gets no answer.
    void linkFreezesDuringTheRun_data() {
        QTest::addColumn<QString>("loadPath");
        QTest::newRow("in bulk") << "batched";
        QTest::newRow("record by record") << "literal";
    }

    void linkFreezesDuringTheRun() {
        QFETCH(QString, loadPath);
        const TestDatabase database{QString::fromLatin1(kSchool)};
        const QList<terminal::DeviceRecord> list = records();
        const QString image = WriteDeviceImage(folder_.filePath(QStringLiteral("image.txt")), list);
        // A slow terminal keeps the run busy for a few seconds.
        SimulatorProcess terminal;
        QVERIFY2(terminal.Start(QStringLiteral(SIMULATOR),
                                TerminalArguments(image, QLatin1String(kTerminal)) +
                                    QStringList{"--delay", "300"}),
                 qPrintable(terminal.Error()));

        relay::LinkRelay link(QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"), 3050);
        const LoaderCopy loader(folder_.filePath(loadPath));
        loader.WriteSettings(database,
                             QStringLiteral("[Database]\nLoadPath=%1\nStallTimeout=%2\n")
                                 .arg(loadPath)
                                 .arg(kStallSeconds),
                             QStringLiteral("127.0.0.1/%1").arg(link.Port()));

        const std::unique_ptr<QProcess> run = loader.Start();
        // The run has done its database steps and reads the slow terminal, the link idle; its
        // next call begins its transaction, and the one after that is not answered.
        const std::optional<qint64> beforeRows = WaitForQuietLink(link, 1000);
        QVERIFY(beforeRows);
        link.FreezeAtRoundTrip(*beforeRows + 2, false);
        const LoaderCopy::Finished stalled = LoaderCopy::Wait(*run, 60000);
        QCOMPARE(stalled.exitCode, 2);
        QVERIFY2(stalled.errors.contains(
                     QStringLiteral("gave no answer for %1 s while").arg(kStallSeconds)),
                 qPrintable(stalled.errors));
        QVERIFY2(stalled.errors.contains(QStringLiteral("Nothing of this run was committed; the "
                                                        "next run loads whatever is missing")),
                 qPrintable(stalled.errors));
        QVERIFY2(stalled.output.contains(QStringLiteral("not committed")),
                 qPrintable(stalled.output));
        qInfo("the stalled run ended %lld ms after it started, with exit code %d: %s",
              stalled.milliseconds, stalled.exitCode, qPrintable(stalled.errors.trimmed()));

        // The server drops the frozen link's transaction once the link is closed.
        link.CutLinks();
        link.Thaw();
        QCOMPARE(rowsIn(database), 0);
        const LoaderCopy::Finished next = loader.Run();
        QCOMPARE(next.exitCode, 0);
        QCOMPARE(next.output.trimmed(),
                 QStringLiteral("records read %1, passed over 0, inserted %1, already present 0, "
                                "late 0, committed")
                     .arg(list.size()));
        QCOMPARE(rowsIn(database), list.size());
    }

    // The link freezes when the run sends its commit: the commit's request never reaches the
    // server, or it does and the server's answer never comes back. Either way the run cannot
    // know whether its records were committed, says so, and the next run loads whatever is
    // missing, exactly once.
    void linkFreezesAtTheCommit_data() {
        QTest::addColumn<bool>("commitReachesTheServer");
        QTest::newRow("the commit is lost") << false;
        QTest::newRow("the commit's answer is lost") << true;
    }

    void linkFreezesAtTheCommit() {
        QFETCH(bool, commitReachesTheServer);
        const QList<terminal::DeviceRecord> list = records();
        const QString image =
            WriteDeviceImage(folder_.filePath(QStringLiteral("commit-image.txt")), list);
        SimulatorProcess terminal;
        QVERIFY2(terminal.Start(QStringLiteral(SIMULATOR),
                                TerminalArguments(image, QLatin1String(kTerminal))),
                 qPrintable(terminal.Error()));
        const QString settings = QStringLiteral("[Database]\nStallTimeout=%1\n").arg(kStallSeconds);

        // A first load of the same school into a database of its own tells how many round
        // trips a load takes. The last two close the connection (detach, then disconnect);
        // the commit is the one before them.
        qint64 roundTrips = 0;
        {
            const TestDatabase twin{QString::fromLatin1(kSchool)};
            relay::LinkRelay link(QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"),
                                  3050);
            const LoaderCopy loader(folder_.filePath(QStringLiteral("twin")));
            loader.WriteSettings(twin, settings, QStringLiteral("127.0.0.1/%1").arg(link.Port()));
            const LoaderCopy::Finished done = loader.Run();
            QCOMPARE(done.exitCode, 0);
            QCOMPARE(rowsIn(twin), list.size());
            roundTrips = link.Counts().roundTrips;
        }

        const TestDatabase database{QString::fromLatin1(kSchool)};
        relay::LinkRelay link(QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"), 3050);
        link.FreezeAtRoundTrip(roundTrips - 2, commitReachesTheServer);
        const QString tag =
            commitReachesTheServer ? QStringLiteral("answer") : QStringLiteral("lost");
        const LoaderCopy loader(folder_.filePath(tag));
        loader.WriteSettings(database, settings, QStringLiteral("127.0.0.1/%1").arg(link.Port()));
        const LoaderCopy::Finished stalled = loader.Run(60000);
        QVERIFY(link.FrozenAtRoundTrip());
        QCOMPARE(stalled.exitCode, 2);
        QVERIFY2(stalled.errors.contains(
                     QStringLiteral("gave no answer for %1 s while the load was being committed")
                         .arg(kStallSeconds)),
                 qPrintable(stalled.errors));
        QVERIFY2(stalled.errors.contains(QStringLiteral("Whether the records were committed is "
                                                        "unknown; the next run loads whatever is "
                                                        "missing.")),
                 qPrintable(stalled.errors));
        qInfo("the run stalled at its commit ended %lld ms after it started, with exit code %d",
              stalled.milliseconds, stalled.exitCode);

        link.CutLinks();
        link.Thaw();
        QCOMPARE(rowsIn(database), commitReachesTheServer ? list.size() : 0);
        const LoaderCopy::Finished next = loader.Run();
        QCOMPARE(next.exitCode, 0);
        QVERIFY2(next.output.contains(QStringLiteral("inserted %1, already present %2")
                                          .arg(commitReachesTheServer ? 0 : list.size())
                                          .arg(commitReachesTheServer ? list.size() : 0)),
                 qPrintable(next.output));
        QCOMPARE(rowsIn(database), list.size());
    }
};

QTEST_GUILESS_MAIN(DatabaseStallTest)
#include "tst_database_stall.moc"
