#pragma once

#include <QString>
#include <set>
#include <vector>

#include "core/run/pace/stroke_pace.h"
#include "core/run/plan/paint_plan.h"
#include "core/run/plan/run_io.h"
#include "core/run/stroke/stroke_plan.h"
#include "core/screen/canvas_reader.h"
#include "core/screen/grid_locator.h"
#include "utils/bgr_image.h"

class Desktop;

// Paints a colour's cells in strokes where the game paints along a held drag, and finds out
// first whether it does. The first colour with a run of MIN_PROBE_RUN or more cells in a row
// or a column still to paint is probed: press on the run's first cell, move through the
// centres of its first MIN_PROBE_RUN cells with a frame's wait at each, release, and read
// them. All of
// them painted: the game paints along drags, and from then on each colour's cells go in the
// strokes plan_strokes chooses (turning paths), at a pace of their own (StrokePace). The first
// stroke with three cells in a line then stops only where it turns: when the cells between
// its stops are painted too, the game draws lines, and strokes stop only at their turns. Only the
// first cell or none painted (and a click on the first cell then takes): clicks for the rest
// of the run. A drag may do something else in
// a game (pan the board, select, open a menu): when the game area shows any change outside
// the run's cells after the probe, the canvas is located anew and the run clicks from then on.
// A stroke crosses only cells that take its colour. The looks before a stroke, the counting
// of cells and the clicks are the run's, asked through Host; the run's check of the cells
// comes back through checked(). Until it is known whether the game draws lines, strokes are
// split at turns round another colour's corner (split_at_open_corners). Where it does, a
// region is one stroke again, walked with the fewest stops (StrokeStops::TURNS): the pointer
// rests at every stop a frame at least, and two frames at the stops where a game that missed
// it would draw a segment across another colour's cell (stops_to_rest_at), unless the game
// shows that stop's cell taking the colour sooner. Where the game paints only the cells under
// the pointer, the stops go at the stroke pace, as fast as checks allow, and only those stops
// rest a frame. Every stop whose cell can show the stroke reaching it is watched, whatever its
// rest, and left as soon as the game shows the cell taking the colour: its rest and the pace's
// wait are then the longest it waits.
class StrokePainter {
  public:
    static constexpr std::size_t MIN_PROBE_RUN = 3;
    // The longest wait for the probe's cells to show their colour, and for the game area to
    // come to rest before and after the probe (a fade, the swatch's own highlight).
    static constexpr int PROBE_SETTLE_MS = 500;
    // A pixel differs from its first capture by more than this in a channel: changed.
    static constexpr int CHANGE_LEVELS = 24;
    // More changed pixels than this outside the probe's cells: the drag did something else.
    static constexpr int MAX_CHANGED_PIXELS = 24;
    // What round the probe's cells may change besides them (an outline, a redrawn grid line).
    static constexpr int CELL_MARGIN_PX = 3;
    // Strokes in a row that painted their first cell at most: the game no longer follows
    // drags (or never did and the probe was fooled), clicks from then on.
    static constexpr int MAX_UNFOLLOWED_STROKES = 4;
    // Probes that told nothing (not even a click took after them) before the run gives up
    // on strokes.
    static constexpr int MAX_UNSURE_PROBES = 3;
    // Stops watched in a row whose cell the game did not show taking the colour before their
    // rest ran out: the game shows a stroke only later, and stops are no longer watched.
    static constexpr int MAX_UNSEEN_STOPS = 8;

    enum class Mode { PROBE, STROKES, CLICKS };
    enum class Look { PRESS, MOVED, STOPPED };

    class Host {
      public:
        virtual bool stopped() const = 0;
        virtual void log(const QString& text) = 0;
        // The look before a press, over every one of `cells` and the cells round them.
        virtual Look look_cells(const std::vector<Cell>& cells) = 0;
        // The cell is about to take `index`: what the looks expect there from now on.
        virtual void expect(const Cell& cell, int index) = 0;
        // A stroke crossed this planned cell: no longer remaining, counted as pressed.
        virtual void pressed(const Cell& cell, int index) = 0;
        virtual const GridGeometry& grid() const = 0;
        // The press pace: a click's hold, the wait after a press.
        virtual int hold_ms() const = 0;
        virtual int gap_ms() const = 0;
        // The most presses (a stroke is one) before the run wants them checked.
        virtual int presses_before_check() const = 0;
        // Clicks the cells one by one, as a run without strokes does; returns those clicked.
        virtual std::vector<Cell> click_cells(int index, const std::vector<Cell>& cells,
                                              bool& moved) = 0;
        // Locates the canvas anew in the whole game area, as for a moved window; true when it
        // moved.
        virtual bool relocate() = 0;
        // Whether the palette panel, as last found, lies right of the canvas.
        virtual bool panel_right_of_canvas() const = 0;
        // The user has moved the pointer away from where the run's input last put it.
        virtual bool pointer_moved_by_hand() = 0;
        // A hand took the pointer while a stroke held the button: the button is up; waits as
        // for any hand and takes what the canvas shows now (the hand may have drawn on it) as
        // what it shows.
        virtual void taken_mid_stroke() = 0;
        // Moves the pointer off the canvas and the panel and gives the game a frame to redraw:
        // what lies under the pointer is the game's drawing, not a cell's colour.
        virtual void rest_pointer() = 0;
        // A glance at the canvas's corners while a stroke holds the button: whether both show
        // something else than the canvas as last located (it moved, or lies under a window).
        virtual bool canvas_moved() { return false; }

