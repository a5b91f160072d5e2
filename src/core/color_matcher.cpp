/*
 * Finds the nearest palette colour for each picture cell and counts how many cells use each
 * colour. Palette colours are converted to Lab once, at construction, and match compares every
 * cell with that list.
 */
#include "core/color_matcher.h"

#include <algorithm>
#include <map>
#include <stdexcept>

// rgb has been moved from by the time palette_lab is built, so that reads the member; palette_rgb
// must stay declared first.
PaletteMatcher::PaletteMatcher(std::vector<Rgb> rgb)
    : palette_rgb(std::move(rgb)), palette_lab(rgb_to_lab(palette_rgb)) {
    if (palette_rgb.empty()) {
        throw std::invalid_argument("PaletteMatcher needs at least one colour");
    }
}

MatchResult PaletteMatcher::match(const PixelGrid& pixels) const {
    MatchResult result;
    result.size = pixels.size;
    result.indices.resize(pixels.cells.size());
    result.distances.resize(pixels.cells.size());
    for (std::size_t i = 0; i < pixels.cells.size(); ++i) {
        const Rgb8& c = pixels.cells[i];
        const Lab lab = rgb_to_lab(Rgb{double(c[0]), double(c[1]), double(c[2])});
        const NearestColor best = nearest_color(lab, palette_lab);
        result.indices[i] = best.index;
        result.distances[i] = best.distance;
    }
    return result;
}

// Indices 5, 2, 5, 2, 7 give (2, 2), (5, 2), (7, 1).
std::vector<std::pair<int, int>> PaletteMatcher::needed_colors(const MatchResult& result) {
    std::map<std::int64_t, int> counts;
    for (std::int64_t idx : result.indices) {
        ++counts[idx];
    }
    std::vector<std::pair<int, int>> out;
    out.reserve(counts.size());
    for (auto [idx, n] : counts) {
        out.emplace_back(static_cast<int>(idx), n);
    }
    // The map gives ascending indices; a stable sort keeps that order among equal counts.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}
