// What the user is told and how: message boxes (the error box's punctuation, real modal boxes
// answered by a key, the unattended form that writes to standard error and never waits, each
// run's own record), the guard of the entry points that shows an error or carries it back to
// the code that raised the event, and the program's diagnostics categories and their lines.

#include "app/app_logging.h"
#include "common/common_logging.h"
#include "data_row.h"
#include "db/db_logging.h"
#include "load/load_logging.h"
#include "platform/event_entry.h"
#include "platform/message_boxes.h"
#include "platform/platform_logging.h"
#include "platform/silent_abort.h"
#include "terminal/terminal_logging.h"
#include "test_helpers.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

namespace {

using Raise = std::function<void()>;

// What a handler raises, by name: nothing, each kind of the program's errors, an error of
// the standard library, and something that is no exception class at all.
Raise raising(const QString& what) {
    if (what == QLatin1String("database error")) {
        return [] { throw platform::DatabaseError(QStringLiteral("Table unknown SYSCONFIG"), 7); };
    }
    if (what == QLatin1String("terminal error")) {
        return [] { throw platform::TerminalError(QStringLiteral("No answer from 10.0.0.5")); };
    }
    if (what == QLatin1String("silent abort")) {
        return [] { throw platform::SilentAbort(); };
    }
    if (what == QLatin1String("standard error")) {
        return [] { throw std::out_of_range("index 3 past the end"); };
    }
    if (what == QLatin1String("no exception class")) {
        return [] { throw 42; };
    }
    return [] {};
}

// The kind of error a call raises, by name, and its text.
std::pair<QString, QString> raisedBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::SilentAbort& error) {
        return {QStringLiteral("silent abort"), error.text()};
    } catch (const platform::DatabaseError& error) {
        return {QStringLiteral("database error %1").arg(error.code()), error.text()};
    } catch (const platform::TerminalError& error) {
        return {QStringLiteral("terminal error"), error.text()};
    } catch (const std::exception& error) {
        return {QStringLiteral("standard error"), QString::fromUtf8(error.what())};
    } catch (...) {
        return {QStringLiteral("no exception class"), QString()};
    }
    return {};
}

} // namespace

class MessageBoxesTest : public QObject {
    Q_OBJECT

    static platform::MessageBoxes unattended() {
        return {platform::MessageMode::Unattended, QStringLiteral("Loadtch")};
    }

