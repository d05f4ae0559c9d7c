// The navigator hot keys on a window with a navigator bar over a real table: every key of the
// key table with real key events on real controls, the rights of the signed-in user read from
// UserRights, the delete question answered in a real box, and controls removed from the window.

#include "box_answer.h"
#include "common/current_user.h"
#include "common/hot_key.h"
#include "db/connection.h"
#include "db/editable_table.h"
#include "db/sql_helpers.h"
#include "firebird_fixture.h"
#include "platform/message_boxes.h"
#include "test_helpers.h"
#include "ui/key_preview.h"
#include "ui/navigator_bar.h"
#include "ui/popup_menu.h"
#include "ui/speed_button.h"

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <memory>
#include <optional>

using HotKey::TNavHotKey;
using platform::DataSetState;
using ui::NavigateButton;

namespace {

// Rights rows loaded once for the whole run by initTestCase. The expected values in rightsCases
// show how they apply. AB1 ends with 3, so neither the lower-case 'ab1' row nor the FRMOTHER row
// counts for this window. EF3's NULL gives 0. The doubled quote is SQL escaping, so O'NEIL's row
// stores one quote and shows that such a code still finds its row. ZZ9 has no row at all.
const char* const kRights = R"(
INSERT INTO USERRIGHTS (CODE, FORMNAME, RIGHTS) VALUES ('AB1', 'FRMNAVTEST', 3);
INSERT INTO USERRIGHTS (CODE, FORMNAME, RIGHTS) VALUES ('AB1', 'FRMOTHER', 15);
INSERT INTO USERRIGHTS (CODE, FORMNAME, RIGHTS) VALUES ('ab1', 'FRMNAVTEST', 15);
INSERT INTO USERRIGHTS (CODE, FORMNAME, RIGHTS) VALUES ('CD2', 'FRMNAVTEST', 12);
INSERT INTO USERRIGHTS (CODE, FORMNAME, RIGHTS) VALUES ('EF3', 'FRMNAVTEST', NULL);
INSERT INTO USERRIGHTS (CODE, FORMNAME, RIGHTS) VALUES ('O''NEIL', 'FRMNAVTEST', 2);
)";

// Run by init before every test, so each test starts from the same five sessions inserted in code
// order. The DELETE is needed because deleteQuestion removes S3, and this table lives in the
// database that every test shares.
const char* const kSessions = R"(
DELETE FROM TCHSESS;
INSERT INTO TCHSESS (CODE, DESCRIPTION) VALUES ('S1', 'one');
INSERT INTO TCHSESS (CODE, DESCRIPTION) VALUES ('S2', 'two');
INSERT INTO TCHSESS (CODE, DESCRIPTION) VALUES ('S3', 'three');
INSERT INTO TCHSESS (CODE, DESCRIPTION) VALUES ('S4', 'four');
INSERT INTO TCHSESS (CODE, DESCRIPTION) VALUES ('S5', 'five');
)";

// The refusal texts the component shows. Tests compare the shown boxes against these exactly,
// including the space before the exclamation mark.
constexpr QLatin1String kNoAdd("You have no rights to add record !");
constexpr QLatin1String kNoEdit("You have no rights to edit record !");
constexpr QLatin1String kNoDelete("You have no rights to delete record !");
constexpr QLatin1String kNoPrint("You have no rights to print record !");
// The one question shown before a deletion; a case that expects it also expects nothing passed on
// and all five records kept.
constexpr QLatin1String kDeleteQuestion("Delete Record ?");

// Counts the presses of one key that reach the control it watches, and keeps the character
// the last one typed.
class KeyCounter : public QObject {
public:
    // key is compared with QKeyEvent::key() alone, so modifiers do not matter: Shift+Return and
    // Return both count for Qt::Key_Return.
    explicit KeyCounter(int key) : key_(key) {}
    int count = 0;
    QString text;

protected:
    // Returning false lets every event go on to the control, so the counter only watches. The key
    // table reads a count of 0 as the key not reaching the control.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_) {
            ++count;
            // Kept so that enterWithoutTabbingStaysInTheEdit can check that the Return press
            // arrived without its character.
            text = static_cast<QKeyEvent*>(event)->text();
        }
        return false;
    }

private:
    int key_;
};

// A window as the component's users build it: an edit, a memo, a grid, a navigator bar over
// the sessions table and the three speed buttons, all showing their boxes through the
// window's own. The bar's handler that was there records the buttons that got past the
// component's checks; a wrapper put round the bar's handler after loading records every button
// the bar was asked to run.
class NavigatorWindow {
public:
    // Declared before window, so it is built before the controls that are handed it and destroyed
    // after the window that holds them.
    platform::MessageBoxes boxes;
    // Every control below is created as a child of this widget and goes with it. After the
    // constructor reparents the dataset, the dataset goes with it too.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLineEdit* edit = new QLineEdit(window.get());
    QPlainTextEdit* memo = new QPlainTextEdit(window.get());
    QTableWidget* grid = new QTableWidget(2, 2, window.get());
    ui::DBNavigator* bar = new ui::DBNavigator(boxes, window.get());
    ui::SpeedButton* search = new ui::SpeedButton(boxes, window.get());
    ui::SpeedButton* print = new ui::SpeedButton(boxes, window.get());
    ui::SpeedButton* security = new ui::SpeedButton(boxes, window.get());
    // Set from the constructor's argument and owned by the window once reparented. Tests that know
    // it is a db::EditableTable cast it back.
    platform::NavigableDataSet* data = nullptr;
    TNavHotKey* hotKey = nullptr;
    // Filled by the wrapper installed after Loaded, whether or not the component lets the button
    // through. keyTable compares it with KeyCase::pressed.
    QList<NavigateButton> barSaw;
    // rightsTable reads an empty list here as the action having been refused or declined.
    QList<NavigateButton> passedOn;
    // Click counts keyed by caption. A key that clicks nothing leaves the map empty, and
    // removedControlsAreForgotten checks exactly that.
    QMap<QString, int> clicks;

