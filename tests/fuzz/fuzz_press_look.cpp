// The looks a painting run takes before a press, on any capture and any geometry: PressLook's
// cell, wheel and relocation judgements and PaletteScanner::shows_swatch. The captures are
// cut from a scene as the run takes them, or are other scenes of any size; the canvas is the
// one located in the scene or any grid at all, anywhere on the desktop.
//
// Input: the area's place, the threshold, where the grid comes from (and its numbers), the
// expected colours, the target cell, what the looks capture, a swatch point and index, then
// the scene (fuzz_support.h's scene_from) and, for captures of other scenes, those scenes.
#include "core/run/look/press_look.h"
#include "core/screen/grid_locator.h"
#include "core/screen/palette_scanner.h"
#include "fuzz_support.h"

namespace {

// The part of `capture` (of the screen area `capture_area`) in the screen area `part`, black
// where it lies outside the capture: what a capture of `part` shows of the same screen.
BgrImage cut(const BgrImage& capture, const Region& capture_area, const Region& part) {
    BgrImage out(std::max(part.w, 0), std::max(part.h, 0));
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const int sx = part.x - capture_area.x + x, sy = part.y - capture_area.y + y;
            if (sx >= 0 && sy >= 0 && sx < capture.width && sy < capture.height) {
                std::copy_n(capture.pixel(sx, sy), 3, out.pixel(x, y));
            }
        }
    }
    return out;
}

bool within(const Region& part, const Region& whole) {
    return part.w >= 0 && part.h >= 0 &&
           (part.w == 0 || part.h == 0 ||
            (part.x >= whole.x && part.y >= whole.y && part.x + part.w <= whole.x + whole.w &&
             part.y + part.h <= whole.y + whole.h));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const KnownPalette& palette = fuzz::shipped_palette();
    // Anywhere on a desktop of several monitors, left of and above the primary one too.
    const int roi_x = in.in(0, 16000) - 8000;
    const int roi_y = in.in(0, 16000) - 8000;
    const double threshold = in.in(0, 400) / 10.0;
    const std::uint8_t how = in.u8();
    // A grid of any shape and place near the area, cells from a hundredth of a pixel to 80.
    const GridGeometry any_grid(roi_x + in.in(0, 1200) / 2.0 - 200,
                                roi_y + in.in(0, 1200) / 2.0 - 200, in.in(1, 8000) / 100.0,
                                in.in(1, 8000) / 100.0, in.in(1, 48));
    std::vector<std::pair<Cell, int>> expected(in.in(0, 8));
    for (auto& [cell, index] : expected) {
        cell = Cell{in.in(0, 52) - 2, in.in(0, 52) - 2};
        index = in.in(0, palette.size() + 3) - 2;
    }
    const Cell target{in.in(0, 52) - 2, in.in(0, 52) - 2};
    const SwatchPoint at{roi_x + in.in(0, 600) - 100, roi_y + in.in(0, 600) - 100};
    const int swatch_index = in.in(0, palette.size() + 3) - 2;
    const BgrImage scene = fuzz::scene_from(in, 320);
    const Region roi{roi_x, roi_y, scene.width, scene.height};

    const std::optional<GridGeometry> located = locate_grid(scene, roi, any_grid.size);
    const bool use_located = how % 2 == 0 && located.has_value();
    const GridGeometry grid = use_located ? *located : any_grid;

    PressLook look(palette, roi, threshold);
    look.set_canvas(grid, scene);
    for (const auto& [cell, index] : expected) {
        look.expect(cell, index);
    }
    const Region cells_area = look.cells_area(target);
    const std::array<Region, 2> anchor_areas = look.anchor_areas();
    if (!within(cells_area, roi) || !within(anchor_areas[0], roi) ||
        !within(anchor_areas[1], roi)) {
        fuzz::fail("the looks capture inside the game area");
    }

    // The captures: of the same screen as the canvas was located on, or of another scene.
    const bool same_screen = how & 2;
    const BgrImage other = same_screen ? BgrImage() : fuzz::scene_from(in, 320);
    const Region other_area{roi_x, roi_y, other.width, other.height};
    const auto capture = [&](const Region& part) {
        return same_screen ? cut(scene, roi, part) : cut(other, other_area, part);
    };
    const BgrImage cells = capture(cells_area);
    const std::array<BgrImage, 2> anchors = {capture(anchor_areas[0]), capture(anchor_areas[1])};
    const PressLook::Verdict verdict = look.judge_cell(target, cells, anchors);
    if (same_screen && verdict == PressLook::Verdict::MOVED) {
        fuzz::fail("a canvas on the screen it was located on has not moved");
    }
    // Captures of the wrong size are never alike the corners seen: taken as moved.
    (void)look.judge_cell(target, other, {other, BgrImage()});

    const PressLook::Relocation again = look.relocate(same_screen ? scene : other);
    if (same_screen && use_located && again.kind != PressLook::Relocation::SAME) {
        fuzz::fail("a canvas located again on the same screen is where it was");
    }
    if (PressLook::alike(anchors[0], anchors[1]) != PressLook::alike(anchors[1], anchors[0]) ||
        !PressLook::alike(cells, cells)) {
        fuzz::fail("likeness is symmetric and reflexive");
    }

    for (int row = 0; row < grid.size; row += std::max(1, grid.size / 5)) {
        const GridPoint centre = grid.cell_center(row, row);
        if (!look.on_canvas(centre.x, centre.y)) {
            fuzz::fail("a cell's centre lies on the canvas");
        }
    }
    const Region wheel = PressLook::wheel_area(at);
    (void)look.wheel_clear(capture(wheel));
    (void)look.wheel_clear(other);

    PaletteScanner scanner(palette, roi, threshold);
    const Region look_area = PaletteScanner::swatch_look_area(at);
    const BgrImage seen = capture(look_area);
    if (scanner.shows_swatch(seen, look_area, swatch_index, at) &&
        (swatch_index < 0 || swatch_index >= palette.size())) {
        fuzz::fail("only a palette colour's swatch is shown");
    }
    (void)scanner.shows_swatch(scene, roi, swatch_index, at);
    (void)scanner.shows_swatch(other, other_area, swatch_index, at);
    if (swatch_index >= 0 && swatch_index < palette.size()) {
        // A swatch flat in its own colour shows it, unless the palette has that colour twice.
        const Rgb& c = palette.rgb[std::size_t(swatch_index)];
        BgrImage flat(look_area.w, look_area.h);
        for (std::size_t i = 0; i < flat.data.size(); i += 3) {
            flat.data[i] = std::uint8_t(c.b);
            flat.data[i + 1] = std::uint8_t(c.g);
            flat.data[i + 2] = std::uint8_t(c.r);
        }
        const bool first_of_its_colour =
            std::find_if(palette.rgb.begin(), palette.rgb.end(), [&](const Rgb& o) {
                return o.r == c.r && o.g == c.g && o.b == c.b;
            }) == palette.rgb.begin() + swatch_index;
        if (first_of_its_colour && !scanner.shows_swatch(flat, look_area, swatch_index, at)) {
            fuzz::fail("a swatch of exactly its colour shows it");
        }
    }
    return 0;
}
