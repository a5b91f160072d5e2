#include "core/run/look/press_look.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/run/look/press_settle.h"
#include "utils/opencv_helper.h"

namespace {

// locate_grid steps this share of the bright canvas's side inside it to leave the frame.
constexpr double FRAME_INSET = 0.006;
// Cells round the target a cell look reads, each way.
constexpr int LOOK_RADIUS = 1;
// A canvas found again with its cells this much larger or smaller is not the same canvas.
constexpr double SAME_CELL_RATIO = 0.03;
constexpr double SAME_ORIGIN_PX = 2.0;
// The share of a panel's pixels in its grey levels (PANEL_DARK_LO to PANEL_DARK_HI).
constexpr double PANEL_DARK_SHARE = 0.5;
// A reading this close to a palette colour shows that colour and nothing lying over the cell:
// a window or a veil rarely matches the palette that closely.
constexpr double CLEAN_MATCH_DELTA_E = 2.0;
// A colour the run expects in a cell matches within this much (or the threshold when that is
// smaller): the canvas shows its colours exactly, and a covering window rarely comes this close.
constexpr double EXPECTED_DELTA_E = 5.0;

int grey_of(const std::uint8_t* px) {
    return (px[0] * 114 + px[1] * 587 + px[2] * 299) / 1000;
}

struct FrameBox {
    double x0, y0, x1, y1;  // screen coordinates, x1 / y1 exclusive
};

FrameBox frame_of(const GridGeometry& g) {
    const double w = g.cell_w * g.size, h = g.cell_h * g.size;
    const double ix = w * FRAME_INSET / (1 - 2 * FRAME_INSET);
    const double iy = h * FRAME_INSET / (1 - 2 * FRAME_INSET);
    return {g.origin_x - ix, g.origin_y - iy, g.origin_x + w + ix, g.origin_y + h + iy};
}

}  // namespace

PressLook::PressLook(KnownPalette palette, Region roi, double threshold)
    : palette_(std::move(palette)),
      roi_(roi),
      threshold_(threshold),
      palette_lab_(rgb_to_lab(palette_.rgb)) {}

Region PressLook::clip_to_roi(const Region& r) const {
    const int x0 = std::max(r.x, roi_.x), y0 = std::max(r.y, roi_.y);
    const int x1 = std::min(r.x + r.w, roi_.x + roi_.w);
    const int y1 = std::min(r.y + r.h, roi_.y + roi_.h);
    if (x1 <= x0 || y1 <= y0) {
        return Region{x0, y0, 0, 0};
    }
    return Region{x0, y0, x1 - x0, y1 - y0};
}

BgrImage PressLook::cut(const BgrImage& capture, const Region& capture_area, const Region& part) {
    BgrImage out(part.w, part.h);
    for (int y = 0; y < part.h; ++y) {
        const int sy = part.y - capture_area.y + y;
        const int sx = part.x - capture_area.x;
        if (sy < 0 || sy >= capture.height || sx < 0 || sx + part.w > capture.width) {
            continue;
        }
        std::memcpy(out.pixel(0, y), capture.pixel(sx, sy), std::size_t(part.w) * 3);
    }
    return out;
}

