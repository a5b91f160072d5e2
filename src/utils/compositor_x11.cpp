/*
 * Answers both questions by asking the X server over a short-lived connection of its own, opened
 * on each call and closed on every return path. Without a display both answers are false.
 */
#include "utils/compositor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <string>

bool translucent_windows_supported() {
    std::unique_ptr<Display, int (*)(Display*)> dpy(XOpenDisplay(nullptr), XCloseDisplay);
    if (!dpy) {
        return false;
    }
    // A compositing manager owns the _NET_WM_CM_S<screen> selection while it runs.
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(dpy.get()));
    // False creates the atom if it does not exist yet, so a missing manager shows up as a
    // selection without an owner.
    const Atom atom = XInternAtom(dpy.get(), name.c_str(), False);
    return XGetSelectionOwner(dpy.get(), atom) != None;
}

bool window_manager_running() {
    std::unique_ptr<Display, int (*)(Display*)> dpy(XOpenDisplay(nullptr), XCloseDisplay);
    if (!dpy) {
        return false;
    }
    // An EWMH window manager names a child window of its own in _NET_SUPPORTING_WM_CHECK; a
    // stale property names a window that is gone.
    const Atom check = XInternAtom(dpy.get(), "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int got = XGetWindowProperty(dpy.get(), DefaultRootWindow(dpy.get()), check, 0, 1, False,
                                       XA_WINDOW, &type, &format, &count, &after, &data);
    Window child = None;
    // Xlib hands format 32 items over as longs, the size of a Window, so the cast reads one whole
    // id.
    if (got == Success && data != nullptr && type == XA_WINDOW && format == 32 && count == 1) {
        child = *reinterpret_cast<Window*>(data);
    }
    if (data != nullptr) {
        XFree(data);
    }
    if (child == None) {
        return false;
    }
    XWindowAttributes attrs;
    // Asking about a window that is gone raises BadWindow, and Xlib's default handler would end
    // the process.
    const auto old_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const bool alive = XGetWindowAttributes(dpy.get(), child, &attrs) != 0;
    // Waits until pending errors have been delivered, while the quiet handler is still in place.
    XSync(dpy.get(), False);
    XSetErrorHandler(old_handler);
    return alive;
}
