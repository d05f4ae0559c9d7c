/*
 * Drives a window's navigator bar from the keyboard and checks the signed-in user's rights before
 * record actions. Loaded wraps the window's key preview handlers, the bar's before-action handler
 * and the print button's click in closures that reach the component through a guarded pointer. Key
 * handling maps function keys, Enter, page keys and Ctrl letters onto PressButton, which has the
 * bar click a button only when the dataset's state and the bar allow it. The before-action and
 * print handlers read the rights mask, looked up from table UserRights and cached in formRights_.
 * They cancel refused actions with a message and then a SilentAbort or an early return.
 */
#include "hot_key.h"

#include "current_user.h"
#include "general_program.h"
#include "general_text.h"
#include "platform/message_boxes.h"
#include "platform/row_lookup.h"
#include "platform/silent_abort.h"
#include "ui/focus_next.h"
#include "ui/popup_menu.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace HotKey {

namespace {

using platform::DataSetState;
using ui::KeyModifier;
using ui::KeyModifiers;
using ui::NavigateButton;

// Modifier sets are compared with the whole pressed set, so Ctrl+Shift matches neither kCtrl nor
// kShift.
constexpr KeyModifiers kNone;
constexpr KeyModifiers kShift(KeyModifier::Shift);
constexpr KeyModifiers kCtrl(KeyModifier::Ctrl);
constexpr KeyModifiers kAlt(KeyModifier::Alt);
constexpr KeyModifiers kShiftCtrl = kShift | kCtrl;

// The letter keys are matched by the code of their upper-case character.
constexpr quint16 kKeyR = 'R';
constexpr quint16 kKeyU = 'U';
// The character Enter produces in a key press, dropped for single-line edits.
constexpr QChar kCarriageReturn(13);
// The offset of a popup menu opened from the keyboard, from the control's top-left corner.
constexpr QPoint kPopupOffset(8, 8);

// Bit positions in the rights mask; for example, a mask of 5 (binary 101) allows add and delete
// but neither edit nor print.
constexpr int kAddBit = 0;
constexpr int kEditBit = 1;
constexpr int kDeleteBit = 2;
constexpr int kPrintBit = 3;

// The signed-in user's flags. Without a signed-in user (this program has no sign-in) the
// checks treat the user as one with neither flag and an empty user code: no privileges.
struct UserFlags {
    QString code;
    bool skipRightsCheck = false;
    bool fullRights = false;
};

// Each call asks for the current user afresh, so every check sees the user signed in at that
// moment.
UserFlags signedInUser() {
    const std::optional<General::UserRecord>& user = General::CurrentUser();
    if (!user) {
        return {};
    }
    return {user->UserCode, user->SkipRightsCheck, user->FullRights};
}

// A text value for a condition: in single quotes, every quote inside doubled.
QString quoted(const QString& text) {
    // Example: it's becomes 'it''s', so a quote in the text cannot end the quoted value early.
    return QLatin1Char('\'') +
           General::ReplaceAllText(text, QStringLiteral("'"), QStringLiteral("''")) +
           QLatin1Char('\'');
}

bool isGrid(const QWidget* control) {
    return qobject_cast<const QAbstractItemView*>(control) != nullptr;
}

bool isMultiLineEdit(const QWidget* control) {
    return qobject_cast<const QPlainTextEdit*>(control) != nullptr ||
           qobject_cast<const QTextEdit*>(control) != nullptr;
}

// A grid's in-place editor: Qt puts it on the grid's viewport, inside the grid.
bool parentIsGrid(const QWidget* control) {
    // Either the control sits directly on a grid, or its parent is a grid's viewport.
    const QWidget* parent = control->parentWidget();
    if (parent == nullptr) {
        return false;
    }
    if (isGrid(parent)) {
        return true;
    }
    const auto* view = qobject_cast<const QAbstractItemView*>(parent->parentWidget());
    return view != nullptr && view->viewport() == parent;
}

bool isMovement(NavigateButton button) {
    return button == NavigateButton::First || button == NavigateButton::Prior ||
           button == NavigateButton::Next || button == NavigateButton::Last;
}

void clickIfUsable(ui::SpeedButton* button) {
    // A missing, hidden or disabled button is never clicked by its key.
    if (button != nullptr && !button->isHidden() && button->isEnabled()) {
        button->Click();
    }
}

} // namespace

