#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/colour/color_math.h"
#include "core/colour/image_processor.h"

// Palette index and CIEDE2000 difference per cell, size x size, row-major.
struct MatchResult {
    int size = 0;
    std::vector<std::int64_t> indices;
    std::vector<double> distances;

    std::int64_t index_at(int row, int col) const {
        return indices[static_cast<std::size_t>(row) * size + col];
    }
    double distance_at(int row, int col) const {
        return distances[static_cast<std::size_t>(row) * size + col];
    }
};

// Maps picture cells to the nearest palette colour by CIEDE2000.
class PaletteMatcher {
  public:
    explicit PaletteMatcher(std::vector<Rgb> palette_rgb);

    const std::vector<Rgb> palette_rgb;
    const std::vector<Lab> palette_lab;

    // Each cell to its nearest colour; the same as match(pixels, DitherMode::NONE).
    MatchResult match(const PixelGrid& pixels) const;
    // FLOYD_STEINBERG visits the cells in row-major order. A cell's wanted colour is its own
    // colour plus the error carried to it (doubles per channel), clamped to 0-255; its index
    // is the nearest palette colour to the wanted colour (lowest index on a tie); the error,
    // wanted minus the palette colour, goes 7/16 right, 3/16 down-left, 5/16 down and 1/16
    // down-right, inside the grid only. White is left alone: a cell whose own colour is pure
    // white (255, 255, 255) takes its plain nearest colour, receives no error and passes none
    // on; a share headed for it is dropped. The distances are those of the plain match, the
    // difference between each cell's own colour and its nearest palette colour, so the cells
    // found far from the palette are the same with or without dithering.
    MatchResult match(const PixelGrid& pixels, DitherMode dither) const;
    // (palette index, cell count) by decreasing count; equal counts by ascending index.
    static std::vector<std::pair<int, int>> needed_colors(const MatchResult& result);
};
