// The navigator bar and the speed button as a person clicks them: the bar runs its
// before-action handler and then the action on a real table, asks its own delete question,
// and shows its hints; a speed button runs whatever click handler it has been given. Errors of
// a click are shown, a silent abort is not.

#include "box_answer.h"
#include "db/connection.h"
#include "db/editable_table.h"
#include "firebird_fixture.h"
#include "platform/errors.h"
#include "platform/message_boxes.h"
#include "platform/silent_abort.h"
#include "test_helpers.h"
#include "ui/navigator_bar.h"
#include "ui/speed_button.h"

#include <QTest>
#include <QToolButton>
#include <memory>

using platform::DataSetState;
using ui::NavigateButton;

// Both enums are declared as metatypes so that QTest::addColumn and QFETCH can carry them in the
// data rows.
Q_DECLARE_METATYPE(NavigateButton)
Q_DECLARE_METATYPE(DataSetState)

namespace {

// The table is emptied and refilled before every case, so rows deleted in one case are back for
// the next. The four rows keep a fixed order, S1 to S4, which all expected codes below depend on.
const char* const kSessions = R"(
DELETE FROM TCHSESS;
INSERT INTO TCHSESS (CODE, DESCRIPTION) VALUES ('S1', 'one');
INSERT INTO TCHSESS (CODE, DESCRIPTION) VALUES ('S2', 'two');
INSERT INTO TCHSESS (CODE, DESCRIPTION) VALUES ('S3', 'three');
INSERT INTO TCHSESS (CODE, DESCRIPTION) VALUES ('S4', 'four');
)";

db::ColumnList sessionColumns() {
    return {{QStringLiteral("CODE"), db::ColumnKind::Text, 8},
            {QStringLiteral("DESCRIPTION"), db::ColumnKind::Text, 35}};
}

// One call of the before-action handler: the button it was given, and the table's state at that
// moment, before the action ran.
struct Seen {
    NavigateButton button;
    DataSetState state;
};

} // namespace

class NavigatorBarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> database_;
    // The connection is made once per run in initTestCase and dropped in cleanupTestCase before
    // the database it points to.
    std::unique_ptr<db::Connection> connection_;
    // Each case's own boxes, made before its window and gone after it.
    std::unique_ptr<platform::MessageBoxes> boxes_;
    // The window is the parent of the table and the bar, so resetting it in cleanup deletes both.
    // sessions_ and bar_ then point at nothing until init sets them again.
    std::unique_ptr<QWidget> window_;
    db::EditableTable* sessions_ = nullptr;
    ui::DBNavigator* bar_ = nullptr;
    // Cleared in init, so each case counts only the handler calls of its own clicks.
    QList<Seen> seen_;

    // The CODE of the current record. It is empty on a freshly inserted record that has not been
    // posted.
    QString currentCode() const {
        return sessions_->FieldByName(QStringLiteral("CODE")).AsString();
    }

    // A real mouse click on the bar's button widget, so the bar's own click path runs rather than
    // a direct call to the action.
    void click(NavigateButton button) { QTest::mouseClick(bar_->Button(button), Qt::LeftButton); }

    // A bar over the sessions whose before-action handler notes what it saw.
    ui::DBNavigator* makeBar(platform::MessageBoxes& boxes) {
        auto* bar = new ui::DBNavigator(boxes, window_.get());
        bar->SetDataSource(sessions_);
        // A failing QCOMPARE inside the lambda only returns from the lambda. The case is still
        // marked failed, but that call is then not added to seen_.
        bar->SetBeforeAction([this, bar](QObject* sender, NavigateButton button) {
            QCOMPARE(sender, bar);
            seen_.append({button, sessions_->State()});
        });
        return bar;
    }

