#include "utils/input.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "utils/screen_coordinate.h"

namespace {

std::string point_text(ScreenPoint p) {
    return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
}

bool on_monitor(const Region& m, ScreenPoint p) {
    return p.x >= m.x && p.y >= m.y &&
           static_cast<long long>(p.x) < static_cast<long long>(m.x) + m.w &&
           static_cast<long long>(p.y) < static_cast<long long>(m.y) + m.h;
}

// The whole pixel of a requested position; refuses one that no monitor shows, which the system
// would otherwise pull onto the nearest edge and click there.
ScreenPoint target_pixel(PointerDevice& device, double x, double y) {
    const std::optional<int> ix = truncate_coordinate(x);
    const std::optional<int> iy = truncate_coordinate(y);
    if (!ix || !iy) {
        throw InputError("鼠标目标位置不是有效的坐标数值，已拒绝操作。");
    }
    const ScreenPoint p{*ix, *iy};
    const std::vector<Region> monitors = device.monitors();
    if (std::none_of(monitors.begin(), monitors.end(),
                     [&](const Region& m) { return on_monitor(m, p); })) {
        throw InputError("鼠标目标位置 " + point_text(p) +
                         " 不在任何显示器上，已拒绝操作。请重新框选游戏区域。");
    }
    return p;
}

void synthesised_move(PointerDevice& device, ScreenPoint p) {
    check_fail_safe(device);
    device.move_to(p);
    device.sleep_ms(INPUT_PAUSE_MS);
}

// Lets go of the button on the way out of a failed click; a failure to do so cannot be
// reported over the error already on its way.
void let_go(PointerDevice& device) noexcept {
    try {
        device.release_left();
    } catch (...) {
    }
}

void synthesised_release(PointerDevice& device) {
    try {
        check_fail_safe(device);
    } catch (...) {
        // Throwing with the button held would turn every later movement of the user's mouse
        // into a drag; letting go first costs nothing. The first error is what gets reported.
        let_go(device);
        throw;
    }
    device.release_left();
    device.sleep_ms(INPUT_PAUSE_MS);
}

int scroll(PointerDevice& device, int notches, double over_x, double over_y, int settle_ms,
           int hover_ms, int pulse_ms, const std::function<bool()>& stop) {
    synthesised_move(device, target_pixel(device, over_x, over_y));
    device.sleep_ms(hover_ms);
    const int step = notches > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(notches); ++i) {
        // A notch goes where the pointer is: a pointer the user has moved, or thrown into a
        // corner, since the last one gets none.
        check_fail_safe(device);
        if (stop && stop()) {
            return i;
        }
        device.wheel(step);
        device.sleep_ms(pulse_ms);
    }
    device.sleep_ms(settle_ms);
    return std::abs(notches);
}

// Waits ms, asking `stop` every STOP_LOOK_MS, when given, whether to wait no longer.
void wait_unless(PointerDevice& device, int ms, const std::function<bool()>& stop) {
    if (!stop) {
        device.sleep_ms(ms);
        return;
    }
    for (int waited = 0; waited < ms && !stop();) {
        const int step = std::min(STOP_LOOK_MS, ms - waited);
        device.sleep_ms(step);
        waited += step;
    }
}

// Counts of notches larger than any scroll, so that |notches| stays an int.
int magnitude(int notches) {
    return notches == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max()
                                                      : std::abs(notches);
}

}  // namespace

void check_fail_safe(PointerDevice& device) {
    const ScreenPoint at = device.pointer_position();
    if (is_fail_safe_corner(device.monitors(), at)) {
        throw FailSafeError("鼠标指针被甩到了屏幕角落 " + point_text(at) +
                            "，已紧急停止本次运行。把鼠标移离角落后可以重新开始。");
    }
}