void PressLook::set_canvas(const GridGeometry& grid, const BgrImage& roi_capture, bool anew) {
    // The same canvas looked at anew (something changed round its corners) keeps the grid
    // lines learnt from its first capture, which nothing lay over.
    const bool relearn = anew || !(grid == grid_ && surface_.draws_grid_lines());
    if (anew) {
        start_blank_.clear();
    }
    grid_ = grid;
    expected_.resize(std::size_t(grid.size) * std::size_t(grid.size));
    const int left = static_cast<int>(std::floor(grid.origin_x));
    const int top = static_cast<int>(std::floor(grid.origin_y));
    const int right = static_cast<int>(std::ceil(grid.origin_x + grid.cell_w * grid.size));
    const int bottom = static_cast<int>(std::ceil(grid.origin_y + grid.cell_h * grid.size));
    const int a = ANCHOR_PX;
    anchors_[0].area = clip_to_roi(Region{left - a, top - a, 2 * a, 2 * a});
    anchors_[0].cells = Region{left, top, a, a};
    anchors_[1].area = clip_to_roi(Region{right - a, bottom - a, 2 * a, 2 * a});
    anchors_[1].cells = Region{right - a, bottom - a, a, a};
    for (Anchor& anchor : anchors_) {
        anchor.seen = cut(roi_capture, roi_, anchor.area);
    }
    const std::size_t cells = std::size_t(grid.size) * std::size_t(grid.size);
    confirmed_.resize(cells, -1);
    drawing_cells_.resize(cells);
    if (relearn) {
        surface_.learn(roi_capture, roi_, grid);
    }
    if (start_blank_.empty()) {
        const std::vector<CellReading> readings = read_canvas(roi_capture, roi_, grid, palette_);
        start_blank_.resize(cells);
        for (std::size_t i = 0; i < cells; ++i) {
            start_blank_[i] = readings[i].blank;
        }
    }
}

bool PressLook::settling(const Cell& cell, const CellReading& earlier,
                         const CellReading& later) const {
    if (!inside(cell) || earlier.index < 0 || later.index < 0) {
        return false;
    }
    const Drawing& d = drawing_cells_[at(cell)];
    return std::any_of(d.colours.begin(), d.colours.end(), [&](int c) {
        return press_settle::settling(d.from, bgr_of(c), earlier.bgr, later.bgr);
    });
}

bool PressLook::heading_to(const Cell& cell, int index, const CellReading& reading) const {
    if (!inside(cell) || reading.index < 0 || !drawing_cells_[at(cell)].pressed) {
        return false;
    }
    const auto from = drawing_cells_[at(cell)].from, to = bgr_of(index);
    if (from == to) {
        return false;
    }
    const press_settle::Way w = press_settle::way_of(from, to, reading.bgr);
    return w.off <= press_settle::OFF_WAY_LEVELS && w.along >= press_settle::UNDER_WAY;
}

namespace {

// The inside of a cell, as CanvasSurface takes it: a share of its side left out on each side.
constexpr double INSIDE_MARGIN = 0.15;
constexpr int INSIDE_MIN_PX = 2;
// A pressed cell's pixels this far off the way between two colours are not the game drawing it;
// at most this share of them may be (anti-aliased edges of a shape).
constexpr double SHAPE_OFF_LEVELS = 1.5 * press_settle::OFF_WAY_LEVELS;
constexpr double SHAPE_OFF_SHARE = 0.05;
// A shape moved on by at least this share of the way between two looks, and this far in all:
// a capture caught while the game's window was half redrawn shows part of the cell in its
// colour once, never further on the next time.
constexpr double SHAPE_PROGRESS = 0.02;
constexpr double SHAPE_UNDER_WAY = 0.1;

template <typename F>
bool for_inside(const GridGeometry& g, const BgrImage& capture, const Region& area,
                const Cell& cell, F&& f) {
    const double mx = std::max<double>(INSIDE_MIN_PX, g.cell_w * INSIDE_MARGIN);
    const double my = std::max<double>(INSIDE_MIN_PX, g.cell_h * INSIDE_MARGIN);
    const int x0 = static_cast<int>(std::ceil(g.origin_x + cell.col * g.cell_w + mx));
    const int x1 = static_cast<int>(std::floor(g.origin_x + (cell.col + 1) * g.cell_w - mx));
    const int y0 = static_cast<int>(std::ceil(g.origin_y + cell.row * g.cell_h + my));
    const int y1 = static_cast<int>(std::floor(g.origin_y + (cell.row + 1) * g.cell_h - my));
    if (x1 <= x0 || y1 <= y0 || x0 < area.x || y0 < area.y || x1 > area.x + capture.width ||
        y1 > area.y + capture.height) {
        return false;
    }
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = capture.pixel(x - area.x, y - area.y);
            f(std::array<std::uint8_t, 3>{p[0], p[1], p[2]});
        }
    }
    return true;
}

}  // namespace

