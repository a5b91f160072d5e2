#include "utils/input.h"

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

static_assert(WHEEL_DELTA == WHEEL_NOTCH_DELTA);

namespace {

std::string error_code_text(DWORD code) {
    return "错误代码 " + std::to_string(code);
}

BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT rect, LPARAM list) {
    reinterpret_cast<std::vector<Region>*>(list)->push_back(
        {rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top});
    return TRUE;
}

// The system timer ticks every 15.6 ms by default, which would stretch each 10 ms pause by
// half; one millisecond is asked for while the process lives.
class TimerPeriod {
  public:
    TimerPeriod() : ok_(timeBeginPeriod(1) == TIMERR_NOERROR) {}
    ~TimerPeriod() {
        if (ok_) {
            timeEndPeriod(1);
        }
    }
    TimerPeriod(const TimerPeriod&) = delete;
    TimerPeriod& operator=(const TimerPeriod&) = delete;

  private:
    bool ok_;
};

class Win32Pointer final : public PointerDevice {
  public:
    ScreenPoint pointer_position() override {
        POINT p{};
        if (!GetCursorPos(&p)) {
            throw InputError("读取鼠标位置失败（" + error_code_text(GetLastError()) + "）。");
        }
        return {p.x, p.y};
    }

    std::vector<Region> monitors() override {
        std::vector<Region> result;
        EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&result));
        if (result.empty()) {
            result.push_back(
                {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                 GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)});
        }
        return result;
    }

    void move_pointer(int x, int y) override {
        // Exact in physical pixels under per-monitor awareness, where the 0..65535 scale of an
        // absolute SendInput move can land a pixel off on wide desktops.
        if (!SetCursorPos(x, y)) {
            throw InputError("移动鼠标失败（" + error_code_text(GetLastError()) + "）。");
        }
    }

    void press_left() override { button(true); }
    void release_left() override { button(false); }

    void wheel(int notches) override {
        mouse_event(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(notches * WHEEL_DELTA), 0);
    }

    void sleep_ms(int ms) override { ::sleep_ms(ms); }

  private:
    static void button(bool down) {
        // The system applies a button swap to injected input as to the mouse's own: with the
        // buttons swapped, a right press is what applications receive as a left click.
        const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
        INPUT input{};
        input.type = INPUT_MOUSE;
        if (swapped) {
            input.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
        } else {
            input.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
        }
        if (SendInput(1, &input, sizeof(INPUT)) != 1) {
            throw InputError(std::string("系统拒绝了模拟的鼠标") + (down ? "按下" : "松开") + "（" +
                             error_code_text(GetLastError()) +
                             "）：可能有以管理员身份运行的窗口在前台，请以相同权限运行本程序。");
        }
    }
};

}  // namespace

PointerDevice& system_pointer() {
    thread_local Win32Pointer pointer;
    return pointer;
}

void sleep_ms(int ms) {
    static const TimerPeriod period;
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}
