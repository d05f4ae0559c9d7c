/*
 * Tells whether a display is reachable through DISPLAY or WAYLAND_DISPLAY, and without one selects
 * Qt's offscreen platform.
 */
#include "display_mode.h"

#include <QByteArray>
#include <QtGlobal>

namespace platform {

bool DisplayPresent() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void SelectQtPlatform() {
    if (!DisplayPresent()) {
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    }
}

} // namespace platform
