#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_model.h"
#include "utils/desktop.h"

// The stand-in game behind the Desktop interface, on a virtual clock: every wait of a run
// (the click's hold, the input pauses, the settle and pulse waits, the countdown) advances the
// clock instead of sleeping, so a whole run takes milliseconds and its timing is exact. The
// game's window starts at `window_origin` on a single monitor of `screen` size and moves with
// the model (GameLayout::move_after_paints). The model takes every press, off the window too
// (a stray press there), and the desktop counts those off the window.
class SimDesktop final : public Desktop {
  public:
    struct Event {
        enum Kind { MOVE, PRESS, RELEASE, WHEEL, GRAB, SLEEP } kind;
        int x = 0;  // screen position (MOVE, PRESS, RELEASE, WHEEL), or the wait (SLEEP)
        int y = 0;
        int notches = 0;
        std::int64_t t_ms = 0;
    };

    struct Shared {
        GameModel* model = nullptr;
        ScreenPoint window_origin;
        int screen_w = 1920;
        int screen_h = 1080;
        std::int64_t now_ms = 0;
        ScreenPoint pointer{960, 540};
        std::vector<Event> events;
        // Wheel notches are recorded but never reach the game: a list that ignores the wheel.
        bool wheel_ignored = false;
        // Called after each event is recorded; tests use it to stop a run or to throw at a
        // chosen moment.
        std::function<void(const Event&)> on_event;
        // Presses that fell outside the game's window (the model counts them as stray too).
        int presses_off_window = 0;

        // Where the window is now: its start moved by the model's shift.
        ScreenPoint window_at() const {
            const auto [dx, dy] = model->window_shift();
            return {window_origin.x + dx, window_origin.y + dy};
        }
    };

    explicit SimDesktop(Shared& shared) : s_(shared) {}

    BgrImage grab(const Region& area) override;
    ScreenPoint pointer_position() override { return s_.pointer; }
    std::vector<Region> monitors() override { return {Region{0, 0, s_.screen_w, s_.screen_h}}; }
    void move_pointer(int x, int y) override;
    void press_left() override;
    void release_left() override;
    void wheel(int notches) override;
    void sleep_ms(int ms) override;

    // A factory for a worker, each desktop it makes sharing `shared`.
    static DesktopFactory factory(Shared& shared);

  private:
    void record(Event e);
    ScreenPoint to_window(ScreenPoint p) const {
        const ScreenPoint o = s_.window_at();
        return {p.x - o.x, p.y - o.y};
    }

    Shared& s_;
    // The window as last drawn, while nothing can have changed it since.
    BgrImage frame_;
    bool frame_fresh_ = false;
};