    // The window over the data; configure sets the component up before it is loaded. Boxes
    // are answered at once unless the mode says a person answers them.
    NavigatorWindow(platform::NavigableDataSet* dataSet,
                    const std::function<void(TNavHotKey&)>& configure = {},
                    platform::MessageMode mode = platform::MessageMode::Unattended)
        : boxes(mode, QStringLiteral("Loadtch")) {
        // The rights that rightsCases expects are those of the FRMNAVTEST rows, so this name is
        // what those rows are matched against.
        window->setObjectName(QStringLiteral("frmNavTest"));
        window->setGeometry(100, 100, 500, 300);
        edit->setGeometry(10, 10, 200, 24);
        memo->setGeometry(10, 40, 200, 60);
        grid->setGeometry(10, 110, 200, 100);
        bar->setGeometry(10, 220, 300, 30);
        // All four cells get items, so Focus has an item at (0, 0) to open an editor on.
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column) {
                grid->setItem(row, column, new QTableWidgetItem(QStringLiteral("cell")));
            }
        }
        data = dataSet;
        // Reparenting hands the dataset to the window, so it is deleted with it. This is why
        // openSessions creates its tables with no parent.
        data->setParent(window.get());
        bar->SetDataSource(data);
        // Set before the component is loaded, so it plays the window's own handler that the
        // component finds already in place.
        bar->SetBeforeAction([this](QObject*, NavigateButton button) { passedOn.append(button); });
        const QList<std::pair<ui::SpeedButton*, QString>> buttons{
            {search, QStringLiteral("search")},
            {print, QStringLiteral("print")},
            {security, QStringLiteral("security")}};
        for (const auto& [button, name] : buttons) {
            button->SetCaption(name);
            // name is copied into the lambda because the structured binding refers into the local
            // list, which is gone by the time a button is clicked.
            button->SetOnClick([this, name = name](QObject*) { ++clicks[name]; });
        }
        // Created after the bar, the buttons and the bar's handler exist, and given the window's
        // boxes, so its messages land in the record the tests read.
        hotKey = new TNavHotKey(window.get(), boxes);
        hotKey->setObjectName(QStringLiteral("NavHotKey"));
        hotKey->SetDbNavigator(bar);
        hotKey->SetSearchButton(search);
        hotKey->SetPrintButton(print);
        hotKey->SetSecurityButton(security);
        // configure runs before Loaded, so settings such as SetSecurity, SetMoveRecord,
        // SetEnterToTab or a key preview set up here are in force from the first key.
        if (configure) {
            configure(*hotKey);
        }
        // Loaded comes after every link and setting is made. The bar's handler is read back only
        // after it, so the wrapper sits outside whatever Loaded leaves.
        hotKey->Loaded();
        // hooked is captured by value, so the wrapper keeps calling the handler Loaded left in
        // place even though the bar's slot is overwritten on the next line.
        const ui::NavigateHandler hooked = bar->BeforeAction();
        bar->SetBeforeAction([this, hooked](QObject* sender, NavigateButton button) {
            // Recorded before hooked runs, so a button stopped further in still shows here.
            barSaw.append(button);
            hooked(sender, button);
        });
    }

    // Shows and activates the window, as a person has it in front of them.
    bool Open() {
        // Focus and the key clicks rely on an active window. qWaitForWindowActive waits for
        // activation and returns false on timeout, which callers check with QVERIFY.
        window->show();
        window->activateWindow();
        return QTest::qWaitForWindowActive(window.get());
    }

    // Focuses a control by its kind: edit, memo, grid, or editor (a grid cell being edited).
    QWidget* Focus(const QString& kind) {
        // Any kind other than memo or edit falls to the grid, so both grid and editor start by
        // focusing the grid.
        QWidget* control = kind == QLatin1String("memo")   ? static_cast<QWidget*>(memo)
                           : kind == QLatin1String("edit") ? static_cast<QWidget*>(edit)
                                                           : static_cast<QWidget*>(grid);
        control->setFocus(Qt::OtherFocusReason);
        // For an editor, the grid first gets a current cell at (0, 0). editItem then opens an
        // editor on that cell, and the editor takes the focus.
        if (kind == QLatin1String("editor")) {
            grid->setCurrentCell(0, 0);
            grid->editItem(grid->item(0, 0));
        }
        // Returns the widget that actually holds focus rather than the one asked for. For an
        // editor this is the editor, which keyTable sends its key to.
        return QApplication::focusWidget();
    }

    // The reverse of Focus. keyTable uses it both to check the starting focus and to see where a
    // key left the focus.
    QString FocusKind() const {
        const QWidget* focused = QApplication::focusWidget();
        if (focused == edit) {
            return QStringLiteral("edit");
        }
        if (focused == memo) {
            return QStringLiteral("memo");
        }
        if (focused == grid) {
            return QStringLiteral("grid");
        }
        // An editor is recognised as a child of the grid's viewport. Anything else, including no
        // focus at all, reads as other.
        return focused != nullptr && focused->parentWidget() == grid->viewport()
                   ? QStringLiteral("editor")
                   : QStringLiteral("other");
    }
};

// A list of records kept in memory: a dataset outside the database.
class RecordList : public platform::NavigableDataSet {
public:
    // Starts in Browse. Moves, Delete, Refresh and Close do nothing, so only the state changes
    // made by Insert, Edit, Post and Cancel can be seen.
    RecordList() { state_ = DataSetState::Browse; }
    // Always active, so the bar treats it as usable data.
    bool Active() const override { return true; }
    void Close() override {}
    DataSetState State() const override { return state_; }
    void First() override {}
    void Prior() override {}
    void Next() override {}
    void Last() override {}
    void Insert() override { state_ = DataSetState::Insert; }
    void Delete() override {}
    void Edit() override { state_ = DataSetState::Edit; }
    void Post() override { state_ = DataSetState::Browse; }
    void Cancel() override { state_ = DataSetState::Browse; }
    void Refresh() override {}

private:
    DataSetState state_;
};

// nullptr clears the signed-in user. Any other code replaces the user with a record built from the
// code and the two flags, in that order. init and cleanup pass nullptr, so no user carries over
// between tests.
void signIn(const char* code, bool skipRightsCheck = false, bool fullRights = false) {
    if (code == nullptr) {
        General::CurrentUser().reset();
    } else {
        General::CurrentUser() =
            General::UserRecord{QString::fromUtf8(code), skipRightsCheck, fullRights};
    }
}

// One row of the key table. The dataset starts on S3 of S1 to S5: browsing it, editing it
// (description changed), or inserting S9 in front of it.
struct KeyCase {
    // Also the data row's name in the test log.
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // Set up before the window opens: Edit changes DESCRIPTION on S3, and Insert starts a new
    // record with CODE S9.
    DataSetState state;
    const char* focus; // edit, memo, grid, or editor (a grid cell being edited)
    const char* bar;   // shown, hidden, disabled, or "no Delete" (shown without that button)
    // Passed to SetMoveRecord. The one case with it false expects Page Down to press nothing and
    // to reach the edit.
    bool moveRecord;
    // Compared with NavigatorWindow::barSaw, so it lists what the bar was asked to run, not what
    // the bar carried out.
    QList<NavigateButton> pressed; // the buttons the bar was asked to run, in order
    DataSetState after;
    // An empty code means a new record whose CODE is still null.
    const char* code; // the current record's code afterwards
    // Compared with KeyCounter::count: true expects exactly one press seen, false expects none.
    bool reaches;     // the key reached the focused control
    const char* focusAfter;
};