std::optional<double> PressLook::way_share(const BgrImage& capture, const Region& area,
                                           const Cell& cell, int index) const {
    if (!inside(cell) || !drawing_cells_[at(cell)].pressed) {
        return std::nullopt;
    }
    const auto from = drawing_cells_[at(cell)].from, to = bgr_of(index);
    if (from == to) {
        return std::nullopt;
    }
    double sum = 0;
    int n = 0, off = 0;
    if (!for_inside(grid_, capture, area, cell,
                    [&](const std::array<std::uint8_t, 3>& px) {
                        const press_settle::Way w = press_settle::way_of(from, to, px);
                        ++n;
                        if (w.off > SHAPE_OFF_LEVELS) {
                            ++off;
                            return;
                        }
                        sum += std::clamp(w.along, 0.0, 1.0);
                    }) ||
        n == 0 || double(off) > SHAPE_OFF_SHARE * double(n)) {
        return std::nullopt;
    }
    return sum / double(n - off);
}

bool PressLook::shape_on_its_way(const Cell& cell, int index, const BgrImage& earlier,
                                 const BgrImage& later, const Region& area) const {
    const std::optional<double> a = way_share(earlier, area, cell, index);
    const std::optional<double> b = way_share(later, area, cell, index);
    return a && b && *b >= *a + SHAPE_PROGRESS && *b >= SHAPE_UNDER_WAY;
}

bool PressLook::drawn_as_pressed(const BgrImage& capture, const Region& area,
                                 const Cell& cell) const {
    if (!inside(cell) || !drawing_cells_[at(cell)].pressed) {
        return false;
    }
    const Drawing& d = drawing_cells_[at(cell)];
    // Some pixels well on their way: a window lying over the cell in the colour it showed
    // before is no drawing of the press.
    int n = 0, off = 0, started = 0;
    const bool seen =
        for_inside(grid_, capture, area, cell, [&](const std::array<std::uint8_t, 3>& px) {
            ++n;
            bool on_a_way = false, far = false;
            for (int c : d.colours) {
                const press_settle::Way w = press_settle::way_of(d.from, bgr_of(c), px);
                if (w.off <= SHAPE_OFF_LEVELS) {
                    on_a_way = true;
                    far = far || w.along >= 0.5;
                }
            }
            off += on_a_way ? 0 : 1;
            started += far ? 1 : 0;
        });
    return seen && n > 0 && double(off) <= SHAPE_OFF_SHARE * double(n) &&
           double(started) >= SHAPE_OFF_SHARE * double(n);
}

bool PressLook::shape_moving(const Cell& cell, const BgrImage& earlier, const BgrImage& later,
                             const Region& area) const {
    if (!drawn_as_pressed(later, area, cell)) {
        return false;
    }
    for (int c : drawing_cells_[at(cell)].colours) {
        const std::optional<double> a = way_share(earlier, area, cell, c);
        const std::optional<double> b = way_share(later, area, cell, c);
        if (a && b && std::abs(*b - *a) >= SHAPE_PROGRESS) {
            return true;
        }
    }
    return false;
}

bool PressLook::on_its_way(const Cell& cell, int index, const CellReading& earlier,
                           const CellReading& later) const {
    return settling(cell, earlier, later) && heading_to(cell, index, later);
}

void PressLook::pressing(const Cell& cell, const std::vector<int>& colours) {
    if (!inside(cell)) {
        return;
    }
    Drawing& d = drawing_cells_[at(cell)];
    if (!d.pressed) {
        d.from = last_target_ == cell ? last_target_bgr_ : bgr_of(-1);
    }
    d.pressed = true;
    for (int c : colours) {
        if (std::find(d.colours.begin(), d.colours.end(), c) == d.colours.end()) {
            d.colours.push_back(c);
        }
    }
}

