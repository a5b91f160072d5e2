#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/colour/palette_data.h"
#include "core/screen/grid_locator.h"
#include "utils/bgr_image.h"
#include "utils/region.h"

// What one canvas cell shows in a capture.
struct CellReading {
    int index = -1;      // nearest palette colour; -1 when the cell lies outside the capture
    double delta_e = 0;  // CIEDE2000 difference of the cell's colour to that palette colour
    bool blank = false;  // the canvas's unpainted white, or a colour that cannot be told from it
    std::array<std::uint8_t, 3> bgr{};  // per-channel median of the cell's centre patch
    // The share of the patch's pixels within a few levels of that median in every channel: a
    // flat cell gives 1, an edge of something lying over the cell much less.
    double uniform = 1.0;

    friend bool operator==(const CellReading&, const CellReading&) = default;
};

// One reading per cell of `grid`, row-major, grid.size * grid.size of them. `capture` is a
// capture of exactly `roi`; `grid` is in screen coordinates, as locate_grid returns it.
//
// A cell's colour is the per-channel median of a patch half a cell wide and high round its
// centre, so grid lines, blurred edges and a pointer over part of the cell do not count.
//
// Blank means the colour is within a small CIEDE2000 difference of pure white, the canvas's
// unpainted colour, and no nearer to the nearest palette colour than to that white. A palette
// colour that is itself pure white cannot be told from an unpainted cell: a cell painted with
// it reads blank, with that colour as its nearest.
std::vector<CellReading> read_canvas(const BgrImage& capture, const Region& roi,
                                     const GridGeometry& grid, const KnownPalette& palette);

// Whether a reading shows palette colour `index`: its difference to `index` is within
// `threshold`, and no other palette colour matches it cleanly. Being the nearest colour is not
// enough: a dimmed or veiled canvas is nearest to the colours it hides. A blank cell shows
// `index` only when that colour reads blank itself, i.e. when the palette's white is the
// canvas's white.
bool shows_color(const CellReading& reading, const KnownPalette& palette, int index,
                 double threshold);
