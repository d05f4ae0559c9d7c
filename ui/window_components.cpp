/*
 * Lists a window's components by a depth-first walk that appends each child before recursing into
 * it.
 */
#include "window_components.h"

#include "inner_part.h"
#include "platform/open_windows.h"

#include <QWidget>

namespace ui {

namespace {

void collect(QObject* parent, QList<QPointer<QObject>>& components) {
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Skipping here drops the whole subtree, since collect is not called on the skipped child.
        if (IsInnerPart(child) || (widget != nullptr && platform::IsFormWindow(widget))) {
            continue;
        }
        components.append(child);
        collect(child, components);
    }
}

} // namespace

QList<QPointer<QObject>> WindowComponents(QWidget* window) {
    QList<QPointer<QObject>> components;
    collect(window, components);
    return components;
}

} // namespace ui