void PressLook::confirm(const Cell& cell, int index, bool settled_there) {
    if (!inside(cell)) {
        return;
    }
    confirmed_[at(cell)] = index;
    expect(cell, index);
    if (settled_there) {
        settled(cell);
    }
}

bool PressLook::being_drawn(const Cell& cell) const {
    return inside(cell) && drawing_cells_[at(cell)].pressed;
}

void PressLook::settled(const Cell& cell) {
    if (inside(cell)) {
        drawing_cells_[at(cell)] = Drawing{};
    }
}

std::array<std::uint8_t, 3> PressLook::bgr_of(int index) const {
    return press_settle::bgr_of(palette_, index);
}

bool PressLook::under_pointer_shows(const Cell& cell, int index, const CellReading& r) const {
    return inside(cell) && drawing_.on_cells() &&
           drawing_.explains(bgr_of(index), brush_bgr(), r.bgr);
}

std::array<std::uint8_t, 3> PressLook::brush_bgr() const {
    return bgr_of(brushes_.empty() ? -1 : brushes_.front());
}

std::optional<Cell> PressLook::cell_at(ScreenPoint p) const {
    if (grid_.cell_w <= 0 || grid_.cell_h <= 0 || !on_grid(grid_, p.x, p.y)) {
        return std::nullopt;
    }
    const int col = static_cast<int>(std::floor((p.x - grid_.origin_x) / grid_.cell_w));
    const int row = static_cast<int>(std::floor((p.y - grid_.origin_y) / grid_.cell_h));
    if (row < 0 || row >= grid_.size || col < 0 || col >= grid_.size) {
        return std::nullopt;
    }
    return Cell{row, col};
}

Region PressLook::cell_rect(const Cell& cell) const {
    const int x0 = static_cast<int>(std::floor(grid_.origin_x + cell.col * grid_.cell_w));
    const int y0 = static_cast<int>(std::floor(grid_.origin_y + cell.row * grid_.cell_h));
    const int x1 = static_cast<int>(std::ceil(grid_.origin_x + (cell.col + 1) * grid_.cell_w));
    const int y1 = static_cast<int>(std::ceil(grid_.origin_y + (cell.row + 1) * grid_.cell_h));
    return Region{x0, y0, x1 - x0, y1 - y0};
}

ScreenPoint PressLook::rest_point(const std::optional<Region>& panel,
                                  const std::optional<Region>& fence) const {
    constexpr int INSET = 8;
    const Region f = frame();
    const auto near = [](const Region& r, int x, int y) {
        return x >= r.x - INSET && x < r.x + r.w + INSET && y >= r.y - INSET &&
               y < r.y + r.h + INSET;
    };
    const int x0 = roi_.x + INSET, x1 = roi_.x + roi_.w - 1 - INSET;
    const int y0 = roi_.y + INSET, y1 = roi_.y + roi_.h - 1 - INSET;
    const int xm = roi_.x + roi_.w / 2, ym = roi_.y + roi_.h / 2;
    const ScreenPoint candidates[] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1},
                                      {xm, y0}, {xm, y1}, {x0, ym}, {x1, ym}};
    for (const ScreenPoint& p : candidates) {
        if (!near(f, p.x, p.y) && !(panel && near(*panel, p.x, p.y)) &&
            !(fence && near(*fence, p.x, p.y))) {
            return p;
        }
    }
    return candidates[0];
}

bool PressLook::should_be_blank(const Cell& cell, const CellReading& r) const {
    if (r.blank) {
        return true;
    }
    // Cells painted before the run may show no grid line between them in some games.
    const std::size_t i = at(cell);
    return start_blank_[i] && expected_[i].empty() && confirmed_[i] < 0 &&
           !drawing_cells_[i].pressed;
}

