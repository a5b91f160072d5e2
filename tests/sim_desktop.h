#pragma once

#include <array>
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
// (a stray press there), and the desktop counts those off the window. Every pointer move
// reaches the model as one motion to where the pointer went, so the game's hover and drags
// see it, unless the game reads the pointer once a frame (Shared::frame_ms).
class SimDesktop final : public Desktop {
  public:
    struct Event {
        // HAND: the user moved, pressed or released by hand (Hand), never the run.
        enum Kind { MOVE, PRESS, RELEASE, WHEEL, GRAB, SLEEP, HAND } kind;
        int x = 0;  // screen position (MOVE, PRESS, RELEASE, WHEEL, HAND), or the wait (SLEEP)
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
        // What the user does with the mouse by hand, in time order: when the clock reaches
        // t_ms (within a wait of the run, or already at its next action), the pointer goes to
        // `at`, which the game sees as a motion, and is pressed or released there. Each is
        // recorded as a HAND event.
        struct Hand {
            enum Action { MOVE, PRESS, RELEASE } action = MOVE;
            std::int64_t t_ms = 0;
            ScreenPoint at;
        };
        std::vector<Hand> hand;
        std::size_t hand_done = 0;  // how many of `hand` have happened
        // Where a synthesised move to a target puts the pointer, when set: a system that
        // rounds absolute positions lands it a pixel or two off.
        std::function<ScreenPoint(ScreenPoint)> landing;
        // What a read of the pointer returns for where it is, when set: a reading that
        // wavers by a pixel from one read to the next.
        std::function<ScreenPoint(ScreenPoint)> reading;
        // When set, the game reads the pointer once every `frame_ms` of the clock, as a real
        // game does once a frame: a motion reaches it only as where the pointer is at a frame,
        // so motions between two frames are merged into one (or missed, when the pointer came
        // back). A press or release reaches it at once, with the pointer where it is.
        int frame_ms = 0;
        std::int64_t last_frame_ms = -1;   // the last frame the game read the pointer at
        ScreenPoint game_pointer{-1, -1};  // where the game last saw the pointer
        bool pointer_unread = false;       // the pointer moved since the game last read it
        int unread_moves = 0;  // moves the game never read: another came before its frame
        // Wheel notches are recorded but never reach the game: a list that ignores the wheel.
        bool wheel_ignored = false;
        // Called after each event is recorded; tests use it to stop a run or to throw at a
        // chosen moment.
        std::function<void(const Event&)> on_event;
        // Called as the run lets its desktop go, after the run's end has been signalled: tests
        // use it to hold the worker's thread there.
        std::function<void()> on_close;
        // Presses that fell outside the game's window (the model counts them as stray too).
        int presses_off_window = 0;
        // Windows of other programs over the screen, drawn over every capture in their colour;
        // a press, release or wheel notch inside one never reaches the game and is counted.
        struct Overlay {
            Region at;
            std::array<std::uint8_t, 3> bgr;  // blue, green, red
        };
        std::vector<Overlay> overlays;
        int presses_into_overlays = 0;

        // Where the window is now: its start moved by the model's shift.
        ScreenPoint window_at() const {
            const auto [dx, dy] = model->window_shift();
            return {window_origin.x + dx, window_origin.y + dy};
        }
    };

    explicit SimDesktop(Shared& shared) : s_(shared) {}
    ~SimDesktop() override {
        if (s_.on_close) {
            s_.on_close();
        }
    }

    BgrImage grab(const Region& area) override;
    ScreenPoint pointer_position() override;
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
    // Plays the hand's actions due by `until` at their own times, the clock ending there.
    void play_hand(std::int64_t until);
    bool over_overlay(ScreenPoint p) const;
    // The game sees the pointer at `p` now: at once, or at its next frame when it reads the
    // pointer once a frame.
    void motion_to(ScreenPoint p, bool at_once);
    // The frames up to `t_ms` at which the game reads the pointer.
    void read_frames(std::int64_t t_ms);
    ScreenPoint to_window(ScreenPoint p) const {
        const ScreenPoint o = s_.window_at();
        return {p.x - o.x, p.y - o.y};
    }

    Shared& s_;
    // The window as last drawn, while nothing can have changed it since.
    BgrImage frame_;
    bool frame_fresh_ = false;
};
