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

class Desktop;
class PaintWorker;

// The palette list stays put however the wheel turns over it; the run cannot reach its other
// colours. Ends the run as failed with its message.
class ListDoesNotScroll : public std::runtime_error {
  public:
    ListDoesNotScroll();
};

// The body of one PaintWorker run, from the countdown to the end report, on the worker's
// thread. It trusts no press: after each colour's clicks it reads the canvas and repeats what
// the game missed while the swatch is still on screen, it checks that every scroll moved the
// list, it reads the canvas before the first round (cells already right are left alone) and
// once more at the end, repainting what is still wrong, and it reports only what the canvas
// shows. Reports go out through the worker's signals.
class PaintRun {
  public:
    // The run's tuning.
    static constexpr int MAX_RETRIES = 2;        // per colour and round
    static constexpr int MAX_REPAIR_PASSES = 2;  // after the last look
    static constexpr int MAX_SWATCH_WAIT_MS = 2000;
    static constexpr int LATE_SELECTIONS_TO_SLOW_DOWN = 2;

    PaintRun(PaintWorker& worker, Desktop& desktop);

    // Everything after the empty-plan check; exactly one end signal is emitted, unless an
    // exception leaves (the worker turns it into `failed`).
    void execute();

  private:
    bool stopped() const;
    void log(const QString& text);
    std::vector<CellReading> read(const BgrImage& capture) const;
    VisibleSwatches scan();
    VisibleSwatches scan_round();
    void press(const SwatchPoint& swatch);

    // Counting: `counted_` holds the planned cells the run takes as painted (clicked, or found
    // right on the canvas); progress is its size.
    void count(const Cell& cell, int index, bool clicked);
    void uncount(const std::vector<Cell>& cells);
    void report_progress();

    void resume(const BgrImage& capture);
    void back_to_top();
    void pass();
    void paint_colour(int index, const SwatchPoint& swatch, const std::vector<Cell>& pending);
    std::vector<Cell> click_cells(int index, const std::vector<Cell>& cells);
    std::vector<Cell> check(int index, const std::vector<Cell>& clicked, bool& late_selection);
    std::vector<Cell> last_look();

    enum class Motion { MOVED, STILL };
    // After a scroll: whether the list moved from `before`; when it did not, turns the wheel
    // once more over the panel's centre. `after` becomes the last scan. Two scans that show no
    // swatch tell nothing and count as moved.
    Motion confirm_moved(const VisibleSwatches& before, VisibleSwatches& after, int notches,
                         bool down);
    void scroll(int notches, bool down, const SwatchPoint& at);
    // After a scroll down of `notches` that moved the list from `before` to `after`: learns
    // how far a notch moves it, and when the scroll went past rows never shown, turns back to
    // them (`after` becomes that scan).
    void follow_scroll(const VisibleSwatches& before, VisibleSwatches& after, int notches);
    // `wanted` notches, fewer when they would move the list past what `visible` shows.
    int scroll_notches(int wanted, const VisibleSwatches& visible) const;
    SwatchPoint scroll_point() const;

    PaintWorker& w_;
    Desktop& d_;
    PaletteScanner scanner_;
    GridGeometry grid_;
    int total_ = 0;
    int swatch_wait_ms_ = 0;
    int late_selections_ = 0;
    std::optional<int> selected_;  // the colour the game was last seen painting with
    bool list_has_moved_ = false;
    std::optional<double> rows_per_notch_;
    std::set<Cell> remaining_;
    std::set<Cell> counted_;
    std::set<int> ever_seen_;
    int last_progress_ = -1;
};
