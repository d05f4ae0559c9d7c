// Two loaders at once into one database: two copies of the real program in folders of their
// own (as on two PCs), each reading a terminal of its own whose records overlap the other's.
// The teacher log is reserved for one load at a time, so the second load waits for the first,
// sees its rows and adds only what is missing; or, when it may not wait that long, ends with a
// clear error and loads nothing, and its next run loads what is missing. A load reserves the
// log only once it has read its terminal, so the school's own writes to the log wait for the
// rows to be written, never for the terminal.

#include "db/connection.h"
#include "db/prepared_statement.h"
#include "firebird_fixture.h"
#include "link_relay.h"
#include "load_run.h"
#include "loader_copy.h"
#include "log_reservation.h"
#include "quiet_link.h"
#include "simulator_process.h"
#include "terminal/device_image.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <chrono>

namespace {

constexpr auto kFirstTerminal = "127.0.0.81";
constexpr auto kSecondTerminal = "127.0.0.82";
constexpr int kTeachers = 20;

QString school() {
    QString sql = QStringLiteral("INSERT INTO TCHSESS (CODE, TIMEI_MON, TIMEI_TUE, TIMEI_WED, "
                                 "TIMEI_THU, TIMEI_FRI) VALUES ('PAGI', '1899-12-30 07:30:00', "
                                 "'1899-12-30 07:30:00', '1899-12-30 07:30:00', "
                                 "'1899-12-30 07:30:00', '1899-12-30 07:30:00');\n");
    for (int t = 1; t <= kTeachers; ++t) {
        sql += QStringLiteral("INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES "
                              "('T%1', 'PAGI', %2);\n")
                   .arg(t, 2, 10, QLatin1Char('0'))
                   .arg(100 + t);
    }
    return sql;
}

// A sign-in and a sign-out of every teacher on each weekday of March 2024 from firstDay to
// lastDay.
QList<terminal::DeviceRecord> records(int firstDay, int lastDay) {
    QList<terminal::DeviceRecord> list;
    for (int day = firstDay; day <= lastDay; ++day) {
        if (QDate(2024, 3, day).dayOfWeek() > 5) {
            continue;
        }
        for (int t = 1; t <= kTeachers; ++t) {
            list << Record(QString::number(100 + t), 0, 2024, 3, day, 7, t, t)
                 << Record(QString::number(100 + t), 1, 2024, 3, day, 14, 10 + t, t);
        }
    }
    return list;
}

// The teacher and moment of each record, as the log keys its rows.
QSet<QString> keysOf(const QList<terminal::DeviceRecord>& list) {
    QSet<QString> keys;
    for (const terminal::DeviceRecord& r : list) {
        keys.insert(QStringLiteral("%1 %2-%3 %4:%5:%6")
                        .arg(r.enrolment.toInt() - 100)
                        .arg(r.month)
                        .arg(r.day)
                        .arg(r.hour)
                        .arg(r.minute)
                        .arg(r.second));
    }
    return keys;
}

} // namespace

class ConcurrentLoadsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    static void pointConfigurationAt(const TestDatabase& database, const char* address) {
        database.Execute(QStringLiteral("DELETE FROM SYSCONFIG; INSERT INTO SYSCONFIG "
                                        "(AXIPADDR, AXIPADDRT, AXFACEID) VALUES ('', '%1', 0);")
                             .arg(QLatin1String(address)));
    }

    struct LogContents {
        int rows = 0;
        int doubled = 0; // teacher-and-moment pairs held more than once
        QSet<QString> keys;
    };

    static LogContents teacherLog(const TestDatabase& database) {
        auto connection = database.Connect();
        LogContents contents;
        db::PreparedStatement rows(*connection,
                                   QStringLiteral("SELECT TCHID, LOGDATE FROM TCHLOG"));
        rows.Execute();
        while (rows.Next()) {
            ++contents.rows;
            const QDateTime moment = rows.Value(1).toDateTime();
            contents.keys.insert(QStringLiteral("%1 %2-%3 %4:%5:%6")
                                     .arg(rows.Text(0).mid(1).toInt())
                                     .arg(moment.date().month())
                                     .arg(moment.date().day())
                                     .arg(moment.time().hour())
                                     .arg(moment.time().minute())
                                     .arg(moment.time().second()));
        }
        db::PreparedStatement doubled(
            *connection, QStringLiteral("SELECT COUNT(*) FROM (SELECT LOGDATE, TCHID FROM TCHLOG "
                                        "GROUP BY LOGDATE, TCHID HAVING COUNT(*) > 1)"));
        doubled.Execute();
        contents.doubled = doubled.Next() ? doubled.Value(0).toInt() : -1;
        return contents;
    }

