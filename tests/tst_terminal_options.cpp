// The terminal options of the settings file: section [Terminal], read from real files.

#include "data_row.h"
#include "platform/errors.h"
#include "terminal/network/terminal_options.h"
#include "test_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using terminal::TerminalOptions;
using terminal::TerminalTransport;

// Each test writes the settings it needs into loader.ini inside one temporary folder that lives as
// long as this object, then hands that file's path to the reader under test, so every case reads a
// real file from disk.
class TerminalOptionsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    // All cases share this one file name, and each case writes before it reads; the returned path
    // is what the readers are given and what error texts must quote.
    QString writeSettings(const QByteArray& content) {
        return WriteTestFile(folder_.filePath(QStringLiteral("loader.ini")), content);
    }

private slots:
    // Runs once before any case; without a usable folder, every path built from it would point
    // nowhere and each case would fail for that reason alone.
    void initTestCase() { QVERIFY(folder_.isValid()); }

    // The key column is qint64 so that it can hold both the marker -1 for no key and every 32-bit
    // key up to 4294967295.
    void readsTheSection_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("commKey"); // -1: none
        QTest::addColumn<int>("transport");
        QTest::addColumn<bool>("clear");

        // Enum values are stored as int because the column is declared int; the test body casts
        // the value it reads the same way before comparing.
        const auto automatic = int(TerminalTransport::Auto);
        const auto tcp = int(TerminalTransport::Tcp);
        const auto udp = int(TerminalTransport::Udp);
        // Put ahead of the Terminal section so the rows show that another section's keys are
        // skipped and not mistaken for terminal keys.
        const QByteArray other = "[Company List]\nSchool=a:b\n";
        // clang-format off
        DataRow("no section", other, qint64(-1), automatic, false);
        DataRow("empty section", other + "[Terminal]\n", qint64(-1), automatic, false);
        DataRow("everything set", other + "[Terminal]\nCommKey=123456\nTransport=udp\nClearAfterLoad=1\n", qint64(123456), udp, true);
        // Section and key names match whatever their case, blanks around names and values are
        // dropped, and 0 is a key of its own, distinct from no key.
        DataRow("names in any case, blanks around", QByteArray("[terminal]\n commkey = 0 \nTRANSPORT = TCP\nclearafterload=0\n"), qint64(0), tcp, false);
        // The largest 32-bit value; one more, 4294967296, is refused in the malformed rows below.
        DataRow("largest key", QByteArray("[Terminal]\nCommKey=4294967295\n"), qint64(4294967295LL), automatic, false);
        DataRow("auto by name", QByteArray("[Terminal]\nTransport=Auto\n"), qint64(-1), automatic, false);
        // A key that is present but empty reads as if it were absent, not as an error.
        DataRow("empty values are defaults", QByteArray("[Terminal]\nCommKey=\nTransport=\nClearAfterLoad=\n"), qint64(-1), automatic, false);
        // clang-format on
    }
    void readsTheSection() {
        QFETCH(QByteArray, content);
        QFETCH(qint64, commKey);
        QFETCH(int, transport);
        QFETCH(bool, clear);

        const TerminalOptions options = terminal::ReadTerminalOptions(writeSettings(content));
        // A key must be present exactly when the row expects one, so a reader that returned 0 for
        // an absent key would fail here.
        QCOMPARE(options.commKey.has_value(), commKey >= 0);
        if (commKey >= 0) {
            // Widened to qint64 so it compares with the column even at 4294967295.
            QCOMPARE(qint64(*options.commKey), commKey);
        }
        QCOMPARE(int(options.transport), transport);
        QCOMPARE(options.clearAfterLoad, clear);
    }

    // A settings file that does not exist is not an error: the reader falls back to no key, Auto
    // transport and no clearing.
    void missingFileGivesDefaults() {
        const TerminalOptions options =
            terminal::ReadTerminalOptions(folder_.filePath(QStringLiteral("absent.ini")));
        QVERIFY(!options.commKey.has_value());
        QCOMPARE(options.transport, TerminalTransport::Auto);
        QVERIFY(!options.clearAfterLoad);
    }

    // The clock keys of the same section: a warning limit in minutes and whether the clock is
    // set after a load.
    void readsTheClockKeys_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("maxSkewMinutes");
        QTest::addColumn<bool>("setClock");
        // When the keys are absent, the limit is 5 minutes and the clock is not set.
        QTest::newRow("no section") << QByteArray("[Company List]\nSchool=a:b\n") << 5 << false;
        QTest::newRow("other keys only")
            << QByteArray("[Terminal]\nTransport=udp\nClearAfterLoad=1\n") << 5 << false;
        QTest::newRow("both set") << QByteArray("[Terminal]\nMaxClockSkew=10\nSetClock=1\n") << 10
                                  << true;
        QTest::newRow("a minute, names in any case")
            << QByteArray("[terminal]\nmaxclockskew = 1\nsetclock=0\n") << 1 << false;
        // 1440 minutes is 24 × 60, the top of the range taken; 1441 is refused below, as is 0.
        QTest::newRow("a day") << QByteArray("[Terminal]\nMaxClockSkew=1440\n") << 1440 << false;
        QTest::newRow("empty values are defaults")
            << QByteArray("[Terminal]\nMaxClockSkew=\nSetClock=\n") << 5 << false;
    }
    void readsTheClockKeys() {
        QFETCH(QByteArray, content);
        QFETCH(int, maxSkewMinutes);
        QFETCH(bool, setClock);
        // The clock keys come from their own reader, which opens the same file and reads the same
        // section.
        const terminal::ClockOptions options = terminal::ReadClockOptions(writeSettings(content));
        QCOMPARE(options.maxSkewMinutes, maxSkewMinutes);
        QCOMPARE(options.setClock, setClock);
    }

    // The keys for terminals as they are in the field: how long one may take to prepare its
    // log, how its 16-byte records are read, and how full its log may be before it is told.
    void readsTheFieldKeys_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("prepareSeconds");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("warnLogFull");
        const int verifyFirst = int(terminal::network::Record16Order::VerifyFirst);
        const int stateFirst = int(terminal::network::Record16Order::StateFirst);
        // clang-format off
        DataRow("defaults", QByteArray("[Terminal]\nTransport=udp\n"), 60, verifyFirst, 80);
        // Order names match whatever their case, as the next row's Verify-First shows.
        DataRow("everything set", QByteArray("[Terminal]\nPrepareTimeout=20\nRecord16Order=state-first\nWarnLogFull=95\n"), 20, stateFirst, 95);
        DataRow("lowest", QByteArray("[Terminal]\nPrepareTimeout=1\nRecord16Order=Verify-First\nWarnLogFull=1\n"), 1, verifyFirst, 1);
        // 600 seconds, ten minutes, is the longest prepare time taken, and 100 is the highest fill
        // level; one more of each is refused below.
        DataRow("highest", QByteArray("[Terminal]\nPrepareTimeout=600\nWarnLogFull=100\n"), 600, verifyFirst, 100);
        DataRow("empty values are defaults", QByteArray("[Terminal]\nPrepareTimeout=\nRecord16Order=\nWarnLogFull=\n"), 60, verifyFirst, 80);
        // clang-format on
    }
    void readsTheFieldKeys() {
        QFETCH(QByteArray, content);
        QFETCH(int, prepareSeconds);
        QFETCH(int, order);
        QFETCH(int, warnLogFull);
        const QString path = writeSettings(content);
        const TerminalOptions options = terminal::ReadTerminalOptions(path);
        // The timeout is kept in milliseconds: a row of 20 seconds expects 20000 ms.
        QCOMPARE(options.prepareTimeout, std::chrono::milliseconds(prepareSeconds * 1000));
        QCOMPARE(int(options.record16Order), order);
        // The fill level is not a field of TerminalOptions; it has a reader of its own that takes
        // the path.
        QCOMPARE(terminal::ReadWarnLogFull(path), warnLogFull);
    }

    // Each row is one key=value line, which the test writes under a [Terminal] header, and the key
    // the error text has to name.
    void malformedValueIsAnInputError_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("key");
        QTest::newRow("key with letters") << QByteArray("CommKey=12ab") << "CommKey";
        QTest::newRow("negative key") << QByteArray("CommKey=-1") << "CommKey";
        QTest::newRow("key beyond 32 bits") << QByteArray("CommKey=4294967296") << "CommKey";
        // An explicit plus sign is refused like a minus sign: a key must be digits only.
        QTest::newRow("key with sign") << QByteArray("CommKey=+5") << "CommKey";
        QTest::newRow("unknown transport") << QByteArray("Transport=serial") << "Transport";
        QTest::newRow("clear as word") << QByteArray("ClearAfterLoad=yes") << "ClearAfterLoad";
        QTest::newRow("clear as 2") << QByteArray("ClearAfterLoad=2") << "ClearAfterLoad";
        QTest::newRow("skew with a unit") << QByteArray("MaxClockSkew=5min") << "MaxClockSkew";
        QTest::newRow("negative skew") << QByteArray("MaxClockSkew=-1") << "MaxClockSkew";
        QTest::newRow("no skew") << QByteArray("MaxClockSkew=0") << "MaxClockSkew";
        QTest::newRow("skew over a day") << QByteArray("MaxClockSkew=1441") << "MaxClockSkew";
        QTest::newRow("skew as fraction") << QByteArray("MaxClockSkew=2.5") << "MaxClockSkew";
        QTest::newRow("set clock as word") << QByteArray("SetClock=on") << "SetClock";
        QTest::newRow("no prepare time") << QByteArray("PrepareTimeout=0") << "PrepareTimeout";
        QTest::newRow("prepare over ten minutes")
            << QByteArray("PrepareTimeout=601") << "PrepareTimeout";
        QTest::newRow("prepare with a unit")
            << QByteArray("PrepareTimeout=60s") << "PrepareTimeout";
        QTest::newRow("unknown order") << QByteArray("Record16Order=state") << "Record16Order";
        QTest::newRow("no fill level") << QByteArray("WarnLogFull=0") << "WarnLogFull";
        QTest::newRow("fill over 100") << QByteArray("WarnLogFull=101") << "WarnLogFull";
        QTest::newRow("fill as percent") << QByteArray("WarnLogFull=80%") << "WarnLogFull";
    }
    void malformedValueIsAnInputError() {
        QFETCH(QByteArray, line);
        QFETCH(QString, key);
        // The file holds only the Terminal header and the malformed line, so no other key can
        // raise the error first.
        const QString path = writeSettings("[Terminal]\n" + line + "\n");
        try {
            // The row's key picks the reader that owns it: MaxClockSkew and SetClock both contain
            // "Clock" and go to the clock reader, WarnLogFull goes to its own reader, and every
            // other key goes to ReadTerminalOptions.
            if (key.contains(QLatin1String("Clock"))) {
                terminal::ReadClockOptions(path);
            } else if (key == u"WarnLogFull") {
                terminal::ReadWarnLogFull(path);
            } else {
                terminal::ReadTerminalOptions(path);
            }
            // Reached only if the reader returned normally, which means it accepted the value.
            QFAIL("the malformed value was taken");
        } catch (const platform::InputError& error) {
            // The value is the text after the first '=': for "CommKey=12ab" it is "12ab".
            const QString value = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
            // The error must name the key, quote the refused value and give the file's path, so a
            // user can find the line to correct; the text is printed when the check fails.
            QVERIFY2(error.text().contains(key) && error.text().contains(value) &&
                         error.text().contains(path),
                     qPrintable(error.text()));
        }
    }
};

// Builds a main that runs the private slots of this class as tests, without a GUI application.
QTEST_GUILESS_MAIN(TerminalOptionsTest)
#include "tst_terminal_options.moc"