bool is_fail_safe_corner(const std::vector<Region>& monitors, ScreenPoint p) {
    return std::any_of(monitors.begin(), monitors.end(), [&](const Region& m) {
        if (m.w <= 0 || m.h <= 0) {
            return false;
        }
        const long long right = static_cast<long long>(m.x) + m.w - 1;
        const long long bottom = static_cast<long long>(m.y) + m.h - 1;
        const bool at_x = p.x == m.x || p.x == right;
        const bool at_y = p.y == m.y || p.y == bottom;
        return at_x && at_y;
    });
}

void click(PointerDevice& device, double x, double y, int hold_ms) {
    synthesised_move(device, target_pixel(device, x, y));
    check_fail_safe(device);
    // From the press on, every way out lets go of the button: an error between press and
    // release must not leave it held down in the game.
    try {
        device.press_left();
        device.sleep_ms(INPUT_PAUSE_MS);
        device.sleep_ms(std::max(hold_ms, 1));
    } catch (...) {
        let_go(device);
        throw;
    }
    synthesised_release(device);
}

void move_to(PointerDevice& device, double x, double y) {
    synthesised_move(device, target_pixel(device, x, y));
}

int drag(PointerDevice& device, const std::vector<PointerTarget>& points, int hold_ms, int point_ms,
         const std::function<bool()>& stop, const std::function<bool(std::size_t)>& seen) {
    std::vector<ScreenPoint> pixels;
    pixels.reserve(points.size());
    for (const PointerTarget& p : points) {
        pixels.push_back(target_pixel(device, p.x, p.y));
    }
    if (pixels.empty()) {
        return 0;
    }
    const int wait = std::max(point_ms, 1);
    synthesised_move(device, pixels.front());
    check_fail_safe(device);
    int held_at = 0;
    try {
        device.press_left();
        device.sleep_ms(INPUT_PAUSE_MS);
        wait_unless(device, std::max(hold_ms, 1), stop);
        held_at = 1;
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            check_fail_safe(device);
            if (stop && stop()) {
                break;
            }
            device.move_to(pixels[i]);
            device.sleep_ms(INPUT_PAUSE_MS);
            if (points[i].watched && seen) {
                wait_unless(device, wait, stop);
                for (int waited = wait;
                     waited < points[i].min_rest_ms && !(stop && stop()) && !seen(i);) {
                    const int step = std::min(WATCH_STEP_MS, points[i].min_rest_ms - waited);
                    device.sleep_ms(step);
                    waited += step;
                }
            } else {
                wait_unless(device, std::max(wait, points[i].min_rest_ms), stop);
            }
            ++held_at;
        }
    } catch (...) {
        let_go(device);
        throw;
    }
    synthesised_release(device);
    return held_at;
}

int scroll_down(PointerDevice& device, int notches, double over_x, double over_y, int settle_ms,
                int hover_ms, int pulse_ms, const std::function<bool()>& stop) {
    return scroll(device, -magnitude(notches), over_x, over_y, settle_ms, hover_ms, pulse_ms, stop);
}

int scroll_up(PointerDevice& device, int notches, double over_x, double over_y, int settle_ms,
              int hover_ms, int pulse_ms, const std::function<bool()>& stop) {
    return scroll(device, magnitude(notches), over_x, over_y, settle_ms, hover_ms, pulse_ms, stop);
}

void click(double x, double y, int hold_ms) {
    click(system_pointer(), x, y, hold_ms);
}

int drag(const std::vector<PointerTarget>& points, int hold_ms, int point_ms,
         const std::function<bool()>& stop, const std::function<bool(std::size_t)>& seen) {
    return drag(system_pointer(), points, hold_ms, point_ms, stop, seen);
}

void scroll_down(int notches, double over_x, double over_y, int settle_ms, int hover_ms,
                 int pulse_ms) {
    scroll_down(system_pointer(), notches, over_x, over_y, settle_ms, hover_ms, pulse_ms);
}

void scroll_up(int notches, double over_x, double over_y, int settle_ms, int hover_ms,
               int pulse_ms) {
    scroll_up(system_pointer(), notches, over_x, over_y, settle_ms, hover_ms, pulse_ms);
}
