#pragma once

#include <optional>

#include "config.h"
#include "utils/bgr_image.h"
#include "utils/region.h"

struct GridPoint {
    double x = 0;
    double y = 0;
};

// The canvas's cell grid in absolute screen coordinates (physical pixels).
struct GridGeometry {
    double origin_x = 0;  // top-left corner of the cell grid
    double origin_y = 0;
    double cell_w = 0;
    double cell_h = 0;
    int size = GRID_SIZE;  // cells per side

    GridGeometry() = default;
    GridGeometry(double origin_x_, double origin_y_, double cell_w_, double cell_h_,
                 int size_ = GRID_SIZE)
        : origin_x(origin_x_), origin_y(origin_y_), cell_w(cell_w_), cell_h(cell_h_), size(size_) {}

    // The centre of a cell, as reals; a click truncates it.
    GridPoint cell_center(int row, int col) const {
        return {origin_x + (col + 0.5) * cell_w, origin_y + (row + 0.5) * cell_h};
    }

    friend bool operator==(const GridGeometry&, const GridGeometry&) = default;
};

// Whether the screen point (x, y) lies on the grid's cells: from its origin up to, not
// including, the far edge of its last cell.
inline bool on_grid(const GridGeometry& grid, double x, double y) {
    return x >= grid.origin_x && x < grid.origin_x + grid.cell_w * grid.size &&
           y >= grid.origin_y && y < grid.origin_y + grid.cell_h * grid.size;
}

// The canvas in `roi_bgr`, a capture of the game area `roi`: the bright canvas rectangle shrunk
// by `inset_ratio` of its own size on every side to step off its frame, divided evenly into
// size x size cells. Absent when the capture shows no canvas.
std::optional<GridGeometry> locate_grid(const BgrImage& roi_bgr, const Region& roi,
                                        int size = GRID_SIZE, double inset_ratio = 0.006);