bool PressLook::cover_signs(const BgrImage& capture, const Region& area,
                            const std::vector<CellReading>& readings, const Cell& cell,
                            std::optional<Cell> pointer_cell) const {
    if (!inside(cell) || readings.size() != expected_.size()) {
        return false;
    }
    const bool hovered = drawing_.on_cells();
    const bool under = hovered && pointer_cell == cell;
    const Region rect = cell_rect(cell);
    CanvasSurface::Skip skip;
    if (under) {
        skip = [this, rect](int x, int y) { return drawing_.drawn(rect, x, y); };
    }
    if (surface_.edges_inside(capture, area, cell, skip)) {
        return true;
    }
    if (under || !should_be_blank(cell, readings[at(cell)])) {
        return false;
    }
    const Cell around[] = {{cell.row, cell.col + 1},
                           {cell.row + 1, cell.col},
                           {cell.row, cell.col - 1},
                           {cell.row - 1, cell.col}};
    for (int k = 0; k < 4; ++k) {
        const Cell& n = around[k];
        if (!inside(n) || (hovered && pointer_cell == n)) {
            continue;
        }
        const CellReading& rn = readings[at(n)];
        if (rn.index < 0 || !should_be_blank(n, rn)) {
            continue;
        }
        const Cell& first = k < 2 ? cell : n;
        if (surface_.line_gone(capture, area, first, k % 2 == 0)) {
            return true;
        }
    }
    return false;
}

std::vector<Cell> PressLook::covered_cells(const BgrImage& roi_capture) const {
    std::vector<Cell> out;
    const std::vector<CellReading> readings = read_canvas(roi_capture, roi_, grid_, palette_);
    for (int row = 0; row < grid_.size; ++row) {
        for (int col = 0; col < grid_.size; ++col) {
            if (readings[std::size_t(row) * std::size_t(grid_.size) + std::size_t(col)].index >=
                    0 &&
                cover_signs(roi_capture, roi_, readings, Cell{row, col})) {
                out.push_back(Cell{row, col});
            }
        }
    }
    return out;
}

void PressLook::expect(const Cell& cell, int index) {
    if (cell.row < 0 || cell.row >= grid_.size || cell.col < 0 || cell.col >= grid_.size) {
        return;
    }
    std::vector<int>& e = expected_[std::size_t(cell.row) * std::size_t(grid_.size) + cell.col];
    if (std::find(e.begin(), e.end(), index) == e.end()) {
        e.push_back(index);
    }
}

bool PressLook::anchor_alike(const Anchor& a, const BgrImage& now) const {
    const BgrImage& was = a.seen;
    if (was.width != now.width || was.height != now.height) {
        return false;
    }
    std::size_t n = 0, near = 0;
    for (int y = 0; y < now.height; ++y) {
        for (int x = 0; x < now.width; ++x) {
            const int sx = a.area.x + x, sy = a.area.y + y;
            if (sx >= a.cells.x && sx < a.cells.x + a.cells.w && sy >= a.cells.y &&
                sy < a.cells.y + a.cells.h) {
                continue;
            }
            const std::uint8_t* p = was.pixel(x, y);
            const std::uint8_t* q = now.pixel(x, y);
            ++n;
            near += std::abs(int(p[0]) - q[0]) <= ANCHOR_LEVELS &&
                    std::abs(int(p[1]) - q[1]) <= ANCHOR_LEVELS &&
                    std::abs(int(p[2]) - q[2]) <= ANCHOR_LEVELS;
        }
    }
    return n == 0 || double(near) >= ANCHOR_MATCH * double(n);
}

Region PressLook::frame() const {
    const FrameBox f = frame_of(grid_);
    const int x0 = static_cast<int>(std::floor(f.x0)), y0 = static_cast<int>(std::floor(f.y0));
    return Region{x0, y0, static_cast<int>(std::ceil(f.x1)) - x0,
                  static_cast<int>(std::ceil(f.y1)) - y0};
}

bool PressLook::on_canvas(double x, double y) const {
    const FrameBox f = frame_of(grid_);
    return x >= f.x0 && x < f.x1 && y >= f.y0 && y < f.y1;
}

