// Self-test of the Win32 desktop layer, run on a real Windows desktop or under Wine: opens a
// window of known colours and checks capture, click, wheel, the corner fail-safe and the Esc
// hook against it. Prints one line per check and the totals last; exits 1 on any failure.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "utils/desktop.h"
#include "utils/hotkey.h"
#include "utils/input.h"
#include "utils/process.h"
#include "utils/screenshot.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a wait for something to happen may take; reaching it means it never happened.
constexpr auto WAIT_BOUND = std::chrono::seconds(5);

// Place on the screen in pixels. Client coordinates are screen coordinates less (100, 100); the
// upper colour fills client rows 0 to 119, the lower one rows 120 to 239.
constexpr Region WINDOW{100, 100, 320, 240};
// In both colours the red, green and blue values all differ, so a capture with swapped channels
// can't pass as the right colour: (200, 30, 40) would read (40, 30, 200).
constexpr COLORREF TOP = RGB(200, 30, 40);
constexpr COLORREF BOTTOM = RGB(20, 170, 230);

// One button or wheel message, with the fields that don't apply to it left at 0.
struct Received {
    UINT message;
    int x, y;   // client coordinates of a button message
    int delta;  // wheel delta of a wheel message
};

// Messages in order of arrival. window_proc fills it on the thread that made the window, the same
// one that runs the checks, so it needs no lock; a check that counts messages clears it before
// sending input.
std::vector<Received> g_received;

LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        // BeginPaint also marks the window as painted. Without it Windows would keep producing
        // WM_PAINT and the loop in pump() would never run dry.
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT top{0, 0, WINDOW.w, WINDOW.h / 2};
            RECT bottom{0, WINDOW.h / 2, WINDOW.w, WINDOW.h};
            HBRUSH top_brush = CreateSolidBrush(TOP);
            HBRUSH bottom_brush = CreateSolidBrush(BOTTOM);
            FillRect(dc, &top, top_brush);
            FillRect(dc, &bottom, bottom_brush);
            DeleteObject(top_brush);
            DeleteObject(bottom_brush);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            // The casts to short keep the sign: a point one pixel left of the client area is -1,
            // which LOWORD alone gives as 65535.
            g_received.push_back({message, static_cast<short>(LOWORD(lparam)),
                                  static_cast<short>(HIWORD(lparam)), 0});
            return 0;
        case WM_MOUSEWHEEL:
            // The position in a wheel message is in screen coordinates, unlike that of a button
            // message, so it isn't kept.
            g_received.push_back({message, 0, 0, GET_WHEEL_DELTA_WPARAM(wparam)});
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wparam, lparam);
    }
}

// Empties the thread's queue and returns without waiting for more; this is where window_proc gets
// the posted input.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Processes messages until done() holds or the bound passes; returns done().
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds bound = WAIT_BOUND) {
    const auto deadline = Clock::now() + bound;
    for (;;) {
        pump();
        // done() is asked after pumping, so even a bound of zero handles what is already queued.
        // It runs once more for the result, so it must bear being repeated.
        if (done() || Clock::now() >= deadline) {
            return done();
        }
        // Sleeps until new input comes, but at most 10 ms, because a condition can turn true
        // without a message, as the hook's call counter may.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The condition never holds, so this pumps for the full time; checks use it to let surplus
// messages show up.
void pump_for(std::chrono::milliseconds time) {
    pump_until([] { return false; }, time);
}

int count(UINT message) {
    int n = 0;
    for (const Received& r : g_received) {
        n += r.message == message ? 1 : 0;
    }
    return n;
}

class Checks {
  public:
    // An empty string from body is a pass, any other text the reason for the failure. An exception
    // derived from std::exception counts as a failure too, so the checks after it still run.
    void run(const char* name, const std::function<std::string()>& body) {
        std::string failure;
        try {
            failure = body();
        } catch (const std::exception& e) {
            failure = std::string("exception: ") + e.what();
        }
        if (failure.empty()) {
            ++passed_;
            std::printf("PASS %s\n", name);
        } else {
            ++failed_;
            std::printf("FAIL %s: %s\n", name, failure.c_str());
        }
        // Flushed line by line, so that the results so far are out even if a later check hangs or
        // crashes.
        std::fflush(stdout);
    }
    int finish() const {
        std::printf("%d passed, %d failed\n", passed_, failed_);
        std::fflush(stdout);
        return failed_ == 0 ? 0 : 1;
    }

  private:
    int passed_ = 0;
    int failed_ = 0;
};

// Pixels are stored blue first: the bytes 40, 30, 200 give "rgb(200, 30, 40)".
std::string rgb_text(const std::uint8_t* bgr) {
    return "rgb(" + std::to_string(bgr[2]) + ", " + std::to_string(bgr[1]) + ", " +
           std::to_string(bgr[0]) + ")";
}

bool is(const std::uint8_t* bgr, COLORREF c) {
    return bgr[2] == GetRValue(c) && bgr[1] == GetGValue(c) && bgr[0] == GetBValue(c);
}

// Empty when every pixel of the image shows the window's colours at the window's place, the
// image's top-left pixel being the screen point origin.
std::string compare_with_window(const BgrImage& image, int origin_x, int origin_y) {
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int wx = origin_x + x - WINDOW.x;
            const int wy = origin_y + y - WINDOW.y;
            // Pixels beside the window are skipped, not judged. In the framed grab, whose origin
            // is x = 96, column 3 gives wx = -1 and is skipped, while column 4 gives 0 and is
            // compared.
            if (wx < 0 || wy < 0 || wx >= WINDOW.w || wy >= WINDOW.h) {
                continue;
            }
            const COLORREF want = wy < WINDOW.h / 2 ? TOP : BOTTOM;
            if (!is(image.pixel(x, y), want)) {
                return "window pixel (" + std::to_string(wx) + ", " + std::to_string(wy) + ") is " +
                       rgb_text(image.pixel(x, y));
            }
        }
    }
    return {};
}

