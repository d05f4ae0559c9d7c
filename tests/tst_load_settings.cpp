// The database settings of the settings file: section [Database], read from real files. A value
// that is not what the loader takes must stop it with the file, the key and the value named,
// never fall back to a default unseen.

#include "data_row.h"
#include "db/load_settings.h"
#include "load/live_settings.h"
#include "platform/errors.h"
#include "test_helpers.h"

#include <QTemporaryDir>
#include <QTest>

using db::LoadPath;

// Every case writes its content to the same file name, loader.ini, in one temporary folder, and
// reads that file straight back.
class LoadSettingsTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    QString writeSettings(const QByteArray& content) {
        return WriteTestFile(folder_.filePath(QStringLiteral("loader.ini")), content);
    }

private slots:
    // All cases write into this folder, so a folder that could not be made fails here, before any
    // case runs.
    void initTestCase() { QVERIFY(folder_.isValid()); }

    void readsTheSection_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("path");
        QTest::addColumn<int>("lockSeconds");
        QTest::addColumn<int>("stallSeconds");

        // The data rows carry the path as an int, and readsTheSection compares it against
        // int(settings.path) the same way.
        const auto batched = int(LoadPath::Batched);
        const auto literal = int(LoadPath::Literal);
        // A [Terminal] section holding the same key names, so a row passes only if the reader
        // takes its values from [Database] alone; on its own it must give batched, 120 and 180.
        const QByteArray other = "[Terminal]\nLoadPath=literal\nLockTimeout=7\n";
        // clang-format off
        DataRow("no section: the defaults", other, batched, 120, 180);
        DataRow("empty section", other + "[Database]\n", batched, 120, 180);
        DataRow("everything set", other + "[Database]\nLoadPath=literal\nLockTimeout=30\nStallTimeout=600\n", literal, 30, 600);
        // Section and key names in another case, spaces around both sides of the '=' and a value
        // in capitals must all still be read.
        DataRow("names and values in any case", QByteArray("[database]\n loadpath = BATCHED \nlocktimeout=1\n"), batched, 1, 180);
        // The upper bounds themselves are taken; one past each, 32768 and 86401, is refused in
        // malformedValueIsAnInputError.
        DataRow("the highest values", QByteArray("[Database]\nLockTimeout=32767\nStallTimeout=86400\n"), batched, 32767, 86400);
        // An empty value counts as absent, so each of the three keys gives its default.
        DataRow("empty values are defaults", QByteArray("[Database]\nLoadPath=\nLockTimeout=\nStallTimeout=\n"), batched, 120, 180);
        // clang-format on
    }
    void readsTheSection() {
        QFETCH(QByteArray, content);
        QFETCH(int, path);
        QFETCH(int, lockSeconds);
        QFETCH(int, stallSeconds);

        const db::LoadSettings settings = db::ReadLoadSettings(writeSettings(content));
        QCOMPARE(int(settings.path), path);
        QCOMPARE(settings.lockTimeout.count(), lockSeconds);
        QCOMPARE(settings.stallTimeout.count(), stallSeconds);
    }

    // A settings file that does not exist is not an error: it gives the same defaults as an empty
    // section.
    void missingFileGivesDefaults() {
        const db::LoadSettings settings =
            db::ReadLoadSettings(folder_.filePath(QStringLiteral("absent.ini")));
        QCOMPARE(settings.path, LoadPath::Batched);
        QCOMPARE(settings.lockTimeout.count(), 120);
        QCOMPARE(settings.stallTimeout.count(), 180);
    }

    void malformedValueIsAnInputError_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("key");
        QTest::newRow("unknown path") << QByteArray("LoadPath=fast") << "LoadPath";
        QTest::newRow("no lock wait") << QByteArray("LockTimeout=0") << "LockTimeout";
        QTest::newRow("lock wait beyond its range")
            << QByteArray("LockTimeout=32768") << "LockTimeout";
        QTest::newRow("lock wait with a unit") << QByteArray("LockTimeout=30s") << "LockTimeout";
        QTest::newRow("negative stall") << QByteArray("StallTimeout=-5") << "StallTimeout";
        // The sign is refused even though 5 itself is in range, so the reader must check the
        // digits as written and not only the number they parse to.
        QTest::newRow("stall with a sign") << QByteArray("StallTimeout=+5") << "StallTimeout";
        QTest::newRow("stall over a day") << QByteArray("StallTimeout=86401") << "StallTimeout";
        QTest::newRow("stall as fraction") << QByteArray("StallTimeout=2.5") << "StallTimeout";
        // Likewise, 60 is in range, yet the leading zeros must make the value refused.
        QTest::newRow("stall of many digits")
            << QByteArray("StallTimeout=00000000000000000000060") << "StallTimeout";
    }
    void malformedValueIsAnInputError() {
        QFETCH(QByteArray, line);
        QFETCH(QString, key);
        // Only the one line sits under the section header, so the error can come from no other
        // key.
        const QString path = writeSettings("[Database]\n" + line + "\n");
        try {
            db::ReadLoadSettings(path);
            // Reaching this line means the reader returned a result instead of throwing.
            QFAIL("the malformed value was taken");
        } catch (const platform::InputError& error) {
            // The value is all that follows the first '=', for example 30s from LockTimeout=30s;
            // the error must name it together with the key, the file path and the section.
            const QString value = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
            QVERIFY2(error.text().contains(key) && error.text().contains(value) &&
                         error.text().contains(path) &&
                         error.text().contains(QLatin1String("[Database]")),
                     qPrintable(error.text()));
        }
    }

    // Section [Live] of live mode: its defaults, its ranges, and its values refused as the
    // other sections refuse theirs.
    void readsTheLiveSection_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("reconcileMinutes");
        QTest::addColumn<int>("silenceSeconds");
        // A [Live] key name placed under [Database] must not be read as a live setting, so this
        // row still gives 60 and 30.
        const QByteArray other = "[Database]\nReconcileMinutes=5\n";
        // clang-format off
        DataRow("no section: the defaults", other, 60, 30);
        DataRow("empty values are defaults", QByteArray("[Live]\nReconcileMinutes=\nSilenceSeconds=\n"), 60, 30);
        // The lowest values taken are 1 minute and 5 seconds; 0 and 4 are refused in
        // malformedLiveValueIsAnInputError.
        DataRow("the lowest values", QByteArray("[Live]\nReconcileMinutes=1\nSilenceSeconds=5\n"), 1, 5);
        // The highest are 1440 minutes and 3600 seconds; 1441 and 3601 are refused. This row also
        // checks a lower-case section, lower-case key and padded value.
        DataRow("the highest values", QByteArray("[live]\n reconcileminutes = 1440 \nSilenceSeconds=3600\n"), 1440, 3600);
        // clang-format on
    }
    void readsTheLiveSection() {
        QFETCH(QByteArray, content);
        QFETCH(int, reconcileMinutes);
        QFETCH(int, silenceSeconds);
        const load::LiveSettings settings = load::ReadLiveSettings(writeSettings(content));
        QCOMPARE(settings.reconcileMinutes, reconcileMinutes);
        QCOMPARE(settings.silenceSeconds, silenceSeconds);
    }

    void malformedLiveValueIsAnInputError_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("key");
        // clang-format off
        DataRow("no reconciliation", QByteArray("ReconcileMinutes=0"), QStringLiteral("ReconcileMinutes"));
        DataRow("reconciliation over a day", QByteArray("ReconcileMinutes=1441"), QStringLiteral("ReconcileMinutes"));
        DataRow("reconciliation with a unit", QByteArray("ReconcileMinutes=60m"), QStringLiteral("ReconcileMinutes"));
        DataRow("silence too short", QByteArray("SilenceSeconds=4"), QStringLiteral("SilenceSeconds"));
        DataRow("silence over an hour", QByteArray("SilenceSeconds=3601"), QStringLiteral("SilenceSeconds"));
        DataRow("negative silence", QByteArray("SilenceSeconds=-30"), QStringLiteral("SilenceSeconds"));
        // clang-format on
    }
    void malformedLiveValueIsAnInputError() {
        QFETCH(QByteArray, line);
        QFETCH(QString, key);
        const QString path = writeSettings("[Live]\n" + line + "\n");
        try {
            load::ReadLiveSettings(path);
            QFAIL("the malformed value was taken");
        } catch (const platform::InputError& error) {
            const QString value = QString::fromUtf8(line.mid(line.indexOf('=') + 1));
            // Unlike the [Database] check, key and value must appear joined as they were written,
            // for example ReconcileMinutes=60m.
            QVERIFY2(error.text().contains(key + QLatin1Char('=') + value) &&
                         error.text().contains(path) &&
                         error.text().contains(QLatin1String("[Live]")),
                     qPrintable(error.text()));
        }
    }
};

// The settings are read without any window, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(LoadSettingsTest)
#include "tst_load_settings.moc"