private slots:
    void initTestCase() { QVERIFY(folder_.isValid()); }

    void cases_data() {
        QTest::addColumn<bool>("keyed");
        QTest::addColumn<QString>("loadPath");
        QTest::addColumn<int>("secondWaits"); // seconds the second load may wait

        QTest::newRow("keyed log, in bulk, the second waits") << true << "batched" << 120;
        QTest::newRow("log without a key, in bulk, the second waits") << false << "batched" << 120;
        QTest::newRow("log without a key, record by record") << false << "literal" << 120;
        QTest::newRow("log without a key, the second gives up") << false << "batched" << 1;
    }

    void cases() {
        QFETCH(bool, keyed);
        QFETCH(QString, loadPath);
        QFETCH(int, secondWaits);
        const TestDatabase database(school() +
                                    (keyed ? QString()
                                           : QStringLiteral("ALTER TABLE TCHLOG DROP CONSTRAINT "
                                                            "PK_TCHLOG;\n")));
        const QList<terminal::DeviceRecord> first = records(1, 15);
        const QList<terminal::DeviceRecord> second = records(8, 22);
        const QSet<QString> everything = keysOf(first) + keysOf(second);
        const QSet<QString> shared = keysOf(first) & keysOf(second);
        QVERIFY(!shared.isEmpty());

        // The first terminal answers slowly, so that its load holds the log for seconds.
        SimulatorProcess slowTerminal;
        const QString firstImage = WriteDeviceImage(folder_.filePath("first.txt"), first);
        QVERIFY2(slowTerminal.Start(QStringLiteral(SIMULATOR),
                                    TerminalArguments(firstImage, QLatin1String(kFirstTerminal)) +
                                        QStringList{"--delay", "400"}),
                 qPrintable(slowTerminal.Error()));
        SimulatorProcess otherTerminal;
        const QString secondImage = WriteDeviceImage(folder_.filePath("second.txt"), second);
        QVERIFY2(
            otherTerminal.Start(QStringLiteral(SIMULATOR),
                                TerminalArguments(secondImage, QLatin1String(kSecondTerminal))),
            qPrintable(otherTerminal.Error()));

        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const LoaderCopy office(folder_.filePath(tag + QStringLiteral("/office")));
        const LoaderCopy lab(folder_.filePath(tag + QStringLiteral("/lab")));
        // The office copy reaches the database through a relay that holds it inside its
        // transaction for a few seconds, well within its stall timeout.
        relay::LinkRelay officeLink(QStringLiteral("127.0.0.1"), 0, QStringLiteral("127.0.0.1"),
                                    3050);
        office.WriteSettings(database, QStringLiteral("[Database]\nLoadPath=%1\n").arg(loadPath),
                             QStringLiteral("127.0.0.1/%1").arg(officeLink.Port()));
        lab.WriteSettings(database, QStringLiteral("[Database]\nLoadPath=%1\nLockTimeout=%2\n")
                                        .arg(loadPath)
                                        .arg(secondWaits));

        pointConfigurationAt(database, kFirstTerminal);
        const std::unique_ptr<QProcess> officeRun = office.Start();
        // Its database steps done, the office copy reads its slow terminal. Its next call to
        // the server begins its transaction, which reserves the log; the one after that is
        // held.
        const std::optional<qint64> beforeRows = WaitForQuietLink(officeLink, 1000);
        QVERIFY(beforeRows);
        officeLink.FreezeAtRoundTrip(*beforeRows + 2, false);
        QVERIFY(WaitForLogReservation(database));
        // The office copy has read its configuration; the lab reads the other terminal.
        pointConfigurationAt(database, kSecondTerminal);
        LoaderCopy::Finished labDone;
        if (secondWaits > 1) {
            const std::unique_ptr<QProcess> labRun = lab.Start();
            // Time for the lab to read its terminal and to wait for the log; the office goes on.
            QThread::sleep(3);
            officeLink.Thaw();
            labDone = LoaderCopy::Wait(*labRun, 120000);
        } else {
            labDone = lab.Run();
            officeLink.Thaw();
        }
        const LoaderCopy::Finished officeDone = LoaderCopy::Wait(*officeRun, 120000);

        QCOMPARE(officeDone.exitCode, 0);
        QCOMPARE(officeDone.output.trimmed(),
                 QStringLiteral("records read %1, passed over 0, inserted %1, already present 0, "
                                "late 0, committed")
                     .arg(first.size()));
        if (secondWaits > 1) {
            QCOMPARE(labDone.exitCode, 0);
            QCOMPARE(labDone.output.trimmed(),
                     QStringLiteral("records read %1, passed over 0, inserted %2, already present "
                                    "%3, late 0, committed")
                         .arg(second.size())
                         .arg(second.size() - shared.size())
                         .arg(shared.size()));
        } else {
            QCOMPARE(labDone.exitCode, 2);
            QVERIFY2(labDone.errors.contains(
                         QStringLiteral("TCHLOG is in use by another transaction (another load may "
                                        "be running); gave up after waiting 1 s.")),
                     qPrintable(labDone.errors));
            QCOMPARE(teacherLog(database).keys, keysOf(first));
            // The next run loads what is missing.
            const LoaderCopy::Finished again = lab.Run();
            QCOMPARE(again.exitCode, 0);
            QVERIFY2(again.output.contains(QStringLiteral("inserted %1, already present %2")
                                               .arg(second.size() - shared.size())
                                               .arg(shared.size())),
                     qPrintable(again.output));
        }
        const LogContents log = teacherLog(database);
        QCOMPARE(log.doubled, 0);
        QCOMPARE(log.rows, everything.size());
        QCOMPARE(log.keys, everything);
    }

    // The school's own program writes the teacher log, one short transaction after another,
    // while a load reads a terminal that takes seconds to prepare its log: a write waits only
    // while the load writes its rows, never for the transfer.
    void schoolWritesWaitOnlyForTheRows_data() {
        QTest::addColumn<QString>("loadPath");
        QTest::newRow("in bulk") << "batched";
        QTest::newRow("record by record") << "literal";
    }

    void schoolWritesWaitOnlyForTheRows() {
        QFETCH(QString, loadPath);
        constexpr int kPrepareMs = 5000;
        const TestDatabase database(school());
        pointConfigurationAt(database, kFirstTerminal);
        const QList<terminal::DeviceRecord> list = records(11, 15);
        SimulatorProcess slowTerminal;
        const QString image = WriteDeviceImage(
            folder_.filePath(QStringLiteral("writers-%1.txt").arg(loadPath)), list);
        QVERIFY2(
            slowTerminal.Start(QStringLiteral(SIMULATOR),
                               TerminalArguments(image, QLatin1String(kFirstTerminal)) +
                                   QStringList{"--prepare-delay", QString::number(kPrepareMs)}),
            qPrintable(slowTerminal.Error()));
        const LoaderCopy office(folder_.filePath(QStringLiteral("writers-") + loadPath));
        office.WriteSettings(database, QStringLiteral("[Database]\nLoadPath=%1\n").arg(loadPath));

        const std::unique_ptr<db::Connection> schoolProgram = database.Connect();
        const db::TransactionOptions waitForTheLoad{std::chrono::seconds(60), {}};
        QElapsedTimer loading;
        loading.start();
        const std::unique_ptr<QProcess> load = office.Start();
        qint64 longestWrite = 0;
        int writes = 0;
        bool finished = false;
        while (!finished && loading.elapsed() < 120000) {
            QElapsedTimer write;
            write.start();
            schoolProgram->StartTransaction(waitForTheLoad);
            db::PreparedStatement insert(*schoolProgram,
                                         QStringLiteral("INSERT INTO TCHLOG (LOGDATE, TCHID, "
                                                        "LOGTYPE) VALUES (?, 'T01', 'O')"));
            insert.Execute({QVariant::fromValue(platform::DateTime::FromDateAndTime(
                QDate(2025, 1, 6), QTime(0, 0).addSecs(writes)))});
            schoolProgram->Commit();
            longestWrite = std::max(longestWrite, write.elapsed());
            ++writes;
            finished = load->waitForFinished(20) || load->state() == QProcess::NotRunning;
        }
        const qint64 loadMs = loading.elapsed();
        qInfo("load of %lld records: %lld ms, the terminal preparing its log for %d ms; %d writes "
              "of the school, the longest %lld ms",
              static_cast<long long>(list.size()), loadMs, kPrepareMs, writes, longestWrite);
        QVERIFY(finished);
        QCOMPARE(load->exitStatus(), QProcess::NormalExit);
        QCOMPARE(load->exitCode(), 0);
        QCOMPARE(QString::fromUtf8(load->readAllStandardOutput()).trimmed(),
                 QStringLiteral("records read %1, passed over 0, inserted %1, already present 0, "
                                "late 0, committed")
                     .arg(list.size()));
        QVERIFY2(loadMs >= kPrepareMs, qPrintable(QString::number(loadMs)));
        // The school wrote all along, and never waited for anything like the transfer.
        QVERIFY2(writes >= 20, qPrintable(QString::number(writes)));
        QVERIFY2(longestWrite < kPrepareMs / 2, qPrintable(QString::number(longestWrite)));
        QCOMPARE(teacherLog(database).rows, list.size() + writes);
    }
};

QTEST_GUILESS_MAIN(ConcurrentLoadsTest)
#include "tst_concurrent_loads.moc"
