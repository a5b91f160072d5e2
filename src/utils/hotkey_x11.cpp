#include "utils/hotkey.h"

#include <X11/Xlib.h>
#include <X11/extensions/XI2.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

  private:
    int fd_ = -1;
};

}  // namespace

struct GlobalKeyHook::Impl {
    // Written by stop() to wake the thread out of poll().
    UniqueFd wake;
    std::thread thread;
    std::atomic<bool> live{false};
    std::atomic<bool> stop_requested{false};
    // Set when the callback itself called stop(): nothing more may be reported then. A stop
    // from another thread still lets the presses already read be reported before it joins.
    std::atomic<bool> stopped_by_callback{false};
};

namespace {

// Xlib has a single, process-wide error handler whose default exits the process. While the
// hook sets itself up it catches errors of its own connection only; errors of any other
// connection go on to whatever handler was installed before, so other Xlib users in the process
// keep their behaviour.
std::mutex g_trap_mutex;
std::atomic<Display*> g_trap_display{nullptr};
std::atomic<int> g_trap_error{0};
std::atomic<XErrorHandler> g_previous_handler{nullptr};

int trap_handler(Display* display, XErrorEvent* event) {
    if (display == g_trap_display.load()) {
        int expected = 0;
        g_trap_error.compare_exchange_strong(expected, event->error_code);
        return 0;
    }
    XErrorHandler previous = g_previous_handler.load();
    return previous != nullptr ? previous(display, event) : 0;
}

class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display) : lock_(g_trap_mutex), display_(display) {
        g_trap_error = 0;
        g_trap_display = display;
        g_previous_handler = XSetErrorHandler(trap_handler);
    }
    ~ErrorTrap() {
        XSync(display_, False);
        g_trap_display = nullptr;
        // Someone may have installed a handler of their own meanwhile (chaining to ours, which
        // stays valid and forwards); theirs is the one to keep then.
        XErrorHandler current = XSetErrorHandler(g_previous_handler.load());
        if (current != trap_handler) {
            XSetErrorHandler(current);
        }
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // The first error the server reported for the requests sent so far, 0 for none.
    int first_error() {
        XSync(display_, False);
        return g_trap_error.load();
    }

  private:
    std::lock_guard<std::mutex> lock_;
    Display* display_;
};

struct RawKeyConnection {
    DisplayPtr display;
    int xi_opcode = 0;
    // Read here rather than on the hook's thread, so that every later change of the keyboard
    // mapping reaches the thread as a MappingNotify.
    KeyCode escape = 0;
};

// Opens a connection of its own and asks for the raw key events of the master keyboard (one
// event per key, whichever physical keyboard sent it) on the root window. Raw events only watch:
// the key still goes to the focused window, and since XInput 2.1 they arrive even while another
// client grabs the keyboard.
std::optional<RawKeyConnection> open_raw_key_connection() {
    RawKeyConnection conn;
    conn.display.reset(XOpenDisplay(nullptr));
    Display* display = conn.display.get();
    if (display == nullptr) {
        return std::nullopt;
    }
    int first_event = 0;
    int first_error = 0;
    if (!XQueryExtension(display, "XInputExtension", &conn.xi_opcode, &first_event, &first_error)) {
        return std::nullopt;
    }
    ErrorTrap trap(display);
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 1)) {
        return std::nullopt;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    if (XISelectEvents(display, DefaultRootWindow(display), &mask, 1) != Success) {
        return std::nullopt;
    }
    conn.escape = XKeysymToKeycode(display, XK_Escape);
    if (trap.first_error() != 0) {
        return std::nullopt;
    }
    return conn;
}

void invoke(const std::function<void()>& on_escape) {
    // An exception has nowhere to go on this thread; losing one call beats ending the process.
    try {
        on_escape();
    } catch (...) {
    }
}

void run_loop(GlobalKeyHook::Impl& impl, RawKeyConnection conn,
              const std::function<void()>& on_escape) {
    Display* dpy = conn.display.get();
    // Follows the keyboard mapping: Esc may move to another key.
    KeyCode escape = conn.escape;
    bool escape_down = false;
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {impl.wake.get(), POLLIN, 0}};
    while (!impl.stop_requested) {
        // Drain what Xlib already holds before sleeping: poll() only sees the socket. Once a
        // stop is asked for, nothing more is read from the socket.
        while (impl.stop_requested ? XQLength(dpy) > 0 : XPending(dpy) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == MappingNotify) {
                XRefreshKeyboardMapping(&event.xmapping);
                if (event.xmapping.request == MappingKeyboard) {
                    escape = XKeysymToKeycode(dpy, XK_Escape);
                    escape_down = false;
                }
                continue;
            }
            XGenericEventCookie& cookie = event.xcookie;
            if (cookie.type != GenericEvent || cookie.extension != conn.xi_opcode ||
                !XGetEventData(dpy, &cookie)) {
                continue;
            }
            bool pressed = false;
            const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
            if (raw->detail == escape) {
                // A held key repeats, flagged as such or as presses without a release between
                // them, and from several keyboards at once; one hold is one stop request.
                if (cookie.evtype == XI_RawKeyPress) {
                    pressed = !escape_down && (raw->flags & XIKeyRepeat) == 0;
                    escape_down = true;
                } else if (cookie.evtype == XI_RawKeyRelease) {
                    escape_down = false;
                }
            }
            XFreeEventData(dpy, &cookie);
            if (pressed) {
                invoke(on_escape);
                if (impl.stopped_by_callback) {
                    break;
                }
            }
        }
        // The wake descriptor is never read, so once written it keeps poll() from sleeping.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
    }
    impl.live = false;
}

}  // namespace

GlobalKeyHook::GlobalKeyHook(std::function<void()> on_escape)
    : on_escape_(std::move(on_escape)), impl_(std::make_unique<Impl>()) {}

GlobalKeyHook::~GlobalKeyHook() {
    stop();
}

bool GlobalKeyHook::start() {
    if (running()) {
        return true;
    }
    // A thread told to stop from its own callback has ended or is ending; collect it. From
    // that callback itself it cannot be collected, so no second thread either.
    stop();
    if (impl_->thread.joinable()) {
        return false;
    }

    std::optional<RawKeyConnection> conn = open_raw_key_connection();
    if (!conn) {
        return false;
    }
    UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake) {
        return false;
    }
    impl_->wake = std::move(wake);
    impl_->stop_requested = false;
    impl_->stopped_by_callback = false;
    impl_->live = true;
    try {
        // The thread keeps its own copy of the callback.
        impl_->thread = std::thread(run_loop, std::ref(*impl_), std::move(*conn), on_escape_);
    } catch (const std::system_error&) {
        impl_->live = false;
        impl_->wake.reset();
        return false;
    }
    return true;
}

void GlobalKeyHook::stop() {
    if (!impl_->thread.joinable()) {
        return;
    }
    impl_->stop_requested = true;
    const std::uint64_t one = 1;
    // Cannot fail short of a full counter, which would already wake the thread.
    (void)!::write(impl_->wake.get(), &one, sizeof one);
    if (impl_->thread.get_id() == std::this_thread::get_id()) {
        // Called from the callback: the loop ends once it returns; the next start(), stop()
        // or the destructor joins the thread.
        impl_->stopped_by_callback = true;
        impl_->live = false;
        return;
    }
    impl_->thread.join();
    impl_->wake.reset();
    impl_->live = false;
}

bool GlobalKeyHook::running() const {
    return impl_->live;
}