Region PressLook::cells_area(const Cell& target) const {
    const int n = grid_.size;
    const int r0 = std::max(target.row - LOOK_RADIUS, 0),
              r1 = std::min(target.row + LOOK_RADIUS, n - 1);
    const int c0 = std::max(target.col - LOOK_RADIUS, 0),
              c1 = std::min(target.col + LOOK_RADIUS, n - 1);
    const int x0 = static_cast<int>(std::floor(grid_.origin_x + c0 * grid_.cell_w));
    const int y0 = static_cast<int>(std::floor(grid_.origin_y + r0 * grid_.cell_h));
    const int x1 = static_cast<int>(std::ceil(grid_.origin_x + (c1 + 1) * grid_.cell_w));
    const int y1 = static_cast<int>(std::ceil(grid_.origin_y + (r1 + 1) * grid_.cell_h));
    return clip_to_roi(Region{x0, y0, x1 - x0, y1 - y0});
}

bool PressLook::alike(const BgrImage& a, const BgrImage& b, double share, int levels) {
    if (a.width != b.width || a.height != b.height) {
        return false;
    }
    const std::size_t n = std::size_t(a.width) * std::size_t(a.height);
    if (n == 0) {
        return true;
    }
    std::size_t near = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = a.data.data() + i * 3;
        const std::uint8_t* q = b.data.data() + i * 3;
        near += std::abs(int(p[0]) - q[0]) <= levels && std::abs(int(p[1]) - q[1]) <= levels &&
                std::abs(int(p[2]) - q[2]) <= levels;
    }
    return double(near) >= share * double(n);
}

bool PressLook::reading_clear(const Cell& cell, const CellReading& r, bool under_pointer) const {
    if (r.index < 0) {
        return false;
    }
    const bool flat = r.uniform >= MIN_UNIFORM;
    const bool known = inside(cell);
    const std::vector<int> none;
    const std::vector<int>& e = known ? expected_[at(cell)] : none;
    if (known && under_pointer && drawing_.on_cells() && drawing_.tint_learnt()) {
        // What the game was seen to draw over the cell under the pointer (a tint, a marker that
        // leaves the cell's colour as it is), over any colour the cell may show.
        const Drawing& d = drawing_cells_[at(cell)];
        std::vector<std::array<std::uint8_t, 3>> bases{bgr_of(-1)};
        if (d.pressed) {
            bases.push_back(d.from);
        }
        for (int c : d.colours) {
            bases.push_back(bgr_of(c));
        }
        for (int c : e) {
            bases.push_back(bgr_of(c));
        }
        const auto brush = brush_bgr();
        if (std::any_of(bases.begin(), bases.end(),
                        [&](const auto& base) { return drawing_.explains(base, brush, r.bgr); })) {
            return true;
        }
    }
    if (known && flat) {
        // What the game draws: a pressed cell on its way to a pressed colour, and the brush
        // previewed over the cell under the pointer.
        const Drawing& d = drawing_cells_[at(cell)];
        for (int c : d.colours) {
            if (press_settle::on_the_way(d.from, bgr_of(c), r.bgr)) {
                return true;
            }
        }
        if (under_pointer && drawing_.on_cells()) {
            std::vector<std::array<std::uint8_t, 3>> bases{bgr_of(-1)};
            for (int c : d.colours) {
                bases.push_back(bgr_of(c));
            }
            if (d.pressed) {
                bases.push_back(d.from);
            }
            for (int c : e) {
                bases.push_back(bgr_of(c));
            }
            const auto toward = [&](int brush) {
                return std::any_of(bases.begin(), bases.end(), [&](const auto& base) {
                    return press_settle::on_the_way(base, bgr_of(brush), r.bgr);
                });
            };
            if (brushes_.empty()) {
                for (int c = 0; c < palette_.size(); ++c) {
                    if (toward(c)) {
                        return true;
                    }
                }
            } else if (std::any_of(brushes_.begin(), brushes_.end(), toward)) {
                return true;
            }
        }
    }
    if (!flat) {
        return false;
    }
    // Where the game draws grid lines, a window over blank-looking cells shows by the lines
    // gone; without them, by a cell seen painted that reads blank again.
    const bool seen_painted = known && confirmed_[at(cell)] >= 0 && !surface_.draws_grid_lines();
    // A cell seen painted does not turn blank again: a blank reading there is something
    // lying over it (a white toast). Another clean palette colour was painted over it.
    if ((r.blank && !seen_painted) || (!r.blank && r.delta_e <= CLEAN_MATCH_DELTA_E)) {
        return true;
    }
    if (!known) {
        return false;
    }
    return std::any_of(e.begin(), e.end(), [&](int index) {
        return index >= 0 && index < palette_.size() &&
               delta_e_2000(rgb_to_lab(Rgb{double(r.bgr[2]), double(r.bgr[1]), double(r.bgr[0])}),
                            palette_lab_[std::size_t(index)]) <=
                   std::min(threshold_, EXPECTED_DELTA_E);
    });
}

