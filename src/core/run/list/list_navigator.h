#pragma once

#include <QString>
#include <optional>

#include "core/run/pace/press_pace.h"
#include "core/run/plan/run_io.h"
#include "core/screen/palette_scanner.h"

class Desktop;

// Moves a painting run through the game's palette list with the wheel: back to its top, down
// by a number of notches that never passes rows unseen, and checks that every scroll moved the
// list (turning the wheel once more over the panel's centre when it did not). It learns how
// far a notch moves the list and turns back over rows a scroll went past. With a learnt pace
// it also learns how fast the wheel may turn: the first scroll down goes at the settings'
// pause after each notch, the next one at a frame; when that one moved the list as far a notch
// as the first, every later scroll goes at a frame, and when it moved the list less (the game
// lost notches that came too soon) none ever goes faster than the settings again. What lies
// before a wheel (the look at the point, the scans) is the run's, asked through Host.
class ListNavigator {
  public:
    // The palette index whose visibility means the list is at its top.
    static constexpr int TOP_MARKER_INDEX = 0;
    // Most scroll-up attempts when returning to the top.
    static constexpr int MAX_SCROLL_UP = 40;
    // The pointer rests this long on the scroll point before the first notch.
    static constexpr int SCROLL_HOVER_MS = 60;
    // Frame intervals a list must show no change over to be taken as at rest after a scroll.
    static constexpr int STILL_FRAMES = 2;
    // The pause after each notch once the game is seen to take them that fast.
    static constexpr int FAST_PULSE_MS = PressPace::FRAME_MS;

    // What the navigator needs of the run it serves.
    class Host {
      public:
        virtual bool stopped() const = 0;
        virtual void log(const QString& text) = 0;
        // A scan of the whole game area.
        virtual VisibleSwatches scan() = 0;
        // A round's scan: looks again a little later when it shows few colours.
        virtual VisibleSwatches scan_round() = 0;
        // The look before a wheel at `at`; returns when the point may be turned over (or a
        // stop came), throws when it never may. While no panel is known it first looks for
        // one, and may move `at` onto it.
        virtual void look_wheel(SwatchPoint& at) = 0;
        // The user has moved the pointer away from where the run's input last put it.
        virtual bool pointer_moved_by_hand() = 0;

      protected:
        ~Host() = default;
    };

    enum class Motion { MOVED, STILL };

    ListNavigator(Host& host, Desktop& desktop, const PaletteScanner& scanner,
                  const PressPace& pace, const RunInputs& in);

    // Scrolls up until the first colour shows, at most MAX_SCROLL_UP times; stops early when
    // the list stays put or a stop came.
    void back_to_top();
    // After a scroll: whether the list moved from `before`; when it did not, turns the wheel
    // once more over the panel's centre and adds those notches to `notches`. `after` becomes
    // the last scan. An empty scan on either side tells nothing: it counts as moved, but not as
    // evidence that the list follows the wheel.
    Motion confirm_moved(const VisibleSwatches& before, VisibleSwatches& after, int& notches,
                         bool down);
    // Looks at the point, turns the wheel and waits for the list to come to rest. A hand on
    // the pointer stops the notches at once; the rest go once the look before them has waited
    // it out.
    void scroll(int notches, bool down, SwatchPoint at);
    // After a scroll down of `notches` that moved the list from `before` to `after`: learns
    // how far a notch moves it (when `learn`), and when the scroll went past rows never shown,
    // turns back to them (`after` becomes that scan).
    void follow_scroll(const VisibleSwatches& before, VisibleSwatches& after, int notches,
                       bool learn);
    // `wanted` notches, fewer when they would move the list past what `visible` shows.
    int scroll_notches(int wanted, const VisibleSwatches& visible) const;
    // Where the pointer rests to scroll the list: over the palette side of the game area, or
    // the panel's centre once the panel is known and that point is off it.
    SwatchPoint scroll_point() const;
    // Whether the list has ever been seen to follow the wheel.
    bool has_moved() const { return list_has_moved_; }
    // The pause after each notch of the next scroll.
    int pulse_ms() const;

  private:
    void wait_for_rest();
    // A scroll of `notches` at a frame's pulse moved the list `rows_moved` rows, to show
    // `last_row_shown` last: FAST when that is as far as the settings' pulse moves it, else
    // SLOW.
    void judge_fast_scroll(int rows_moved, int notches, int last_row_shown);

    Host& host_;
    Desktop& d_;
    const PaletteScanner& scanner_;
    const PressPace& pace_;
    const RunInputs& in_;
    bool list_has_moved_ = false;
    std::optional<double> rows_per_notch_;
    // SETTING until a scroll at the settings' pulse has shown how far a notch moves the list,
    // TRYING while the next one goes at a frame, then FAST or, for good, SLOW.
    enum class Pulse { SETTING, TRYING, FAST, SLOW };
    Pulse pulse_ = Pulse::SETTING;
    bool last_scroll_fast_ = false;
    // A fast scroll is judged only when it should have moved the list this many rows: fewer
    // show too little of a notch's share in whole rows.
    static constexpr double ROWS_TO_JUDGE_A_FAST_SCROLL = 2.0;
};
