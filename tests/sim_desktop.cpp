#include "sim_desktop.h"

#include <algorithm>
#include <cstring>

#include "utils/sanitizer_annotations.h"

#ifdef MORVANE_TSAN
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace {

// Drawing the game's window is the harness's own work, into a frame of the desktop's own that
// no other thread touches: ThreadSanitizer need not follow each of its byte writes, which made
// the worker tests several times slower than the run they check. The copy a grab hands to the
// run is followed as before.
// The frame is drawn into the same storage each time: a window-sized allocation per grab
// made the worker tests many times slower under AddressSanitizer, whose allocator maps and
// unmaps each large block afresh.
void draw_unwatched(const GameModel& model, std::int64_t now_ms, BgrImage& frame) {
#ifdef MORVANE_TSAN
    __tsan_ignore_thread_begin();
    model.render(now_ms, frame);
    __tsan_ignore_thread_end();
#else
    model.render(now_ms, frame);
#endif
}

}  // namespace

BgrImage SimDesktop::grab(const Region& area) {
    play_hand(s_.now_ms);
    record({Event::GRAB, area.x, area.y, 0, s_.now_ms});
    // A grab right after another, with no input, no time passed and no test hook run between
    // them, sees the same frame: drawn once (a cell's look takes three captures at once).
    if (!frame_fresh_) {
        draw_unwatched(*s_.model, s_.now_ms, frame_);
        frame_fresh_ = true;
    }
    const BgrImage& window = frame_;
    BgrImage out(area.w, area.h);  // black outside the game's window
    const ScreenPoint origin = s_.window_at();
    for (int y = 0; y < area.h; ++y) {
        const int wy = area.y + y - origin.y;
        if (wy < 0 || wy >= window.height) {
            continue;
        }
        // The row's part inside the window, copied at once.
        const int x0 = std::max(0, origin.x - area.x);
        const int x1 = std::min(area.w, origin.x + window.width - area.x);
        if (x0 < x1) {
            std::memcpy(out.pixel(x0, y), window.pixel(area.x + x0 - origin.x, wy),
                        static_cast<std::size_t>(x1 - x0) * 3);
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

ScreenPoint SimDesktop::pointer_position() {
    play_hand(s_.now_ms);
    return s_.reading ? s_.reading(s_.pointer) : s_.pointer;
}

void SimDesktop::motion_to(ScreenPoint p, bool at_once) {
    if (s_.frame_ms > 0 && !at_once) {
        s_.unread_moves += s_.pointer_unread ? 1 : 0;
        s_.pointer_unread = true;
        return;  // read_frames takes it
    }
    const ScreenPoint w = to_window(p);
    s_.model->motion(w.x, w.y, s_.now_ms);
    s_.game_pointer = p;
    s_.pointer_unread = false;
}

void SimDesktop::read_frames(std::int64_t t_ms) {
    if (s_.frame_ms <= 0) {
        return;
    }
    if (s_.last_frame_ms < 0) {
        s_.last_frame_ms = s_.now_ms / s_.frame_ms * s_.frame_ms;
    }
    for (std::int64_t f = s_.last_frame_ms + s_.frame_ms; f <= t_ms; f += s_.frame_ms) {
        s_.last_frame_ms = f;
        if (s_.pointer != s_.game_pointer) {
            const ScreenPoint w = to_window(s_.pointer);
            s_.model->motion(w.x, w.y, f);
            s_.game_pointer = s_.pointer;
        }
        s_.pointer_unread = false;
    }
}

void SimDesktop::play_hand(std::int64_t until) {
    while (s_.hand_done < s_.hand.size() && s_.hand[s_.hand_done].t_ms <= until) {
        const Shared::Hand h = s_.hand[s_.hand_done++];
        read_frames(h.t_ms);
        s_.now_ms = std::max(s_.now_ms, h.t_ms);
        s_.pointer = h.at;
        const ScreenPoint w = to_window(h.at);
        motion_to(h.at, h.action != Shared::Hand::MOVE);
        if (h.action == Shared::Hand::PRESS) {
            s_.model->press(w.x, w.y, s_.now_ms);
        } else if (h.action == Shared::Hand::RELEASE) {
            s_.model->release(w.x, w.y, s_.now_ms);
        }
        record({Event::HAND, h.at.x, h.at.y, 0, s_.now_ms});
    }
    read_frames(until);
    s_.now_ms = std::max(s_.now_ms, until);
}

void SimDesktop::move_pointer(int x, int y) {
    play_hand(s_.now_ms);
    s_.pointer = s_.landing ? s_.landing({x, y}) : ScreenPoint{x, y};
    x = s_.pointer.x;
    y = s_.pointer.y;
    // The game sees the move as one motion to its end point, as a warped pointer is seen.
    motion_to(s_.pointer, false);
    record({Event::MOVE, x, y, 0, s_.now_ms});
}

void SimDesktop::press_left() {
    play_hand(s_.now_ms);
    const ScreenPoint w = to_window(s_.pointer);
    const GameLayout& l = s_.model->layout();
    s_.game_pointer = s_.pointer;  // a press puts the game's pointer at its point
    s_.pointer_unread = false;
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
    play_hand(s_.now_ms);
    const ScreenPoint w = to_window(s_.pointer);
    s_.game_pointer = s_.pointer;
    s_.pointer_unread = false;
    if (!over_overlay(s_.pointer)) {
        s_.model->release(w.x, w.y, s_.now_ms);
    }
    record({Event::RELEASE, s_.pointer.x, s_.pointer.y, 0, s_.now_ms});
}

void SimDesktop::wheel(int notches) {
    play_hand(s_.now_ms);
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
    play_hand(s_.now_ms + ms);
    record({Event::SLEEP, ms, 0, 0, s_.now_ms});
}

void SimDesktop::record(Event e) {
    // Anything but a grab may change what the window shows, and so may a test's hook.
    if (e.kind != Event::GRAB || s_.on_event) {
        frame_fresh_ = false;
    }
    s_.events.push_back(e);
    if (s_.on_event) {
        s_.on_event(s_.events.back());
    }
}

DesktopFactory SimDesktop::factory(Shared& shared) {
    return [&shared]() -> std::unique_ptr<Desktop> { return std::make_unique<SimDesktop>(shared); };
}