// Built once on first call and kept for the whole run, so keyTable_data and keyTable see the same
// list and pass only an index between them.
const QList<KeyCase>& keyCases() {
    using B = NavigateButton;
    using S = DataSetState;
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    // Both modifiers together. A case with this set is distinct from one with either modifier
    // alone; for example, Shift+Ctrl+Enter is swallowed with nothing pressed.
    const Qt::KeyboardModifiers shiftCtrl = shift | ctrl;
    // Traced examples follow. Enter in an edit, with EnterToTab on by default, never reaches the
    // edit, and focus goes on to the memo, the next control created. Page Up from S3 asks Prior
    // and lands on S2, while Ctrl+Page Up asks First and lands on S1. A hidden or disabled bar
    // still moves records, but F2 on it does nothing.
    static const QList<KeyCase> cases{
        {"Enter in an edit moves on",
         Qt::Key_Return,
         none,
         S::Browse,
         "edit",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         false,
         "memo"},
        {"Enter in a memo is the memo's",
         Qt::Key_Return,
         none,
         S::Browse,
         "memo",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "memo"},
        {"Enter in a grid is the grid's",
         Qt::Key_Return,
         none,
         S::Browse,
         "grid",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "grid"},
        {"Enter in a grid's editor is the editor's",
         Qt::Key_Return,
         none,
         S::Browse,
         "editor",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "grid"},
        {"Shift+Enter edits",
         Qt::Key_Return,
         shift,
         S::Browse,
         "edit",
         "shown",
         true,
         {B::Edit},
         S::Edit,
         "S3",
         false,
         "edit"},
        {"Shift+Enter in a memo edits",
         Qt::Key_Return,
         shift,
         S::Browse,
         "memo",
         "shown",
         true,
         {B::Edit},
         S::Edit,
         "S3",
         false,
         "memo"},
        {"Ctrl+Enter posts",
         Qt::Key_Return,
         ctrl,
         S::Edit,
         "edit",
         "shown",
         true,
         {B::Post},
         S::Browse,
         "S3",
         false,
         "edit"},
        {"Ctrl+Enter in browse is only swallowed",
         Qt::Key_Return,
         ctrl,
         S::Browse,
         "edit",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         false,
         "edit"},
        {"Alt+Enter while editing posts and adds",
         Qt::Key_Return,
         alt,
         S::Edit,
         "edit",
         "shown",
         true,
         {B::Post, B::Insert},
         S::Insert,
         "",
         false,
         "edit"},
        {"Alt+Enter in browse adds",
         Qt::Key_Return,
         alt,
         S::Browse,
         "edit",
         "shown",
         true,
         {B::Insert},
         S::Insert,
         "",
         false,
         "edit"},
        {"Alt+Enter while inserting posts and adds",
         Qt::Key_Return,
         alt,
         S::Insert,
         "grid",
         "shown",
         true,
         {B::Post, B::Insert},
         S::Insert,
         "",
         false,
         "grid"},
        {"Shift+Ctrl+Enter is only swallowed",
         Qt::Key_Return,
         shiftCtrl,
         S::Browse,
         "edit",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         false,
         "edit"},
        {"keypad Enter moves on",
         Qt::Key_Enter,
         Qt::KeypadModifier,
         S::Browse,
         "edit",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         false,
         "memo"},
        {"Page Up",
         Qt::Key_PageUp,
         none,
         S::Browse,
         "edit",
         "shown",
         true,
         {B::Prior},
         S::Browse,
         "S2",
         true,
         "edit"},
        {"Ctrl+Page Up",
         Qt::Key_PageUp,
         ctrl,
         S::Browse,
         "edit",
         "shown",
         true,
         {B::First},
         S::Browse,
         "S1",
         true,
         "edit"},
        {"Page Down",
         Qt::Key_PageDown,
         none,
         S::Browse,
         "edit",
         "shown",
         true,
         {B::Next},
         S::Browse,
         "S4",
         true,
         "edit"},
        // The grid's editor passes the key on to its grid, which moves to its last row.
        {"Ctrl+Page Down in a grid's editor",
         Qt::Key_PageDown,
         ctrl,
         S::Browse,
         "editor",
         "shown",
         true,
         {B::Last},
         S::Browse,
         "S5",
         true,
         "grid"},
        {"Shift+Page Up in an edit",
         Qt::Key_PageUp,
         shift,
         S::Browse,
         "edit",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "edit"},
        {"Page Up in a grid is the grid's",
         Qt::Key_PageUp,
         none,
         S::Browse,
         "grid",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "grid"},
        {"Shift+Page Up in a grid",
         Qt::Key_PageUp,
         shift,
         S::Browse,
         "grid",
         "shown",
         true,
         {B::Prior},
         S::Browse,
         "S2",
         true,
         "grid"},
        {"Shift+Ctrl+Page Up in a grid",
         Qt::Key_PageUp,
         shiftCtrl,
         S::Browse,
         "grid",
         "shown",
         true,
         {B::First},
         S::Browse,
         "S1",
         true,
         "grid"},
        {"Shift+Page Down in a memo",
         Qt::Key_PageDown,
         shift,
         S::Browse,
         "memo",
         "shown",
         true,
         {B::Next},
         S::Browse,
         "S4",
         true,
         "memo"},
        {"Shift+Ctrl+Page Down in a memo",
         Qt::Key_PageDown,
         shiftCtrl,
         S::Browse,
         "memo",
         "shown",
         true,
         {B::Last},
         S::Browse,
         "S5",
         true,
         "memo"},
        {"Ctrl+Page Down in a memo is the memo's",
         Qt::Key_PageDown,
         ctrl,
         S::Browse,
         "memo",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "memo"},
        {"Alt+Page Down",
         Qt::Key_PageDown,
         alt,
         S::Browse,
         "edit",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "edit"},
        {"Page Down while editing",
         Qt::Key_PageDown,
         none,
         S::Edit,
         "edit",
         "shown",
         true,
         {},
         S::Edit,
         "S3",
         true,
         "edit"},
        {"Page Down with MoveRecord off",
         Qt::Key_PageDown,
         none,
         S::Browse,
         "edit",
         "shown",
         false,
         {},
         S::Browse,
         "S3",
         true,
         "edit"},
        {"Page Down on a hidden bar",
         Qt::Key_PageDown,
         none,
         S::Browse,
         "edit",
         "hidden",
         true,
         {B::Next},
         S::Browse,
         "S4",
         true,
         "edit"},
        {"Page Up on a disabled bar",
         Qt::Key_PageUp,
         none,
         S::Browse,
         "edit",
         "disabled",
         true,
         {B::Prior},
         S::Browse,
         "S2",
         true,
         "edit"},
        {"F2 adds",
         Qt::Key_F2,
         none,
         S::Browse,
         "edit",
         "shown",
         true,
         {B::Insert},
         S::Insert,
         "",
         true,
         "edit"},
        {"F2 while inserting does nothing",
         Qt::Key_F2,
         none,
         S::Insert,
         "edit",
         "shown",
         true,
         {},
         S::Insert,
         "S9",
         true,
         "edit"},
        {"F2 while editing does nothing",
         Qt::Key_F2,
         none,
         S::Edit,
         "edit",
         "shown",
         true,
         {},
         S::Edit,
         "S3",
         true,
         "edit"},
        {"Shift+F2 does nothing",
         Qt::Key_F2,
         shift,
         S::Browse,
         "edit",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "edit"},
        {"F2 on a hidden bar does nothing",
         Qt::Key_F2,
         none,
         S::Browse,
         "edit",
         "hidden",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "edit"},
        {"F2 on a disabled bar does nothing",
         Qt::Key_F2,
         none,
         S::Browse,
         "edit",
         "disabled",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "edit"},
        // The declined question cancels the key's event as a whole.
        {"F3 asks and is declined",
         Qt::Key_F3,
         none,
         S::Browse,
         "grid",
         "shown",
         true,
         {B::Delete},
         S::Browse,
         "S3",
         false,
         "grid"},
        {"F3 without a Delete button does nothing",
         Qt::Key_F3,
         none,
         S::Browse,
         "edit",
         "no Delete",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "edit"},
        {"F4 edits",
         Qt::Key_F4,
         none,
         S::Browse,
         "memo",
         "shown",
         true,
         {B::Edit},
         S::Edit,
         "S3",
         true,
         "memo"},
        {"F4 while editing does nothing",
         Qt::Key_F4,
         none,
         S::Edit,
         "edit",
         "shown",
         true,
         {},
         S::Edit,
         "S3",
         true,
         "edit"},
        {"Ctrl+U drops the change",
         Qt::Key_U,
         ctrl,
         S::Edit,
         "edit",
         "shown",
         true,
         {B::Cancel},
         S::Browse,
         "S3",
         true,
         "edit"},
        {"Ctrl+U drops the new record",
         Qt::Key_U,
         ctrl,
         S::Insert,
         "edit",
         "shown",
         true,
         {B::Cancel},
         S::Browse,
         "S3",
         true,
         "edit"},
        {"Ctrl+U in browse does nothing",
         Qt::Key_U,
         ctrl,
         S::Browse,
         "edit",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "edit"},
        {"U alone is only typed",
         Qt::Key_U,
         none,
         S::Edit,
         "edit",
         "shown",
         true,
         {},
         S::Edit,
         "S3",
         true,
         "edit"},
        {"Ctrl+R reads again",
         Qt::Key_R,
         ctrl,
         S::Browse,
         "edit",
         "shown",
         true,
         {B::Refresh},
         S::Browse,
         "S3",
         true,
         "edit"},
        {"Ctrl+R while editing posts and reads again",
         Qt::Key_R,
         ctrl,
         S::Edit,
         "edit",
         "shown",
         true,
         {B::Refresh},
         S::Browse,
         "S3",
         true,
         "edit"},
        {"Shift+Ctrl+R does nothing",
         Qt::Key_R,
         shiftCtrl,
         S::Browse,
         "edit",
         "shown",
         true,
         {},
         S::Browse,
         "S3",
         true,
         "edit"},
    };
    return cases;
}

