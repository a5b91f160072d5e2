#pragma once

#include <array>

#include <QString>

#include "config.h"
#include "core/run/plan/paint_plan.h"

// What one check of the canvas found about the presses made since the swatch was pressed.
// A press counts once, in one of the press fields.
struct PressOutcome {
    int taken = 0;    // presses the game took (in this colour, or in the one chosen before)
    int missed = 0;   // presses on a clear canvas that the game did not take
    int covered = 0;  // presses under something lying over the canvas: nothing learnt
    int unseen = 0;   // presses whose cells could not be read: nothing learnt
    int white = 0;    // presses of a colour that reads as the unpainted canvas: nothing learnt
    // The first cells took the colour chosen before the swatch: the game selects late.
    bool late_colour = false;
    // Every cell took the colour chosen before: the swatch press was lost.
    bool swatch_missed = false;
    // The cells behind `missed`, and those behind `covered` and `unseen`, which tell nothing.
    std::vector<Cell> missed_cells;
    std::vector<Cell> untold_cells;
};

// The waits of a painting run between its presses, learnt from what the game confirms.
//
// The waits (the hold of a click and the gap after a cell; the wait after a swatch on a step of
// its own, see swatch_judged) move on a ladder of steps: step SETTINGS_STEP is the settings' waits,
// each step below it a quarter of the way to the floor (the button down for one 60 Hz frame and up
// for one, the input pauses of a click included, and a frame for the game to take a swatch, the
// pause after the next move included), the step above it twice the settings' waits. The run starts
// at the settings' step. For every step it keeps how many presses were judged there and how many of
// them the game lost, and weighs a step by the time a press takes there plus the repairs its losses
// cost (the swatch and the cell again, and a second look). It goes one step faster after
// CONFIRMED_TO_SPEED_UP presses at a step, unless the faster step has shown losses that make it
// dearer; it goes one step slower only once MISSED_TO_SLOW_DOWN presses were lost at this step and
// the slower step, by what it has shown (nothing lost, when it has not been tried), is cheaper. A
// game that loses presses at the same rate at every step keeps the fast step; the run's repairs
// mend what it loses.
//
// Apart from the ladder: while no press of the run has counted, every check where nothing
// took doubles the hold (up to MAX_HOLD_MS), and after UNCOUNTED_TO_GIVE_UP presses without
// one that counted the game takes no presses from this run. A late colour doubles the wait
// after a swatch, which never gets shorter again. With `adaptive_pace` off every wait stays as
// the settings say, except the wait after a swatch of a game seen to apply colours late.
class PressPace {
  public:
    static constexpr int FRAME_MS = 17;
    static constexpr int MAX_HOLD_MS = 500;
    static constexpr int MAX_SWATCH_WAIT_MS = 2000;
    static constexpr int MAX_GAP_MS = 1000;
    // Steps from the settings' waits down to the floor.
    static constexpr int SPEED_UP_STEPS = 4;
    static constexpr int SETTINGS_STEP = SPEED_UP_STEPS;
    static constexpr int SLOWEST_STEP = SETTINGS_STEP + 1;
    // Presses judged at a step before the next step down.
    static constexpr int CONFIRMED_TO_SPEED_UP = 4;
    // Presses lost at a step before the run slows down for them: one or two are chance.
    static constexpr int MISSED_TO_SLOW_DOWN = 3;
    // Another step's miss rate counts once this many presses were judged there, or
    // MISSED_TO_SLOW_DOWN lost.
    static constexpr int JUDGED_TO_KNOW = 8;
    // A step's counts are halved once this many presses were judged there, so that they follow
    // what the game does now.
    static constexpr int JUDGED_WINDOW = 128;
    // After this many presses at a step, what the faster step showed is half forgotten, so
    // that a step left for a burst of losses is tried again.
    static constexpr int PRESSES_TO_RETRY_FASTER = 64;
    // Presses without one that counted, of a run where none ever has, that end the run.
    static constexpr int UNCOUNTED_TO_GIVE_UP = 12;
    static constexpr int EARLY_CHECK_PRESSES = 3;
    static constexpr int LATE_SELECTIONS_TO_SLOW_DOWN = 2;
    // Settings are read up to this long; longer ones are taken as this.
    static constexpr int LONGEST_SETTING_MS = 60000;

