/*
 * Learns from one capture where a canvas draws the lines between its cells and in what colour,
 * then uses that to tell whether something lies over a cell in later captures. learn stores the
 * grid, the lines' pixel positions, their common colour and the count of lines measured.
 * edges_inside works from the stored grid alone, while line_gone needs the line data too, so learn
 * has to run before either judgement means anything. Pixels outside a capture are skipped, so a
 * canvas cut off at an edge yields fewer samples.
 */
#include "core/run/look/canvas_surface.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Pixel columns either side of a line's nominal place where the game may draw it.
constexpr int LINE_SEARCH_PX = 2;
// A reference pixel this bright in every channel lies in a blank cell.
constexpr int BLANK_LEVEL = 235;
// Learning needs at least this many samples between blank cells.
constexpr std::size_t MIN_LINE_SAMPLES = 6;
// The inside of a cell: its share of the cell's side left out on each side (grid lines,
// anti-aliased borders, a game's own outline of the cell), at least INSIDE_MIN_PX.
constexpr double INSIDE_MARGIN = 0.15;
constexpr int INSIDE_MIN_PX = 2;

int channel_diff(const std::uint8_t* p, const std::array<int, 3>& q) {
    return std::max(
        {std::abs(int(p[0]) - q[0]), std::abs(int(p[1]) - q[1]), std::abs(int(p[2]) - q[2])});
}

int channel_diff(const std::array<int, 3>& p, const std::array<int, 3>& q) {
    return std::max({std::abs(p[0] - q[0]), std::abs(p[1] - q[1]), std::abs(p[2] - q[2])});
}

// Takes the median of each channel on its own, so the result may be a colour that no pixel has.
// With an even count the upper of the two middle values is taken, and an empty list gives black,
// which callers must rule out or tolerate.
std::array<int, 3> median_of(std::vector<std::array<int, 3>>& px) {
    std::array<int, 3> out{};
    if (px.empty()) {
        return out;
    }
    std::vector<int> ch(px.size());
    for (int c = 0; c < 3; ++c) {
        for (std::size_t i = 0; i < px.size(); ++i) {
            ch[i] = px[i][std::size_t(c)];
        }
        auto mid = ch.begin() + std::ptrdiff_t(ch.size() / 2);
        std::nth_element(ch.begin(), mid, ch.end());
        out[std::size_t(c)] = *mid;
    }
    return out;
}

const std::uint8_t* at(const BgrImage& img, const Region& area, int sx, int sy) {
    const int x = sx - area.x, y = sy - area.y;
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
        return nullptr;
    }
    return img.pixel(x, y);
}

std::array<int, 3> bgr(const std::uint8_t* p) {
    return {p[0], p[1], p[2]};
}

bool is_blank(const std::uint8_t* p) {
    return p[0] >= BLANK_LEVEL && p[1] >= BLANK_LEVEL && p[2] >= BLANK_LEVEL;
}

// The median of a patch a quarter of the cell each way round the centre of (row, col).
std::optional<std::array<int, 3>> centre_colour(const BgrImage& img, const Region& area,
                                                const GridGeometry& g, int row, int col) {
    const GridPoint c = g.cell_center(row, col);
    // A 10 pixel cell gives 2 pixels each way, a patch of 5 by 5; the minimum of 1 keeps a 3 by 3
    // patch in tiny cells.
    const int hx = std::max(1, static_cast<int>(g.cell_w / 4)),
              hy = std::max(1, static_cast<int>(g.cell_h / 4));
    std::vector<std::array<int, 3>> px;
    for (int y = static_cast<int>(c.y) - hy; y <= static_cast<int>(c.y) + hy; ++y) {
        for (int x = static_cast<int>(c.x) - hx; x <= static_cast<int>(c.x) + hx; ++x) {
            if (const std::uint8_t* p = at(img, area, x, y)) {
                px.push_back(bgr(p));
            }
        }
    }
    if (px.empty()) {
        return std::nullopt;
    }
    return median_of(px);
}

}  // namespace

int CanvasSurface::line_x(int k) const {
    // floor rather than a plain cast, since a cast rounds toward zero: on a screen left of the
    // main one, -0.5 must become -1, not 0.
    return static_cast<int>(std::floor(grid_.origin_x + k * grid_.cell_w));
}

int CanvasSurface::line_y(int k) const {
    return static_cast<int>(std::floor(grid_.origin_y + k * grid_.cell_h));
}