    using CategoryOf = const QLoggingCategory& (*)();
    static const QList<std::pair<const char*, CategoryOf>>& categories() {
        static const QList<std::pair<const char*, CategoryOf>> all{
            {"loader.app", &lcApp},
            {"loader.db", &db::lcDb},
            {"loader.db.store", &db::lcDbStore},
            {"loader.platform", &platform::lcPlatform},
            {"loader.run", &load::lcRun},
            {"loader.terminal", &terminal::lcTerminal},
            {"loader.translator", &Translat::lcTranslator},
        };
        return all;
    }

private slots:
    void errorTextGetsAClosingFullStop_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Table unknown"
                                << "Table unknown.";
        QTest::newRow("digit") << "Error code 335544344"
                               << "Error code 335544344.";
        QTest::newRow("slash, just above the stop") << "path a/"
                                                    << "path a/.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("hyphen, just below") << "dash -"
                                            << "dash -";
        QTest::newRow("exclamation") << "Stop!"
                                     << "Stop!";
        QTest::newRow("parenthesis") << "(lost)"
                                     << "(lost)";
        QTest::newRow("blank") << "trailing "
                               << "trailing ";
        QTest::newRow("non-ASCII letter")
            << QString::fromUtf8("Jalan Ampang é") << QString::fromUtf8("Jalan Ampang é.");
        QTest::newRow("empty") << ""
                               << "";
    }

    void errorTextGetsAClosingFullStop() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(platform::WithClosingFullStop(text), shown);
    }

    // A scheduler's run: every box becomes one line on standard error, in order, and the
    // call returns at once.
    void unattendedBoxesGoToStandardErrorWithoutWaiting() {
        platform::MessageBoxes boxes = unattended();
        CapturedStandardError captured;
        boxes.ShowMessage(QStringLiteral("Server I/P or Path Error!"));
        boxes.ShowError(QStringLiteral("Table unknown SYSCONFIG"));
        QCOMPARE(captured.Text(), QStringLiteral("Loadtch: Server I/P or Path Error!\n"
                                                 "Loadtch: Table unknown SYSCONFIG.\n"));
        const QList<platform::ShownMessage> shown = boxes.Shown();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).kind, platform::MessageKind::Message);
        QCOMPARE(shown.at(1).kind, platform::MessageKind::Error);
        QCOMPARE(shown.at(1).text, QStringLiteral("Table unknown SYSCONFIG."));
    }

    // Unattended, a notice is written down like any box, and a question is written down and
    // answered No: nobody is there to agree to what it asks.
    void unattendedNoticesAndQuestions() {
        platform::MessageBoxes boxes = unattended();
        CapturedStandardError captured;
        boxes.ShowInformation(QStringLiteral("You have no rights to add record !"));
        QVERIFY(!boxes.Confirm(QStringLiteral("Delete Record ?")));
        QVERIFY(!boxes.Confirm(QStringLiteral("Delete record?"), platform::ConfirmButtons::YesNo));
        QCOMPARE(captured.Text(), QStringLiteral("Loadtch: You have no rights to add record !\n"
                                                 "Loadtch: Delete Record ?\n"
                                                 "Loadtch: Delete record?\n"));
        const QList<platform::ShownMessage> shown = boxes.Shown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown.at(0).kind, platform::MessageKind::Information);
        QCOMPARE(shown.at(1).kind, platform::MessageKind::Confirmation);
        QCOMPARE(shown.at(2).kind, platform::MessageKind::Confirmation);
    }

    // The record belongs to one run: boxes made for another run (another caption, another
    // mode) neither see nor change it.
    void eachRunKeepsItsOwnRecord() {
        platform::MessageBoxes first = unattended();
        platform::MessageBoxes second(platform::MessageMode::Unattended, QStringLiteral("Other"));
        CapturedStandardError captured;
        first.ShowMessage(QStringLiteral("one"));
        second.ShowError(QStringLiteral("two"));
        first.ShowInformation(QStringLiteral("three"));
        QCOMPARE(ShownTexts(first), (QStringList{"one", "three"}));
        QCOMPARE(ShownTexts(second), QStringList{"two."});
        QCOMPARE(captured.Text(), QStringLiteral("Loadtch: one\nOther: two.\nLoadtch: three\n"));
        const platform::MessageBoxes fresh = unattended();
        QVERIFY(fresh.Shown().isEmpty());
        QCOMPARE(fresh.Caption(), QStringLiteral("Loadtch"));
        QCOMPARE(fresh.Mode(), platform::MessageMode::Unattended);
    }

    // With a display the box is modal, captioned with the run's caption, and the call waits
    // until a person answers it.
    void interactiveBoxWaitsForItsAnswer_data() {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("message") << false << "! ConnectDevice ErrorNo.=-7"
                                 << "! ConnectDevice ErrorNo.=-7";
        QTest::newRow("error") << true << "Table unknown"
                               << "Table unknown.";
    }

    void interactiveBoxWaitsForItsAnswer() {
        QFETCH(bool, error);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        platform::MessageBoxes boxes(platform::MessageMode::Interactive, QStringLiteral("Loadtch"));
        QString seenCaption;
        QString seenText;
        QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
        bool answered = false;
        // Qt owns the timer's slot object; the analyzer cannot see that.
        QTimer::singleShot(100, this, [&] { // NOLINT(clang-analyzer-cplusplus.NewDeleteLeaks)
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box != nullptr);
            seenCaption = box->windowTitle();
            seenText = box->text();
            seenIcon = box->icon();
            QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
            answered = true;
            QTest::keyClick(box, Qt::Key_Return);
        });
        if (error) {
            boxes.ShowError(text);
        } else {
            boxes.ShowMessage(text);
        }
        QVERIFY(answered);
        QCOMPARE(seenCaption, QStringLiteral("Loadtch"));
        QCOMPARE(seenText, shown);
        QCOMPARE(seenIcon, error ? QMessageBox::Critical : QMessageBox::NoIcon);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(boxes.Shown().size(), 1);
    }

    // The guard of an entry point: the work runs to its end, or what ended it is shown in the
    // error box; a cancellation on purpose is shown not at all.
    void guardShowsWhatEndsAnEvent_data() {
        QTest::addColumn<QString>("raises");
        QTest::addColumn<bool>("ranToItsEnd");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("nothing") << "nothing" << true << QStringList();
        QTest::newRow("database error")
            << "database error" << false << QStringList{"Table unknown SYSCONFIG."};
        QTest::newRow("terminal error")
            << "terminal error" << false << QStringList{"No answer from 10.0.0.5."};
        QTest::newRow("silent abort") << "silent abort" << false << QStringList();
        QTest::newRow("standard error")
            << "standard error" << false << QStringList{"index 3 past the end."};
        QTest::newRow("no exception class")
            << "no exception class" << false << QStringList{"Unknown error."};
    }

    void guardShowsWhatEndsAnEvent() {
        QFETCH(QString, raises);
        QFETCH(bool, ranToItsEnd);
        QFETCH(QStringList, shown);
        platform::MessageBoxes boxes = unattended();
        CapturedStandardError captured;
        bool after = false;
        const Raise raise = raising(raises);
        const bool ended = platform::RunEventHandler(boxes, [&] {
            raise();
            after = true;
        });
        QCOMPARE(ended, ranToItsEnd);
        QCOMPARE(after, ranToItsEnd);
        QCOMPARE(ShownTexts(boxes), shown);
        for (const platform::ShownMessage& message : boxes.Shown()) {
            QCOMPARE(message.kind, platform::MessageKind::Error);
        }
    }

    // A button clicked from code that reports errors itself: the click's error does not pass
    // through Qt's signal delivery, and is not shown; it is carried back and raised
    // there, of its own kind and with its own text, once.
    void guardCarriesAnErrorOutOfAClick_data() {
        QTest::addColumn<QString>("raises");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        DataRow("nothing", "nothing", QString(), QString());
        DataRow("database error", "database error", "database error 7", "Table unknown SYSCONFIG");
        DataRow("terminal error", "terminal error", "terminal error", "No answer from 10.0.0.5");
        DataRow("silent abort", "silent abort", "silent abort", "Operation aborted");
        DataRow("standard error", "standard error", "standard error", "index 3 past the end");
        DataRow("no exception class", "no exception class", "no exception class", QString());
    }

    void guardCarriesAnErrorOutOfAClick() {
        QFETCH(QString, raises);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        platform::CarriedError carried;
        QPushButton button;
        int clicks = 0;
        const Raise raise = raising(raises);
        QObject::connect(&button, &QPushButton::clicked, &button, [&] {
            ++clicks;
            platform::RunEventHandler(carried, raise);
        });
        QCOMPARE(raisedBy([&] { button.click(); }).first, QString());
        QCOMPARE(clicks, 1);
        const auto [raisedKind, raisedText] = raisedBy([&] { carried.RaiseIfAny(); });
        QCOMPARE(raisedKind, kind);
        QCOMPARE(raisedText, text);
        // Raised once: afterwards nothing is carried.
        QCOMPARE(raisedBy([&] { carried.RaiseIfAny(); }).first, QString());
    }

    // Each layer's categories: named loader.*, warnings and information on by default, debug
    // lines off until QT_LOGGING_RULES turns them on.
    void diagnosticsCategories_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        for (qsizetype i = 0; i < categories().size(); ++i) {
            const char* name = categories().at(i).first;
            QTest::newRow(name) << int(i) << QString::fromLatin1(name);
        }
    }

    void diagnosticsCategories() {
        QFETCH(int, index);
        QFETCH(QString, name);
        const QLoggingCategory& category = categories().at(index).second();
        QCOMPARE(QString::fromLatin1(category.categoryName()), name);
        QVERIFY(category.isWarningEnabled());
        QVERIFY(category.isInfoEnabled());
        QVERIFY(!category.isDebugEnabled());
    }

    // The program's lines on standard error: "<title>: <text>" for what users see, the
    // category before the text of a debug line.
    void programLinesReadAsItsOwn_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("line");
        // clang-format off
        DataRow("warning", int(QtWarningMsg), "attendance-loader: cannot connect to localhost:/x.fdb");
        DataRow("information", int(QtInfoMsg), "attendance-loader: cannot connect to localhost:/x.fdb");
        DataRow("critical", int(QtCriticalMsg), "attendance-loader: cannot connect to localhost:/x.fdb");
        DataRow("debug", int(QtDebugMsg), "attendance-loader: loader.db: cannot connect to localhost:/x.fdb");
        // clang-format on
    }

    void programLinesReadAsItsOwn() {
        QFETCH(int, type);
        QFETCH(QString, line);
        UseProgramMessagePattern(QStringLiteral("attendance-loader"));
        const QMessageLogContext context(nullptr, 0, nullptr, "loader.db");
        const QString formatted =
            qFormatLogMessage(static_cast<QtMsgType>(type), context,
                              QStringLiteral("cannot connect to localhost:/x.fdb"));
        // Back to Qt's own form for the rest of the suite.
        qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));
        QCOMPARE(formatted, line);
    }
};

QTEST_MAIN(MessageBoxesTest)
#include "tst_message_boxes.moc"