    enum class Change { NONE, FASTER, SLOWER, LONGER_HOLD, SLOWER_SELECTION };

    explicit PressPace(const AppConfig& cfg);

    bool adaptive() const { return adaptive_; }
    int hold_ms() const;
    // A swatch press is held a frame longer than the floor at least: there are few of them, and
    // a lost one costs a check, the swatch again and the cells it sent astray.
    int swatch_hold_ms() const;
    int gap_ms() const;
    int swatch_wait_ms() const;
    // The step of the ladder the waits are at: 0 the floor, SETTINGS_STEP the settings.
    int step() const { return step_; }

    // What one check found; each check is recorded once. Returns the change of pace it made.
    Change record(const PressOutcome& outcome);
    // The colour's first cell after a swatch press, read at the wait after it: `taken` when it
    // showed the colour, else it showed the colour chosen before. Only such a look brings the
    // wait after a swatch down, a step each time, never the presses on the canvas; one in the
    // colour before, below the settings' wait, takes it back up the step that was enough.
    void swatch_judged(bool taken);

    // The most presses a run makes before it checks them: EARLY_CHECK_PRESSES while no press
    // of the run has counted (so that a game taking none is told within
    // UNCOUNTED_TO_GIVE_UP presses); then, while the waits are on their way down from the
    // settings and have never had to slow down, the presses left before the next step down
    // (so the pace reaches the floor after as many presses whatever the colours' sizes, and a
    // run of a few strokes a colour does not spend half its colours at the settings' waits);
    // else no limit.
    int presses_before_check() const;

    // No press of the run has ever counted and the run has pressed long enough (or the hold
    // cannot grow any more): the game takes no presses from this run.
    bool takes_no_presses() const { return hopeless_; }
    // Whether any press of the run has been confirmed.
    bool ever_counted() const { return ever_counted_; }

    // Presses judged and lost at step `s` (0 to SLOWEST_STEP), as the pace now remembers them.
    int judged_at(int s) const { return judged_[std::size_t(s)]; }
    int missed_at(int s) const { return missed_[std::size_t(s)]; }

    // The log line for a change, in the player's words; empty for NONE.
    QString describe(Change change) const;

  private:
    // One wait's ladder: the settings' value, the floor and the length of a step towards it,
    // and the wait of the slowest step.
    struct Ladder {
        int start = 0;
        int floor = 0;
        int step = 1;
        int slowest = 0;
        int at(int s) const;
    };
    static Ladder make_ladder(int start, int floor, int ceiling);

    // Milliseconds a cell press takes at step `s`, and what repairing a lost one costs there:
    // the swatch and the cell again, and a second look.
    int press_ms(int s) const;
    int repair_ms(int s) const;
    bool known(int s) const;
    // Expected milliseconds per press at step `s` with a miss rate of `missed / judged`.
    double cost(int s, int missed, int judged) const;

    Change on_late_colour();
    Change on_nothing_counted();
    Change move_step();

    bool adaptive_;
    Ladder hold_;
    Ladder gap_;
    Ladder swatch_;
    int step_ = SETTINGS_STEP;
    int hold_min_ = 0;    // learnt from presses that never counted
    int swatch_min_ = 0;  // learnt from late colours
    // The step the wait after a swatch has come down to by swatch presses seen taken there.
    int swatch_step_ = SETTINGS_STEP;
    std::array<int, SLOWEST_STEP + 1> judged_{};
    std::array<int, SLOWEST_STEP + 1> missed_{};
    int at_step_ = 0;      // presses judged since the waits came to this step
    bool slowed_ = false;  // the waits have gone a step slower at least once
    int uncounted_ = 0;
    int late_selections_ = 0;
    bool ever_counted_ = false;
    bool hopeless_ = false;
};