// Tries five positions round the nominal place of a line and keeps those whose pixels differ from
// the blank cell before it. A line has one sample per cell along it, so a canvas of fewer than
// MIN_LINE_SAMPLES cells a side learns no lines.
void CanvasSurface::learn(const BgrImage& capture, const Region& area, const GridGeometry& grid) {
    grid_ = grid;
    const int n = grid.size;
    columns_.assign(std::size_t(std::max(n, 1)), {});
    rows_.assign(std::size_t(std::max(n, 1)), {});
    learnt_lines_ = 0;
    std::vector<std::array<int, 3>> line_px;
    // Each line on its own: a located grid's cells may be a fraction of a pixel off, which
    // adds up across the canvas.
    for (int vertical = 0; vertical < 2; ++vertical) {
        for (int k = 1; k < n; ++k) {
            std::vector<int> found;
            for (int d = -LINE_SEARCH_PX; d <= LINE_SEARCH_PX; ++d) {
                const int pos = (vertical != 0 ? line_x(k) : line_y(k)) + d;
                std::vector<int> diffs;
                std::vector<std::array<int, 3>> px;
                for (int i = 0; i < n; ++i) {
                    // Across the middle of the cells beside the line, off the crossings.
                    // Both cells beside the line blank, so that what differs is the line.
                    const GridPoint ref =
                        vertical != 0 ? grid.cell_center(i, k - 1) : grid.cell_center(k - 1, i);
                    const GridPoint beyond =
                        vertical != 0 ? grid.cell_center(i, k) : grid.cell_center(k, i);
                    const std::uint8_t* r = at(capture, area, int(ref.x), int(ref.y));
                    const std::uint8_t* r2 = at(capture, area, int(beyond.x), int(beyond.y));
                    if (r2 == nullptr || !is_blank(r2)) {
                        continue;
                    }
                    const std::uint8_t* p = vertical != 0 ? at(capture, area, pos, int(ref.y))
                                                          : at(capture, area, int(ref.x), pos);
                    if (r != nullptr && p != nullptr && is_blank(r)) {
                        diffs.push_back(channel_diff(p, bgr(r)));
                        px.push_back(bgr(p));
                    }
                }
                if (diffs.size() < MIN_LINE_SAMPLES) {
                    continue;
                }
                // The median keeps a few odd samples from deciding. With six samples it is the
                // fourth smallest, so at least three must reach LINE_CONTRAST.
                auto mid = diffs.begin() + std::ptrdiff_t(diffs.size() / 2);
                std::nth_element(diffs.begin(), mid, diffs.end());
                if (*mid >= LINE_CONTRAST) {
                    found.push_back(pos);
                    line_px.insert(line_px.end(), px.begin(), px.end());
                }
            }
            if (!found.empty()) {
                // Lines filled in from a neighbour further down are not counted, so the count
                // stays 0 when the capture showed no line.
                ++learnt_lines_;
            }
            (vertical != 0 ? columns_ : rows_)[std::size_t(k)] = std::move(found);
        }
        // A line the capture could not show (a window lay over most of it) sits where its
        // nearest learnt neighbour puts it.
        auto& lines = vertical != 0 ? columns_ : rows_;
        for (int k = 1; k < n; ++k) {
            if (!lines[std::size_t(k)].empty()) {
                continue;
            }
            for (int dist = 1; dist < n; ++dist) {
                // The lower neighbour is tried first and wins a tie. A line filled in earlier in
                // this loop can itself serve as the neighbour.
                for (const int j : {k - dist, k + dist}) {
                    if (j >= 1 && j < n && lines[std::size_t(j)].size() > 0 &&
                        lines[std::size_t(k)].empty()) {
                        // The neighbour's offset from its nominal place is carried over: nominal
                        // at 140 and found at 141, it puts a line with nominal place 150 at 151.
                        const int shift =
                            vertical != 0 ? line_x(k) - line_x(j) : line_y(k) - line_y(j);
                        for (const int pos : lines[std::size_t(j)]) {
                            lines[std::size_t(k)].push_back(pos + shift);
                        }
                    }
                }
                if (!lines[std::size_t(k)].empty()) {
                    break;
                }
            }
        }
    }
    // One colour for the lines in both directions. With no line found it is black, but
    // learnt_lines_ is then 0 and line_gone returns before reading it.
    line_bgr_ = median_of(line_px);
}

