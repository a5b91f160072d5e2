/*
 * Stateless geometry on scans of the palette list: whether it moved, where the wheel is turned and
 * which rows show. Results are on the screen while the panel is relative to the capture, so the
 * game area's origin is added to the panel before the two meet.
 */
#include "core/run/list/list_motion.h"

#include <algorithm>
#include <cstdlib>

bool list_moved(const VisibleSwatches& before, const VisibleSwatches& after, int tolerance_px) {
    bool shared = false;
    for (const auto& e : before) {
        if (const SwatchPoint* p = after.find(e.index)) {
            shared = true;
            if (std::abs(p->x - e.point.x) > tolerance_px ||
                std::abs(p->y - e.point.y) > tolerance_px) {
                return true;
            }
        }
    }
    // With no colour in common, a single empty scan counts as movement; confirm_moved sorts out
    // empty scans before it calls this.
    return !shared && !(before.empty() && after.empty());
}

SwatchPoint wheel_point(const SwatchPoint& preferred, const std::optional<ImageRect>& panel,
                        const Region& roi) {
    if (!panel) {
        return preferred;
    }
    const int left = roi.x + panel->x;
    const int top = roi.y + panel->y;
    const bool inside = preferred.x >= left && preferred.x < left + panel->w &&
                        preferred.y >= top && preferred.y < top + panel->h;
    // The far edges are outside: a panel 50 wide at 100 keeps x from 100 to 149, and 150 goes to
    // the centre, 125.
    return inside ? preferred : SwatchPoint{left + panel->w / 2, top + panel->h / 2};
}

std::optional<SwatchPoint> panel_centre(const std::optional<ImageRect>& panel, const Region& roi,
                                        const VisibleSwatches& visible) {
    if (panel) {
        return SwatchPoint{roi.x + panel->x + panel->w / 2, roi.y + panel->y + panel->h / 2};
    }
    if (visible.empty()) {
        return std::nullopt;
    }
    // The middle of the extremes, not the mean, so unevenly recognised swatches do not pull it
    // aside.
    int x0 = visible.begin()->point.x, x1 = x0;
    int y0 = visible.begin()->point.y, y1 = y0;
    for (const auto& e : visible) {
        x0 = std::min(x0, e.point.x);
        x1 = std::max(x1, e.point.x);
        y0 = std::min(y0, e.point.y);
        y1 = std::max(y1, e.point.y);
    }
    return SwatchPoint{(x0 + x1) / 2, (y0 + y1) / 2};
}

std::optional<std::pair<int, int>> visible_rows(const VisibleSwatches& visible, int columns) {
    if (visible.empty() || columns <= 0) {
        return std::nullopt;
    }
    // Whole division gives the row: with 5 columns, index 12 lies in row 2.
    int first = visible.begin()->index / columns, last = first;
    for (const auto& e : visible) {
        first = std::min(first, e.index / columns);
        last = std::max(last, e.index / columns);
    }
    return std::pair{first, last};
}
