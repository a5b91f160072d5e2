/*
 * Compares captures taken with the pointer away and over a cell or swatch to learn what the game
 * draws there, then tells which pixels round a cell that drawing touches. learn_cell keeps a mask
 * of changed pixels that drawn looks up; saw_on_cell puts the whole box in its place until
 * learn_cell runs again.
 */
#include "core/run/pointer_drawing.h"

#include <cstdlib>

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

void PointerDrawing::learn_cell(const Region& cell, const BgrImage& away, const BgrImage& over) {
    // Reset first, so that captures which cannot be compared leave drawn answering false
    // everywhere.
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
            // For a cell 10 wide, cx from 2 to 6 counts as the middle.
            if (cx >= cell.w / 4 && cx < cell.w * 3 / 4 && cy >= cell.h / 4 &&
                cy < cell.h * 3 / 4) {
                ++middle;
                middle_changed += c;
            }
        }
    }
    on_cells_ = any > 0;
    // A cell too small to have a middle would pass the share test as 0 >= 0, hence the check on
    // middle.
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
    // Offsets run from the box's corner as in learn_cell, so a mask learnt on one cell serves any
    // other of its size.
    const int bx = x - cell.x + MARGIN_PX, by = y - cell.y + MARGIN_PX;
    if (whole_cell_) {
        return bx >= 0 && by >= 0 && bx < cell.w + 2 * MARGIN_PX && by < cell.h + 2 * MARGIN_PX;
    }
    if (bx < 0 || by < 0 || bx >= mask_w_ || by >= mask_h_) {
        return false;
    }
    return mask_[std::size_t(by) * std::size_t(mask_w_) + std::size_t(bx)];
}
