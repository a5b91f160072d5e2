/*
 * Turns the bright rectangle found in a capture into an evenly divided cell grid in screen
 * coordinates.
 */
#include "core/screen/grid_locator.h"

#include "utils/opencv_helper.h"

std::optional<GridGeometry> locate_grid(const BgrImage& roi_bgr, const Region& roi, int size,
                                        double inset_ratio) {
    const std::optional<ImageRect> canvas = find_bright_canvas(roi_bgr);
    if (!canvas || size <= 0) {
        return std::nullopt;
    }
    // A canvas 1000 wide at ratio 0.006 loses 6 per side, leaving 988 to divide.
    const double ix = canvas->w * inset_ratio;
    const double iy = canvas->h * inset_ratio;
    return GridGeometry(roi.x + (canvas->x + ix), roi.y + (canvas->y + iy),
                        (canvas->w - 2 * ix) / size, (canvas->h - 2 * iy) / size, size);
}
