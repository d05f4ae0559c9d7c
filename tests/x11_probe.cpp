/*
 * Holds one Xlib connection, opened on the display the environment names, for the probe's whole
 * life, and runs every request on it. Minimise and FocusRoot sync after their requests so the
 * server has acted before they return. Viewable syncs first so it sees what earlier requests did.
 */
#include "x11_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

struct X11Probe::Connection {
    // XOpenDisplay(nullptr) takes the display from DISPLAY and gives null when it cannot connect,
    // which Connected() reports; the other methods use display without checking, so callers check
    // Connected() first.
    Display* display = XOpenDisplay(nullptr);
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

X11Probe::X11Probe() : connection_(std::make_unique<Connection>()) {}

X11Probe::~X11Probe() = default;

bool X11Probe::Connected() const {
    return connection_->display != nullptr;
}

bool X11Probe::Viewable(quint32 window) {
    XWindowAttributes attributes{};
    XSync(connection_->display, False);
    return XGetWindowAttributes(connection_->display, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

void X11Probe::Minimise(quint32 window) {
    const Atom wmState = XInternAtom(connection_->display, "WM_STATE", False);
    // WM_STATE holds two 32-bit items, the state and an icon window; None here means no icon
    // window.
    const long state[2] = {IconicState, None};
    XChangeProperty(connection_->display, window, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    XUnmapWindow(connection_->display, window);
    XSync(connection_->display, False);
}

void X11Probe::FocusRoot() {
    XSetInputFocus(connection_->display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(connection_->display, False);
}

quint32 X11Probe::FocusedWindow() {
    Window focused = None;
    int revert = 0;
    XGetInputFocus(connection_->display, &focused, &revert);
    // Window ids fit in 32 bits on the wire, which is why quint32 is used across the interface.
    return static_cast<quint32>(focused);
}
