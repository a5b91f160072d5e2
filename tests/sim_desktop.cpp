#include "sim_desktop.h"

#include <algorithm>
#include <cstring>

BgrImage SimDesktop::grab(const Region& area) {
    record({Event::GRAB, area.x, area.y, 0, s_.now_ms});
    const BgrImage window = s_.model->render(s_.now_ms);
    BgrImage out(area.w, area.h);  // black outside the game's window
    const ScreenPoint origin = s_.window_at();
    for (int y = 0; y < area.h; ++y) {
        const int wy = area.y + y - origin.y;
        if (wy < 0 || wy >= window.height) {
            continue;
        }
        for (int x = 0; x < area.w; ++x) {
            const int wx = area.x + x - origin.x;
            if (wx >= 0 && wx < window.width) {
                std::memcpy(out.pixel(x, y), window.pixel(wx, wy), 3);
            }
        }
    }
    for (const Shared::Overlay& o : s_.overlays) {
        for (int y = std::max(0, o.at.y - area.y); y < std::min(area.h, o.at.y + o.at.h - area.y);
             ++y) {
            for (int x = std::max(0, o.at.x - area.x);
                 x < std::min(area.w, o.at.x + o.at.w - area.x); ++x) {
                std::memcpy(out.pixel(x, y), o.bgr.data(), 3);
            }
        }
    }
    return out;
}

bool SimDesktop::over_overlay(ScreenPoint p) const {
    for (const Shared::Overlay& o : s_.overlays) {
        if (p.x >= o.at.x && p.x < o.at.x + o.at.w && p.y >= o.at.y && p.y < o.at.y + o.at.h) {
            return true;
        }
    }
    return false;
}

void SimDesktop::move_pointer(int x, int y) {
    s_.pointer = {x, y};
    // The game sees the move as one motion to its end point, as a warped pointer is seen.
    const ScreenPoint w = to_window(s_.pointer);
    s_.model->motion(w.x, w.y, s_.now_ms);
    record({Event::MOVE, x, y, 0, s_.now_ms});
}

void SimDesktop::press_left() {
    const ScreenPoint w = to_window(s_.pointer);
    const GameLayout& l = s_.model->layout();
    if (over_overlay(s_.pointer)) {
        ++s_.presses_into_overlays;
    } else {
        // The model takes it even off the window, so that its stray presses count it as well.
        s_.model->press(w.x, w.y, s_.now_ms);
        if (w.x < 0 || w.x >= l.window_w || w.y < 0 || w.y >= l.window_h) {
            ++s_.presses_off_window;
        }
    }
    record({Event::PRESS, s_.pointer.x, s_.pointer.y, 0, s_.now_ms});
}

void SimDesktop::release_left() {
    const ScreenPoint w = to_window(s_.pointer);
    if (!over_overlay(s_.pointer)) {
        s_.model->release(w.x, w.y, s_.now_ms);
    }
    record({Event::RELEASE, s_.pointer.x, s_.pointer.y, 0, s_.now_ms});
}

void SimDesktop::wheel(int notches) {
    const ScreenPoint w = to_window(s_.pointer);
    if (!s_.wheel_ignored && !over_overlay(s_.pointer)) {
        s_.model->wheel(w.x, w.y, notches, s_.now_ms);
    }
    record({Event::WHEEL, s_.pointer.x, s_.pointer.y, notches, s_.now_ms});
}

void SimDesktop::sleep_ms(int ms) {
    if (ms <= 0) {
        return;
    }
    s_.now_ms += ms;
    record({Event::SLEEP, ms, 0, 0, s_.now_ms});
}

void SimDesktop::record(Event e) {
    s_.events.push_back(e);
    if (s_.on_event) {
        s_.on_event(s_.events.back());
    }
}

DesktopFactory SimDesktop::factory(Shared& shared) {
    return [&shared]() -> std::unique_ptr<Desktop> { return std::make_unique<SimDesktop>(shared); };
}
