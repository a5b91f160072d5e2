// What the game draws itself, told from what lies over it: the canvas's own lines and flat
// cells, what the game draws under the pointer, a press on its way to its colour.
#include <gtest/gtest.h>

#include "core/run/look/canvas_surface.h"
#include "core/run/look/pointer_drawing.h"
#include "core/run/look/press_settle.h"
#include "game_model.h"
#include "scene_support.h"

namespace {

using Bgr = std::array<std::uint8_t, 3>;

TEST(PressSettle, BlendsOnTheWayAndWhatIsNot) {
    const Bgr white{255, 255, 255}, red{40, 40, 200};
    struct Case {
        const char* what;
        Bgr reading;
        bool on_way;
    };
    const Case cases[] = {
        {"at the start", white, true},
        {"at the end", red, true},
        {"half way", {148, 148, 228}, true},
        {"a pale toast's grey", {230, 230, 230}, false},
        {"another colour", {40, 200, 40}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(press_settle::on_the_way(white, red, c.reading), c.on_way);
    }
    // Settling: further on the way in the later reading, and still short of its end.
    struct Step {
        const char* what;
        Bgr earlier, later;
        bool settling;
    };
    const Step steps[] = {
        {"further on, short of the colour", {200, 200, 240}, {120, 120, 220}, true},
        {"from the start to a blend", white, {200, 200, 240}, true},
        {"still", {120, 120, 220}, {120, 120, 220}, false},
        {"back toward the start", {120, 120, 220}, {200, 200, 240}, false},
        {"at the colour", red, red, false},
        // A press the screen showed one frame late: not a fade to wait for.
        {"from the start straight to the colour", white, red, false},
        {"from a blend to the colour: arrived", {120, 120, 220}, red, false},
        {"off the way", {230, 230, 230}, {200, 200, 200}, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(press_settle::settling(white, red, s.earlier, s.later), s.settling);
    }
}

// A blank cell's box with the pointer away, and as a game draws it with the pointer on it.
TEST(PointerDrawing, LearnsWhetherAndWhereTheGameDrawsUnderThePointer) {
    const Region cell{100, 100, 26, 26};
    const Region box = PointerDrawing::box_round(cell);
    const BgrImage away = flat_image(box.w, box.h, {255, 255, 255});
    const int m = PointerDrawing::MARGIN_PX;
    struct Case {
        const char* what;
        std::function<void(BgrImage&)> draw;
        bool on_cells, tints;
    };
    const Case cases[] = {
        {"nothing", [](BgrImage&) {}, false, false},
        {"a ghost of the brush",
         [&](BgrImage& b) {
             fill_rect(b, m, m, 26, 26, {180, 120, 230});
         },
         true, true},
        {"an outline",
         [&](BgrImage& b) {
             fill_rect(b, m, m, 26, 2, {60, 60, 60});
             fill_rect(b, m, m + 24, 26, 2, {60, 60, 60});
             fill_rect(b, m, m, 2, 26, {60, 60, 60});
             fill_rect(b, m + 24, m, 2, 26, {60, 60, 60});
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BgrImage over = away;
        c.draw(over);
        PointerDrawing d;
        d.learn_cell(cell, away, over);
        EXPECT_EQ(d.on_cells(), c.on_cells);
        EXPECT_EQ(d.tints_cells(), c.tints);
        // Another cell's pixels map the same way.
        const Region other{300, 40, 26, 26};
        EXPECT_EQ(d.drawn(other, 300, 40), c.on_cells);
        EXPECT_EQ(d.drawn(other, 313, 53), c.tints);
    }
    PointerDrawing late;
    late.saw_on_cell();
    EXPECT_TRUE(late.drawn(cell, 113, 113));
    EXPECT_FALSE(late.drawn(cell, 160, 113));
}

// The stand-in game's blank canvas, with something drawn over cells (5, 5) to (7, 9).
class CanvasSurfaceTest : public ::testing::Test {
  protected:
    const KnownPalette& palette = shipped_palette();

    struct Scene {
        BgrImage image;
        Region area;
        GridGeometry grid;
        GameModel model;
    };
    Scene scene(GameLayout layout = {}) {
        GameModel model(palette, layout);
        BgrImage img = model.render(0);
        const Region area{0, 0, img.width, img.height};
        const auto grid = locate_grid(img, area);
        EXPECT_TRUE(grid.has_value());
        return {img, area, grid.value_or(GridGeometry{}), model};
    }
    // Cells of the box showing edges or a missing line to the right or below.
    static int signs(const CanvasSurface& s, const Scene& sc) {
        int n = 0;
        for (int r = 4; r <= 8; ++r) {
            for (int c = 4; c <= 10; ++c) {
                n += s.edges_inside(sc.image, sc.area, {r, c}) ||
                     s.line_gone(sc.image, sc.area, {r, c}, true) ||
                     s.line_gone(sc.image, sc.area, {r, c}, false);
            }
        }
        return n;
    }
};

TEST_F(CanvasSurfaceTest, WhatNoCanvasShows) {
    struct Case {
        const char* what;
        bool grid_lines;
        std::function<void(Scene&)> draw;
        bool covered;
    };
    const auto toast = [](bool border, bool text) {
        return [=](Scene& s) {
            const GameRect a = s.model.cell_rect(5, 5), b = s.model.cell_rect(7, 9);
            const int x = a.x + 4, y = a.y + 4, w = b.x + b.w - 4 - x, h = b.y + b.h - 4 - y;
            if (border) {
                fill_rect(s.image, x, y, w, h, {170, 170, 170});
            }
            fill_rect(s.image, x + 1, y + 1, w - 2, h - 2, {255, 255, 255});
            if (text) {
                fill_rect(s.image, x + 20, y + h / 2, w - 40, 3, {60, 60, 60});
            }
        };
    };
    const Case cases[] = {
        {"the bare canvas", true, [](Scene&) {}, false},
        {"painted cells", true,
         [](Scene& s) {
             for (int c = 4; c <= 10; ++c) {
                 s.model.set_cell(6, c, 10 + c);
             }
             s.image = s.model.render(0);
         },
         false},
        {"a white toast, no border, no text", true, toast(false, false), true},
        {"a white toast with a border and a line of text", true, toast(true, true), true},
        {"the same on a canvas without grid lines", false, toast(true, true), true},
        {"a plain white window on a canvas without grid lines", false, toast(false, false), false},
        {"a dialog in a palette colour", true,
         [&](Scene& s) {
             const GameRect a = s.model.cell_rect(5, 5), b = s.model.cell_rect(7, 9);
             const Rgb& c = palette.rgb[30];
             fill_rect(s.image, a.x + 4, a.y + 4, b.x + b.w - a.x - 8, b.y + b.h - a.y - 8,
                       {int(c.r), int(c.g), int(c.b)});
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameLayout layout;
        layout.grid_line_px = c.grid_lines ? 1 : 0;
        Scene s = scene(layout);
        CanvasSurface surface;
        surface.learn(s.image, s.area, s.grid);
        EXPECT_EQ(surface.draws_grid_lines(), c.grid_lines);
        c.draw(s);
        EXPECT_EQ(signs(surface, s) > 0, c.covered);
    }
}

TEST_F(CanvasSurfaceTest, LinesUnderAWindowAtTheStartAreStillKnown) {
    Scene s = scene();
    // Most of rows 4 to 9 lie under a white window when the lines are learnt.
    const GameRect a = s.model.cell_rect(4, 0), b = s.model.cell_rect(9, 20);
    BgrImage covered = s.image;
    fill_rect(covered, a.x, a.y + 4, b.x + b.w - a.x, b.y + b.h - a.y - 8, {255, 255, 255});
    CanvasSurface surface;
    surface.learn(covered, s.area, s.grid);
    EXPECT_EQ(signs(surface, s), 0);  // once it has gone, the lines are where they are
    Scene again = s;
    again.image = covered;
    EXPECT_GT(signs(surface, again), 0);
}

}  // namespace
