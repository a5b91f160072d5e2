// The screen analysis on any image, from 1 x 1 up: swatch boxes, dark panels, the bright
// canvas, the grid, and the canvas reading on the grid found and on any grid at all.
#include "core/screen/canvas_reader.h"
#include "core/screen/grid_locator.h"
#include "fuzz_support.h"
#include "utils/opencv_helper.h"

// Takes the size limits, the area's place and a grid off the input first, then draws the image
// from the bytes after them. Each detector runs on that same image, and its results are held to
// the image's bounds or the limits asked for. The canvas is read on the arbitrary grid, and again
// on the located one if there is one.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const int min_side = in.in(1, 64);
    // Built upwards from min_side so the range is never inverted: a minimum of 64 gives a maximum
    // of 64 to 128.
    const int max_side = min_side + in.in(0, 64);
    const int top_colors = in.in(1, 100);
    const double area_ratio = in.u8() / 255.0;
    // Width and height stay 0 here because the image is not drawn yet; area pairs this corner with
    // the real size.
    const Region roi{in.in(0, 4000) - 2000, in.in(0, 4000) - 2000, 0, 0};
    // A grid of any shape and place, cells from a tenth of a pixel to 64 pixels.
    const GridGeometry any_grid(in.in(0, 1000) / 4.0 - 125 + roi.x,
                                in.in(0, 1000) / 4.0 - 125 + roi.y, in.in(1, 640) / 10.0,
                                in.in(1, 640) / 10.0, in.in(1, 32));
    const BgrImage img = fuzz::scene_from(in, 400);
    const Region area{roi.x, roi.y, img.width, img.height};

    for (const SwatchBox& b : find_swatch_boxes(img, min_side, max_side, top_colors)) {
        if (b.w < min_side || b.w > max_side || b.h < min_side || b.h > max_side) {
            fuzz::fail("swatch boxes keep to the sizes asked for");
        }
        if (b.cx < 0 || b.cx >= img.width || b.cy < 0 || b.cy >= img.height) {
            fuzz::fail("a swatch's centre lies in the image");
        }
    }
    for (const PanelRect& p : find_dark_panels(img, area_ratio)) {
        // Far edges are exclusive: a panel 400 wide at x 0 fits an image 400 wide, while a swatch
        // centre at x 400 would lie outside it.
        if (p.x < 0 || p.y < 0 || p.x + p.w > img.width || p.y + p.h > img.height) {
            fuzz::fail("a panel lies in the image");
        }
    }
    if (const auto canvas = find_bright_canvas(img)) {
        if (canvas->x < 0 || canvas->y < 0 || canvas->x + canvas->w > img.width ||
            canvas->y + canvas->h > img.height) {
            fuzz::fail("the canvas lies in the image");
        }
    }
    const KnownPalette& palette = fuzz::shipped_palette();
    const std::size_t cells = std::size_t(any_grid.size) * any_grid.size;
    if (read_canvas(img, area, any_grid, palette).size() != cells) {
        fuzz::fail("a reading per cell");
    }
    if (const auto grid = locate_grid(img, area)) {
        // Negated so that a NaN cell size fails as well.
        if (!(grid->cell_w > 0 && grid->cell_h > 0))
            fuzz::fail("the grid's cells have a size");
        const auto readings = read_canvas(img, area, *grid, palette);
        if (readings.size() != std::size_t(grid->size) * grid->size) {
            fuzz::fail("a reading per cell of the grid found");
        }
        for (const CellReading& r : readings) {
            if (r.index < -1 || r.index >= palette.size())
                fuzz::fail("a palette index or -1");
        }
    }
    return 0;
}
