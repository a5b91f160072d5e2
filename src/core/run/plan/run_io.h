#pragma once

#include <QString>
#include <optional>

#include "config.h"
#include "core/colour/palette_data.h"
#include "core/run/plan/paint_plan.h"
#include "utils/input.h"
#include "utils/region.h"

// What a painting run is given when it starts; none of it changes during the run.
struct RunInputs {
    PaintPlan plan;
    KnownPalette palette;
    Region roi;     // the game area in screen coordinates, as it was when the run started
    AppConfig cfg;  // only the timing, scroll and threshold fields are read
    // Where the click test pressed in this game area, when it did since: the cell there was
    // blank before it, whatever the run's first look shows.
    std::optional<ScreenPoint> test_click = std::nullopt;
    // The run bar's rectangle where it lies inside the game area: no look reads it, nothing is
    // pressed there, and the pointer is not left to rest there.
    std::optional<Region> fence;
};

// Where a painting run sends what it has to say, called on the run's own thread. Exactly one
// of finished_all, finished_partial and failed ends each run, as its last report; the progress
// before it is the count of the run's last look at the canvas.
class RunReport {
  public:
    virtual ~RunReport() = default;

    virtual void log(const QString& text) = 0;
    // done counts the planned cells the run takes as painted: clicked, or found right on the
    // canvas, less those a look has since found wrong.
    virtual void progress(int done, int total) = 0;
    // A cell clicked, before its progress.
    virtual void cell_done(int row, int col, int palette_index) = 0;
    // A planned cell the canvas shows right without this run clicking it (painted before, or
    // drawn late by the game).
    virtual void cell_kept(int row, int col, int palette_index) = 0;
    // A cell counted as painted that a look at the canvas finds wrong.
    virtual void cell_undone(int row, int col) = 0;
    // Only when a last look at the canvas shows every planned cell right.
    virtual void finished_all() = 0;
    // The number of planned cells the last look at the canvas did not show right (all of
    // them when the run stopped before it located the canvas).
    virtual void finished_partial(int remaining) = 0;
    virtual void failed(const QString& message) = 0;
};
