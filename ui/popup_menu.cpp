/*
 * Links a control to a popup menu through a PopupMenuLink child object that holds a QPointer. The
 * link is destroyed with the control, and a destroyed menu reads back as nullptr. linkOf finds the
 * link among the control's direct children, and SetPopupMenu reuses an existing link instead of
 * adding another.
 */
#include "popup_menu.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace ui {

namespace {

// Carries a control's reference to its menu; it dies with the control.
class PopupMenuLink : public QObject {
public:
    explicit PopupMenuLink(QWidget* control) : QObject(control) { setObjectName(name()); }
    static QString name() { return QStringLiteral("PopupMenuLink"); }
    QPointer<QMenu> menu;
};

PopupMenuLink* linkOf(const QWidget* control) {
    for (QObject* child : control->children()) {
        if (auto* link = dynamic_cast<PopupMenuLink*>(child)) {
            return link;
        }
    }
    return nullptr;
}

} // namespace

void SetPopupMenu(QWidget* control, QMenu* menu) {
    PopupMenuLink* link = linkOf(control);
    if (link == nullptr) {
        link = new PopupMenuLink(control);
    }
    link->menu = menu;
}

QMenu* PopupMenu(const QWidget* control) {
    const PopupMenuLink* link = linkOf(control);
    return link == nullptr ? nullptr : link->menu.data();
}

// popup, unlike exec, shows the menu without waiting for a choice.
void PopupAt(QMenu* menu, const QPoint& screenPoint) {
    menu->popup(screenPoint);
}

} // namespace ui