private slots:
    void initTestCase() {
        database_ = std::make_unique<TestDatabase>();
        connection_ = database_->Connect();
    }

    // The boxes are made before the window, and the table is refilled before it opens, so Open
    // reads all four rows.
    void init() {
        boxes_ = std::make_unique<platform::MessageBoxes>(platform::MessageMode::Unattended,
                                                          QStringLiteral("Loadtch"));
        database_->Execute(QString::fromLatin1(kSessions));
        window_ = std::make_unique<QWidget>();
        sessions_ = new db::EditableTable(*connection_, QStringLiteral("TCHSESS"), sessionColumns(),
                                          window_.get());
        sessions_->Open();
        sessions_->Next();
        // From S1, two Next calls land on S3. S3 has a row on each side, so Prior, Next and Delete
        // each move to a different code.
        sessions_->Next(); // S3
        seen_.clear();
        bar_ = makeBar(*boxes_);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    }

    // Teardown runs in the reverse order of init: the bar and buttons in the window use boxes_, so
    // the window goes first.
    void cleanup() {
        window_.reset();
        boxes_.reset();
    }

    void cleanupTestCase() {
        connection_.reset();
        database_.reset();
    }

    void clickRunsTheBeforeActionThenTheAction_data() {
        QTest::addColumn<NavigateButton>("button");
        QTest::addColumn<bool>("editing");
        QTest::addColumn<DataSetState>("state");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("rows");
        // Worked from S3: Prior gives S2 and Next gives S4. Last also gives S4. Delete removes S3,
        // leaving 3 rows with S4 current. Insert shows an empty code while the count stays 4,
        // because nothing is posted. Post and Cancel start from Edit and end in Browse.
        QTest::newRow("First") << NavigateButton::First << false << DataSetState::Browse << "S1"
                               << 4;
        QTest::newRow("Prior") << NavigateButton::Prior << false << DataSetState::Browse << "S2"
                               << 4;
        QTest::newRow("Next") << NavigateButton::Next << false << DataSetState::Browse << "S4" << 4;
        QTest::newRow("Last") << NavigateButton::Last << false << DataSetState::Browse << "S4" << 4;
        QTest::newRow("Insert") << NavigateButton::Insert << false << DataSetState::Insert << ""
                                << 4;
        QTest::newRow("Delete") << NavigateButton::Delete << false << DataSetState::Browse << "S4"
                                << 3;
        QTest::newRow("Edit") << NavigateButton::Edit << false << DataSetState::Edit << "S3" << 4;
        QTest::newRow("Post") << NavigateButton::Post << true << DataSetState::Browse << "S3" << 4;
        QTest::newRow("Cancel") << NavigateButton::Cancel << true << DataSetState::Browse << "S3"
                                << 4;
        QTest::newRow("Refresh") << NavigateButton::Refresh << false << DataSetState::Browse << "S3"
                                 << 4;
    }

    void clickRunsTheBeforeActionThenTheAction() {
        QFETCH(NavigateButton, button);
        QFETCH(bool, editing);
        QFETCH(DataSetState, state);
        QFETCH(QString, code);
        QFETCH(int, rows);
        bar_->SetConfirmDelete(false);
        if (editing) {
            sessions_->Edit();
        }
        // The state is read after any Edit, so for Post and Cancel the handler must have seen
        // Edit. This shows it ran before the action.
        const DataSetState before = sessions_->State();
        click(button);
        QCOMPARE(seen_.size(), 1);
        QCOMPARE(seen_.first().button, button);
        QCOMPARE(seen_.first().state, before);
        QCOMPARE(sessions_->State(), state);
        QCOMPARE(currentCode(), code);
        QCOMPARE(sessions_->RecordCount(), rows);
        // With the delete question off and no error, a click shows no box at all.
        QVERIFY(boxes_->Shown().isEmpty());
    }

    // The handler cancels the action by raising: a silent abort shows nothing, another error
    // is shown as the error box.
    void beforeActionCancels_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("silent abort") << true << QStringList();
        // The shown text gains a full stop: "Refused by the handler" is shown as "Refused by the
        // handler.".
        QTest::newRow("error") << false << QStringList{"Refused by the handler."};
    }

    void beforeActionCancels() {
        QFETCH(bool, silent);
        QFETCH(QStringList, shown);
        bar_->SetBeforeAction([silent](QObject*, NavigateButton) {
            if (silent) {
                throw platform::SilentAbort();
            }
            throw platform::DatabaseError(QStringLiteral("Refused by the handler"));
        });
        click(NavigateButton::Insert);
        // Whichever way the handler throws, the Insert never happens.
        QCOMPARE(sessions_->State(), DataSetState::Browse);
        QCOMPARE(ShownTexts(*boxes_), shown);
    }

    void ownDeleteQuestion_data() {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("rows");
        // Only Y deletes. N and Escape keep all 4 rows, and with the question turned off the
        // delete goes through unasked.
        QTest::newRow("Yes") << true << int(Qt::Key_Y) << 3;
        QTest::newRow("No") << true << int(Qt::Key_N) << 4;
        QTest::newRow("closed") << true << int(Qt::Key_Escape) << 4;
        QTest::newRow("not asked") << false << 0 << 3;
    }

    void ownDeleteQuestion() {
        QFETCH(bool, confirm);
        QFETCH(int, answer);
        QFETCH(int, rows);
        // A bar whose boxes a person answers, in place of the case's own.
        platform::MessageBoxes asking(platform::MessageMode::Interactive,
                                      QStringLiteral("Loadtch"));
        // This bar is owned here and deleted when the case ends. bar_ points at it only until the
        // next init replaces it.
        const std::unique_ptr<ui::DBNavigator> askingBar(makeBar(asking));
        bar_->hide();
        bar_ = askingBar.get();
        bar_->show();
        // A new bar asks before deleting unless told otherwise.
        QCOMPARE(bar_->ConfirmDelete(), true);
        bar_->SetConfirmDelete(confirm);
        // Without a question, the answer is never given.
        const BoxAnswer box(static_cast<Qt::Key>(answer));
        click(NavigateButton::Delete);
        QCOMPARE(box.answered, confirm);
        if (confirm) {
            QCOMPARE(box.text, QStringLiteral("Delete record?"));
            QCOMPARE(box.icon, QMessageBox::Question);
            QCOMPARE(box.buttons, (QStringList{"Yes", "No"}));
            QCOMPARE(box.caption, QStringLiteral("Loadtch"));
        }
        // The interactive boxes record the question only when it was asked. The case's own
        // unattended boxes stay empty in every row.
        QCOMPARE(asking.Shown().size(), confirm ? 1 : 0);
        QVERIFY(boxes_->Shown().isEmpty());
        QCOMPARE(sessions_->RecordCount(), rows);
        // Three rows means S3 was deleted and the cursor moved on to S4.
        QCOMPARE(currentCode(), rows == 3 ? QStringLiteral("S4") : QStringLiteral("S3"));
        // The before-action handler is called once in every row, including the rows where the
        // answer declines the delete.
        QCOMPARE(seen_.size(), 1);
    }

    void closedDataSetIgnoresClicks() {
        sessions_->Close();
        click(NavigateButton::Next);
        // On a closed table, a click does not even reach the before-action handler.
        QVERIFY(seen_.isEmpty());
    }

    void hintsAreTheButtonsTooltips() {
        const QStringList defaults = bar_->Hints();
        // Ten hints, one per button, in button order.
        QCOMPARE(defaults.size(), 10);
        QCOMPARE(defaults.first(), QStringLiteral("First record"));
        QCOMPARE(defaults.last(), QStringLiteral("Refresh data"));
        // Only two hints are given, so only the first two change. The third keeps its default, as
        // the next check shows.
        bar_->SetHints({QStringLiteral("Rekod pertama"), QStringLiteral("Rekod sebelum")});
        QCOMPARE(bar_->Hints().mid(0, 3),
                 (QStringList{"Rekod pertama", "Rekod sebelum", defaults.at(2)}));
        // Button indexes 0 up to the count map onto the enum in the same order as the list of
        // hints.
        for (int i = 0; i < ui::kNavigateButtonCount; ++i) {
            QCOMPARE(bar_->Button(static_cast<NavigateButton>(i))->toolTip(), bar_->Hints().at(i));
        }
        bar_->SetCaption(QStringLiteral("Navigator"));
        QCOMPARE(bar_->Caption(), QStringLiteral("Navigator"));
    }

    void onlyTheVisibleButtonsShow() {
        bar_->SetVisibleButtons({NavigateButton::First, NavigateButton::Delete});
        for (int i = 0; i < ui::kNavigateButtonCount; ++i) {
            const auto button = static_cast<NavigateButton>(i);
            // The window is shown, so isVisible reflects SetVisibleButtons directly: only First
            // and Delete are visible.
            QCOMPARE(bar_->Button(button)->isVisible(),
                     button == NavigateButton::First || button == NavigateButton::Delete);
        }
    }

    void speedButtonRunsItsClickHandler_data() {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("runs") << "runs" << QStringList();
        QTest::newRow("silent abort") << "silent abort" << QStringList();
        QTest::newRow("error") << "error" << QStringList{"Printer not ready."};
    }

    void speedButtonRunsItsClickHandler() {
        QFETCH(QString, outcome);
        QFETCH(QStringList, shown);
        auto* button = new ui::SpeedButton(*boxes_, window_.get());
        button->SetCaption(QStringLiteral("&Print"));
        // The ampersand is kept in the button's text as given.
        QCOMPARE(button->text(), QStringLiteral("&Print"));
        button->show();
        QStringList ran;
        // The lambda captures ran, outcome and button by reference. This works because mouseClick
        // runs the handler before it returns, while they all still exist.
        button->SetOnClick([&](QObject* sender) {
            QCOMPARE(sender, button);
            ran.append(QStringLiteral("first"));
        });
        // Taken over, as a component does: the new handler keeps the old one and calls it.
        const ui::ClickHandler taken = button->OnClick();
        button->SetOnClick([&, taken](QObject* sender) {
            ran.append(QStringLiteral("second"));
            if (outcome == QLatin1String("silent abort")) {
                throw platform::SilentAbort();
            }
            if (outcome == QLatin1String("error")) {
                throw platform::LoaderError(QStringLiteral("Printer not ready"));
            }
            // The first handler is reached only when nothing was thrown, so "first" appears only
            // in the "runs" row, after "second".
            taken(sender);
        });
        QTest::mouseClick(button, Qt::LeftButton);
        const QStringList expected = outcome == QLatin1String("runs")
                                         ? QStringList{"second", "first"}
                                         : QStringList{"second"};
        QCOMPARE(ran, expected);
        // As with the navigator bar, a silent abort shows nothing. The error's text is shown with
        // a full stop added: "Printer not ready.".
        QCOMPARE(ShownTexts(*boxes_), shown);
    }
};

// QTEST_MAIN creates a full application object here, which the widgets need.
QTEST_MAIN(NavigatorBarTest)
#include "tst_navigator_bar.moc"
