/*
 * Sends pointer moves and button changes through XTest on a display connection of its own, which
 * the constructor opens and the destructor closes; each request is flushed at once.
 */
#include "xtest_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

struct XTestPointer::Impl {
    Display* dpy = nullptr;
};

XTestPointer::XTestPointer() : impl_(std::make_unique<Impl>()) {
    impl_->dpy = XOpenDisplay(nullptr);
}

XTestPointer::~XTestPointer() {
    if (impl_->dpy != nullptr) {
        XCloseDisplay(impl_->dpy);
    }
}

bool XTestPointer::ok() const {
    return impl_->dpy != nullptr;
}

void XTestPointer::move(int x, int y) {
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(impl_->dpy, -1, x, y, CurrentTime);
    XFlush(impl_->dpy);
}

void XTestPointer::button(int number, bool down) {
    XTestFakeButtonEvent(impl_->dpy, static_cast<unsigned>(number), down ? True : False,
                         CurrentTime);
    XFlush(impl_->dpy);
}
