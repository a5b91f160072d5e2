#pragma once

#include <optional>
#include <string>

#include "core/colour/palette_data.h"
#include "core/screen/grid_locator.h"
#include "core/screen/palette_scanner.h"
#include "utils/bgr_image.h"
#include "utils/region.h"

// What a detection check finds in one capture of the game area `roi`: the canvas, and the
// swatches a painting run would use, found the way the run finds them (cells on the canvas
// are never taken for swatches).
struct ScreenDetection {
    std::optional<GridGeometry> grid;
    VisibleSwatches visible;
    std::optional<ImageRect> panel;  // the palette panel, in capture coordinates
};
ScreenDetection detect_screen(const BgrImage& capture, const Region& roi,
                              const KnownPalette& palette, double threshold);

// What a detection check found, drawn over a copy of the capture of the game area `roi`, in
// capture coordinates: a green frame round the grid, dots at every fourth row and column and
// a yellow circle on every visible swatch.
BgrImage draw_detection_overlay(const BgrImage& capture, const Region& roi,
                                const std::optional<GridGeometry>& grid,
                                const VisibleSwatches& visible);

// One log line on the canvas: its cell size, or the failure.
std::string canvas_summary(const std::optional<GridGeometry>& grid);
// One log line on the visible swatches: their count and names by ascending palette index, or
// a "✗" line when none was recognised.
std::string swatches_summary(const VisibleSwatches& visible, const KnownPalette& palette);
// The caption under the detection picture: what was found (the canvas and its cell size, the
// palette panel, the number of swatches) and what was not.
std::string detection_caption(const ScreenDetection& found);