// The message boxes are held by reference and must outlive the component.
TNavHotKey::TNavHotKey(QObject* owner, platform::MessageBoxes& boxes)
    : QObject(owner), boxes_(boxes) {}

QWidget* TNavHotKey::ownerWindow() const {
    // Only a top-level window counts as owner; under any other parent Loaded installs nothing.
    auto* window = qobject_cast<QWidget*>(parent());
    return window != nullptr && window->isWindow() ? window : nullptr;
}

void TNavHotKey::Loaded() {
    QWidget* window = ownerWindow();
    if (window == nullptr) {
        return;
    }
    // The hooks outlive nothing: should the component go before its window, they do nothing.
    const QPointer<TNavHotKey> self(this);
    ui::KeyPreview& keys = ui::KeyPreview::Of(window, boxes_);
    keys.SetEnabled(true);
    // The handler already installed is kept so that it still runs, before this component's own
    // handling, on each key.
    savedKeyDown_ = keys.OnKeyDown();
    keys.SetOnKeyDown([self](QObject* sender, quint16& key, KeyModifiers shift) {
        if (!self.isNull()) {
            self->HandleKeyDown(sender, key, shift);
        }
    });
    savedKeyPress_ = keys.OnKeyPress();
    keys.SetOnKeyPress([self](QObject* sender, QChar& key) {
        if (!self.isNull()) {
            self->HandleKeyPress(sender, key);
        }
    });
    // Without a bar no before-action hook is installed, so add, edit and delete are never checked
    // for rights.
    if (!dbNavigator_.isNull()) {
        // The component asks its own question before a deletion; one is enough.
        dbNavigator_->SetConfirmDelete(false);
        savedBeforeAction_ = dbNavigator_->BeforeAction();
        dbNavigator_->SetBeforeAction([self](QObject* sender, NavigateButton button) {
            if (!self.isNull()) {
                self->HandleBeforeAction(sender, button);
            }
        });
    }
    if (!printButton_.isNull()) {
        savedPrintClick_ = printButton_->OnClick();
        printButton_->SetOnClick([self](QObject* sender) {
            if (!self.isNull()) {
                self->HandlePrintClick(sender);
            }
        });
    }
    // Visibility is set once here, from the user signed in at load time.
    if (!securityButton_.isNull()) {
        const UserFlags user = signedInUser();
        securityButton_->setVisible(user.fullRights || user.skipRightsCheck);
    }
}

DataSetState TNavHotKey::barState() const {
    // Without a bar or data source the state reads Inactive, so page keys do nothing and
    // PressButton's state rules refuse nothing.
    if (dbNavigator_.isNull() || dbNavigator_->DataSource() == nullptr) {
        return DataSetState::Inactive;
    }
    return dbNavigator_->DataSource()->State();
}

void TNavHotKey::HandleKeyDown(QObject* sender, quint16& key, KeyModifiers shift) {
    if (savedKeyDown_) {
        // The earlier handler runs first and gets the key by reference; if it sets the key to 0,
        // none of the cases below match.
        savedKeyDown_(sender, key, shift);
    }
    // Only Enter is ever consumed; every other key goes on to the focused control.
    switch (key) {
    case ui::vk::Return:
        handleEnter(key, shift);
        break;
    case ui::vk::PageUp:
    case ui::vk::PageDown:
        handlePageKey(key == ui::vk::PageUp, shift);
        break;
    case ui::vk::F2:
    case ui::vk::F3:
    case ui::vk::F4:
        // F2, F3 and F4 act only without modifiers: F2 inserts, F3 deletes and F4 edits.
        if (shift == kNone) {
            PressButton(key == ui::vk::F2   ? NavigateButton::Insert
                        : key == ui::vk::F3 ? NavigateButton::Delete
                                            : NavigateButton::Edit);
        }
        break;
    case ui::vk::F5:
        clickIfUsable(searchButton_);
        break;
    case ui::vk::F6:
        clickIfUsable(printButton_);
        break;
    case ui::vk::F7:
        clickIfUsable(securityButton_);
        break;
    case ui::vk::F10:
        if (shift == kShift) {
            // Shift+F10 opens the focused control's popup menu, when it has one, at the offset
            // from that control's top-left corner.
            QWidget* focused = QApplication::focusWidget();
            QMenu* menu = focused == nullptr ? nullptr : ui::PopupMenu(focused);
            if (menu != nullptr) {
                ui::PopupAt(menu, focused->mapToGlobal(kPopupOffset));
            }
        }
        break;
    case ui::vk::F12:
        if (shift == kNone) {
            // F12 alone starts CALC.EXE through General::RunProgram.
            General::RunProgram(QStringLiteral("CALC.EXE"), false);
        }
        break;
    case kKeyU:
    case kKeyR:
        // Ctrl+U presses Cancel and Ctrl+R presses Refresh; with any other modifiers the letter
        // goes on to the control.
        if (shift == kCtrl) {
            PressButton(key == kKeyU ? NavigateButton::Cancel : NavigateButton::Refresh);
        }
        break;
    default:
        break;
    }
}

