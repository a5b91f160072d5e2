#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

struct XSession::Impl {
    Display* dpy = nullptr;
    Window clock_window = 0;
    Atom clock_atom = 0;
};

XSession::XSession() : impl_(std::make_unique<Impl>()) {
    impl_->dpy = XOpenDisplay(nullptr);
    if (impl_->dpy == nullptr) {
        return;
    }
    // An unmapped window of our own: changing one of its properties makes the server send a
    // notification stamped with its current time.
    Display* dpy = impl_->dpy;
    impl_->clock_window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy, impl_->clock_window, PropertyChangeMask);
    impl_->clock_atom = XInternAtom(dpy, "MORVANE_TEST_CLOCK", False);
    XSync(dpy, False);
}

XSession::~XSession() {
    if (impl_->dpy != nullptr) {
        XDestroyWindow(impl_->dpy, impl_->clock_window);
        XCloseDisplay(impl_->dpy);
    }
}

bool XSession::ok() const {
    return impl_->dpy != nullptr;
}

void XSession::move(int x, int y) {
    XTestFakeMotionEvent(impl_->dpy, -1, x, y, CurrentTime);
    XSync(impl_->dpy, False);
}

void XSession::button(bool down) {
    XTestFakeButtonEvent(impl_->dpy, 1, down ? True : False, CurrentTime);
    XSync(impl_->dpy, False);
}

void XSession::tap_escape() {
    const KeyCode esc = XKeysymToKeycode(impl_->dpy, XK_Escape);
    XTestFakeKeyEvent(impl_->dpy, esc, True, CurrentTime);
    XSync(impl_->dpy, False);
    XTestFakeKeyEvent(impl_->dpy, esc, False, CurrentTime);
    XSync(impl_->dpy, False);
}

std::uint32_t XSession::server_time_ms() {
    Display* dpy = impl_->dpy;
    XChangeProperty(dpy, impl_->clock_window, impl_->clock_atom, XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
    XEvent event;
    XWindowEvent(dpy, impl_->clock_window, PropertyChangeMask, &event);
    return static_cast<std::uint32_t>(event.xproperty.time);
}
