#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/run/plan/paint_plan.h"
#include "core/screen/grid_locator.h"
#include "utils/bgr_image.h"
#include "utils/region.h"

// What the game's own drawing of its canvas shows besides the cells' colours: each cell's
// inside is one flat colour, and the grid lines the game draws between cells. Something lying
// over the canvas that reads like blank or painted cells (a white toast, a window in a palette
// colour) shows by what no canvas shows: lines or text inside a cell, or a grid line gone
// between two blank cells where the game draws one. The lines are learnt from a capture of the
// canvas as the run found it; a game that draws none is judged by the insides alone.
class CanvasSurface {
  public:
    // A pixel inside a cell this many levels off the inside's median, in any channel, is part
    // of an edge; at least this share of the inside's side in such pixels is an edge.
    static constexpr int EDGE_LEVELS = 24;
    static constexpr double EDGE_LENGTH = 0.5;
    // A grid line differs from a blank cell by at least this many levels where the game draws
    // it.
    static constexpr int LINE_CONTRAST = 6;

    // Learns where the game draws grid lines from `capture`, a capture of `area` showing the
    // canvas `grid`; forgets what was learnt before.
    void learn(const BgrImage& capture, const Region& area, const GridGeometry& grid);
    bool draws_grid_lines() const { return learnt_lines_ > 0; }
    const GridGeometry& grid() const { return grid_; }

    // Pixels (screen coordinates) a judgement leaves out: what the game draws under the pointer.
    using Skip = std::function<bool(int x, int y)>;

    // Whether the inside of `cell` shows an edge in `capture`, a capture of `area`. Parts of the
    // cell outside the capture tell nothing.
    bool edges_inside(const BgrImage& capture, const Region& area, const Cell& cell,
                      const Skip& skip = {}) const;
    // Whether the grid line between `cell` and its right neighbour (`right`) or the one below
    // is missing where the game draws one. False when the game draws no lines, or when the
    // line lies outside the capture.
    bool line_gone(const BgrImage& capture, const Region& area, const Cell& cell, bool right) const;

  private:
    // The nominal pixel column (row) of the line before column (row) k, 1 to size - 1.
    int line_x(int k) const;
    int line_y(int k) const;

    GridGeometry grid_;
    // Per line k (index k, 0 unused): the pixel columns (rows) it covers, as found; empty
    // where the capture showed too few blank cells beside it to tell.
    std::vector<std::vector<int>> columns_;
    std::vector<std::vector<int>> rows_;
    int learnt_lines_ = 0;
    std::array<int, 3> line_bgr_{};  // the lines' colour between blank cells
};