void TNavHotKey::handleEnter(quint16& key, KeyModifiers shift) {
    // Any modified Enter is consumed, even one that presses nothing, such as Shift+Ctrl+Enter.
    if (shift != kNone) {
        key = 0;
        if (shift == kShift) {
            PressButton(NavigateButton::Edit);
        } else if (shift == kCtrl) {
            PressButton(NavigateButton::Post);
        } else if (shift == kAlt && !dbNavigator_.isNull()) {
            // Alt+Enter posts a record being edited or inserted and then, when the dataset is
            // browsing again, starts a new one; the state is read twice because the post changes
            // it. While browsing it only inserts.
            const DataSetState state = barState();
            if (state == DataSetState::Edit || state == DataSetState::Insert ||
                state == DataSetState::SetKey) {
                PressButton(NavigateButton::Post);
            }
            if (barState() == DataSetState::Browse) {
                PressButton(NavigateButton::Insert);
            }
        }
        return;
    }
    // Grids and multi-line edits, and a grid's in-place editor, take Enter themselves.
    const QWidget* focused = QApplication::focusWidget();
    // The key is cleared so that the focused control never sees the Enter it turned into a focus
    // move.
    if (enterToTab_ && focused != nullptr && !isGrid(focused) && !isMultiLineEdit(focused) &&
        !parentIsGrid(focused)) {
        key = 0;
        ui::PostFocusNextControl();
    }
}

void TNavHotKey::handlePageKey(bool up, KeyModifiers shift) {
    // Page keys move records only while browsing, never during an edit.
    if (dbNavigator_.isNull() || barState() != DataSetState::Browse) {
        return;
    }
    // A grid or a multi-line edit pages by itself; with Shift the keys move the record there.
    const QWidget* focused = QApplication::focusWidget();
    const bool pagesItself = focused != nullptr && (isGrid(focused) || isMultiLineEdit(focused));
    // Example: in a grid PageUp pages the grid, Shift+PageUp goes to the prior record and
    // Shift+Ctrl+PageUp to the first; in a single-line edit PageUp alone goes to the prior record
    // and Ctrl+PageUp to the first.
    const KeyModifiers step = pagesItself ? kShift : kNone;
    const KeyModifiers jump = pagesItself ? kShiftCtrl : kCtrl;
    if (shift == step) {
        PressButton(up ? NavigateButton::Prior : NavigateButton::Next);
    } else if (shift == jump) {
        PressButton(up ? NavigateButton::First : NavigateButton::Last);
    }
}

void TNavHotKey::HandleKeyPress(QObject* sender, QChar& key) {
    if (savedKeyPress_) {
        savedKeyPress_(sender, key);
    }
    // A single-line edit has no use for a line break.
    if (key == kCarriageReturn &&
        qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr) {
        // The earlier handler has seen the key; it is then replaced by a null character.
        key = QChar();
    }
}

void TNavHotKey::PressButton(NavigateButton button) {
    ui::DBNavigator* bar = dbNavigator_;
    if (bar == nullptr) {
        return;
    }
    const DataSetState state = barState();
    // Refuses buttons that make no sense in the current state: Post and Cancel while browsing,
    // Insert and Edit while editing or inserting.
    if (state == DataSetState::Browse &&
        (button == NavigateButton::Post || button == NavigateButton::Cancel)) {
        return;
    }
    if ((state == DataSetState::Edit || state == DataSetState::Insert) &&
        (button == NavigateButton::Insert || button == NavigateButton::Edit)) {
        return;
    }
    // Movement buttons are gated only by MoveRecord, so they work even on a hidden or disabled
    // bar; every other button must be visible on an enabled, shown bar.
    if (isMovement(button)) {
        // Moving goes by MoveRecord alone, whatever the bar shows.
        if (!moveRecord_) {
            return;
        }
    } else if (!bar->isEnabled() || bar->isHidden() || bar->VisibleButtons().count(button) == 0) {
        return;
    }
    bar->BtnClick(button);
}