// One row of the rights table. The component checks with Security on unless told otherwise;
// a delete question is answered No (nobody is there to agree).
struct RightsCase {
    // Used as the data row's name in the test log.
    const char* name;
    const char* user; // nullptr: nobody signed in
    bool skipRightsCheck;
    bool fullRights;
    // Passed to SetSecurity. The rows with it false let everything through and leave the rights at
    // -1.
    bool security;
    // Read by keyOn: click Insert uses the mouse on the bar's own button, and the others are keys
    // sent to the focused edit.
    const char* action; // F2, click Insert, F4, F3 or F6
    // The text of every box shown, in order; none means no box appeared.
    QStringList shown;
    bool passedOn; // the handler that was there ran
    // -1 appears where the rights were never read (no check, security off); 0 where the read found
    // no usable row or nobody is signed in.
    qint32 rights; // FormRights afterwards
};

const QList<RightsCase>& rightsCases() {
    const QStringList none;
    // A full-rights user gets this value without any row, as the ZZ9 full-rights cases show.
    const qint32 all = TNavHotKey::kAllRights;
    // Read together, the rows fix what each value allows. 3 allows add and edit; 12 allows delete
    // and print; 2 (O'NEIL) allows edit but not add, so adding rests on the value-1 bit. A
    // permitted delete is only asked here, never carried out: passedOn stays false.
    static const QList<RightsCase> cases{
        {"bits 0 and 1: add", "AB1", false, false, true, "F2", none, true, 3},
        {"bits 0 and 1: add by the bar's button", "AB1", false, false, true, "click Insert", none,
         true, 3},
        {"bits 0 and 1: edit", "AB1", false, false, true, "F4", none, true, 3},
        {"bits 0 and 1: no delete", "AB1", false, false, true, "F3", {kNoDelete}, false, 3},
        {"bits 0 and 1: no print", "AB1", false, false, true, "F6", {kNoPrint}, false, 3},
        {"bits 2 and 3: no add", "CD2", false, false, true, "F2", {kNoAdd}, false, 12},
        {"bits 2 and 3: no add by the bar's button",
         "CD2",
         false,
         false,
         true,
         "click Insert",
         {kNoAdd},
         false,
         12},
        {"bits 2 and 3: no edit", "CD2", false, false, true, "F4", {kNoEdit}, false, 12},
        {"bits 2 and 3: delete is asked",
         "CD2",
         false,
         false,
         true,
         "F3",
         {kDeleteQuestion},
         false,
         12},
        {"bits 2 and 3: print", "CD2", false, false, true, "F6", none, true, 12},
        {"no row: no add", "ZZ9", false, false, true, "F2", {kNoAdd}, false, 0},
        {"no row: no print", "ZZ9", false, false, true, "F6", {kNoPrint}, false, 0},
        {"empty rights: no add", "EF3", false, false, true, "F2", {kNoAdd}, false, 0},
        {"quote in the code: edit", "O'NEIL", false, false, true, "F4", none, true, 2},
        {"quote in the code: no add", "O'NEIL", false, false, true, "F2", {kNoAdd}, false, 2},
        {"full rights: add", "ZZ9", false, true, true, "F2", none, true, all},
        {"full rights: delete is asked",
         "ZZ9",
         false,
         true,
         true,
         "F3",
         {kDeleteQuestion},
         false,
         all},
        {"full rights: print", "ZZ9", false, true, true, "F6", none, true, all},
        {"no check: add", "ZZ9", true, false, true, "F2", none, true, -1},
        {"no check: delete is asked", "ZZ9", true, false, true, "F3", {kDeleteQuestion}, false, -1},
        {"no check: print", "ZZ9", true, false, true, "F6", none, true, -1},
        {"security off: add", "ZZ9", false, false, false, "F2", none, true, -1},
        {"security off: delete is asked",
         "ZZ9",
         false,
         false,
         false,
         "F3",
         {kDeleteQuestion},
         false,
         -1},
        {"security off: print", "ZZ9", false, false, false, "F6", none, true, -1},
        {"nobody signed in: no add", nullptr, false, false, true, "F2", {kNoAdd}, false, 0},
        {"nobody signed in: no print", nullptr, false, false, true, "F6", {kNoPrint}, false, 0},
    };
    return cases;
}

} // namespace

