#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/canvas_reader.h"
#include "core/grid_locator.h"
#include "core/paint_plan.h"
#include "core/palette_data.h"
#include "core/palette_scanner.h"
#include "utils/bgr_image.h"
#include "utils/region.h"

// The look a painting run takes before every press, judged from small captures. Before a
// cell press it captures the cells round the target and a box round two opposite corners of
// the canvas: the frame and what lies beyond it show that the canvas is where it was located
// (they never change while the run paints the cells), the cells that nothing lies over the
// target. Each of those cells must read flat across its centre patch and show what the run
// expects there: blank, a colour that matches a palette colour cleanly (found, or painted by
// someone else), or a colour the run pressed into it. Before a wheel notch it checks that the
// point is off the canvas and shows the palette panel. Whatever fails is not pressed; what the
// run does then (wait, locate anew, end) is the run's.
class PressLook {
  public:
    // A cell round the target whose patch has less of its pixels near its colour than this
    // has something lying over it.
    static constexpr double MIN_UNIFORM = 0.7;
    // Half the side of the box round each corner of the canvas.
    static constexpr int ANCHOR_PX = 16;
    // A corner box matches its first capture when at least this share of its pixels is within
    // ANCHOR_LEVELS of it in every channel (a light frame on a white canvas differs by more).
    static constexpr double ANCHOR_MATCH = 0.95;
    static constexpr int ANCHOR_LEVELS = 12;
    // Half the side of the box a wheel look reads round its point.
    static constexpr int WHEEL_LOOK_RADIUS = 6;

    enum class Verdict {
        CLEAR,    // press
        COVERED,  // something lies over the target or round it
        MOVED,    // both frame corners changed: locate the canvas anew
    };

    // What a capture of the whole game area shows of a canvas that failed a look.
    struct Relocation {
        enum Kind {
            SAME,       // where it was: only its surroundings changed
            MOVED,      // whole, of the same cell size, elsewhere inside the area
            LEFT,       // cut by the edge of the area
            NOT_FOUND,  // covered, minimised, or gone
        } kind = NOT_FOUND;
        GridGeometry grid;
    };

    PressLook(KnownPalette palette, Region roi, double threshold);

    // The canvas as located in `roi_capture`, a capture of the whole game area; the corner
    // boxes are taken from it as they are to be seen from now on. What the run expects in the
    // cells is kept.
    void set_canvas(const GridGeometry& grid, const BgrImage& roi_capture);
    const GridGeometry& grid() const { return grid_; }

    // What the run expects a cell to show besides blank and clean palette colours: a colour it
    // found there or pressed into it.
    void expect(const Cell& cell, int index);

    // The frame's outer rectangle in screen coordinates, as located.
    Region frame() const;
    // Whether a screen point lies on the canvas, its frame included.
    bool on_canvas(double x, double y) const;

    // The screen area of the cells round `target` (clipped to the canvas and the game area).
    Region cells_area(const Cell& target) const;
    // The screen areas of the boxes round the canvas's top-left and bottom-right corners.
    std::array<Region, 2> anchor_areas() const { return {anchors_[0].area, anchors_[1].area}; }

    // The verdict of the captures of cells_area(target) and of the two anchor areas.
    Verdict judge_cell(const Cell& target, const BgrImage& cells,
                       const std::array<BgrImage, 2>& anchors) const;
    // Whether the reading of `cell` lets a press near it go ahead.
    bool reading_clear(const Cell& cell, const CellReading& r) const;

    // After a MOVED verdict: what the whole game area shows.
    Relocation relocate(const BgrImage& roi_capture) const;

    // The screen area a wheel look captures round `at`.
    static Region wheel_area(SwatchPoint at);
    // Whether the capture of wheel_area(at) shows the palette panel there: mostly the panel's
    // dark grey, or a colour that matches a palette colour cleanly (a swatch).
    bool wheel_clear(const BgrImage& capture) const;

    // Whether two captures of the same area are alike: at least `share` of their pixels within
    // `levels` of each other in every channel. Different sizes are never alike.
    static bool alike(const BgrImage& a, const BgrImage& b, double share = ANCHOR_MATCH,
                      int levels = ANCHOR_LEVELS);

  private:
    struct Anchor {
        Region area;
        Region cells;  // the part of `area` on the cells, which painting changes
        BgrImage seen;
    };
    bool anchor_alike(const Anchor& a, const BgrImage& now) const;
    Region clip_to_roi(const Region& r) const;
    static BgrImage cut(const BgrImage& capture, const Region& capture_area, const Region& part);

    KnownPalette palette_;
    Region roi_;
    double threshold_;
    std::vector<Lab> palette_lab_;
    GridGeometry grid_;
    std::array<Anchor, 2> anchors_;
    std::vector<std::vector<int>> expected_;  // per cell, row-major
};
