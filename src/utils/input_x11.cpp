#include "utils/input.h"

// Xutil.h, read through Xrandr.h, names a type Region, as does the desktop layer; Xlib's is
// renamed while it is read.
#define Region XlibRegion
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#undef Region

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "utils/x11_connection.h"

namespace {

// Logical buttons: what applications receive. XTest presses physical buttons, which the
// pointer mapping turns into logical ones (a left-handed mapping swaps 1 and 3).
constexpr unsigned int LOGICAL_LEFT = 1;
constexpr unsigned int LOGICAL_WHEEL_UP = 4;
constexpr unsigned int LOGICAL_WHEEL_DOWN = 5;

class X11Pointer final : public PointerDevice {
  public:
    X11Pointer() {
        if (!conn_) {
            throw InputError("无法连接到 X 显示服务器 " + x11::display_name_for_messages() +
                             "，不能模拟鼠标操作。请确认图形桌面正在运行，并且 DISPLAY 指向它。");
        }
        Display* dpy = conn_.get();
        int event_base = 0;
        int error_base = 0;
        int major = 0;
        int minor = 0;
        if (!XTestQueryExtension(dpy, &event_base, &error_base, &major, &minor)) {
            throw InputError("X 显示服务器不支持 XTest 扩展，不能模拟鼠标操作。");
        }
        root_ = DefaultRootWindow(dpy);
        // Monitors as RandR 1.5 reports them, including ones set up by hand (xrandr
        // --setmonitor); an older server is taken as one monitor covering the screen.
        int rr_event = 0;
        int rr_error = 0;
        if (XRRQueryExtension(dpy, &rr_event, &rr_error) && XRRQueryVersion(dpy, &major, &minor)) {
            randr_monitors_ = major > 1 || (major == 1 && minor >= 5);
        }
    }

    ScreenPoint pointer_position() override {
        Window root_return = 0;
        Window child = 0;
        int root_x = 0;
        int root_y = 0;
        int win_x = 0;
        int win_y = 0;
        unsigned int mask = 0;
        XQueryPointer(conn_.get(), root_, &root_return, &child, &root_x, &root_y, &win_x, &win_y,
                      &mask);
        check("读取鼠标位置", conn_.take_error());
        return {root_x, root_y};
    }

    std::vector<Region> monitors() override {
        Display* dpy = conn_.get();
        std::vector<Region> result;
        if (randr_monitors_) {
            int count = 0;
            XRRMonitorInfo* info = XRRGetMonitors(dpy, root_, True, &count);
            check("读取显示器布局", conn_.take_error());
            for (int i = 0; i < count; ++i) {
                result.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
            }
            if (info != nullptr) {
                XRRFreeMonitors(info);
            }
        }
        if (result.empty()) {
            const int screen = DefaultScreen(dpy);
            result.push_back({0, 0, DisplayWidth(dpy, screen), DisplayHeight(dpy, screen)});
        }
        return result;
    }

    void move_pointer(int x, int y) override {
        XTestFakeMotionEvent(conn_.get(), DefaultScreen(conn_.get()), x, y, CurrentTime);
        check("移动鼠标", conn_.sync());
    }

    void press_left() override { button(LOGICAL_LEFT, true, "按下鼠标左键"); }

    void release_left() override { button(LOGICAL_LEFT, false, "松开鼠标左键"); }

    void wheel(int notches) override {
        // X has no wheel delta: each notch is one click of the wheel button.
        const unsigned int physical =
            physical_button(notches > 0 ? LOGICAL_WHEEL_UP : LOGICAL_WHEEL_DOWN);
        for (int i = 0; i < std::abs(notches); ++i) {
            XTestFakeButtonEvent(conn_.get(), physical, True, CurrentTime);
            XTestFakeButtonEvent(conn_.get(), physical, False, CurrentTime);
        }
        check("滚动鼠标滚轮", conn_.sync());
    }

    void sleep_ms(int ms) override { ::sleep_ms(ms); }

  private:
    void check(const char* action, const x11::ServerError& error) const {
        if (error) {
            throw InputError(std::string(action) + "失败（X 服务器报告 " + conn_.describe(error) +
                             "）。");
        }
    }

    // Read for each action: the mapping may change while a run goes on.
    unsigned int physical_button(unsigned int logical) {
        unsigned char map[256] = {};
        const int count = XGetPointerMapping(conn_.get(), map, sizeof map);
        for (int i = 0; i < count; ++i) {
            if (map[i] == logical) {
                return static_cast<unsigned int>(i + 1);
            }
        }
        return logical;
    }

    void button(unsigned int logical, bool down, const char* action) {
        XTestFakeButtonEvent(conn_.get(), physical_button(logical), down ? True : False,
                             CurrentTime);
        check(action, conn_.sync());
    }

    x11::Connection conn_;
    Window root_ = 0;
    bool randr_monitors_ = false;
};

}  // namespace

PointerDevice& system_pointer() {
    // Xlib connections are not shared between threads; each thread gets its own, closed when
    // the thread ends.
    thread_local std::unique_ptr<X11Pointer> pointer;
    if (!pointer) {
        pointer = std::make_unique<X11Pointer>();
    }
    return *pointer;
}

void sleep_ms(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}