// Each test builds a fresh NavigatorWindow. The database and its connection are made once in
// initTestCase and shared, and init resets the sessions and the signed-in user before each test.
class HotKeyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> database_;
    // Used to open every sessions table and to check the table directly. It is reset before the
    // database in cleanupTestCase.
    std::unique_ptr<db::Connection> connection_;

    // Returns a table that is open, on S3 and without a parent. The caller must hand it to a
    // NavigatorWindow, which takes ownership.
    db::EditableTable* openSessions() const {
        auto* sessions =
            new db::EditableTable(*connection_, QStringLiteral("TCHSESS"),
                                  {{QStringLiteral("CODE"), db::ColumnKind::Text, 8},
                                   {QStringLiteral("DESCRIPTION"), db::ColumnKind::Text, 35}},
                                  nullptr);
        sessions->Open();
        sessions->Next();
        sessions->Next(); // S3
        return sessions;
    }

    // Assumes form.data is a db::EditableTable. In Insert with CODE still null it returns a null
    // string, which matches the empty code in the key table. Otherwise it reads CODE, for example
    // S9 for the prepared insert.
    static QString codeOf(const NavigatorWindow& form) {
        return form.data->State() == DataSetState::Insert &&
                       static_cast<db::EditableTable*>(form.data)
                           ->FieldByName(QStringLiteral("CODE"))
                           .IsNull()
                   ? QString()
                   : static_cast<db::EditableTable*>(form.data)
                         ->FieldByName(QStringLiteral("CODE"))
                         .AsString();
    }

    // Sends the action the way a person would. Any name other than click Insert, F2, F3 or F4
    // becomes F6, so the print rows need nothing more.
    static void keyOn(const QString& action, NavigatorWindow& form) {
        if (action == QLatin1String("click Insert")) {
            QTest::mouseClick(form.bar->Button(NavigateButton::Insert), Qt::LeftButton);
            return;
        }
        const Qt::Key key = action == QLatin1String("F2")   ? Qt::Key_F2
                            : action == QLatin1String("F3") ? Qt::Key_F3
                            : action == QLatin1String("F4") ? Qt::Key_F4
                                                            : Qt::Key_F6;
        // Sent to whatever holds focus, which rightsTable has set to the edit.
        QTest::keyClick(QApplication::focusWidget(), key);
    }

