#pragma once

#include <QString>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "core/canvas_reader.h"
#include "core/grid_locator.h"
#include "core/paint_plan.h"
#include "core/palette_scanner.h"
#include "core/press_look.h"
#include "core/press_pace.h"

class Desktop;
class PaintWorker;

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

// The body of one PaintWorker run, from the countdown to the end report, on the worker's
// thread. It presses nothing it has not looked at first (PressLook): a covered canvas is
// waited for, a moved one located anew. It trusts no press: after each colour's clicks it
// reads the canvas and repeats what the game missed while the swatch is still on screen, and
// the pace of its presses follows what those checks confirm (PressPace). It checks that every
// scroll moved the list, reads the canvas before the first round (cells already right are left
// alone) and once more at the end of every run, repainting what is still wrong, and it
// reports only what the canvas shows, with the reason when it ends partly done. Reports go out
// through the worker's signals.
class PaintRun {
  public:
    // The run's tuning.
    static constexpr int MAX_RETRIES = 2;        // per colour and round
    static constexpr int MAX_REPAIR_PASSES = 2;  // after the last look
    // A covered canvas or panel is looked at this often, for at most this long.
    static constexpr int REDRAW_WAIT_MS = 2 * PressPace::FRAME_MS;
    static constexpr int COVERED_LOOK_MS = 250;
    static constexpr int MAX_COVERED_MS = 60000;

    PaintRun(PaintWorker& worker, Desktop& desktop);

    // Everything after the empty-plan check; exactly one end signal is emitted, unless an
    // exception leaves (the worker turns it into `failed`).
    void execute();

  private:
    // How a look before a press ended.
    enum class Look { PRESS, MOVED, STOPPED };
    // Thrown inside the run when the canvas or panel stayed covered too long.
    struct StayedCovered {};

    bool stopped() const;
    void log(const QString& text);
    void log_pace(PressPace::Change change);
    std::vector<CellReading> read(const BgrImage& capture) const;
    VisibleSwatches scan();
    VisibleSwatches scan_round();

    void body();
    void end_report(const std::vector<Cell>& wrong, bool covered);
    void log_reasons(const std::vector<Cell>& wrong);

    // Looks, each before its press; they wait while something covers the target.
    Look look_cell(const Cell& cell);
    // Where to press the swatch of `index`, last seen at `at`: that point when it still shows
    // the colour, else where a new scan shows it; absent when the list no longer shows it.
    std::optional<SwatchPoint> look_swatch(int index, SwatchPoint at);
    void look_wheel(const SwatchPoint& at);
    // Waits COVERED_LOOK_MS while the canvas or panel is covered; false when stopped.
    bool wait_covered(const QString& what);
    void uncovered();
    void moved(const GridGeometry& grid, const BgrImage& capture);

    void press_swatch(int index, const SwatchPoint& at);

    // Counting: `counted_` holds the planned cells the run takes as painted (clicked, or found
    // right on the canvas); progress is its size.
    void count(const Cell& cell, int index, bool clicked);
    void uncount(const std::vector<Cell>& cells);
    void report_progress();

    void resume(const BgrImage& capture);
    void back_to_top();
    void pass();
    void paint_colour(int index, const std::vector<Cell>& pending);
    std::vector<Cell> click_cells(int index, const std::vector<Cell>& cells, bool& moved);
    // Reads the clicked cells and returns the wrong ones; `outcome` is what the check tells
    // the pace.
    std::vector<Cell> check(int index, const std::vector<Cell>& clicked, PressOutcome& outcome);
    std::vector<Cell> last_look();

    enum class Motion { MOVED, STILL };
    // After a scroll: whether the list moved from `before`; when it did not, turns the wheel
    // once more over the panel's centre and adds those notches to `notches`. `after` becomes
    // the last scan. An empty scan on either side tells nothing: it counts as moved, but not as
    // evidence that the list follows the wheel.
    Motion confirm_moved(const VisibleSwatches& before, VisibleSwatches& after, int& notches,
                         bool down);
    // Looks at the point, turns the wheel and waits for the list to come to rest.
    void scroll(int notches, bool down, const SwatchPoint& at);
    void wait_for_rest();
    // After a scroll down of `notches` that moved the list from `before` to `after`: learns
    // how far a notch moves it (when `learn`), and when the scroll went past rows never shown,
    // turns back to them (`after` becomes that scan).
    void follow_scroll(const VisibleSwatches& before, VisibleSwatches& after, int notches,
                       bool learn);
    // `wanted` notches, fewer when they would move the list past what `visible` shows.
    int scroll_notches(int wanted, const VisibleSwatches& visible) const;
    SwatchPoint scroll_point() const;

    PaintWorker& w_;
    Desktop& d_;
    PaletteScanner scanner_;
    PressLook look_;
    PressPace pace_;
    GridGeometry grid_;
    int total_ = 0;
    std::optional<int> selected_;  // the colour the game was last seen painting with
    std::optional<int> swatch_;    // the colour last pressed, and the one before it
    std::optional<int> previous_swatch_;
    bool list_has_moved_ = false;
    std::optional<double> rows_per_notch_;
    VisibleSwatches visible_;  // the round's swatches, updated by every scan of a look
    std::set<Cell> remaining_;
    std::set<Cell> counted_;
    std::set<int> ever_seen_;
    int last_progress_ = -1;
    int covered_ms_ = 0;
    bool covered_logged_ = false;
    QString covered_what_;  // what the last wait was for, as its log line names it
};
