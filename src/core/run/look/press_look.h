#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/colour/palette_data.h"
#include "core/run/look/canvas_surface.h"
#include "core/run/look/pointer_drawing.h"
#include "core/run/plan/paint_plan.h"
#include "core/screen/canvas_reader.h"
#include "core/screen/grid_locator.h"
#include "core/screen/palette_scanner.h"
#include "utils/bgr_image.h"
#include "utils/input.h"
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
//
// What the game itself draws is not a cover: the cell under the pointer is judged by what the
// game draws there (PointerDrawing), and a cell pressed and not yet checked may show any blend
// on the way from what it showed to the colours pressed into it (a fade). What no canvas shows
// is one (CanvasSurface): edges inside a cell, a grid line gone between cells that should be
// blank, a cell seen painted that now reads otherwise.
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
        POINTER,  // only the cell under the pointer reads otherwise: look with the pointer away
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
    // cells is kept. `anew`: what was learnt from earlier captures (the grid lines, the cells
    // blank at the start) is learnt again from this one, as after a window that lay over the
    // canvas when the run found it.
    void set_canvas(const GridGeometry& grid, const BgrImage& roi_capture, bool anew = false);
    const GridGeometry& grid() const { return grid_; }

    // What the run expects a cell to show besides blank and clean palette colours: a colour it
    // found there or pressed into it.
    void expect(const Cell& cell, int index);
    // The run is pressing `cell` with `colours` (the swatch, and the one before it from a game
    // that selects late): until it is checked (confirm or settled) the cell may show a blend on
    // the way from what the last look at it read to any of them.
    void pressing(const Cell& cell, const std::vector<int>& colours);
    // A check or reading saw the cell show palette colour `index`: from now on it must show it
    // (or another colour the run presses into it). A cell seen on its way there
    // (`settled_there` false) may show the blends of its way until it has come.
    void confirm(const Cell& cell, int index, bool settled_there = true);
    // Whether a pressed cell read `earlier` and then `later` is still being drawn: both on the
    // way from what it showed to a colour pressed into it, the later further on.
    bool settling(const Cell& cell, const CellReading& earlier, const CellReading& later) const;
    // A check has judged the cell: it no longer counts as being drawn.
    void settled(const Cell& cell);
    // Whether the cell was pressed and has not been judged settled since.
    bool being_drawn(const Cell& cell) const;
    // Whether `reading` of a cell being pressed lies on its way from what the cell showed
    // before the press to colour `index`, well past where it started (a fade under way).
    bool heading_to(const Cell& cell, int index, const CellReading& reading) const;
    // Whether the cell, read `earlier` and then `later`, is on its way to `index`: further on
    // than before and a quarter of the way at least. The game has painted it; only the picture
    // lags. One capture caught half drawn shows a blend once, never further on.
    bool on_its_way(const Cell& cell, int index, const CellReading& earlier,
                    const CellReading& later) const;
    // How far the inside of a pressed cell in `capture` (of `area`) is on its way to colour
    // `index`: the mean share of the way from what the cell showed before the press, over its
    // pixels, each of which must lie on that way (a fade moves them all, a wipe or any other
    // shape the game draws a press in moves some of them all the way). Absent when a pixel
    // lies off the way, or the cell was not pressed.
    std::optional<double> way_share(const BgrImage& capture, const Region& area, const Cell& cell,
                                    int index) const;
    // Whether the pressed cell, captured `earlier` and then `later` (both of `area`), is on its
    // way to `index` in any shape: further on than before, and a tenth of the way at least.
    bool shape_on_its_way(const Cell& cell, int index, const BgrImage& earlier,
                          const BgrImage& later, const Region& area) const;
    // Whether the inside of a pressed cell shows only blends of what it showed before and the
    // colours pressed into it: the game drawing the press, whatever its shape.
    bool drawn_as_pressed(const BgrImage& capture, const Region& area, const Cell& cell) const;
    // Whether the pressed cell is still being drawn between the captures `earlier` and `later`
    // (both of `area`): drawn as pressed, and moved on along the way to one of its colours. A
    // cell drawn whole in one of them (the colour before, when the swatch was late) is done.
    bool shape_moving(const Cell& cell, const BgrImage& earlier, const BgrImage& later,
                      const Region& area) const;
    // Whether `r`, a reading of the cell under the pointer, shows palette colour `index` as the
    // game was seen to draw a cell under the pointer (the tint learnt).
    bool under_pointer_shows(const Cell& cell, int index, const CellReading& r) const;
    // The colours a preview under the pointer may blend the cell toward (the brush); empty for
    // any palette colour.
    void set_brushes(std::vector<int> brushes) { brushes_ = std::move(brushes); }

    // What the game draws under the pointer, as probed.
    PointerDrawing& pointer_drawing() { return drawing_; }
    const PointerDrawing& pointer_drawing() const { return drawing_; }
    const CanvasSurface& surface() const { return surface_; }
    // The cell under the screen point, if it is on the cells.
    std::optional<Cell> cell_at(ScreenPoint p) const;
    // The screen rectangle of a cell (its grid lines included).
    Region cell_rect(const Cell& cell) const;
    // A point of the game area off the canvas, off `panel` and off `fence` (screen
    // coordinates), where the pointer rests while the run reads what lies under it.
    ScreenPoint rest_point(const std::optional<Region>& panel,
                           const std::optional<Region>& fence = std::nullopt) const;

    // The frame's outer rectangle in screen coordinates, as located.
    Region frame() const;
    // Whether a screen point lies on the canvas, its frame included.
    bool on_canvas(double x, double y) const;

    // The screen area of the cells round `target` (clipped to the canvas and the game area).
    Region cells_area(const Cell& target) const;
    // The screen areas of the boxes round the canvas's top-left and bottom-right corners.
    std::array<Region, 2> anchor_areas() const { return {anchors_[0].area, anchors_[1].area}; }
    // Whether captures of the two anchor areas both differ from what they showed as the canvas
    // was located: the canvas is no longer there (moved, or under a window over both corners).
    bool anchors_gone(const std::array<BgrImage, 2>& anchors) const {
        return !anchor_alike(anchors_[0], anchors[0]) && !anchor_alike(anchors_[1], anchors[1]);
    }

    // The verdict of the captures of cells_area(target) and of the two anchor areas.
    // `pointer` is where the pointer rests. Remembers what the target read, for pressing().
    Verdict judge_cell(const Cell& target, const BgrImage& cells,
                       const std::array<BgrImage, 2>& anchors,
                       std::optional<ScreenPoint> pointer = std::nullopt);
    // Whether the reading of `cell` lets a press near it go ahead; `under_pointer` when the
    // pointer rests on it.
    bool reading_clear(const Cell& cell, const CellReading& r, bool under_pointer = false) const;
    // Whether `capture` of `area` shows something lying over `cell` that no canvas shows:
    // edges inside it, a grid line gone to a neighbour where both should be blank, or a colour
    // other than the one it was seen painted in. `readings` are read_canvas of the capture.
    bool cover_signs(const BgrImage& capture, const Region& area,
                     const std::vector<CellReading>& readings, const Cell& cell,
                     std::optional<Cell> pointer_cell = std::nullopt) const;
    // The cells of the whole canvas in `roi_capture` that show such signs.
    std::vector<Cell> covered_cells(const BgrImage& roi_capture) const;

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

    bool should_be_blank(const Cell& cell, const CellReading& r) const;
    std::size_t at(const Cell& c) const {
        return std::size_t(c.row) * std::size_t(grid_.size) + std::size_t(c.col);
    }
    bool inside(const Cell& c) const {
        return c.row >= 0 && c.row < grid_.size && c.col >= 0 && c.col < grid_.size &&
               !expected_.empty();
    }
    std::array<std::uint8_t, 3> bgr_of(int index) const;

    struct Drawing {
        bool pressed = false;
        std::array<std::uint8_t, 3> from{};
        std::vector<int> colours;
    };

    KnownPalette palette_;
    Region roi_;
    double threshold_;
    std::vector<Lab> palette_lab_;
    GridGeometry grid_;
    std::array<Anchor, 2> anchors_;
    std::vector<std::vector<int>> expected_;  // per cell, row-major
    std::vector<int> confirmed_;              // per cell: the colour seen painted, or -1
    std::vector<bool> start_blank_;           // per cell: blank in the run's first capture
    std::vector<Drawing> drawing_cells_;      // per cell: pressed, not yet checked
    std::vector<int> brushes_;
    PointerDrawing drawing_;
    CanvasSurface surface_;
    // The cell under the pointer and what it read, when a look found only it otherwise: the
    // next look with the pointer away shows what the game draws there.
    std::optional<std::pair<Cell, std::array<std::uint8_t, 3>>> pointer_seen_;
    // The cell the pointer rested on at the look before: the game may still draw there a frame
    // after the pointer has left.
    std::optional<Cell> previous_pointer_;
    std::array<std::uint8_t, 3> brush_bgr() const;
    Cell last_target_{-1, -1};
    std::array<std::uint8_t, 3> last_target_bgr_{};
};
