#pragma once

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/run/list/list_navigator.h"
#include "core/run/look/press_look.h"
#include "core/run/look/press_settle.h"
#include "core/run/pace/press_pace.h"
#include "core/run/plan/paint_plan.h"
#include "core/run/plan/run_io.h"
#include "core/run/pointer_watch.h"
#include "core/run/run_count.h"
#include "core/run/run_token.h"
#include "core/run/stroke/stroke_painter.h"
#include "core/screen/canvas_reader.h"
#include "core/screen/grid_locator.h"
#include "core/screen/palette_scanner.h"

class Desktop;

// The palette list stays put however the wheel turns over it; the run cannot reach its other
// colours. Ends the run as failed with its message.
class ListDoesNotScroll : public std::runtime_error {
  public:
    ListDoesNotScroll();
};

// The scroll point lies on the canvas and the game area shows no palette panel: a wheel there
// would zoom the game. Ends the run as failed.
class NoPalettePanel : public std::runtime_error {
  public:
    NoPalettePanel();
};

// The canvas moved out of the game area. Ends the run as failed.
class CanvasLeftArea : public std::runtime_error {
  public:
    CanvasLeftArea();
};

// No press of the run has ever counted, at the longest hold the run may use.
class GameTakesNoPresses : public std::runtime_error {
  public:
    explicit GameTakesNoPresses(int hold_ms);
};

// One painting run, from the countdown to the end report, on the thread that calls execute. It
// presses nothing it has not looked at first (PressLook): a covered canvas is waited for, a moved
// one located anew. It trusts no press: after each colour's clicks it reads the canvas and repeats
// what the game missed while the swatch is still on screen, and the pace of its presses follows
// what those checks confirm (PressPace). It checks that every scroll moved the list, reads the
// canvas before the first round (cells already right are left alone) and once more at the end of
// every run, repainting what is still wrong, and it reports only what the canvas shows, with the
// reason when it ends partly done. Its inputs are given at construction, its reports go to a
// RunReport, and it reads its RunToken between any two actions.
class PaintRun final : private ListNavigator::Host, private StrokePainter::Host {
  public:
    // The run's tuning.
    static constexpr int MAX_ROUNDS = 30;  // rounds of scan, paint and scroll per pass
    static constexpr int STALE_LIMIT = 5;  // rounds in a row without a new colour that end one
    static constexpr int STALE_BONUS = 4;  // notches added to a scroll per such round
    static constexpr int MAX_RETRIES = 2;  // per colour and round
    // Further tries per colour and round of cells a check found only under a cover.
    static constexpr int MAX_COVERED_RETRIES = 4;
    static constexpr int MAX_REPAIR_PASSES = 2;  // after the last look
    // Looks at the list before it is turned on, for colours a window over it hid.
    static constexpr int MAX_HIDDEN_LOOKS = 2;
    // A covered canvas or panel is looked at this often, for at most this long.
    static constexpr int REDRAW_WAIT_MS = 2 * PressPace::FRAME_MS;
    // Cells a check finds wrong are read again this often until REDRAW_WAIT_MS has passed.
    static constexpr int REDRAW_POLL_MS = 4;
    static constexpr int COVERED_LOOK_MS = 250;
    static constexpr int MAX_COVERED_MS = 60000;
    // The game has this long to draw what lies under the pointer after it moved.
    static constexpr int PROBE_WAIT_MS = 3 * PressPace::FRAME_MS;
    // After a colour's first cell press, that cell is read this often, for at most this long,
    // until it shows which colour the game painted with.
    static constexpr int SELECTION_LOOK_MS = 3;
    static constexpr int SELECTION_WAIT_MS = 3 * PressPace::FRAME_MS;
    // While the pointer lies in the pause region, or the user has the mouse, it is looked at
    // this often.
    static constexpr int PAUSE_LOOK_MS = PointerWatch::LOOK_MS;

    // `in`, `report` and `token` outlive the run.
    PaintRun(const RunInputs& in, RunReport& report, const RunToken& token, Desktop& desktop);

