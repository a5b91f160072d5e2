/*
 * Injects mouse and keyboard input into the X server over one connection opened in the
 * constructor, and reads the server's clock and window tree back over it. If the connection fails
 * the display pointer stays null, so ok() has to be asked before any input, clock or search call.
 * Input is followed by XSync, which makes its order against the test's next step certain. The
 * window search swaps Xlib's error handler for its duration.
 */
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <vector>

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
    // Must be selected before the first property change: without it no notification arrives and
    // server_time_ms() would block.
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
    // Screen -1 is the one the pointer is on. XTest's last argument is a delay in milliseconds,
    // and CurrentTime is 0, so the event goes at once.
    XTestFakeMotionEvent(impl_->dpy, -1, x, y, CurrentTime);
    XSync(impl_->dpy, False);
}

void XSession::button(bool down) {
    // The button stays held until a call with false, so move() calls in between make a drag.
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
    // Appending zero bytes leaves the property's value as it was, yet still raises PropertyNotify.
    XChangeProperty(dpy, impl_->clock_window, impl_->clock_atom, XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
    XEvent event;
    // Blocks until the notification comes and removes it from the queue, so the next call cannot
    // read this one's time.
    XWindowEvent(dpy, impl_->clock_window, PropertyChangeMask, &event);
    // Server time is 32 bits of milliseconds and wraps after about 49.7 days.
    return static_cast<std::uint32_t>(event.xproperty.time);
}

namespace {

std::string window_title(Display* dpy, Window w) {
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, rest = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length counts 32-bit units, so at most 4096 bytes of a title are read. A property of
    // another type gives a count of 0 and leads to the older name below.
    if (XGetWindowProperty(dpy, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &rest,
                           &data) == Success &&
        data != nullptr) {
        title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(dpy, w, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

}  // namespace

namespace {

// While the window tree is walked, a window may go between the listing of its parent's children
// and the look at it (a program's transient windows come and go as it starts): that error is the
// window's absence, not a reason to end the test program as Xlib's own handler does.
int ignore_vanished_windows(Display*, XErrorEvent* e) {
    if (e->error_code != BadWindow && e->error_code != BadDrawable && e->error_code != BadMatch) {
        std::fprintf(stderr, "X error %d (request %d) while looking for a window\n", e->error_code,
                     e->request_code);
    }
    return 0;
}

// The handler is process-wide and errors arrive late, hence a sync on each side of the walk:
// earlier errors reach the old handler, the walk's own reach this one.
class ErrorsIgnored {
  public:
    explicit ErrorsIgnored(Display* dpy) : dpy_(dpy) {
        XSync(dpy_, False);
        old_ = XSetErrorHandler(ignore_vanished_windows);
    }
    ~ErrorsIgnored() {
        XSync(dpy_, False);
        XSetErrorHandler(old_);
    }
    ErrorsIgnored(const ErrorsIgnored&) = delete;
    ErrorsIgnored& operator=(const ErrorsIgnored&) = delete;

  private:
    Display* dpy_;
    XErrorHandler old_ = nullptr;
};

}  // namespace

// Walks depth-first from the root window, comparing children as they are listed; the first match
// wins.
std::optional<XSession::Rect> XSession::find_window(const std::string& title) {
    Display* dpy = impl_->dpy;
    const ErrorsIgnored guard(dpy);
    std::vector<Window> pending{DefaultRootWindow(dpy)};
    while (!pending.empty()) {
        const Window w = pending.back();
        pending.pop_back();
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) {
            continue;
        }
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a;
            // Skipping a window that isn't viewable drops its subtree too, since nothing inside it
            // can be showing.
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) {
                continue;
            }
            if (window_title(dpy, children[i]) == title) {
                int x = 0, y = 0;
                Window child = 0;
                // The attributes' x and y are relative to the parent. A window at (0, 24) in a
                // frame at (40, 16) is reported at (40, 40).
                XTranslateCoordinates(dpy, children[i], root, 0, 0, &x, &y, &child);
                XFree(children);
                return Rect{x, y, a.width, a.height};
            }
            pending.push_back(children[i]);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return std::nullopt;
}
