#include "core/screen/canvas_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <unordered_map>

#include "core/colour/color_math.h"

namespace {

// A cell's patch spans this fraction of the cell each way round its centre.
constexpr double PATCH_FRACTION = 0.5;
// Readings this close to pure white may be the unpainted canvas: captures scaled or blurred by
// the desktop shift white by a grey level or two, and 3.0 is about grey 241.
constexpr double BLANK_DELTA_E = 3.0;
// A palette colour this close to pure white cannot be told from an unpainted cell.
constexpr double CANVAS_WHITE_DELTA_E = 1.0;
// A reading this close to its nearest palette colour shows that colour and no other, however
// near a neighbour is.
constexpr double CLEAN_MATCH_DELTA_E = 2.0;

const Lab& canvas_white_lab() {
    static const Lab white = rgb_to_lab(Rgb{255, 255, 255});
    return white;
}

Lab lab_of(const std::array<std::uint8_t, 3>& bgr) {
    return rgb_to_lab(Rgb{double(bgr[2]), double(bgr[1]), double(bgr[0])});
}

// The patch of the cell whose centre is (cx, cy) in capture pixels, clipped to the capture;
// x1 <= x0 or y1 <= y0 when nothing of it is inside.
struct Patch {
    int x0, y0, x1, y1;
};

Patch patch_round(double cx, double cy, double cell_w, double cell_h, int width, int height) {
    const double hw = std::max(cell_w * PATCH_FRACTION / 2.0, 0.5);
    const double hh = std::max(cell_h * PATCH_FRACTION / 2.0, 0.5);
    // Pixel x covers [x, x + 1): take the pixels whose centres fall within the patch.
    int x0 = static_cast<int>(std::ceil(cx - hw - 0.5));
    int x1 = static_cast<int>(std::ceil(cx + hw - 0.5));
    int y0 = static_cast<int>(std::ceil(cy - hh - 0.5));
    int y1 = static_cast<int>(std::ceil(cy + hh - 0.5));
    if (x1 <= x0) {
        x1 = x0 + 1;
    }
    if (y1 <= y0) {
        y1 = y0 + 1;
    }
    return {std::max(x0, 0), std::max(y0, 0), std::min(x1, width), std::min(y1, height)};
}

// A pixel this close to the patch's median in every channel counts towards its uniformity.
constexpr int UNIFORM_LEVELS = 16;

// The share of the patch's pixels within UNIFORM_LEVELS of `median` in every channel.
double patch_uniformity(const BgrImage& img, const Patch& p, const std::array<std::uint8_t, 3>& m) {
    std::size_t near = 0, n = 0;
    for (int y = p.y0; y < p.y1; ++y) {
        const std::uint8_t* px = img.pixel(p.x0, y);
        for (int x = p.x0; x < p.x1; ++x, px += 3, ++n) {
            near += std::abs(int(px[0]) - m[0]) <= UNIFORM_LEVELS &&
                    std::abs(int(px[1]) - m[1]) <= UNIFORM_LEVELS &&
                    std::abs(int(px[2]) - m[2]) <= UNIFORM_LEVELS;
        }
    }
    return n == 0 ? 0.0 : double(near) / double(n);
}

// Per-channel median of the patch; the upper middle value for an even count.
std::array<std::uint8_t, 3> patch_median(const BgrImage& img, const Patch& p,
                                         std::vector<std::uint8_t> (&channels)[3]) {
    const std::size_t n = std::size_t(p.x1 - p.x0) * std::size_t(p.y1 - p.y0);
    for (auto& c : channels) {
        c.resize(n);
    }
    std::size_t k = 0;
    for (int y = p.y0; y < p.y1; ++y) {
        const std::uint8_t* px = img.pixel(p.x0, y);
        for (int x = p.x0; x < p.x1; ++x, px += 3, ++k) {
            channels[0][k] = px[0];
            channels[1][k] = px[1];
            channels[2][k] = px[2];
        }
    }
    std::array<std::uint8_t, 3> out{};
    for (int c = 0; c < 3; ++c) {
        auto mid = channels[c].begin() + std::ptrdiff_t(n / 2);
        std::nth_element(channels[c].begin(), mid, channels[c].end());
        out[std::size_t(c)] = *mid;
    }
    return out;
}

bool is_canvas_white(const Rgb& rgb) {
    return delta_e_2000(rgb_to_lab(rgb), canvas_white_lab()) <= CANVAS_WHITE_DELTA_E;
}

}  // namespace

std::vector<CellReading> read_canvas(const BgrImage& capture, const Region& roi,
                                     const GridGeometry& grid, const KnownPalette& palette) {
    const int n = std::max(grid.size, 0);
    std::vector<CellReading> readings(std::size_t(n) * std::size_t(n));
    if (capture.empty() || palette.size() == 0) {
        return readings;
    }
    const std::vector<Lab> palette_lab = rgb_to_lab(palette.rgb);
    // A canvas shows few distinct colours: match each once.
    std::unordered_map<std::uint32_t, CellReading> matched;
    std::vector<std::uint8_t> channels[3];

    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            const GridPoint centre = grid.cell_center(row, col);
            const Patch p = patch_round(centre.x - roi.x, centre.y - roi.y, grid.cell_w,
                                        grid.cell_h, capture.width, capture.height);
            if (p.x1 <= p.x0 || p.y1 <= p.y0) {
                continue;  // off the capture: no reading
            }
            const std::array<std::uint8_t, 3> bgr = patch_median(capture, p, channels);
            const double uniform = patch_uniformity(capture, p, bgr);
            const std::uint32_t key =
                std::uint32_t(bgr[0]) | std::uint32_t(bgr[1]) << 8 | std::uint32_t(bgr[2]) << 16;
            auto it = matched.find(key);
            if (it == matched.end()) {
                const Lab lab = lab_of(bgr);
                const NearestColor nearest = nearest_color(lab, palette_lab);
                const double to_white = delta_e_2000(lab, canvas_white_lab());
                CellReading r;
                r.index = nearest.index;
                r.delta_e = nearest.distance;
                r.blank = to_white <= BLANK_DELTA_E && to_white <= nearest.distance;
                r.bgr = bgr;
                it = matched.emplace(key, r).first;
            }
            CellReading& r = readings[std::size_t(row) * std::size_t(n) + std::size_t(col)];
            r = it->second;
            r.uniform = uniform;
        }
    }
    return readings;
}

bool shows_color(const CellReading& reading, const KnownPalette& palette, int index,
                 double threshold) {
    if (reading.index < 0 || index < 0 || index >= palette.size()) {
        return false;
    }
    const Rgb& target = palette.rgb[std::size_t(index)];
    if (reading.blank) {
        return is_canvas_white(target);
    }
    if (reading.index == index) {
        return reading.delta_e <= threshold;
    }
    // A reading that cleanly matches another palette colour shows that colour, even when it
    // lies within the threshold of this one: a neighbouring colour left by a lost press.
    if (reading.delta_e <= CLEAN_MATCH_DELTA_E) {
        return false;
    }
    return delta_e_2000(lab_of(reading.bgr), rgb_to_lab(target)) <= threshold;
}