    // Everything after the empty-plan check; exactly one end is reported, unless an exception
    // leaves (its caller turns it into `failed`).
    void execute();

  private:
    // How a look before a press ended.
    enum class Look { PRESS, MOVED, STOPPED };
    // Thrown inside the run when the canvas or panel stayed covered too long.
    struct StayedCovered {};

    // ListNavigator::Host
    bool stopped() const override;
    void log(const QString& text) override;
    VisibleSwatches scan() override;
    VisibleSwatches scan_round() override;
    void look_wheel(SwatchPoint& at) override;
    bool pointer_moved_by_hand() override;

    // StrokePainter::Host
    StrokePainter::Look look_cells(const std::vector<Cell>& cells) override;
    void expect(const Cell& cell, int index) override;
    void pressed(const Cell& cell, int index) override;
    const GridGeometry& grid() const override { return grid_; }
    int hold_ms() const override { return pace_.hold_ms(); }
    int gap_ms() const override { return pace_.gap_ms(); }
    int presses_before_check() const override { return pace_.presses_before_check(); }
    bool relocate() override;
    bool panel_right_of_canvas() const override;
    void taken_mid_stroke() override;
    bool canvas_moved() override;
    // What a capture of the whole area shows of the canvas, a LEFT only when the area's edge
    // cuts it: the one classification of every relocation.
    PressLook::Relocation relocation(const BgrImage& whole) const;
    // Every relocation: a capture of the whole area, classified by `relocation`, and what
    // follows from it: a canvas moved within the area is located there (with the panel), one the
    // area's edge cuts ends the run (CanvasLeftArea), one found where it was gives the looks a
    // new picture of its frame, and none found (something over it) changes nothing; the caller
    // waits then.
    PressLook::Relocation::Kind relocate_canvas();

    void log_pace(PressPace::Change change);
    // The canvas in a capture of the game area; kept as the last look at it.
    std::vector<CellReading> read(const BgrImage& capture);
    // The same of a capture of `area`, a part of the screen holding the canvas.
    std::vector<CellReading> read(const BgrImage& capture, const Region& area);
    // The canvas and a cell's width round it, within the game area.
    Region canvas_area() const;

    void body();
    // The cells outside the plan that the last look shows changed since the first reading.
    // Those that were blank then go into `restore_`, to be painted back in the palette's white
    // (when it has one); the others are returned.
    std::vector<Cell> strays();

    // Looks, each before its press; they wait while something covers the target.
    Look look_cell(const Cell& cell);
    // Where to press the swatch of `index`, last seen at `at`: that point when it still shows
    // the colour, else where a new scan shows it; absent when the list no longer shows it.
    std::optional<SwatchPoint> look_swatch(int index, SwatchPoint at);
    // Waits COVERED_LOOK_MS while the canvas or panel is covered; false when stopped. Throws
    // FailSafeError when the pointer rests on a screen corner.
    bool wait_covered(const QString& what);
    // Waits while the pointer lies in the token's pause region or the user has the mouse
    // (PointerWatch), looking every PAUSE_LOOK_MS; false when a stop came. Every look before a
    // press begins here.
    bool wait_while_paused();
    void uncovered();
    void moved(const GridGeometry& grid, const BgrImage& capture);

    // What the game draws under the pointer: rests the pointer on a blank cell and on a swatch
    // of `capture` without pressing and compares with the pointer away.
    void probe_pointer(const BgrImage& capture);
    // Moves the pointer off the canvas and the panel and gives the game a frame to redraw.
    void rest_pointer() override;
    // Moves the pointer for a look, never a press; like a press it waits first while the
    // pointer lies on the run bar or in the user's hand. False when a stop came.
    bool move_for_look(double x, double y);
    // Before a reading of the canvas: the pointer off it when the game draws under it.
    void pointer_off_cells();
    // The first reading of the run, with the pointer away; waits while a window lies over the
    // canvas.
    BgrImage first_reading();

