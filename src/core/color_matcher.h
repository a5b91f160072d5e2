#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "core/color_math.h"
#include "core/image_processor.h"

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

    MatchResult match(const PixelGrid& pixels) const;
    // (palette index, cell count) by decreasing count; equal counts by ascending index.
    static std::vector<std::pair<int, int>> needed_colors(const MatchResult& result);
};