PressLook::Verdict PressLook::judge_cell(const Cell& target, const BgrImage& cells,
                                         const std::array<BgrImage, 2>& anchors,
                                         std::optional<ScreenPoint> pointer) {
    // One corner alone may be under a window; the canvas moved only when both changed.
    if (!anchor_alike(anchors_[0], anchors[0]) && !anchor_alike(anchors_[1], anchors[1])) {
        return Verdict::MOVED;
    }
    const Region area = cells_area(target);
    const std::vector<CellReading> readings = read_canvas(cells, area, grid_, palette_);
    const std::optional<Cell> pointer_cell = pointer ? cell_at(*pointer) : std::nullopt;
    const int n = grid_.size;
    bool covered = false, at_pointer = false;
    // The cell a look before found otherwise under the pointer, now with the pointer away:
    // the two readings of it are what the game draws there.
    const auto seen = pointer_seen_;
    pointer_seen_.reset();
    if (seen && pointer_cell != seen->first) {
        const Cell& c = seen->first;
        if (c.row >= target.row - LOOK_RADIUS && c.row <= target.row + LOOK_RADIUS &&
            c.col >= target.col - LOOK_RADIUS && c.col <= target.col + LOOK_RADIUS && c.row >= 0 &&
            c.row < n && c.col >= 0 && c.col < n) {
            const CellReading& r =
                readings[std::size_t(c.row) * std::size_t(n) + std::size_t(c.col)];
            if (r.index >= 0 && reading_clear(c, r) && !cover_signs(cells, area, readings, c)) {
                drawing_.learn_tint(r.bgr, seen->second, brush_bgr());
            }
        }
    }
    for (int row = target.row - LOOK_RADIUS; row <= target.row + LOOK_RADIUS; ++row) {
        for (int col = target.col - LOOK_RADIUS; col <= target.col + LOOK_RADIUS; ++col) {
            if (row < 0 || row >= n || col < 0 || col >= n) {
                continue;
            }
            const Cell cell{row, col};
            const CellReading& r = readings[std::size_t(row) * std::size_t(n) + std::size_t(col)];
            const bool is_target = cell == target;
            // A neighbour the game area cuts off tells nothing; the target must be seen.
            if (r.index < 0 && !is_target) {
                continue;
            }
            const bool under = pointer_cell == cell;
            // What the game was seen to draw under the pointer, still on the cell the pointer
            // has just left.
            if (!under && previous_pointer_ == cell && drawing_.on_cells() &&
                drawing_.tint_learnt() && reading_clear(cell, r, true) &&
                !cover_signs(cells, area, readings, cell, cell)) {
                continue;
            }
            // A pressed cell drawn in any shape (a wipe, a fade) between what it showed and a
            // pressed colour is the game's own drawing.
            if (!under && drawn_as_pressed(cells, area, cell)) {
                if (is_target) {
                    last_target_ = target;
                    last_target_bgr_ = r.bgr;
                }
                continue;
            }
            if (!reading_clear(cell, r, under) ||
                cover_signs(cells, area, readings, cell, pointer_cell)) {
                (under ? at_pointer : covered) = true;
                if (under) {
                    pointer_seen_ = std::pair{cell, r.bgr};
                }
            }
            if (is_target) {
                last_target_ = target;
                last_target_bgr_ = r.bgr;
            }
        }
    }
    if (pointer_cell) {
        previous_pointer_ = pointer_cell;
    }
    return covered ? Verdict::COVERED : at_pointer ? Verdict::POINTER : Verdict::CLEAR;
}

