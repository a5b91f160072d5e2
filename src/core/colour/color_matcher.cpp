/*
 * Assigns palette colours to picture cells, either each on its own or with the rounding error
 * spread to neighbours. The dithered match starts from the plain one and replaces only the indices
 * of cells that are not white, so the distances stay those of the plain match. needed_colors then
 * turns a result into cell counts per colour.
 */
#include "core/colour/color_matcher.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>

// Members are initialised in declaration order, and palette_lab is computed from the palette_rgb
// member because the argument is already emptied.
PaletteMatcher::PaletteMatcher(std::vector<Rgb> rgb)
    : palette_rgb(std::move(rgb)), palette_lab(rgb_to_lab(palette_rgb)) {
    if (palette_rgb.empty()) {
        throw std::invalid_argument("PaletteMatcher needs at least one colour");
    }
}

namespace {

constexpr Rgb8 WHITE = {255, 255, 255};

}  // namespace

MatchResult PaletteMatcher::match(const PixelGrid& pixels, DitherMode dither) const {
    if (dither == DitherMode::NONE) {
        return match(pixels);
    }
    const int n = pixels.size;
    // The neighbour arithmetic below relies on a full square; without this check a short grid
    // would be read past its end.
    if (pixels.cells.size() != static_cast<std::size_t>(n) * n) {
        throw std::invalid_argument("PaletteMatcher::match: grid is not size x size");
    }
    // The plain match gives every cell's distance, and the colour of the white cells.
    MatchResult result = match(pixels);
    const auto is_white = [&](std::size_t i) { return pixels.cells[i] == WHITE; };
    // Error carried to each cell, per channel.
    std::vector<std::array<double, 3>> carried(pixels.cells.size(), {0.0, 0.0, 0.0});
    // The column test matters as much as the row test: without it, the share to the right of the
    // last column would land on the first cell of the next row.
    const auto spread = [&](int row, int col, const std::array<double, 3>& error, double share) {
        if (row < 0 || row >= n || col < 0 || col >= n) {
            return;
        }
        const std::size_t i = static_cast<std::size_t>(row) * n + col;
        if (is_white(i)) {
            return;  // white takes no error: its share is dropped
        }
        for (int k = 0; k < 3; ++k) {
            carried[i][k] += error[k] * share;
        }
    };
    // All four shares go to cells later in this order, so a cell's carried error is complete when
    // it is reached.
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            const std::size_t i = static_cast<std::size_t>(row) * n + col;
            if (is_white(i)) {
                continue;  // keeps its plain colour and passes nothing on
            }
            const Rgb8& own = pixels.cells[i];
            std::array<double, 3> wanted{};
            for (int k = 0; k < 3; ++k) {
                // 250 with 9 carried gives 255, not 259. The clamped value is also the base for
                // the new error, so the excess is not passed on.
                wanted[k] = std::clamp(double(own[k]) + carried[i][k], 0.0, 255.0);
            }
            const NearestColor best =
                nearest_color(rgb_to_lab(Rgb{wanted[0], wanted[1], wanted[2]}), palette_lab);
            const Rgb& chosen = palette_rgb[static_cast<std::size_t>(best.index)];
            // Wanted 100 against a chosen 116 gives -16, which sends -7 right, -3 down-left, -5
            // down and -1 down-right.
            const std::array<double, 3> error{wanted[0] - chosen.r, wanted[1] - chosen.g,
                                              wanted[2] - chosen.b};
            spread(row, col + 1, error, 7.0 / 16.0);
            spread(row + 1, col - 1, error, 3.0 / 16.0);
            spread(row + 1, col, error, 5.0 / 16.0);
            spread(row + 1, col + 1, error, 1.0 / 16.0);
            result.indices[i] = best.index;
        }
    }
    return result;
}

// An empty grid gives empty lists; otherwise entry i of both lists belongs to cell i.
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

// Reads only the indices, so after dithering it counts the dithered colours. Colours no cell uses
// are left out.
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
