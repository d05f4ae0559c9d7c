// The language setting over a whole run of the real program: read before anything else
// starts and stored again on every way the program ends.

#include "app/check_previous.h"
#include "platform/instance_block.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {

// Bound on one run of the copied program; a row whose run takes longer fails at waitForFinished.
constexpr int kRunTimeoutMs = 60000;

// Admitted lets the run go on, Refused makes another copy seem to be running by holding its
// instance block, and GuardFailed gives the run a runtime folder where no block can be made.
enum class Ending { Admitted, Refused, GuardFailed };

} // namespace

// Registers Ending with Qt's meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(Ending)

class TranslatorStartupTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    // The block name the test holds is taken from this same path the run is started from, so both
    // refer to one block.
    QString program_;

    // Where the run keeps its settings under a given XDG config folder; the test writes the
    // starting value here and reads the stored one back.
    QString settingsPath(const QString& config) const {
        return config + QStringLiteral("/VELMORA/attendance-loader.conf");
    }

private slots:
    // Runs once before any row; every row then starts the same copy in the temporary folder, made
    // from the build-time LOADER_EXECUTABLE.
    void initTestCase() {
        QVERIFY(folder_.isValid());
        program_ = folder_.filePath(QStringLiteral("attendance-loader"));
        QVERIFY(QFile::copy(QStringLiteral(LOADER_EXECUTABLE), program_));
    }

    // Each row gives the LanguageID written before the run (empty: no settings file at all), how
    // the run ends, the exit code expected, and the LanguageID expected in the file afterwards;
    // with no file the expected value is 0.
    void languageStoredAtTheEnd_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<Ending>("ending");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<int>("language");
        // Admitted without a display or a database, the run reports the database on standard
        // error and ends with 2.
        QTest::newRow("first run") << QByteArray() << Ending::Admitted << 2 << 0;
        QTest::newRow("Chinese kept") << QByteArray("1") << Ending::Admitted << 2 << 1;
        QTest::newRow("refused start") << QByteArray() << Ending::Refused << 0 << 0;
        QTest::newRow("refused start, Malay kept") << QByteArray("2") << Ending::Refused << 0 << 2;
        QTest::newRow("guard failed") << QByteArray() << Ending::GuardFailed << 1 << 0;
        QTest::newRow("guard failed, Chinese kept")
            << QByteArray("1") << Ending::GuardFailed << 1 << 1;
    }

    void languageStoredAtTheEnd() {
        QFETCH(QByteArray, stored);
        QFETCH(Ending, ending);
        QFETCH(int, exitCode);
        QFETCH(int, language);
        // A fresh HOME and runtime folder per row, so no settings file or instance block carries
        // over from one row to the next.
        QTemporaryDir home;
        QTemporaryDir runtime;
        const QString config = home.filePath(QStringLiteral(".config"));
        const QString settings = settingsPath(config);
        // Back-dating the file five years lets the end check tell a rewrite from an untouched
        // file: its new time must be more than a day after longAgo.
        const QDateTime longAgo = QDateTime::currentDateTime().addYears(-5);
        if (!stored.isEmpty()) {
            QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
            QFile file(settings);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Default]\nLanguageID=" + stored + "\n");
            QVERIFY(file.flush());
            // Set after the flush, so no data written later moves the time back to now.
            QVERIFY(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
        }

        // A copy that runs: this test holds the program's block as that copy would.
        std::optional<platform::InstanceBlock> running;
        // For Refused the test creates the block itself, in the same runtime folder the run will
        // be given, and records one running instance there.
        if (ending == Ending::Refused) {
            // qputenv sets it for this process, so the block opened here lands where the run will
            // look for it.
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
            running.emplace(InstanceBlockName(program_));
            QCOMPARE(running->Open(), platform::InstanceBlock::OpenResult::Created);
            running->SetInstanceCount(1);
            running->EndUpdate();
        }

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With no display variables the run has no display, the condition the exit code 2 of the
        // Admitted rows assumes.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(QLatin1String(name));
        }
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        // The run history goes to the home of the test.
        env.remove(QStringLiteral("STATE_DIRECTORY"));
        env.remove(QStringLiteral("XDG_STATE_HOME"));
        // /dev/null is not a directory, so a GuardFailed run cannot create anything in its runtime
        // folder.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                   ending == Ending::GuardFailed ? QStringLiteral("/dev/null") : runtime.path());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program_, {});
        QVERIFY(process.waitForFinished(kRunTimeoutMs));
        // Standard error is read before the checks so that each failure message below can show it.
        const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QVERIFY2(process.exitCode() == exitCode, qPrintable(errors));

        QFile file(settings);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(errors));
        // The whole file must be exactly this one group and one key, with the expected number as
        // the value.
        QCOMPARE(QString::fromUtf8(file.readAll()),
                 QStringLiteral("[Default]\nLanguageID=%1\n").arg(language));
        // Written, not merely left as it was.
        QVERIFY(QFileInfo(settings).lastModified() > longAgo.addDays(1));
        // A refused run must leave the count of the block the test holds at 1, as it found it.
        if (running) {
            QCOMPARE(running->InstanceCount(), 1);
        }
    }
};

QTEST_MAIN(TranslatorStartupTest)
#include "tst_translator_startup.moc"