PressLook::Relocation PressLook::relocate(const BgrImage& roi_capture) const {
    Relocation out;
    const std::optional<GridGeometry> found = locate_grid(roi_capture, roi_, grid_.size);
    if (!found) {
        return out;
    }
    out.grid = *found;
    const double cell_ratio = found->cell_w / grid_.cell_w;
    const double cell_ratio_h = found->cell_h / grid_.cell_h;
    const bool same_cells = std::abs(cell_ratio - 1) <= SAME_CELL_RATIO &&
                            std::abs(cell_ratio_h - 1) <= SAME_CELL_RATIO;
    if (same_cells && std::abs(found->origin_x - grid_.origin_x) <= SAME_ORIGIN_PX &&
        std::abs(found->origin_y - grid_.origin_y) <= SAME_ORIGIN_PX) {
        out.kind = Relocation::SAME;
        return out;
    }
    // A frame on an edge of the area that the located one did not touch: the area cuts it.
    const auto edges = [this](const FrameBox& f) {
        return std::array<bool, 4>{f.x0 <= roi_.x + 1, f.y0 <= roi_.y + 1,
                                   f.x1 >= roi_.x + roi_.w - 1, f.y1 >= roi_.y + roi_.h - 1};
    };
    const std::array<bool, 4> was = edges(frame_of(grid_));
    const std::array<bool, 4> now = edges(frame_of(*found));
    // A bright window over (nearly) the whole area reaches three edges or more: a cover to
    // wait out, not a canvas cut by the area.
    int new_edges = 0;
    for (std::size_t i = 0; i < now.size(); ++i) {
        new_edges += now[i] && !was[i];
    }
    if (new_edges >= 3) {
        out.kind = Relocation::NOT_FOUND;
        return out;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (now[i] && !was[i]) {
            out.kind = Relocation::LEFT;
            return out;
        }
    }
    out.kind = same_cells ? Relocation::MOVED : Relocation::NOT_FOUND;
    return out;
}

Region PressLook::wheel_area(SwatchPoint at) {
    return Region{at.x - WHEEL_LOOK_RADIUS, at.y - WHEEL_LOOK_RADIUS, 2 * WHEEL_LOOK_RADIUS + 1,
                  2 * WHEEL_LOOK_RADIUS + 1};
}

bool PressLook::wheel_clear(const BgrImage& capture) const {
    if (capture.empty()) {
        return false;
    }
    const std::size_t n = std::size_t(capture.width) * std::size_t(capture.height);
    std::size_t dark = 0;
    std::vector<int> channels[3];
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* px = capture.data.data() + i * 3;
        const int g = grey_of(px);
        dark += g >= PANEL_DARK_LO && g <= PANEL_DARK_HI;
        for (int c = 0; c < 3; ++c) {
            channels[c].push_back(px[c]);
        }
    }
    if (double(dark) >= PANEL_DARK_SHARE * double(n)) {
        return true;
    }
    int median[3];
    for (int c = 0; c < 3; ++c) {
        auto mid = channels[c].begin() + std::ptrdiff_t(n / 2);
        std::nth_element(channels[c].begin(), mid, channels[c].end());
        median[c] = *mid;
    }
    const Lab lab = rgb_to_lab(Rgb{double(median[2]), double(median[1]), double(median[0])});
    return nearest_color(lab, palette_lab_).distance <= CLEAN_MATCH_DELTA_E;
}
