#pragma once

#include <QString>

#include "config.h"

// The waits of a painting run between its presses, learnt from what the game confirms. It
// starts at the settings' waits: the hold of a click, the gap after a cell and the wait after
// a swatch. While checks of the canvas confirm presses it shortens all three step by step, but
// the button always stays down for one 60 Hz frame and up for one (the input pauses of a click
// included) and the game gets a frame to take a swatch. A miss after a long run of confirmed
// presses (a lost press now and then) takes one step back; misses close together double the
// waits at once, up to twice the settings' waits, and the run will not go as fast again. When
// no press counts at all it lengthens the hold, up to MAX_HOLD_MS. With `adaptive_pace` off every
// wait stays as the settings say, except the wait after a swatch of a game seen to apply colours
// late.
class PressPace {
  public:
    static constexpr int FRAME_MS = 17;
    static constexpr int MAX_HOLD_MS = 500;
    static constexpr int MAX_SWATCH_WAIT_MS = 2000;
    static constexpr int MAX_GAP_MS = 1000;
    // Presses confirmed in a row before the next step down; doubled after every slow-down.
    static constexpr int CONFIRMED_TO_SPEED_UP = 8;
    static constexpr int MAX_CONFIRMED_TO_SPEED_UP = 64;
    // Steps from the settings' waits down to the floor.
    static constexpr int SPEED_UP_STEPS = 4;
    // Presses in a row, none of which counted, before the hold is lengthened.
    static constexpr int UNCOUNTED_TO_HOLD_LONGER = 3;
    // With fixed waits: presses in a row, none of which ever counted, that end the run.
    static constexpr int UNCOUNTED_TO_GIVE_UP = 12;
    static constexpr int LATE_SELECTIONS_TO_SLOW_DOWN = 2;
    // A miss after this many confirmed presses is a press lost now and then, not the pace.
    static constexpr int CONFIRMED_BEFORE_A_LONE_MISS = 32;

    enum class Change { NONE, FASTER, SLOWER, LONGER_HOLD, SLOWER_SELECTION };

    explicit PressPace(const AppConfig& cfg);

    bool adaptive() const { return adaptive_; }
    int hold_ms() const { return hold_.now; }
    int gap_ms() const { return gap_.now; }
    int swatch_wait_ms() const { return swatch_.now; }

    // A check found `presses` presses that took.
    Change confirmed(int presses);
    // A check found `presses` presses that did not take (a swatch press that did not take
    // counts as one); `none_counted` when nothing of the batch they belong to took.
    Change missed(int presses, bool none_counted);
    // The first cells after a swatch took the colour chosen before it. With a learnt pace the
    // wait after a swatch doubles at once, and never gets shorter than a step above where it
    // was; with fixed waits it doubles once every LATE_SELECTIONS_TO_SLOW_DOWN such colours.
    Change late_selection();

    // No press of the run has ever counted and the hold cannot grow any more (or must not):
    // the game takes no presses from this run.
    bool takes_no_presses() const { return hopeless_; }
    // Whether any press of the run has been confirmed.
    bool ever_counted() const { return ever_counted_; }

    // The log line for a change, in the player's words; empty for NONE.
    QString describe(Change change) const;

  private:
    struct Wait {
        int now = 0;
        int floor = 0;  // never shorter, learnt from misses
        int step = 1;
        int ceiling = 0;
        int start = 0;
    };
    static Wait make_wait(int start, int floor, int ceiling);
    static bool shorten(Wait& w);
    // Doubles `w` (a wait of 0 to a frame) up to `cap`, and never again shorter than a step
    // above where it was.
    static bool lengthen(Wait& w, int cap);
    static bool step_back(Wait& w, int cap);
    static int miss_cap(const Wait& w);

    bool adaptive_;
    Wait hold_;
    Wait gap_;
    Wait swatch_;
    int streak_ = 0;
    int since_miss_ = 0;
    int needed_ = CONFIRMED_TO_SPEED_UP;
    int uncounted_ = 0;
    int late_selections_ = 0;
    bool ever_counted_ = false;
    bool hopeless_ = false;
};