bool CanvasSurface::edges_inside(const BgrImage& capture, const Region& area, const Cell& cell,
                                 const Skip& skip) const {
    const GridGeometry& g = grid_;
    const double mx = std::max<double>(INSIDE_MIN_PX, g.cell_w * INSIDE_MARGIN);
    const double my = std::max<double>(INSIDE_MIN_PX, g.cell_h * INSIDE_MARGIN);
    // Rounded inward, with x1 and y1 exclusive: a 20 pixel cell starting at 100 has a margin of 3
    // and is read from 103 to 116.
    const int x0 = static_cast<int>(std::ceil(g.origin_x + cell.col * g.cell_w + mx));
    const int x1 = static_cast<int>(std::floor(g.origin_x + (cell.col + 1) * g.cell_w - mx));
    const int y0 = static_cast<int>(std::ceil(g.origin_y + cell.row * g.cell_h + my));
    const int y1 = static_cast<int>(std::floor(g.origin_y + (cell.row + 1) * g.cell_h - my));
    if (x1 <= x0 || y1 <= y0) {
        return false;
    }
    std::vector<std::array<int, 3>> px;
    px.reserve(std::size_t(x1 - x0) * std::size_t(y1 - y0));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            if (skip && skip(x, y)) {
                continue;
            }
            if (const std::uint8_t* p = at(capture, area, x, y)) {
                px.push_back(bgr(p));
            }
        }
    }
    if (px.empty()) {
        return false;
    }
    std::vector<std::array<int, 3>> copy = px;
    const std::array<int, 3> m = median_of(copy);
    int off = 0;
    for (const auto& p : px) {
        off += channel_diff(p, m) > EDGE_LEVELS;
    }
    const double side = std::min(x1 - x0, y1 - y0);
    // The side is that of the whole inside, even where pixels were skipped or cut off. An inside
    // of 14 pixels needs 7 edge pixels; below 6 the minimum of 3 decides.
    return off >= std::max(3.0, EDGE_LENGTH * side);
}

// Samples the learnt positions of the line and calls it gone when their median is no longer the
// line's colour but close to the centre of one of the two cells. The row and column of the cell
// must be 0 or more; a cell in the last column or row has no line on that side and gives false.
bool CanvasSurface::line_gone(const BgrImage& capture, const Region& area, const Cell& cell,
                              bool right) const {
    if (learnt_lines_ == 0) {
        return false;
    }
    const Cell other = right ? Cell{cell.row, cell.col + 1} : Cell{cell.row + 1, cell.col};
    if (other.row >= grid_.size || other.col >= grid_.size) {
        return false;
    }
    const auto a = centre_colour(capture, area, grid_, cell.row, cell.col);
    const auto b = centre_colour(capture, area, grid_, other.row, other.col);
    if (!a || !b) {
        return false;
    }
    // Along the middle half of the line, off its crossings.
    std::vector<std::array<int, 3>> px;
    if (right) {
        const std::vector<int>& xs = columns_[std::size_t(cell.col + 1)];
        const int y0 = static_cast<int>(grid_.origin_y + (cell.row + 0.25) * grid_.cell_h);
        const int y1 = static_cast<int>(grid_.origin_y + (cell.row + 0.75) * grid_.cell_h);
        for (int y = y0; y <= y1; ++y) {
            for (int x : xs) {
                if (const std::uint8_t* p = at(capture, area, x, y)) {
                    px.push_back(bgr(p));
                }
            }
        }
    } else {
        const std::vector<int>& ys = rows_[std::size_t(cell.row + 1)];
        const int x0 = static_cast<int>(grid_.origin_x + (cell.col + 0.25) * grid_.cell_w);
        const int x1 = static_cast<int>(grid_.origin_x + (cell.col + 0.75) * grid_.cell_w);
        for (int x = x0; x <= x1; ++x) {
            for (int y : ys) {
                if (const std::uint8_t* p = at(capture, area, x, y)) {
                    px.push_back(bgr(p));
                }
            }
        }
    }
    if (px.empty()) {
        return false;
    }
    const std::array<int, 3> line = median_of(px);
    if (channel_diff(line, line_bgr_) <= LINE_CONTRAST) {
        return false;
    }
    // Half the line's distance from white, so a faint line is held to a closer match: grey 200 is
    // 55 from white and allows differences below 27, grey 240 below 7. A mark unlike both cells is
    // not taken as a missing line.
    const int contrast = std::max(LINE_CONTRAST, channel_diff(line_bgr_, {255, 255, 255}) / 2);
    return channel_diff(line, *a) < contrast || channel_diff(line, *b) < contrast;
}
