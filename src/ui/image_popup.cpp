/*
 * Fits a capture's size to the tighter of both limits, keeping an empty size unchanged: 1800x1000
 * with max_height 600 scales by min(0.5, 0.6) to 900x500.
 */
#include "ui/image_popup.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int MAX_WIDTH = 900;

}  // namespace

QSize popup_image_size(const QSize& image, int max_height) {
    if (image.isEmpty()) {
        return image;
    }
    const double scale = std::min(
        {1.0, double(MAX_WIDTH) / image.width(), double(std::max(max_height, 1)) / image.height()});
    if (scale >= 1.0) {
        return image;
    }
    return {std::max(1, int(std::lround(image.width() * scale))),
            std::max(1, int(std::lround(image.height() * scale)))};
}
