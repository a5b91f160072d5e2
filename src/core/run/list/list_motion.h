#pragma once

#include <optional>

#include "core/screen/palette_scanner.h"
#include "utils/region.h"

// Whether the palette list moved between two scans: some colour visible in both sits
// elsewhere, or, when they share none, the visible colours changed. Two scans that show
// nothing tell nothing and count as not moved.
bool list_moved(const VisibleSwatches& before, const VisibleSwatches& after, int tolerance_px = 2);

// Where a scroll of the palette list rests the pointer, in screen coordinates. `preferred` is
// used while the panel is unknown or when it lies inside the panel; otherwise the panel's
// centre, so that a game area reaching far past a short panel still scrolls the list.
// `panel` is in capture coordinates of the game area `roi`.
SwatchPoint wheel_point(const SwatchPoint& preferred, const std::optional<ImageRect>& panel,
                        const Region& roi);

// The centre of the palette panel in screen coordinates: of `panel` when known, else of the
// box round the visible swatches; absent when neither is there.
std::optional<SwatchPoint> panel_centre(const std::optional<ImageRect>& panel, const Region& roi,
                                        const VisibleSwatches& visible);

// The first and last row of the palette list that `visible` shows, rows counted from the
// list's top with `columns` colours each; absent when nothing is visible.
std::optional<std::pair<int, int>> visible_rows(const VisibleSwatches& visible, int columns);