std::string check_grab(Desktop& desktop) {
    // The window reaches the screen some time after it is shown.
    std::string last;
    // Each try grabs afresh, and last keeps the latest mismatch as the message should the time run
    // out.
    const bool shown = pump_until([&] {
        last = compare_with_window(desktop.grab(WINDOW), WINDOW.x, WINDOW.y);
        return last.empty();
    });
    if (!shown) {
        return last;
    }
    // Four pixels of margin: the window sits 4 in, and what surrounds it is not its colour.
    const BgrImage framed = desktop.grab({WINDOW.x - 4, WINDOW.y - 4, WINDOW.w + 8, WINDOW.h + 8});
    if (framed.width != WINDOW.w + 8 || framed.height != WINDOW.h + 8) {
        return "a framed grab is " + std::to_string(framed.width) + "x" +
               std::to_string(framed.height);
    }
    if (std::string e = compare_with_window(framed, WINDOW.x - 4, WINDOW.y - 4); !e.empty()) {
        return "framed: " + e;
    }
    // These two points are screen (99, 106) and (106, 99), one pixel outside the left and top
    // edges. compare_with_window skips them, so an image shifted over those edges needs this test.
    if (is(framed.pixel(3, 10), TOP) || is(framed.pixel(10, 3), TOP)) {
        return "the window's colour reaches past its left or top edge";
    }
    return {};
}

std::string check_grab_off_desktop() {
    ScreenCapturer capturer;
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    // The half pixel may go either way: the image starts 10 or 11 pixels outside the desktop, so
    // its first 10 columns and rows are outside in both cases.
    const BgrImage image = capturer.grab(left - 10.5, top - 10.5, 30, 30);
    if (image.width != 30 || image.height != 30) {
        return "size " + std::to_string(image.width) + "x" + std::to_string(image.height);
    }
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            if ((x < 10 || y < 10) && (p[0] | p[1] | p[2]) != 0) {
                return "off-desktop pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       ") is " + rgb_text(p);
            }
        }
    }
    return {};
}

std::string check_click(Desktop& desktop) {
    g_received.clear();
    // The fractions must be dropped, not rounded: 260.7 has to land on 260, where rounding would
    // give 261.
    desktop.click(WINDOW.x + 160.7, WINDOW.y + 60.2);
    POINT at{};
    GetCursorPos(&at);
    if (at.x != WINDOW.x + 160 || at.y != WINDOW.y + 60) {
        return "the pointer is at (" + std::to_string(at.x) + ", " + std::to_string(at.y) + ")";
    }
    pump_until([] { return count(WM_LBUTTONUP) >= 1; });
    // Leaves time for a second, unwanted click to arrive and be counted.
    pump_for(std::chrono::milliseconds(100));
    // The size is tested first, which keeps both indexes within the vector.
    if (g_received.size() != 2 || g_received[0].message != WM_LBUTTONDOWN ||
        g_received[1].message != WM_LBUTTONUP) {
        return std::to_string(count(WM_LBUTTONDOWN)) + " down and " +
               std::to_string(count(WM_LBUTTONUP)) + " up of " + std::to_string(g_received.size()) +
               " button messages";
    }
    for (const Received& r : g_received) {
        if (r.x != 160 || r.y != 60) {
            return "a button message at client (" + std::to_string(r.x) + ", " +
                   std::to_string(r.y) + ")";
        }
    }
    return {};
}

std::string check_scroll(Desktop& desktop) {
    g_received.clear();
    desktop.scroll_down(3, WINDOW.x + 200, WINDOW.y + 150, 0, 10, 10);
    pump_until([] { return count(WM_MOUSEWHEEL) >= 3; });
    pump_for(std::chrono::milliseconds(100));
    int sum = 0;
    for (const Received& r : g_received) {
        if (r.message != WM_MOUSEWHEEL) {
            return "a message other than the wheel arrived";
        }
        // Each notch has to come as its own message of -120; a single one of -360 would have the
        // right sum and still fail.
        if (r.delta != -WHEEL_DELTA) {
            return "a wheel delta of " + std::to_string(r.delta);
        }
        sum += r.delta;
    }
    if (sum != -360 || g_received.size() != 3) {
        return std::to_string(g_received.size()) + " wheel messages summing to " +
               std::to_string(sum);
    }
    return {};
}

