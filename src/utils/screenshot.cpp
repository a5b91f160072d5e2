/*
 * Turns a requested screen rectangle into an image. The request is cut to whole pixels, checked,
 * then clipped to the desktop's bounds. Only the overlap goes to copy_from_screen, while the image
 * keeps the full requested size.
 */
#include "utils/screenshot.h"

#include <algorithm>
#include <optional>
#include <string>

#include "utils/screen_coordinate.h"

namespace {

// Larger than any screen; a bigger request is a mistake, not a capture.
constexpr int MAX_SIDE = 32767;

}  // namespace

BgrImage ScreenCapturer::grab(double x, double y, double w, double h) {
    const std::optional<int> ix = truncate_coordinate(x);
    const std::optional<int> iy = truncate_coordinate(y);
    const std::optional<int> iw = truncate_coordinate(w);
    const std::optional<int> ih = truncate_coordinate(h);
    if (!ix || !iy || !iw || !ih) {
        throw CaptureError("截取屏幕失败：截图区域的坐标或尺寸不是有效的数值。");
    }
    // Tested after truncation, so a width of 0.9 gives an empty image, not an error.
    if (*iw <= 0 || *ih <= 0) {
        return {};
    }
    if (*iw > MAX_SIDE || *ih > MAX_SIDE) {
        throw CaptureError("截取屏幕失败：截图区域 " + std::to_string(*iw) + "×" +
                           std::to_string(*ih) + " 超出了任何屏幕的大小。");
    }

    BgrImage out(*iw, *ih);
    // Only the part on the virtual desktop is copied: the rest stays black, whatever the
    // system would return (or refuse) there.
    const Region desk = desktop_bounds();
    const long long left = std::max<long long>(*ix, desk.x);
    const long long top = std::max<long long>(*iy, desk.y);
    // Widened before adding: x = 2147483647 plus w = 100 would overflow an int.
    const long long right = std::min<long long>(static_cast<long long>(*ix) + *iw,
                                                static_cast<long long>(desk.x) + desk.w);
    const long long bottom = std::min<long long>(static_cast<long long>(*iy) + *ih,
                                                 static_cast<long long>(desk.y) + desk.h);
    if (left >= right || top >= bottom) {
        return out;
    }
    // Fits an int, being the larger of two ints.
    const int cx = static_cast<int>(left);
    const int cy = static_cast<int>(top);
    // The last two arguments are the overlap's offset within the request: with x = -50 and a
    // desktop starting at 0, 0 - (-50) = 50.
    copy_from_screen(out, cx, cy, static_cast<int>(right - left), static_cast<int>(bottom - top),
                     cx - *ix, cy - *iy);
    return out;
}

BgrImage ScreenCapturer::grab_region(const Region& region) {
    return grab(region.x, region.y, region.w, region.h);
}
