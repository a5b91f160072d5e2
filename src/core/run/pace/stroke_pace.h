#pragma once

#include <QString>

// How long a stroke waits at each cell centre with the button held, learnt from what the
// game paints; at a stop the painter watches, the longest it waits for the game to show the
// cell. It starts at one 60 Hz frame at each cell (the pause after each move on top)
// and, each time checks have found CELLS_TO_SPEED_UP cells of strokes all painted, shortens
// (in SPEED_UP_STEPS steps) down to the pause and a millisecond: a game that samples the
// pointer once a frame then misses points, and its skipped cells lengthen the wait again.
// Where a missed point would draw across another colour's cell, the painter rests a frame
// whatever the pace. Strokes that skipped cells double the wait at once, up to MAX_POINT_MS,
// and the pace never again goes as fast as where cells were skipped; a skip after a long run
// of whole strokes takes one step back. With a fixed pace the wait never gets shorter, but
// skipped cells still lengthen it: a wait the game cannot follow would skip cells in every
// stroke.
class StrokePace {
  public:
    static constexpr int FRAME_MS = 17;
    static constexpr int MAX_POINT_MS = 8 * FRAME_MS;
    // Cells of whole strokes in a row before the next step down; doubled after a slow-down.
    static constexpr int CELLS_TO_SPEED_UP = 16;
    static constexpr int MAX_CELLS_TO_SPEED_UP = 128;
    static constexpr int SPEED_UP_STEPS = 1;
    // A skip after this many cells of whole strokes is a cell lost now and then.
    static constexpr int CELLS_BEFORE_A_LONE_SKIP = 64;

    enum class Change { NONE, FASTER, SLOWER };

    explicit StrokePace(bool adaptive);

    bool adaptive() const { return adaptive_; }
    // The wait at each cell centre, after the input pause of the move there.
    int point_ms() const { return now_; }

    // A check found strokes of `cells` cell centres in all, every one painted.
    Change confirmed(int cells);
    // A check found strokes that skipped cells: `skipped` of their cells not painted although
    // the stroke's press took.
    Change skipped(int skipped);

    // The log line for a change, in the player's words; empty for NONE.
    QString describe(Change change) const;

  private:
    bool adaptive_;
    int now_;
    int floor_;
    int step_;
    int streak_ = 0;
    int since_skip_ = 0;
    int needed_ = CELLS_TO_SPEED_UP;
};
