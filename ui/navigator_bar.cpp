/*
 * Builds a row of ten tool buttons, one per NavigateButton, whose names, texts and default
 * tooltips come from kLooks by the enum's number. A click goes through platform::RunEventHandler
 * to BtnClick. BtnClick checks for an open dataset, runs the before-action handler and asks about
 * deletes when confirmDelete_ is on. carryOut then calls the matching dataset method.
 * SetVisibleButtons and SetHints keep visibleButtons_ and hints_ in step with the widgets in
 * buttons_.
 */
#include "navigator_bar.h"

#include "platform/event_entry.h"
#include "platform/message_boxes.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace ui {

namespace {

struct ButtonLook {
    const char* name;
    const char* symbol;
    const char* hint;
};

// Indexed by NavigateButton's number, so the order here must match the enum: entry 5 is Delete.
constexpr std::array<ButtonLook, kNavigateButtonCount> kLooks{{
    {"First", "|<", "First record"},
    {"Prior", "<", "Prior record"},
    {"Next", ">", "Next record"},
    {"Last", ">|", "Last record"},
    {"Insert", "+", "Insert record"},
    {"Delete", "-", "Delete record"},
    {"Edit", "^", "Edit record"},
    {"Post", "\u2713", "Post edit"},
    {"Cancel", "x", "Cancel edit"},
    {"Refresh", "\u21bb", "Refresh data"},
}};

int indexOf(NavigateButton button) {
    return static_cast<int>(button);
}

} // namespace

// Relies on the enum's values running from 0 to kNavigateButtonCount - 1 without gaps.
NavigateButtons AllNavigateButtons() {
    NavigateButtons all;
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        all.insert(static_cast<NavigateButton>(i));
    }
    return all;
}

DBNavigator::DBNavigator(platform::MessageBoxes& boxes, QWidget* parent)
    : QWidget(parent), boxes_(boxes), visibleButtons_(AllNavigateButtons()) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(kLooks.at(i).name));
        button->setText(QString::fromUtf8(kLooks.at(i).symbol));
        // Like the bar's buttons everywhere: clicked with the mouse, never focused.
        button->setFocusPolicy(Qt::NoFocus);
        const auto which = static_cast<NavigateButton>(i);
        connect(button, &QToolButton::clicked, this, [this, which] {
            platform::RunEventHandler(boxes_, [this, which] { BtnClick(which); });
        });
        layout->addWidget(button);
        buttons_.at(i) = button;
    }
    // An empty list gives every button its default hint from kLooks and fills hints_.
    SetHints({});
}

void DBNavigator::SetVisibleButtons(const NavigateButtons& buttons) {
    visibleButtons_ = buttons;
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        // A button not in the set is hidden; the set itself is kept for VisibleButtons.
        buttons_.at(i)->setVisible(buttons.count(static_cast<NavigateButton>(i)) > 0);
    }
}

void DBNavigator::SetHints(const QStringList& hints) {
    hints_.clear();
    for (int i = 0; i < kNavigateButtonCount; ++i) {
        // Given hints win by position, and past the list's end the kLooks default is used: three
        // hints set First, Prior and Next, and the other seven keep their defaults.
        hints_.append(i < hints.size() ? hints.at(i) : QString::fromUtf8(kLooks.at(i).hint));
        buttons_.at(i)->setToolTip(hints_.at(i));
    }
}

QToolButton* DBNavigator::Button(NavigateButton button) const {
    return buttons_.at(indexOf(button));
}

void DBNavigator::BtnClick(NavigateButton button) {
    // With no dataset, or one that is Inactive, a click does nothing, not even the before-action
    // handler.
    if (dataSource_.isNull() || dataSource_->State() == platform::DataSetState::Inactive) {
        return;
    }
    if (beforeAction_) {
        // A copy: the handler may replace itself while it runs.
        const NavigateHandler handler = beforeAction_;
        handler(this, button);
    }
    // The question comes after the handler, so a handler that raises cancels the delete without
    // asking.
    if (button == NavigateButton::Delete && confirmDelete_ &&
        !boxes_.Confirm(QStringLiteral("Delete record?"), platform::ConfirmButtons::YesNo)) {
        return;
    }
    // While a box waited for its answer, the dataset may have gone.
    if (!dataSource_.isNull()) {
        carryOut(*dataSource_, button);
    }
}

void DBNavigator::carryOut(platform::NavigableDataSet& dataSet, NavigateButton button) {
    switch (button) {
    case NavigateButton::First:
        dataSet.First();
        break;
    case NavigateButton::Prior:
        dataSet.Prior();
        break;
    case NavigateButton::Next:
        dataSet.Next();
        break;
    case NavigateButton::Last:
        dataSet.Last();
        break;
    case NavigateButton::Insert:
        dataSet.Insert();
        break;
    case NavigateButton::Delete:
        dataSet.Delete();
        break;
    case NavigateButton::Edit:
        dataSet.Edit();
        break;
    case NavigateButton::Post:
        dataSet.Post();
        break;
    case NavigateButton::Cancel:
        dataSet.Cancel();
        break;
    case NavigateButton::Refresh:
        dataSet.Refresh();
        break;
    }
}

} // namespace ui
