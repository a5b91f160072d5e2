// A capture file of any bytes read as morvane-cli detect reads it, then the whole detection
// on it: the canvas, the visible swatches, the panel, the overlay and the summaries.
#include "core/colour/image_processor.h"
#include "core/colour/qt_image.h"
#include "core/screen/detection_report.h"
#include "fuzz_support.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ensure_qt();
    if (size < 2)
        return 0;
    // The first two bytes place the game area on the screen, as a selected area may lie.
    const Region at{data[0] * 8 - 1024, data[1] * 8 - 1024, 0, 0};
    const std::filesystem::path path = fuzz::as_file(data + 2, size - 2);
    // Larger captures only take longer to search; the unit tests meet them.
    if (fuzz::declared_pixels(path) > 2560 * 1600) {
        return 0;
    }
    BgrImage capture;
    try {
        capture = bgr_image_of(decode_picture(path, "截图"));
    } catch (const ImageLoadError&) {
        return 0;
    }
    const Region roi{at.x, at.y, capture.width, capture.height};
    if (!roi.is_valid())
        return 0;
    const KnownPalette& palette = fuzz::shipped_palette();
    const ScreenDetection found = detect_screen(capture, roi, palette, 10.0);
    const BgrImage overlay = draw_detection_overlay(capture, roi, found.grid, found.visible);
    if (overlay.width != capture.width || overlay.height != capture.height) {
        fuzz::fail("the overlay is drawn over a copy of the capture");
    }
    (void)canvas_summary(found.grid);
    (void)swatches_summary(found.visible, palette);
    return 0;
}
