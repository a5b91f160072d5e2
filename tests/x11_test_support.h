#pragma once

// What the X11 desktop tests share: the test's own connection to the display (the code under
// test opens its own), windows of known colours that record the pointer events they receive,
// and a private X server for tests that need one set up differently from the test display.

#include <gtest/gtest.h>

// Xutil.h names a type Region, as does the desktop layer; Xlib's is renamed while it is read.
#define Region XlibRegion
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#undef Region

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "utils/region.h"

namespace xtest {

using Clock = std::chrono::steady_clock;

// How long a wait for an event may take before it gives up; reaching it means the event never
// came, it is not a measure of speed.
constexpr std::chrono::seconds WAIT_BOUND{5};

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

using ::ScopedEnv;

class TestDisplay {
  public:
    TestDisplay() : display_(XOpenDisplay(nullptr)) {}
    ~TestDisplay() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    Display* get() const { return display_; }
    Window root() const { return DefaultRootWindow(display_); }
    int width() const { return DisplayWidth(display_, DefaultScreen(display_)); }
    int height() const { return DisplayHeight(display_, DefaultScreen(display_)); }

    std::vector<Region> monitors() const {
        std::vector<Region> out;
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(display_, root(), True, &count);
        for (int i = 0; i < count; ++i) {
            out.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
        }
        if (info != nullptr) {
            XRRFreeMonitors(info);
        }
        if (out.empty()) {
            out.push_back({0, 0, width(), height()});
        }
        return out;
    }

    void warp_pointer(int x, int y) {
        XWarpPointer(display_, None, root(), 0, 0, 0, 0, x, y);
        XSync(display_, False);
    }

    std::pair<int, int> pointer() const {
        Window r = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned int mask = 0;
        XQueryPointer(display_, root(), &r, &child, &x, &y, &wx, &wy, &mask);
        return {x, y};
    }

    unsigned long pixel(Rgb c) const {
        XColor color{};
        color.red = static_cast<unsigned short>(c.r * 257);
        color.green = static_cast<unsigned short>(c.g * 257);
        color.blue = static_cast<unsigned short>(c.b * 257);
        color.flags = DoRed | DoGreen | DoBlue;
        XAllocColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &color);
        return color.pixel;
    }

  private:
    Display* display_;
};

// An undecorated window at a fixed place on the screen, drawn in solid rectangles, which records
// the pointer events it receives.
class TestWindow {
  public:
    TestWindow(TestDisplay& display, Region area, Rgb background) : display_(display), area_(area) {
        Display* dpy = display_.get();
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        attrs.background_pixel = display_.pixel(background);
        attrs.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask |
                           ButtonReleaseMask | PointerMotionMask;
        window_ =
            XCreateWindow(dpy, display_.root(), area.x, area.y, static_cast<unsigned>(area.w),
                          static_cast<unsigned>(area.h), 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attrs);
        gc_ = XCreateGC(dpy, window_, 0, nullptr);
        XMapRaised(dpy, window_);
        mapped_ = wait_for([](const XEvent& e) { return e.type == Expose; }).has_value();
        events_.clear();
    }
    ~TestWindow() {
        XFreeGC(display_.get(), gc_);
        XDestroyWindow(display_.get(), window_);
        XSync(display_.get(), False);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    bool mapped() const { return mapped_; }
    Window id() const { return window_; }
    const Region& area() const { return area_; }

    // Fills a rectangle given in window coordinates; drawn once the call returns.
    void fill(Region r, Rgb colour) {
        XSetForeground(display_.get(), gc_, display_.pixel(colour));
        XFillRectangle(display_.get(), window_, gc_, r.x, r.y, static_cast<unsigned>(r.w),
                       static_cast<unsigned>(r.h));
        XSync(display_.get(), False);
    }

    // Waits for an event that satisfies wanted; every event read meanwhile is kept in events().
    std::optional<XEvent> wait_for(const std::function<bool(const XEvent&)>& wanted) {
        Display* dpy = display_.get();
        const auto deadline = Clock::now() + WAIT_BOUND;
        for (;;) {
            while (XPending(dpy) > 0) {
                XEvent event;
                XNextEvent(dpy, &event);
                events_.push_back(event);
                if (wanted(event)) {
                    return event;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    // Moves the pointer to a point of the window through the XTest device and waits for its
    // motion. Input from one device is delivered in order, so every event caused by input sent
    // before this call has arrived once it returns.
    bool sentinel() {
        Display* dpy = display_.get();
        // A move to where the pointer already is makes no event.
        const int y = area_.y + area_.h - 3;
        int x = area_.x + area_.w - 3;
        if (display_.pointer() == std::pair{x, y}) {
            --x;
        }
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
        XSync(dpy, False);
        return wait_for([&](const XEvent& e) {
                   return e.type == MotionNotify && e.xmotion.x_root == x && e.xmotion.y_root == y;
               })
            .has_value();
    }

    // The button events received so far, oldest first.
    std::vector<XButtonEvent> buttons() const {
        std::vector<XButtonEvent> out;
        for (const XEvent& e : events_) {
            if (e.type == ButtonPress || e.type == ButtonRelease) {
                out.push_back(e.xbutton);
            }
        }
        return out;
    }
    std::vector<XMotionEvent> motions() const {
        std::vector<XMotionEvent> out;
        for (const XEvent& e : events_) {
            if (e.type == MotionNotify) {
                out.push_back(e.xmotion);
            }
        }
        return out;
    }
    const std::vector<XEvent>& events() const { return events_; }
    void clear_events() { events_.clear(); }

  private:
    TestDisplay& display_;
    Region area_;
    Window window_ = 0;
    GC gc_ = nullptr;
    bool mapped_ = false;
    std::vector<XEvent> events_;
};

// An X server of the test's own, for set-ups the test display does not have (no MIT-SHM, a
// different depth). Started with -displayfd so that it picks a free display number.
class PrivateServer {
  public:
    explicit PrivateServer(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            std::vector<std::string> argv_s = {"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                               "-nolisten", "tcp",        "-noreset"};
            argv_s.insert(argv_s.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& a : argv_s) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            // Its chatter on startup is noise in the test log.
            const int null_fd = open("/dev/null", O_WRONLY);
            if (null_fd >= 0) {
                dup2(null_fd, STDERR_FILENO);
            }
            execvp("Xvfb", argv.data());
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (pid_ > 0 && Clock::now() < deadline) {
            pollfd fd{fds[0], POLLIN, 0};
            if (::poll(&fd, 1, 100) <= 0) {
                continue;
            }
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            name_ = ":" + number;
        }
    }
    ~PrivateServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    // Empty when the server did not start.
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

inline bool have_xvfb() {
    return std::system("command -v Xvfb >/dev/null 2>&1") == 0;
}

}  // namespace xtest
