/*
 * Works out what the game draws under the pointer by comparing readings taken with the pointer
 * away and on the spot. learn_cell keeps the changed pixels as a mask, which drawn looks up by
 * offset from a cell's corner; learn_tint keeps the kind and share of the colour change, which
 * explains tests readings against. The two are learnt apart: a failed learn_cell clears the mask,
 * while a failed learn_tint keeps the earlier tint.
 */
#include "core/run/look/pointer_drawing.h"

#include <cmath>
#include <cstdlib>

#include "core/run/look/press_settle.h"

namespace {

bool changed(const std::uint8_t* p, const std::uint8_t* q) {
    return std::abs(int(p[0]) - q[0]) > PointerDrawing::CHANGED_LEVELS ||
           std::abs(int(p[1]) - q[1]) > PointerDrawing::CHANGED_LEVELS ||
           std::abs(int(p[2]) - q[2]) > PointerDrawing::CHANGED_LEVELS;
}

}  // namespace

Region PointerDrawing::box_round(const Region& r) {
    return Region{r.x - MARGIN_PX, r.y - MARGIN_PX, r.w + 2 * MARGIN_PX, r.h + 2 * MARGIN_PX};
}

// Both captures must be of box_round(cell), since mask pixel (MARGIN_PX, MARGIN_PX) stands for the
// cell's corner. Earlier findings are dropped first, so unequal or empty captures leave the cell
// as not drawn on.
void PointerDrawing::learn_cell(const Region& cell, const BgrImage& away, const BgrImage& over) {
    on_cells_ = tints_ = whole_cell_ = false;
    mask_.clear();
    if (away.width != over.width || away.height != over.height || away.empty()) {
        return;
    }
    mask_w_ = away.width;
    mask_h_ = away.height;
    mask_.assign(std::size_t(mask_w_) * std::size_t(mask_h_), false);
    int any = 0, middle = 0, middle_changed = 0;
    for (int y = 0; y < mask_h_; ++y) {
        for (int x = 0; x < mask_w_; ++x) {
            const bool c = changed(away.pixel(x, y), over.pixel(x, y));
            mask_[std::size_t(y) * std::size_t(mask_w_) + std::size_t(x)] = c;
            any += c;
            // The middle half of the cell, in box pixels.
            const int cx = x - MARGIN_PX, cy = y - MARGIN_PX;
            if (cx >= cell.w / 4 && cx < cell.w * 3 / 4 && cy >= cell.h / 4 &&
                cy < cell.h * 3 / 4) {
                ++middle;
                middle_changed += c;
            }
        }
    }
    on_cells_ = any > 0;
    // The test of middle matters for a cell 1 pixel wide, whose middle half holds no pixels: 0 >=
    // 0 would otherwise report a tint.
    tints_ = middle > 0 && double(middle_changed) >= TINT_SHARE * double(middle);
}

void PointerDrawing::learn_swatch(const BgrImage& away, const BgrImage& over) {
    on_swatches_ = false;
    if (away.width != over.width || away.height != over.height) {
        return;
    }
    for (int y = 0; y < away.height && !on_swatches_; ++y) {
        for (int x = 0; x < away.width; ++x) {
            if (changed(away.pixel(x, y), over.pixel(x, y))) {
                on_swatches_ = true;
                break;
            }
        }
    }
}

void PointerDrawing::saw_on_cell() {
    on_cells_ = true;
    tints_ = true;
    whole_cell_ = true;
}

bool PointerDrawing::drawn(const Region& cell, int x, int y) const {
    if (!on_cells_) {
        return false;
    }
    const int bx = x - cell.x + MARGIN_PX, by = y - cell.y + MARGIN_PX;
    if (whole_cell_) {
        return bx >= 0 && by >= 0 && bx < cell.w + 2 * MARGIN_PX && by < cell.h + 2 * MARGIN_PX;
    }
    // The mask may come from another cell, and cells can differ by a pixel through rounding; what
    // falls outside it counts as not drawn.
    if (bx < 0 || by < 0 || bx >= mask_w_ || by >= mask_h_) {
        return false;
    }
    return mask_[std::size_t(by) * std::size_t(mask_w_) + std::size_t(bx)];
}

namespace {

// A tint learnt as this share of the way explains readings within this much of it.
constexpr double TINT_SHARE_SLACK = 0.15;
// A reading this close to the colour under it in every channel is the colour unchanged.
constexpr int SAME_LEVELS = 6;

std::array<std::uint8_t, 3> target_of(PointerDrawing::Tint tint,
                                      const std::array<std::uint8_t, 3>& brush) {
    switch (tint) {
        case PointerDrawing::Tint::DARKER:
            return {0, 0, 0};
        case PointerDrawing::Tint::LIGHTER:
            return {255, 255, 255};
        default:
            return brush;
    }
}

bool same(const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b) {
    for (std::size_t c = 0; c < 3; ++c) {
        if (std::abs(int(a[c]) - int(b[c])) > SAME_LEVELS) {
            return false;
        }
    }
    return true;
}

}  // namespace

void PointerDrawing::learn_tint(const std::array<std::uint8_t, 3>& away,
                                const std::array<std::uint8_t, 3>& over,
                                const std::array<std::uint8_t, 3>& brush) {
    if (same(away, over)) {
        tint_learnt_ = true;
        tint_ = Tint::SAME;
        tint_share_ = 0;
        return;
    }
    // The one of the three ways that the reading lies nearest, well past its start.
    double best_off = press_settle::OFF_WAY_LEVELS;
    bool found = false;
    for (Tint t : {Tint::BRUSH, Tint::DARKER, Tint::LIGHTER}) {
        const std::array<std::uint8_t, 3> to = target_of(t, brush);
        // No direction leads from a colour to itself: a white cell cannot turn lighter.
        if (to == away) {
            continue;
        }
        const press_settle::Way w = press_settle::way_of(away, to, over);
        // Ties go to the later way, so a black brush that darkens a cell is learnt as DARKER.
        // White read as grey 204 has gone 0.2 of the way to black; a slight overshoot past 1 is
        // accepted and stored as 1.
        if (w.along > 0.05 && w.along <= 1.05 && w.off <= best_off) {
            best_off = w.off;
            tint_ = t;
            tint_share_ = std::min(w.along, 1.0);
            found = true;
        }
    }
    tint_learnt_ = tint_learnt_ || found;
}

bool PointerDrawing::explains(const std::array<std::uint8_t, 3>& base,
                              const std::array<std::uint8_t, 3>& brush,
                              const std::array<std::uint8_t, 3>& reading) const {
    if (!tint_learnt_) {
        return false;
    }
    if (tint_ == Tint::SAME) {
        return same(base, reading);
    }
    const std::array<std::uint8_t, 3> to = target_of(tint_, brush);
    // The tint has nowhere to move this colour, as with DARKER over a black cell, so the reading
    // must match the base.
    if (to == base) {
        return same(base, reading);
    }
    const press_settle::Way w = press_settle::way_of(base, to, reading);
    // A share learnt as 0.2 accepts readings from about 0.05 to 0.35 of the way.
    return w.off <= press_settle::OFF_WAY_LEVELS &&
           std::abs(w.along - tint_share_) <= TINT_SHARE_SLACK;
}
