#include "speed_button.h"

#include "platform/event_entry.h"

namespace ui {

SpeedButton::SpeedButton(platform::MessageBoxes& boxes, QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this,
            [this, &boxes] { platform::RunEventHandler(boxes, [this] { Click(); }); });
}

void SpeedButton::Click() {
    if (onClick_) {
        // A copy: the handler may replace itself while it runs.
        const ClickHandler handler = onClick_;
        handler(this);
    }
}

} // namespace ui