bool TNavHotKey::hasRight(int bit) {
    // The bit is narrowed to quint8; the bits tested here are 0 to 3.
    return General::BitIsSet(formRights_, static_cast<quint8>(bit));
}

void TNavHotKey::HandleBeforeAction(QObject* sender, NavigateButton button) {
    // Users flagged to skip rights checks, and windows with Security off, go straight to the
    // delete question.
    if (security_ && !signedInUser().skipRightsCheck) {
        // The rights are looked up at the first check and kept; they stay -1 and are tried again
        // when no connection was found.
        if (formRights_ == -1) {
            LoadRights();
        }
        struct Refusal {
            NavigateButton button;
            int bit;
            const char* message;
        };
        // Only insert, edit and delete are checked here; every other button passes, and printing
        // is checked on the print button's click.
        static constexpr Refusal refusals[] = {
            {NavigateButton::Insert, kAddBit, "You have no rights to add record !"},
            {NavigateButton::Edit, kEditBit, "You have no rights to edit record !"},
            {NavigateButton::Delete, kDeleteBit, "You have no rights to delete record !"},
        };
        for (const Refusal& refusal : refusals) {
            if (refusal.button == button && !hasRight(refusal.bit)) {
                boxes_.ShowInformation(QString::fromLatin1(refusal.message));
                // The exception cancels the bar's action after the refusal has been shown, and the
                // earlier handler is not called.
                throw platform::SilentAbort();
            }
        }
    }
    // Asked whatever the rights; the bar's own question is off, so this is the only one.
    if (button == NavigateButton::Delete && !boxes_.Confirm(QStringLiteral("Delete Record ?"))) {
        // Declining the question cancels silently, before the earlier handler runs.
        throw platform::SilentAbort();
    }
    if (savedBeforeAction_) {
        // The earlier handler runs last, only once every check has passed.
        savedBeforeAction_(sender, button);
    }
}

void TNavHotKey::HandlePrintClick(QObject* sender) {
    if (security_ && !signedInUser().skipRightsCheck) {
        if (formRights_ == -1) {
            LoadRights();
        }
        if (!hasRight(kPrintBit)) {
            boxes_.ShowInformation(QStringLiteral("You have no rights to print record !"));
            // A refused print returns without calling the earlier click handler, so the button's
            // own click action never runs.
            return;
        }
    }
    if (savedPrintClick_) {
        savedPrintClick_(sender);
    }
}

void TNavHotKey::LoadRights(platform::RowLookup* connection) {
    // Without a given connection, the connection of the bar's dataset is used.
    if (connection == nullptr && !dbNavigator_.isNull() && dbNavigator_->DataSource() != nullptr) {
        connection = dbNavigator_->DataSource()->DatabaseConnection();
    }
    if (connection == nullptr) {
        return; // -1 allows everything; the next check tries again
    }
    // The window is identified by its object name, upper-cased in ASCII; a component without a
    // parent looks up an empty name.
    const QString windowName = parent() == nullptr ? QString() : parent()->objectName();
    formRights_ = LookupFormRights(*connection, General::UpperCaseAscii(windowName));
}

qint32 TNavHotKey::LookupFormRights(platform::RowLookup& connection,
                                    const QString& windowName) const {
    const UserFlags user = signedInUser();
    // A user with full rights gets every right without a query, even with no row in UserRights.
    if (user.fullRights) {
        return kAllRights;
    }
    // Example: user code AB on window MAIN gives the condition Code='AB' AND FormName='MAIN'.
    const QString condition = QStringLiteral("Code=") + quoted(user.code) +
                              QStringLiteral(" AND FormName=") +
                              quoted(General::UpperCaseAscii(windowName));
    const QVariant row = connection.SqlLookup(QStringLiteral("UserRights"), condition,
                                              QStringLiteral("Code,FormName,Rights"));
    // No row, or a row whose Rights are empty: no rights.
    const QVariant rights = row.toList().value(2);
    return rights.isNull() ? 0 : rights.toInt();
}

} // namespace HotKey
