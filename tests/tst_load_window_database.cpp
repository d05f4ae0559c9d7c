// The load window's creation on a real database: the connection from the settings file,
// the configuration row and the terminal address, the insert statement and the datasets,
// and what the user sees when the connection or the schema is wrong (the database layer
// raises; the window's step shows the fixed message and logs the database's reason).

#include "app/database_steps.h"
#include "app/frm_autoload.h"
#include "captured_log.h"
#include "data_row.h"
#include "db/connect_database.h"
#include "db/connection.h"
#include "db/connection_logon.h"
#include "db/connection_settings.h"
#include "db/memory_set.h"
#include "db/query.h"
#include "db/statement.h"
#include "db/table.h"
#include "firebird_fixture.h"
#include "platform/message_boxes.h"
#include "terminal/simulated_terminal.h"
#include "test_helpers.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

const char* const kTeachers = R"(
INSERT INTO TEACHER (CODE, SESSION, AXENRLNO) VALUES ('T01', 'PAGI', 1);
INSERT INTO TCHSESS (CODE) VALUES ('PAGI');
)";

// These cases end before the download; a terminal that never answers shows if one is reached.
terminal::TerminalFactory noTerminal() {
    return [] {
        auto simulated =
            std::make_unique<terminal::SimulatedTerminal>(QList<terminal::DeviceRecord>{});
        simulated->faults.connectErrorCode = -99;
        return simulated;
    };
}

} // namespace

class LoadWindowDatabaseTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    std::unique_ptr<TestDatabase> database_;

    // A settings file as a user writes it: the server in the Windows network form and the
    // password scrambled by our tool's rules.
    QString writeSettings(const QString& schooldb, const QString& password) const {
        QRandomGenerator random(7);
        QString path = folder_.filePath(QStringLiteral("attendance-loader.ini"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return {};
        }
        file.write(
            QStringLiteral("[Company List]\r\nSchooldb=%1\r\n\r\n[DEFAULT]\r\nSYSDBA=%2\r\n")
                .arg(schooldb, db::QuotedSettingsValue(db::ScramblePassword(password, random)))
                .toUtf8());
        KeepSettingsPrivate(path);
        return path;
    }

    QString goodSettings() const {
        return writeSettings(QStringLiteral("\\\\localhost\\fb;") + database_->Path(),
                             firebird::Password());
    }

private slots:
    void initTestCase() {
        QVERIFY(folder_.isValid());
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kTeachers));
    }

    void cleanupTestCase() { database_.reset(); }

    // Steps 3 to 9 on the database: connected, the first configuration row's address in the
    // box, the insert statement built from the table, the run's datasets open and the others
    // closed; the Close button closes them all.
    void creationOpensTheRunsDataSets() {
        database_->Execute(QStringLiteral(
            "DELETE FROM SYSCONFIG;"
            "INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT) VALUES ('10.0.0.5', '10.0.0.9');"
            "INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT) VALUES ('10.0.0.6', '10.0.0.7');"));
        DatabaseSteps steps(goodSettings(), noTerminal());
        platform::MessageBoxes boxes = UnattendedBoxes();
        auto* window = new TfrmAutoload(steps, boxes);
        window->FormCreate();

        QVERIFY(window->findChild<db::Connection*>(QStringLiteral("db"))->Connected());
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("edtAXIPAddr"))->text(),
                 QStringLiteral("10.0.0.5"));
        QCOMPARE(window->findChild<db::Statement*>(QStringLiteral("sqlInsLog"))->SQL(),
                 QStringLiteral("INSERT INTO TchLog (LOGDATE,TCHID,LOGTYPE,REMARK) VALUES "
                                "(:LOGDATE,:TCHID,:LOGTYPE,:REMARK)"));
        const QStringList open{"tblSysCnf", "sqlTch", "tblTchSess", "tblSign"};
        const QStringList closed{"tblTchLog", "tblTchAbs", "sqlTchLog"};
        for (const QString& name : open) {
            QVERIFY2(window->findChild<platform::DataSet*>(name)->Active(), qPrintable(name));
        }
        for (const QString& name : closed) {
            QVERIFY2(!window->findChild<platform::DataSet*>(name)->Active(), qPrintable(name));
        }
        QCOMPARE(window->findChild<db::Query*>(QStringLiteral("sqlTch"))->RecordCount(), 1);

        window->show();
        QList<QPointer<platform::DataSet>> dataSets;
        for (platform::DataSet* dataSet : window->findChildren<platform::DataSet*>()) {
            dataSets.append(dataSet);
        }
        QCOMPARE(dataSets.size(), open.size() + closed.size());
        QPointer<TfrmAutoload> guard(window);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("btnClose")),
                          Qt::LeftButton);
        for (const QPointer<platform::DataSet>& dataSet : dataSets) {
            QVERIFY(dataSet.isNull() || !dataSet->Active());
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
    }

    // The address box gets AXIPADDR when it holds any text, else AXIPADDRT, as the columns
    // give them, blanks included.
    void addressComesFromTheConfigurationRow_data() {
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("address");
        QTest::newRow("both set") << "'10.0.0.5', '10.0.0.9'"
                                  << "10.0.0.5";
        QTest::newRow("first empty") << "'', '10.0.0.9'"
                                     << "10.0.0.9";
        QTest::newRow("first null") << "NULL, '10.0.0.9'"
                                    << "10.0.0.9";
        QTest::newRow("blanks kept") << "' 10.0.0.5 ', '10.0.0.9'"
                                     << " 10.0.0.5 ";
        QTest::newRow("a blank is a text") << "' ', '10.0.0.9'"
                                           << " ";
        QTest::newRow("both empty") << "'', NULL"
                                    << "";
    }

    void addressComesFromTheConfigurationRow() {
        QFETCH(QString, values);
        QFETCH(QString, address);
        database_->Execute(
            QStringLiteral("DELETE FROM SYSCONFIG;"
                           "INSERT INTO SYSCONFIG (AXIPADDR, AXIPADDRT) VALUES (%1);")
                .arg(values));
        DatabaseSteps steps(goodSettings(), noTerminal());
        platform::MessageBoxes boxes = UnattendedBoxes();
        TfrmAutoload window(steps, boxes);
        window.FormCreate();
        QCOMPARE(window.findChild<QLineEdit*>(QStringLiteral("edtAXIPAddr"))->text(), address);
    }

    // A configuration table without a row names no terminal: the load stops with a message
    // that says so, before any terminal is called.
    void emptyConfigurationStopsCreation() {
        database_->Execute(QStringLiteral("DELETE FROM SYSCONFIG;"));
        DatabaseSteps steps(goodSettings(), noTerminal());
        platform::MessageBoxes boxes = UnattendedBoxes();
        TfrmAutoload window(steps, boxes);
        window.FormCreate();
        QCOMPARE(ShownTexts(boxes),
                 QStringList{"The configuration table SYSCONFIG holds no row, so the terminal's "
                             "address (AXIPADDR or AXIPADDRT) is not known; nothing was loaded."});
        QVERIFY(!window.CreationCompleted());
    }

    // A connection that cannot be made: the fixed message, the database's reason on standard
    // error, a closed connection, and then the error of the first step that needs it.
    void connectionFailures_data() {
        QTest::addColumn<QString>("schooldb");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reason");
        // clang-format off
        DataRow("wrong password", "\\\\localhost\\fb;%1", "wrong", "password");
        DataRow("wrong path", "\\\\localhost\\fb;/var/lib/firebird/3.0/data/none.fdb", "%p", "none.fdb");
        DataRow("no server", "\\\\127.0.0.2\\fb;%1", "%p", "127.0.0.2");
        DataRow("empty settings", "", "", "cannot connect to");
        // clang-format on
    }

    void connectionFailures() {
        QFETCH(QString, schooldb);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        const QString settings =
            writeSettings(schooldb.replace(QStringLiteral("%1"), database_->Path()),
                          password == QStringLiteral("%p") ? firebird::Password() : password);
        DatabaseSteps steps(settings, noTerminal());
        platform::MessageBoxes boxes = UnattendedBoxes();
        TfrmAutoload window(steps, boxes);
        const CapturedLog log;
        window.FormCreate();
        QCOMPARE(ShownTexts(boxes),
                 (QStringList{"Server I/P or Path Error!", "The database is not connected."}));
        QVERIFY(!window.findChild<db::Connection*>(QStringLiteral("db"))->Connected());
        // One warning of the window's step: the database's reason, in the program's words.
        const QStringList warnings = log.Of(QStringLiteral("loader.app"), QtWarningMsg);
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().startsWith(QStringLiteral("cannot connect to ")),
                 qPrintable(warnings.first()));
        QVERIFY2(warnings.first().contains(reason, Qt::CaseInsensitive),
                 qPrintable(warnings.first()));
        QVERIFY(!log.Text().contains(firebird::Password()));
        QVERIFY(!window.CreationCompleted());
    }

    // The database layer shows nothing of its own: a connection that cannot be made is its
    // error, naming the database and giving the database's reason and error number, and the
    // connection stays closed.
    void databaseLayerRaisesAFailedConnection() {
        const QString settings = writeSettings(
            QStringLiteral("\\\\localhost\\fb;") + database_->Path(), QStringLiteral("Wr0ng-pw"));
        db::Connection connection(nullptr);
        const CapturedLog log;
        try {
            db::ConnectDatabase(connection, settings);
            QFAIL("connected with a wrong password");
        } catch (const platform::DatabaseError& error) {
            QVERIFY2(error.text().startsWith(QStringLiteral("cannot connect to localhost:") +
                                             database_->Path() + QStringLiteral(": ")),
                     qPrintable(error.text()));
            QVERIFY2(error.text().contains(QStringLiteral("password"), Qt::CaseInsensitive),
                     qPrintable(error.text()));
            QVERIFY(error.code() != 0);
            QVERIFY(!error.text().contains(QStringLiteral("Wr0ng-pw")));
        }
        QVERIFY(!connection.Connected());
        QCOMPARE(log.Text(), QString());
    }

    void schemaWithoutADeclaredColumnStopsCreation() {
        TestDatabase altered(QStringLiteral("ALTER TABLE SYSCONFIG DROP AXFACEID;"));
        DatabaseSteps steps(writeSettings(QStringLiteral("\\\\localhost\\fb;") + altered.Path(),
                                          firebird::Password()),
                            noTerminal());
        platform::MessageBoxes boxes = UnattendedBoxes();
        {
            TfrmAutoload window(steps, boxes);
            window.FormCreate();
            QCOMPARE(ShownTexts(boxes), QStringList{"Table SYSCONFIG has no column AXFACEID."});
            QVERIFY(!window.CreationCompleted());
        }
    }
};

QTEST_MAIN(LoadWindowDatabaseTest)
#include "tst_load_window_database.moc"