    void press_swatch(int index, const SwatchPoint& at);
    // What the first cell pressed after a swatch shows: the colour, the one the game painted
    // with before (the swatch press was lost, or is applied late), or neither yet.
    enum class Selection { TAKEN, PREVIOUS, UNSEEN };
    Selection selection_after(const Cell& cell, int index);
    // Whether palette colour `index` cannot be told from the unpainted canvas.
    bool reads_blank(int index) const;

    // Cells a look found wrong: to paint again, and no longer counted.
    void uncount(const std::vector<Cell>& cells);

    void resume(const BgrImage& capture);
    void pass();
    void paint_colour(int index, const std::vector<Cell>& pending);
    std::vector<Cell> click_cells(int index, const std::vector<Cell>& cells, bool& moved) override;
    // Reads the clicked cells and returns the wrong ones; `outcome` is what the check tells
    // the pace.
    std::vector<Cell> check(int index, const std::vector<Cell>& clicked, PressOutcome& outcome);
    // What a check reads: the canvas and a cell round it, its capture and its cells.
    struct CheckShot {
        Region area;
        BgrImage shot;
        std::vector<CellReading> readings;
    };
    // The cells of `cells` a reading does not show in the check's colour.
    using WrongIn =
        std::function<std::vector<Cell>(const std::vector<CellReading>&, const std::vector<Cell>&)>;
    // A cell under the pointer that reads wrong where the game was not known to draw there:
    // read with the pointer away and back, it tells whether the game draws under the pointer.
    // True when `seen` was read again.
    bool look_under_pointer(int index, const std::vector<Cell>& wrong, CheckShot& seen);
    // The wait for the last presses to show: the cells of `wrong` found on their way to the
    // colour (a fade, a wipe), once they all are or the canvas no longer changes; `seen` is the
    // last reading.
    std::set<Cell> wait_for_redraw(int index, const std::vector<Cell>& wrong, CheckShot& seen,
                                   const WrongIn& wrong_in);
    // What a check found, told to the pace (`outcome`) and to the looks: each press once.
    void judge_check(int index, const std::vector<Cell>& clicked, const std::vector<Cell>& wrong,
                     const std::set<Cell>& under_way, const CheckShot& seen, PressOutcome& outcome);
    // A look at the whole canvas that the count then follows (settle_count); the planned
    // cells it does not show right.
    std::vector<Cell> last_look();
    // Counts the planned cells `readings` show right and no others, and reports the progress;
    // readings of no canvas (none taken yet) change nothing.
    std::vector<Cell> settle_count(const std::vector<CellReading>& readings);

    const RunInputs& in_;
    RunReport& report_;
    const RunToken& token_;
    Desktop& d_;
    PaletteScanner scanner_;
    PressLook look_;
    PressPace pace_;
    bool probed_ = false;  // what the game draws under the pointer, since the last location
    ListNavigator nav_;
    StrokePainter strokes_;
    GridGeometry grid_;
    std::optional<int> selected_;  // the colour the game was last seen painting with
    std::optional<int> swatch_;    // the colour last pressed, and the one before it
    std::optional<int> previous_swatch_;
    // The colour the game painted with before the last swatch press, while the next cell press
    // is to show whether the game took that swatch press; `previous_firsts_` counts the cells
    // of the colour that showed it, reset by each new colour.
    std::optional<int> verify_against_;
    int previous_firsts_ = 0;
    VisibleSwatches visible_;  // the round's swatches, updated by every scan of a look
    std::set<Cell> remaining_;
    std::set<int> ever_seen_;
    std::vector<CellReading> last_readings_;   // the last reading of the whole canvas
    std::vector<CellReading> first_readings_;  // what the canvas showed when the run began
    // Cells outside the plan to paint back in the palette's white, as the last look found them.
    std::vector<Cell> restore_;
    int covered_ms_ = 0;
    bool covered_logged_ = false;
    QString covered_what_;  // what the last wait was for, as its log line names it
    // Something lay over the game during this pass.
    bool covered_in_pass_ = false;
    // The list has been gone over again for colours a pass never saw.
    bool looked_again_for_unseen_ = false;
    RunCount count_;
    PointerWatch watch_;
    bool pointer_taken_ = false;  // a wait for the user's mouse since the last look at a cell
};