      protected:
        ~Host() = default;
    };

    StrokePainter(const RunInputs& in, Host& host, Desktop& desktop);

    Mode mode() const { return mode_; }
    const StrokePace& pace() const { return pace_; }

    // Presses `cells` (cells of `index` still to paint) as the mode says: clicks, strokes, or
    // the probe first. Returns the cells pressed, each once; `moved` when a look found the
    // canvas elsewhere (the cells not returned are still to press, at the new place).
    std::vector<Cell> paint(int index, const std::vector<Cell>& cells, bool& moved);

    // The run's check of the cells paint() returned found the game missed `wrong` on a clear
    // canvas, and could not tell of `untold` (under something lying over the canvas, or out of
    // sight). Learns the stroke pace from the cells it could tell of, and turns the run's
    // counts of cells that took (`took`) and did not (`missed`) into counts of presses for the
    // press pace: a stroke is one press, which took when any of its cells did, and the probe's
    // cells tell nothing of it, nor does a stroke whose cells all were untold.
    void checked(const std::vector<Cell>& wrong, const std::vector<Cell>& untold, int& took,
                 int& missed);

  private:
    struct Pressed {
        std::vector<Cell> cells;  // the planned cells it crossed
        bool probe = false;
        bool cut_by_hand = false;  // tells nothing of the pace
    };
    // What a drag asks between its steps: a stop, a hand on the pointer (noted in
    // cut_by_hand_), or a canvas gone from its place, glanced at once after each motion (noted
    // in moved_mid_stroke_).
    bool drag_cut();
    void start_drag();
    // With the button held on a canvas that moved: locates it anew and, where drags are known
    // to paint, puts the pointer on the last cell's new place to let go there; false when it
    // was not found elsewhere.
    bool relocate_held();

    // The first MIN_PROBE_RUN of `cells` side by side in a row, else in a column; empty when
    // there are none.
    static std::vector<Cell> probe_run(const std::vector<Cell>& cells);
    std::vector<Cell> probe(int index, const std::vector<Cell>& run, bool& moved);
    std::vector<Cell> strokes(int index, const std::vector<Cell>& cells, bool& moved);
    // Presses one stroke, its looks done: the pointer stops at every cell, or only where the
    // stroke turns or goes back (`corners_only`); `own` are the cells of the stroke's colour.
    // Returns how many of its cells it crossed.
    int press(const Stroke& stroke, int index, bool corners_only, const std::set<Cell>& own);
    // Whether three cells of the stroke in a row lie in one line.
    static bool has_straight_section(const Stroke& stroke);
    // What the canvas shows in `cells` now, and how many of them show `index`.
    std::vector<CellReading> readings(const std::vector<Cell>& cells);
    int showing(const std::vector<CellReading>& seen, int index) const;
    // Whether the cell, which read `before` ahead of the stroke, now shows `index` or is on its
    // way there; captures only the cell.
    bool taking(const Cell& cell, int index, const CellReading& before);
    int painted(const std::vector<Cell>& cells, int index);
    BgrImage settled_area();
    // Whether more than MAX_CHANGED_PIXELS changed outside `cells`, in the whole capture or
    // only on the cells of the canvas.
    bool changed_outside(const BgrImage& before, const BgrImage& after,
                         const std::vector<Cell>& cells, bool on_canvas_only = false) const;
    void log_pace(StrokePace::Change change);

    const RunInputs& in_;
    Host& host_;
    Desktop& d_;
    Mode mode_;
    StrokePace pace_;
    std::vector<Pressed> last_;  // what the last paint() pressed in strokes
    int unfollowed_ = 0;
    int unsure_probes_ = 0;
    // Whether the game paints every cell of the segment between two points of a drag, as a
    // drawing program draws lines: then a stroke stops only where it turns.
    enum class Segments { UNKNOWN, YES, NO } segments_ = Segments::UNKNOWN;
    // The game was seen to draw lines: though it skipped cells between stops since, and
    // strokes stop at every cell again, a missed point may still draw across a corner.
    bool drew_lines_ = false;
    bool watch_stops_ = true;
    int unseen_stops_ = 0;
    bool cut_by_hand_ = false;  // the last drag was
    // The last drag was cut short because a glance between its motions found the canvas gone
    // from where it was: the rest of it would paint at the old place.
    bool moved_mid_stroke_ = false;
    bool relocated_mid_stroke_ = false;  // and the canvas was found at its new place
    long long glanced_after_ = -1;  // the pointer move after which the canvas was last glanced at
};