private slots:
    // The rights rows enter the database only here, once. A test that changes them must put them
    // back.
    void initTestCase() {
        database_ = std::make_unique<TestDatabase>(QString::fromLatin1(kRights));
        connection_ = database_->Connect();
    }

    // Runs before every test, whatever the last test left in the sessions or the signed-in user.
    void init() {
        database_->Execute(QString::fromLatin1(kSessions));
        signIn(nullptr);
    }

    void cleanup() { signIn(nullptr); }

    // The connection goes first, then the database it connects to.
    void cleanupTestCase() {
        connection_.reset();
        database_.reset();
    }

    // A bare component with no links. Checks, Enter as Tab and record moves are on. FormRights -1
    // means no rights have been read yet, and every linked control starts null.
    void createdWithItsDefaults() {
        QObject owner;
        platform::MessageBoxes boxes = UnattendedBoxes();
        const TNavHotKey hotKey(&owner, boxes);
        QVERIFY(hotKey.Security());
        QVERIFY(hotKey.EnterToTab());
        QVERIFY(hotKey.MoveRecord());
        QCOMPARE(hotKey.FormRights(), -1);
        QVERIFY(hotKey.dbNavigator() == nullptr);
        QVERIFY(hotKey.SearchButton() == nullptr);
        QVERIFY(hotKey.PrintButton() == nullptr);
        QVERIFY(hotKey.SecurityButton() == nullptr);
    }

    // Each row carries only its index; keyTable looks the case up in keyCases itself.
    void keyTable_data() {
        QTest::addColumn<int>("index");
        for (qsizetype i = 0; i < keyCases().size(); ++i) {
            QTest::newRow(keyCases().at(i).name) << static_cast<int>(i);
        }
    }

    void keyTable() {
        QFETCH(int, index);
        const KeyCase& c = keyCases().at(index);
        // Security is off for every key case, so rights never block a key; only MoveRecord varies.
        NavigatorWindow form(openSessions(), [&](TNavHotKey& hotKey) {
            hotKey.SetSecurity(false);
            hotKey.SetMoveRecord(c.moveRecord);
        });
        if (QLatin1String(c.bar) == QLatin1String("hidden")) {
            form.bar->hide();
        } else if (QLatin1String(c.bar) == QLatin1String("disabled")) {
            form.bar->setEnabled(false);
        } else if (QLatin1String(c.bar) == QLatin1String("no Delete")) {
            ui::NavigateButtons buttons = ui::AllNavigateButtons();
            buttons.erase(NavigateButton::Delete);
            form.bar->SetVisibleButtons(buttons);
        }
        auto* sessions = static_cast<db::EditableTable*>(form.data);
        // The state is prepared before the window opens and focus is placed, so the key lands on a
        // record already being edited or inserted.
        if (c.state == DataSetState::Edit) {
            sessions->Edit();
            sessions->SetFieldValue(QStringLiteral("DESCRIPTION"), QStringLiteral("changed"));
        } else if (c.state == DataSetState::Insert) {
            sessions->Insert();
            sessions->SetFieldValue(QStringLiteral("CODE"), QStringLiteral("S9"));
        }
        QVERIFY(form.Open());
        QWidget* focused = form.Focus(QString::fromLatin1(c.focus));
        // Focus is checked before the key, so a failure to place it is not mistaken for the key's
        // effect.
        QCOMPARE(form.FocusKind(), QString::fromLatin1(c.focus));
        KeyCounter counter(c.key);
        // Installed on the widget that will receive the key, which for an editor is the editor
        // rather than the grid.
        focused->installEventFilter(&counter);

        QTest::keyClick(focused, c.key, c.modifiers);
        // Lets events posted while the key was handled, such as a focus move, finish before the
        // checks.
        QCoreApplication::processEvents();

        QCOMPARE(form.barSaw, c.pressed);
        QCOMPARE(sessions->State(), c.after);
        QCOMPARE(codeOf(form), QString::fromLatin1(c.code));
        QCOMPARE(counter.count, c.reaches ? 1 : 0);
        QCOMPARE(form.FocusKind(), QString::fromLatin1(c.focusAfter));
    }

    void rightsTable_data() {
        QTest::addColumn<int>("index");
        for (qsizetype i = 0; i < rightsCases().size(); ++i) {
            QTest::newRow(rightsCases().at(i).name) << static_cast<int>(i);
        }
    }

    void rightsTable() {
        QFETCH(int, index);
        const RightsCase& c = rightsCases().at(index);
        // The user is signed in before the window is built, so the component meets that user from
        // its first check.
        signIn(c.user, c.skipRightsCheck, c.fullRights);
        NavigatorWindow form(openSessions(),
                             [&](TNavHotKey& hotKey) { hotKey.SetSecurity(c.security); });
        QVERIFY(form.Open());
        form.Focus(QStringLiteral("edit"));

        keyOn(QString::fromLatin1(c.action), form);

        QCOMPARE(ShownTexts(form.boxes), c.shown);
        // Print is a speed button, not a bar button, so for F6 passing on is read from the print
        // click count instead of passedOn.
        const bool printing = QLatin1String(c.action) == QLatin1String("F6");
        QCOMPARE(printing ? form.clicks.value(QStringLiteral("print")) > 0
                          : !form.passedOn.isEmpty(),
                 c.passedOn);
        // Traced: a refused or declined action, or printing, leaves Browse. A passed F4 leaves
        // Edit, and a passed F2 or Insert click leaves Insert. For example, CD2 with F3 shows the
        // question, passes nothing on, and stays in Browse.
        const DataSetState expected = !c.passedOn || printing ? DataSetState::Browse
                                      : QLatin1String(c.action) == QLatin1String("F4")
                                          ? DataSetState::Edit
                                          : DataSetState::Insert;
        QCOMPARE(form.data->State(), expected);
        QCOMPARE(form.hotKey->FormRights(), c.rights);
        // All five sessions remain after every row, so no deletion in this table goes through.
        QCOMPARE(static_cast<db::EditableTable*>(form.data)->RecordCount(), 5);
    }

    // The rights are read at the first check and held for the life of the window.
    void rightsAreReadOnceAndHeld() {
        // AB1 holds 3, which allows adding.
        signIn("AB1");
        {
            NavigatorWindow form(openSessions());
            QVERIFY(form.Open());
            form.Focus(QStringLiteral("edit"));
            QTest::keyClick(form.edit, Qt::Key_F2);
            QCOMPARE(form.data->State(), DataSetState::Insert);
            // Changes the stored row while this window is open. The next F2 still inserts, because
            // the window keeps what it read at the first F2.
            database_->Execute(QStringLiteral(
                "UPDATE USERRIGHTS SET RIGHTS=0 WHERE CODE='AB1' AND FORMNAME='FRMNAVTEST';"));
            // Ctrl+U drops the new record, so the second F2 starts again from Browse.
            QTest::keyClick(form.edit, Qt::Key_U, Qt::ControlModifier);
            QTest::keyClick(form.edit, Qt::Key_F2);
            QCOMPARE(form.data->State(), DataSetState::Insert);
            QVERIFY(ShownTexts(form.boxes).isEmpty());
        }
        // A new window reads the row afresh, gets 0, and is refused.
        NavigatorWindow again(openSessions());
        QVERIFY(again.Open());
        again.Focus(QStringLiteral("edit"));
        QTest::keyClick(again.edit, Qt::Key_F2);
        QCOMPARE(again.data->State(), DataSetState::Browse);
        QCOMPARE(ShownTexts(again.boxes), QStringList{kNoAdd});
        // Restores AB1's value, since later tests share these rows and init restores only the
        // sessions.
        database_->Execute(QStringLiteral(
            "UPDATE USERRIGHTS SET RIGHTS=3 WHERE CODE='AB1' AND FORMNAME='FRMNAVTEST';"));
    }

    // Where the rights table cannot be read, a user with full rights or without checks works
    // on regardless (the table is never read for them); anyone else gets the database's error
    // and nothing is done, and the next check tries the table again.
    void unreadableRightsTable_data() {
        QTest::addColumn<bool>("skipRightsCheck");
        QTest::addColumn<bool>("fullRights");
        QTest::addColumn<bool>("works");
        QTest::addColumn<qint32>("rights");
        QTest::newRow("full rights") << false << true << true << TNavHotKey::kAllRights;
        QTest::newRow("no check") << true << false << true << -1;
        QTest::newRow("plain user") << false << false << false << -1;
    }

    void unreadableRightsTable() {
        QFETCH(bool, skipRightsCheck);
        QFETCH(bool, fullRights);
        QFETCH(bool, works);
        QFETCH(qint32, rights);
        // A separate database without USERRIGHTS but with the sessions loaded. Declared first, it
        // is destroyed after the connection and the window declared below.
        const TestDatabase withoutRights(QStringLiteral("DROP TABLE USERRIGHTS;\n") +
                                         QString::fromLatin1(kSessions));
        const std::unique_ptr<db::Connection> connection = withoutRights.Connect();
        // Only CODE is needed here; the table is never moved off the row it opens on.
        auto* sessions =
            new db::EditableTable(*connection, QStringLiteral("TCHSESS"),
                                  {{QStringLiteral("CODE"), db::ColumnKind::Text, 8}}, nullptr);
        sessions->Open();
        signIn("AB1", skipRightsCheck, fullRights);
        NavigatorWindow form(sessions);
        QVERIFY(form.Open());
        form.Focus(QStringLiteral("edit"));
        // Two attempts show that the outcome repeats. A plain user gets one more error box each
        // time (1, then 2), so a failed read is not kept.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            QTest::keyClick(form.edit, Qt::Key_F2);
            QCOMPARE(form.data->State(), works ? DataSetState::Insert : DataSetState::Browse);
            QCOMPARE(form.hotKey->FormRights(), rights);
            const QList<platform::ShownMessage> shown = form.boxes.Shown();
            QCOMPARE(shown.size(), works ? 0 : attempt);
            if (!works) {
                // The box is an error carrying the database's message, which names the table it
                // could not read.
                QCOMPARE(shown.last().kind, platform::MessageKind::Error);
                QVERIFY2(shown.last().text.contains(QStringLiteral("USERRIGHTS")),
                         qPrintable(shown.last().text));
            }
            // Leaves Insert where F2 worked, so the second attempt starts from Browse again.
            form.data->Cancel();
        }
    }

    // A bar over a dataset kept outside the database has no connection to read rights with:
    // everything is allowed, and the rights stay unknown.
    void dataSetOutsideTheDatabaseAllowsEverything() {
        // ZZ9 has no rights row and would be refused against the database; here F2 still inserts
        // and no box appears.
        signIn("ZZ9");
        NavigatorWindow form(new RecordList);
        QVERIFY(form.Open());
        form.Focus(QStringLiteral("edit"));
        QTest::keyClick(form.edit, Qt::Key_F2);
        QCOMPARE(form.data->State(), DataSetState::Insert);
        QCOMPARE(form.hotKey->FormRights(), -1);
        QVERIFY(ShownTexts(form.boxes).isEmpty());
    }

    void refusalIsAnInformationBox() {
        signIn("CD2");
        // Interactive mode, so the refusal is a real box that someone must answer.
        NavigatorWindow form(openSessions(), {}, platform::MessageMode::Interactive);
        QVERIFY(form.Open());
        form.Focus(QStringLiteral("edit"));
        // Prepared before F2 is sent, since the box opens while keyClick runs; it answers with the
        // given key.
        const BoxAnswer box(Qt::Key_Return);
        QTest::keyClick(form.edit, Qt::Key_F2);
        QVERIFY(box.answered);
        QCOMPARE(box.caption, QStringLiteral("Loadtch"));
        QCOMPARE(box.text, kNoAdd);
        QCOMPARE(box.icon, QMessageBox::Information);
        QCOMPARE(box.buttons, QStringList{"OK"});
        QCOMPARE(form.data->State(), DataSetState::Browse);
        // The window's own handler never ran.
        QVERIFY(form.passedOn.isEmpty());
    }

    // The one question before a deletion, whatever the rights; only OK deletes.
    void deleteQuestion_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("No") << int(Qt::Key_N) << false;
        QTest::newRow("closed") << int(Qt::Key_Escape) << false;
        QTest::newRow("OK") << int(Qt::Key_O) << true;
    }

    void deleteQuestion() {
        QFETCH(int, answer);
        QFETCH(bool, deleted);
        // The second argument skips the rights check, so the question is the only thing standing
        // before the deletion.
        signIn("ZZ9", true);
        NavigatorWindow form(openSessions(), {}, platform::MessageMode::Interactive);
        // The bar's own confirmation is off, so the one box counted below is the component's
        // question.
        QCOMPARE(form.bar->ConfirmDelete(), false);
        QVERIFY(form.Open());
        form.Focus(QStringLiteral("grid"));
        // The data rows answer with N for No, Escape to close the box, and O for OK.
        const BoxAnswer box(static_cast<Qt::Key>(answer));
        QTest::keyClick(form.grid, Qt::Key_F3);
        QVERIFY(box.answered);
        QCOMPARE(box.caption, QStringLiteral("Loadtch"));
        QCOMPARE(box.text, kDeleteQuestion);
        QCOMPARE(box.icon, QMessageBox::Question);
        QCOMPARE(box.buttons, (QStringList{"No", "OK"}));
        QCOMPARE(form.boxes.Shown().size(), 1);
        QCOMPARE(form.passedOn,
                 deleted ? QList<NavigateButton>{NavigateButton::Delete} : QList<NavigateButton>{});
        // Checked through the test's own connection on the table itself, besides the dataset's
        // count below.
        QCOMPARE(
            db::RecordExists(*connection_, QStringLiteral("TCHSESS"), QStringLiteral("CODE='S3'")),
            !deleted);
        QCOMPARE(static_cast<db::EditableTable*>(form.data)->RecordCount(), deleted ? 4 : 5);
    }

    void functionKeysClickTheirButtons_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("clicks");
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        QTest::newRow("F5") << int(Qt::Key_F5) << none << "search"
                            << "shown" << 1;
        QTest::newRow("Ctrl+F5") << int(Qt::Key_F5) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                 << "search"
                                 << "shown" << 1;
        QTest::newRow("F5, hidden") << int(Qt::Key_F5) << none << "search"
                                    << "hidden" << 0;
        QTest::newRow("F5, disabled") << int(Qt::Key_F5) << none << "search"
                                      << "disabled" << 0;
        QTest::newRow("Shift+F6") << int(Qt::Key_F6) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << "print"
                                  << "shown" << 1;
        QTest::newRow("F6, hidden") << int(Qt::Key_F6) << none << "print"
                                    << "hidden" << 0;
        QTest::newRow("Alt+F7") << int(Qt::Key_F7) << Qt::KeyboardModifiers(Qt::AltModifier)
                                << "security"
                                << "shown" << 1;
        QTest::newRow("F7, disabled") << int(Qt::Key_F7) << none << "security"
                                      << "disabled" << 0;
    }

    void functionKeysClickTheirButtons() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, button);
        QFETCH(QString, condition);
        QFETCH(int, clicks);
        signIn("ZZ9", true); // may print, and sees the security button
        NavigatorWindow form(openSessions());
        QVERIFY(form.Open());
        form.Focus(QStringLiteral("edit"));
        // Starts from any speed button, then takes the one whose caption matches. The captions are
        // search, print and security, as set in NavigatorWindow.
        QWidget* target = form.window->findChild<ui::SpeedButton*>();
        for (auto* candidate : form.window->findChildren<ui::SpeedButton*>()) {
            if (candidate->Caption() == button) {
                target = candidate;
            }
        }
        if (condition == QLatin1String("hidden")) {
            target->hide();
        } else if (condition == QLatin1String("disabled")) {
            target->setEnabled(false);
        }
        // Every row sends its key to the edit. Modifiers do not stop a click: Ctrl+F5, Shift+F6
        // and Alt+F7 each still click their button once.
        QTest::keyClick(form.edit, static_cast<Qt::Key>(key), modifiers);
        QCOMPARE(form.clicks.value(button), clicks);
        // clicks gets one entry per button ever clicked, so a size equal to the expected count
        // shows that no other button was clicked.
        QCOMPARE(form.clicks.size(), clicks);
    }

    void securityButtonShowsToPrivilegedUsers_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("skipRightsCheck");
        QTest::addColumn<bool>("fullRights");
        QTest::addColumn<bool>("shown");
        QTest::newRow("nobody signed in") << false << false << false << false;
        QTest::newRow("plain user") << true << false << false << false;
        QTest::newRow("no check") << true << true << false << true;
        QTest::newRow("full rights") << true << false << true << true;
    }

    void securityButtonShowsToPrivilegedUsers() {
        QFETCH(bool, signedIn);
        QFETCH(bool, skipRightsCheck);
        QFETCH(bool, fullRights);
        QFETCH(bool, shown);
        signIn(signedIn ? "AB1" : nullptr, skipRightsCheck, fullRights);
        // The window is never opened, because whether the security button is hidden is settled
        // when the component loads, by the signed-in user.
        const NavigatorWindow form(openSessions());
        // isHidden reflects an explicit hide, so it can be read without showing the window.
        QCOMPARE(!form.security->isHidden(), shown);
    }

    void shiftF10OpensTheControlsMenu_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("withMenu");
        QTest::addColumn<bool>("opens");
        QTest::newRow("Shift+F10") << Qt::KeyboardModifiers(Qt::ShiftModifier) << true << true;
        QTest::newRow("F10") << Qt::KeyboardModifiers(Qt::NoModifier) << true << false;
        QTest::newRow("Ctrl+Shift+F10")
            << Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::ControlModifier) << true << false;
        QTest::newRow("Shift+F10 without a menu")
            << Qt::KeyboardModifiers(Qt::ShiftModifier) << false << false;
    }

    void shiftF10OpensTheControlsMenu() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, withMenu);
        QFETCH(bool, opens);
        NavigatorWindow form(openSessions());
        QMenu menu(form.window.get());
        menu.addAction(QStringLiteral("Copy"));
        if (withMenu) {
            // Registers the menu as the edit's popup menu. The row without a menu registers none,
            // and the check below confirms which.
            ui::SetPopupMenu(form.edit, &menu);
        }
        QVERIFY(ui::PopupMenu(form.edit) == (withMenu ? &menu : nullptr));
        QVERIFY(form.Open());
        form.Focus(QStringLiteral("edit"));
        // Only Shift alone with F10 opens the menu; plain F10 and Ctrl+Shift+F10 do not.
        QTest::keyClick(form.edit, Qt::Key_F10, modifiers);
        QCOMPARE(menu.isVisible(), opens);
        if (opens) {
            // The menu opens at the edit's point (8, 8) in screen coordinates. It is closed
            // afterwards so it does not stay open.
            QCOMPARE(menu.pos(), form.edit->mapToGlobal(QPoint(8, 8)));
            menu.close();
        }
    }

    // The window's handlers that were there run first, and what they leave is what the
    // component sees.
    void handlersThatWereThereRunFirst() {
        auto* sessions = openSessions();
        // keysSeen and typed are declared before the window's owner, so the lambdas capturing them
        // by reference never outlive them.
        QList<quint16> keysSeen;
        QString typed;
        // The window set its key preview up before the component came, with boxes of its own.
        platform::MessageBoxes windowBoxes = UnattendedBoxes();
        auto* form = new NavigatorWindow(sessions, [&](TNavHotKey& hotKey) {
            // Runs inside configure, before Loaded, so the window's preview exists before the
            // component arrives.
            ui::KeyPreview& keys = ui::KeyPreview::Of(hotKey.dbNavigator()->window(), windowBoxes);
            keys.SetOnKeyDown([&](QObject*, quint16& key, ui::KeyModifiers) {
                keysSeen.append(key);
                // Setting the key to 0 consumes F2, so the component never acts on it and no
                // insert happens.
                if (key == ui::vk::F2) {
                    key = 0;
                }
            });
            // Receives characters rather than keys: 'a' for A pressed without Shift, and '\r' for
            // Return.
            keys.SetOnKeyPress([&](QObject*, QChar& key) { typed.append(key); });
        });
        // Takes ownership once construction has finished, and is destroyed before keysSeen, typed
        // and windowBoxes, which are declared earlier.
        const std::unique_ptr<NavigatorWindow> owned(form);
        QVERIFY(form->Open());
        form->Focus(QStringLiteral("edit"));
        QTest::keyClick(form->edit, Qt::Key_F2);
        QTest::keyClick(form->edit, Qt::Key_A);
        QTest::keyClick(form->edit, Qt::Key_F4);
        QTest::keyClick(form->edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        // All four keys reached the window's handler first, F2 included even though it was then
        // zeroed. 'A' is the code of the A key.
        QCOMPARE(keysSeen, (QList<quint16>{ui::vk::F2, 'A', ui::vk::F4, ui::vk::Return}));
        QCOMPARE(typed, QStringLiteral("a\r"));
        QCOMPARE(form->edit->text(), QStringLiteral("a"));
        // Only F4 reached the bar, as Edit. Return still reached the component, which moved focus
        // to the memo, and the edit holds only the typed a.
        QCOMPARE(form->barSaw, QList<NavigateButton>{NavigateButton::Edit});
        QCOMPARE(form->FocusKind(), QStringLiteral("memo"));
    }

    // Without EnterToTab, Enter stays in a single-line edit, which gets the key but not its
    // character.
    void enterWithoutTabbingStaysInTheEdit() {
        // Turning EnterToTab off before Loaded is all that differs from the default window.
        NavigatorWindow form(openSessions(),
                             [](TNavHotKey& hotKey) { hotKey.SetEnterToTab(false); });
        QVERIFY(form.Open());
        form.Focus(QStringLiteral("edit"));
        form.edit->setText(QStringLiteral("x"));
        // Counts returnPressed, which the line edit emits when it handles Return itself.
        const QSignalSpy returns(form.edit, &QLineEdit::returnPressed);
        KeyCounter counter(Qt::Key_Return);
        form.edit->installEventFilter(&counter);
        QTest::keyClick(form.edit, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(counter.count, 1);
        // Expected empty: the edit receives Return, but without its character.
        QCOMPARE(counter.text, QString());
        QCOMPARE(returns.count(), 1);
        QCOMPARE(form.edit->text(), QStringLiteral("x"));
        QCOMPARE(form.FocusKind(), QStringLiteral("edit"));
    }

    // A control removed from the window is forgotten, and the keys that need it do nothing.
    void removedControlsAreForgotten_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::newRow("bar") << "bar" << int(Qt::Key_F2);
        QTest::newRow("search button") << "search" << int(Qt::Key_F5);
        QTest::newRow("print button") << "print" << int(Qt::Key_F6);
        QTest::newRow("security button") << "security" << int(Qt::Key_F7);
    }

    void removedControlsAreForgotten() {
        QFETCH(QString, control);
        QFETCH(int, key);
        signIn("ZZ9", true);
        NavigatorWindow form(openSessions());
        // Maps each data row's name to the control it deletes.
        const QMap<QString, QObject*> controls{{"bar", form.bar},
                                               {"search", form.search},
                                               {"print", form.print},
                                               {"security", form.security}};
        // Deletes the control while the component still links to it. The getters below must then
        // return null for that control only.
        delete controls.value(control);
        QCOMPARE(form.hotKey->dbNavigator() == nullptr, control == QLatin1String("bar"));
        QCOMPARE(form.hotKey->SearchButton() == nullptr, control == QLatin1String("search"));
        QCOMPARE(form.hotKey->PrintButton() == nullptr, control == QLatin1String("print"));
        QCOMPARE(form.hotKey->SecurityButton() == nullptr, control == QLatin1String("security"));
        // Opened only after the deletion, so the key goes to a window without that control.
        QVERIFY(form.Open());
        form.Focus(QStringLiteral("edit"));
        QTest::keyClick(form.edit, static_cast<Qt::Key>(key));
        QCOMPARE(form.data->State(), DataSetState::Browse);
        QVERIFY(form.clicks.isEmpty());
        // Nothing was asked of the bar and no button was clicked. ZZ9 skips the rights check, so
        // rights are not the reason.
        QVERIFY(form.barSaw.isEmpty());
    }
};

// QTEST_MAIN creates the application and runs every private slot of HotKeyTest. The moc include
// follows because the Q_OBJECT class is declared in this file.
QTEST_MAIN(HotKeyTest)
#include "tst_hot_key.moc"