std::string check_corner_fail_safe() {
    const std::vector<Region> monitors = system_pointer().monitors();
    for (const Region& m : monitors) {
        // The last pixel inside a monitor is at x + w - 1: one 1920 wide starting at 0 ends at
        // 1919.
        const POINT corners[] = {
            {m.x, m.y}, {m.x + m.w - 1, m.y}, {m.x, m.y + m.h - 1}, {m.x + m.w - 1, m.y + m.h - 1}};
        for (const POINT& c : corners) {
            const std::string where = "(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")";
            SetCursorPos(c.x, c.y);
            g_received.clear();
            try {
                // Must throw FailSafeError before moving or pressing anything; the code below
                // looks at the pointer and the messages for both. Another exception leaves the
                // check and is reported by Checks::run.
                click(WINDOW.x + 50, WINDOW.y + 50);
                return "a click went ahead from the corner " + where;
            } catch (const FailSafeError&) {
            }
            POINT at{};
            GetCursorPos(&at);
            if (at.x != c.x || at.y != c.y) {
                return "the pointer left the corner " + where;
            }
            pump_for(std::chrono::milliseconds(50));
            if (!g_received.empty()) {
                return "a button message arrived after the refused click at " + where;
            }
        }
    }
    // Takes the pointer out of the last corner tried.
    SetCursorPos(WINDOW.x + WINDOW.w / 2, WINDOW.y + WINDOW.h / 2);
    return {};
}

std::string check_escape_hook() {
    // Atomic, since the hook may call back on another thread. Declared before the hook, it also
    // outlives it.
    std::atomic<int> calls{0};
    GlobalKeyHook hook([&] { ++calls; });
    if (!hook.start()) {
        return "the hook did not start";
    }
    INPUT keys[2] = {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_ESCAPE;
    keys[1] = keys[0];
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // SendInput returns how many events it inserted; fewer than two means the press or the release
    // was blocked.
    if (SendInput(2, keys, sizeof(INPUT)) != 2) {
        return "SendInput refused the key";
    }
    pump_until([&] { return calls.load() >= 1; });
    // Time for a wrong second call, for instance one made on the key's release.
    pump_for(std::chrono::milliseconds(100));
    hook.stop();
    if (calls.load() != 1) {
        return std::to_string(calls.load()) + " calls for one Esc";
    }
    return {};
}

}  // namespace

int main() {
    // Comes before the window and any coordinates: otherwise, on a scaled display, Windows could
    // give this process scaled coordinates that don't match the screen's pixels.
    enable_per_monitor_dpi_awareness();

    WNDCLASSW cls{};
    cls.lpfnWndProc = window_proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"MorvaneSelfTest";
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    RegisterClassW(&cls);
    // WS_POPUP has no frame, so the client area is exactly WINDOW. Topmost keeps other ordinary
    // windows from covering it in grabs or taking its clicks.
    HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, cls.lpszClassName, L"Morvane self-test",
                                WS_POPUP | WS_VISIBLE, WINDOW.x, WINDOW.y, WINDOW.w, WINDOW.h,
                                nullptr, nullptr, cls.hInstance, nullptr);
    Checks checks;
    if (hwnd == nullptr) {
        checks.run("test window", [] { return std::string("CreateWindowExW failed"); });
        return checks.finish();
    }
    UpdateWindow(hwnd);
    // Wherever an earlier run or the user left the pointer, maybe in a corner: on the window.
    SetCursorPos(WINDOW.x + WINDOW.w / 2, WINDOW.y + WINDOW.h / 2);
    // Depending on the system, the wheel goes to the window with the focus and not to the one
    // under the pointer.
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    pump_for(std::chrono::milliseconds(200));

    // Lives outside the check that fills it because later checks share it. If the factory throws,
    // it stays null and the checks that need it are left out; the last two run regardless.
    std::unique_ptr<Desktop> desktop;
    checks.run("system desktop from the factory", [&] {
        desktop = system_desktop_factory()();
        return std::string();
    });
    if (desktop) {
        checks.run("grab: the window's colours at its place", [&] { return check_grab(*desktop); });
        checks.run("grab: off the desktop is black", check_grab_off_desktop);
        checks.run("click: pointer moved, one button down and up",
                   [&] { return check_click(*desktop); });
        checks.run("scroll: 3 notches down arrive as -360", [&] { return check_scroll(*desktop); });
    }
    checks.run("fail-safe: a click from a monitor corner throws", check_corner_fail_safe);
    checks.run("esc hook: an Esc sent with SendInput calls back once", check_escape_hook);

    DestroyWindow(hwnd);
    return checks.finish();
}
