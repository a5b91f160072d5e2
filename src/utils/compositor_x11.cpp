#include "utils/compositor.h"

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
    const Atom atom = XInternAtom(dpy.get(), name.c_str(), False);
    return XGetSelectionOwner(dpy.get(), atom) != None;
}
