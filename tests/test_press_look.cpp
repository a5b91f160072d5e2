// The look before a press, judged from captures of the stand-in game: tables of what the
// screen shows and what the look concludes.
#include "core/run/look/press_look.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game_model.h"
#include "scene_support.h"

namespace {

// A dialog's body: near a palette colour, as every colour is with a palette this large, but
// matching none cleanly.
constexpr SceneRgb DIALOG = {236, 200, 210};

// The screen: the game's window at `offset` inside a game area of the window's size at the
// screen's origin, black beyond the window.
struct Screen {
    BgrImage image;
    Region roi;

    BgrImage grab(const Region& r) const {
        BgrImage out(r.w, r.h);
        for (int y = 0; y < r.h; ++y) {
            for (int x = 0; x < r.w; ++x) {
                const int sx = r.x - roi.x + x, sy = r.y - roi.y + y;
                if (sx >= 0 && sy >= 0 && sx < image.width && sy < image.height) {
                    std::memcpy(out.pixel(x, y), image.pixel(sx, sy), 3);
                }
            }
        }
        return out;
    }
};

Screen screen_of(const GameModel& game, int dx = 0, int dy = 0) {
    const BgrImage window = game.render(0);
    Screen s{BgrImage(window.width, window.height), Region{0, 0, window.width, window.height}};
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const int tx = x + dx, ty = y + dy;
            if (tx >= 0 && ty >= 0 && tx < s.image.width && ty < s.image.height) {
                std::memcpy(s.image.pixel(tx, ty), window.pixel(x, y), 3);
            }
        }
    }
    return s;
}

class PressLookTest : public ::testing::Test {
  protected:
    const KnownPalette& palette = shipped_palette();
    GameModel game{palette};
    Screen start = screen_of(game);
    PressLook look{palette, start.roi, 10.0};

    void SetUp() override {
        const auto grid = locate_grid(start.image, start.roi);
        ASSERT_TRUE(grid.has_value());
        look.set_canvas(*grid, start.image);
    }

    PressLook::Verdict judge(const Screen& s, const Cell& target) {
        const auto anchors = look.anchor_areas();
        return look.judge_cell(target, s.grab(look.cells_area(target)),
                               {s.grab(anchors[0]), s.grab(anchors[1])});
    }
};

TEST(PressLookAlike, SameAreaTwice) {
    BgrImage a = flat_image(16, 16, {200, 10, 10});
    EXPECT_TRUE(PressLook::alike(a, a));
    BgrImage b = a;
    fill_rect(b, 0, 0, 1, 8, {0, 0, 0});  // a 32nd of it differs
    EXPECT_TRUE(PressLook::alike(a, b));
    fill_rect(b, 0, 0, 4, 16, {0, 0, 0});  // a quarter
    EXPECT_FALSE(PressLook::alike(a, b));
    EXPECT_FALSE(PressLook::alike(a, flat_image(16, 15, {200, 10, 10})));
    EXPECT_TRUE(PressLook::alike(a, flat_image(16, 16, {205, 15, 0})));  // within 12 levels
}

TEST_F(PressLookTest, CellVerdictsFromWhatTheScreenShows) {
    struct Case {
        const char* what;
        std::function<void(GameModel&)> paint;  // on the game before it is shown
        std::function<Screen(const GameModel&)> show;
        Cell target;
        PressLook::Verdict verdict;
    };
    const auto as_is = [](const GameModel& g) { return screen_of(g); };
    // A window over the canvas, in the game's own coordinates (the area is the window).
    const auto with_dialog = [](GameRect r) {
        return [r](const GameModel& g) {
            Screen s = screen_of(g);
            fill_rect(s.image, r.x, r.y, r.w, r.h, DIALOG);
            return s;
        };
    };
    const GameRect c55 = game.cell_rect(5, 5);
    const GameRect c66 = game.cell_rect(6, 6);
    const GameRect c00 = game.cell_rect(0, 0);
    const Case cases[] = {
        {"a blank canvas", [](GameModel&) {}, as_is, {5, 5}, PressLook::Verdict::CLEAR},
        {"painted cells all round",
         [](GameModel& g) {
             for (int r = 4; r <= 6; ++r) {
                 for (int c = 4; c <= 6; ++c) {
                     g.set_cell(r, c, (r * 7 + c) % 90);
                 }
             }
         },
         as_is,
         {5, 5},
         PressLook::Verdict::CLEAR},
        {"a window over the target",
         [](GameModel&) {},
         with_dialog({c55.x - 40, c55.y - 30, 120, 90}),
         {5, 5},
         PressLook::Verdict::COVERED},
        {"a window's corner over a neighbour",
         [](GameModel&) {},
         with_dialog({c66.x, c66.y, 200, 200}),
         {5, 5},
         PressLook::Verdict::COVERED},
        {"a window's edge across a neighbour's centre",
         [](GameModel&) {},
         with_dialog({c66.x + c66.w / 2, c66.y - 100, 300, 400}),
         {5, 5},
         PressLook::Verdict::COVERED},
        {"a window two cells away",
         [](GameModel&) {},
         with_dialog({c55.x + 3 * c55.w, c55.y, 100, 100}),
         {5, 5},
         PressLook::Verdict::CLEAR},
        {"a corner cell: neighbours beyond the canvas do not count",
         [](GameModel&) {},
         as_is,
         {0, 0},
         PressLook::Verdict::CLEAR},
        {"a blank canvas at the middle",
         [](GameModel&) {},
         as_is,
         {12, 12},
         PressLook::Verdict::CLEAR},
        {"a window over the top-left corner only",
         [](GameModel&) {},
         with_dialog({c00.x - 30, c00.y - 30, 24, 24}),
         {12, 12},
         PressLook::Verdict::CLEAR},
        {"the window moved by (40, 20)",
         [](GameModel&) {},
         [](const GameModel& g) { return screen_of(g, 40, 20); },
         {12, 12},
         PressLook::Verdict::MOVED},
        {"the window moved by (-6, 0)",
         [](GameModel&) {},
         [](const GameModel& g) { return screen_of(g, -6, 0); },
         {12, 12},
         PressLook::Verdict::MOVED},
        {"the game minimised: the desktop behind it",
         [](GameModel&) {},
         [](const GameModel& g) {
             Screen s = screen_of(g);
             fill_rect(s.image, 0, 0, s.image.width, s.image.height, {20, 60, 90});
             return s;
         },
         {12, 12},
         PressLook::Verdict::MOVED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameModel g(palette);
        c.paint(g);
        EXPECT_EQ(judge(c.show(g), c.target), c.verdict);
    }
}

TEST_F(PressLookTest, RelocationTellsAMoveFromACutOrAMissingCanvas) {
    struct Case {
        const char* what;
        int dx, dy;
        bool minimised;
        PressLook::Relocation::Kind kind;
        bool bright_window = false;
    };
    const Case cases[] = {
        {"in place", 0, 0, false, PressLook::Relocation::SAME},
        {"moved inside the area", 40, 20, false, PressLook::Relocation::MOVED},
        {"moved up and left", -30, -25, false, PressLook::Relocation::MOVED},
        {"cut by the area's left edge", -200, 0, false, PressLook::Relocation::LEFT},
        {"the game minimised", 0, 0, true, PressLook::Relocation::NOT_FOUND},
        {"a bright window over the whole area", 0, 0, false, PressLook::Relocation::NOT_FOUND,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s = screen_of(game, c.dx, c.dy);
        if (c.minimised) {
            fill_rect(s.image, 0, 0, s.image.width, s.image.height, {20, 60, 90});
        }
        if (c.bright_window) {
            fill_rect(s.image, 0, 0, s.image.width, s.image.height, {250, 250, 250});
            fill_rect(s.image, 200, 300, 400, 2, {90, 90, 90});
        }
        const PressLook::Relocation r = look.relocate(s.image);
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == PressLook::Relocation::MOVED) {
            EXPECT_NEAR(r.grid.origin_x - look.grid().origin_x, c.dx, 1.0);
            EXPECT_NEAR(r.grid.origin_y - look.grid().origin_y, c.dy, 1.0);
            // After the move, the look holds the canvas where it is now.
            PressLook moved = look;
            moved.set_canvas(r.grid, s.image);
            const auto anchors = moved.anchor_areas();
            EXPECT_EQ(moved.judge_cell({3, 3}, s.grab(moved.cells_area({3, 3})),
                                       {s.grab(anchors[0]), s.grab(anchors[1])}),
                      PressLook::Verdict::CLEAR);
        }
    }
}

TEST_F(PressLookTest, WheelPointsOnThePanelOnlyAndNeverOnTheCanvas) {
    const GameRect panel = game.panel_rect();
    const GameRect s0 = game.swatch_rect(0, 0);
    const GameRect canvas = game.canvas_rect();
    struct Case {
        const char* what;
        SwatchPoint at;
        bool dialog;  // a window over the panel
        bool on_canvas;
        bool clear;
    };
    const Case cases[] = {
        {"the panel's border", {panel.x + 5, panel.y + panel.h / 2}, false, false, true},
        {"a swatch", {s0.x + s0.w / 2, s0.y + s0.h / 2}, false, false, true},
        {"a window over the panel",
         {panel.x + panel.w / 2, panel.y + panel.h / 2},
         true,
         false,
         false},
        {"the canvas's middle",
         {canvas.x + canvas.w / 2, canvas.y + canvas.h / 2},
         false,
         true,
         false},
        {"the canvas's frame", {canvas.x + 1, canvas.y + canvas.h / 2}, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s = screen_of(game);
        if (c.dialog) {
            fill_rect(s.image, panel.x + 20, panel.y + panel.h / 2 - 75, 200, 150, DIALOG);
        }
        EXPECT_EQ(look.on_canvas(c.at.x, c.at.y), c.on_canvas);
        if (!c.on_canvas) {
            EXPECT_EQ(look.wheel_clear(s.grab(PressLook::wheel_area(c.at))), c.clear);
        }
    }
    EXPECT_FALSE(look.on_canvas(canvas.x - 2, canvas.y + 10));
}

TEST_F(PressLookTest, ReadingsThatLetAPressGoAhead) {
    const Cell cell{5, 5};
    const auto reading = [&](SceneRgb rgb) {
        BgrImage img = flat_image(20, 20, rgb);
        return read_canvas(img, Region{0, 0, 20, 20}, GridGeometry(0.0, 0.0, 20.0, 20.0, 1),
                           palette)[0];
    };
    // Red seen a little lighter (a blurred or scaled capture): near red, matching nothing
    // cleanly.
    const SceneRgb red = palette_rgb8(palette, 9);
    SceneRgb light_red;
    for (int i = 0; i < 3; ++i) {
        light_red[std::size_t(i)] = (red[std::size_t(i)] * 90 + 255 * 10) / 100;
    }
    CellReading edge = reading(red);
    edge.uniform = 0.5;
    struct Case {
        const char* what;
        CellReading reading;
        bool expect_red;  // the run pressed red into the cell
        bool clear;
    };
    const Case cases[] = {
        {"blank", reading({255, 255, 255}), false, true},
        {"a palette colour, cleanly", reading(red), false, true},
        {"a window's colour, near no palette colour cleanly", reading(DIALOG), false, false},
        {"near red, red not pressed there", reading(light_red), false, false},
        {"near red, red pressed there", reading(light_red), true, true},
        {"an edge across it", edge, false, false},
        {"off the capture", CellReading{}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PressLook l = look;
        if (c.expect_red) {
            l.expect(cell, 9);
        }
        EXPECT_EQ(l.reading_clear(cell, c.reading), c.clear);
    }
    ASSERT_GT(reading(light_red).delta_e, 2.0);
    ASSERT_GT(reading(DIALOG).delta_e, 2.0);
}

// What the game draws itself next to the target: the brush previewed on the cell under the
// pointer, a pressed cell on its way to its colour. Neither is a cover; the same look on a
// cell the run did not press, or away from the pointer, is.
TEST_F(PressLookTest, WhatTheGameDrawsIsNotACover) {
    const int brush = 30;
    const Rgb& b = palette.rgb[brush];
    // Half way from the blank cell to the brush.
    const SceneRgb half{int(255 + b.r) / 2, int(255 + b.g) / 2, int(255 + b.b) / 2};
    const GameRect c54 = game.cell_rect(5, 4);
    const auto centre = [](const GameRect& r) { return ScreenPoint{r.x + r.w / 2, r.y + r.h / 2}; };
    struct Case {
        const char* what;
        bool learnt;         // the probe saw the game draw under the pointer
        bool pressed;        // the run pressed (5, 4) with the brush
        bool pointer_there;  // the pointer rests on (5, 4)
        PressLook::Verdict verdict;
    };
    const Case cases[] = {
        {"a preview under the pointer, learnt", true, false, true, PressLook::Verdict::CLEAR},
        {"a preview under the pointer, not learnt: look with the pointer away", false, false, true,
         PressLook::Verdict::POINTER},
        {"a pressed cell fading in", false, true, false, PressLook::Verdict::CLEAR},
        {"a fade and a preview at once", true, true, true, PressLook::Verdict::CLEAR},
        {"the same blend on a cell neither pressed nor under the pointer", true, false, false,
         PressLook::Verdict::COVERED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PressLook l{palette, start.roi, 10.0};
        l.set_canvas(look.grid(), start.image);
        if (c.learnt) {
            l.pointer_drawing().saw_on_cell();
        }
        l.set_brushes({brush});
        if (c.pressed) {
            const auto a = l.anchor_areas();
            ASSERT_EQ(l.judge_cell({5, 4}, start.grab(l.cells_area({5, 4})),
                                   {start.grab(a[0]), start.grab(a[1])}),
                      PressLook::Verdict::CLEAR);
            l.pressing({5, 4}, {brush});
        }
        Screen s = screen_of(game);
        fill_rect(s.image, c54.x + 1, c54.y + 1, c54.w - 1, c54.h - 1, half);
        const auto a = l.anchor_areas();
        const std::optional<ScreenPoint> pointer =
            c.pointer_there ? std::optional<ScreenPoint>(centre(c54)) : std::nullopt;
        EXPECT_EQ(l.judge_cell({5, 5}, s.grab(l.cells_area({5, 5})), {s.grab(a[0]), s.grab(a[1])},
                               pointer),
                  c.verdict);
    }
}

// A white toast over blank cells reads blank, as they do: the grid lines it hides give it away.
TEST_F(PressLookTest, WhiteToastOverBlankCellsIsACover) {
    Screen s = screen_of(game);
    const GameRect c44 = game.cell_rect(4, 4), c66 = game.cell_rect(6, 7);
    fill_rect(s.image, c44.x + 3, c44.y + 3, c66.x + c66.w - c44.x - 6, c66.y + c66.h - c44.y - 6,
              {170, 170, 170});
    fill_rect(s.image, c44.x + 4, c44.y + 4, c66.x + c66.w - c44.x - 8, c66.y + c66.h - c44.y - 8,
              {255, 255, 255});
    EXPECT_EQ(judge(s, {5, 5}), PressLook::Verdict::COVERED);
    EXPECT_EQ(judge(s, {12, 12}), PressLook::Verdict::CLEAR);
    EXPECT_FALSE(look.covered_cells(s.image).empty());
    EXPECT_TRUE(look.covered_cells(start.image).empty());
}

// A game may draw a pressed cell in any shape on its way to the colour (a wipe from one side):
// parts in what the cell showed, the rest in the colour. That is the game's own drawing, moving
// on between two looks; a window in another colour over the same part is not.
TEST_F(PressLookTest, APressDrawnInAnyShapeIsTheGamesDrawingMovingOnItsWay) {
    const int brush = 30;
    const SceneRgb colour = palette_rgb8(palette, brush);
    const GameRect c55 = game.cell_rect(5, 5);
    const auto wiped = [&](double share, SceneRgb with) {
        Screen s = screen_of(game);
        fill_rect(s.image, c55.x + 1, c55.y + 1, int((c55.w - 1) * share), c55.h - 1, with);
        return s;
    };
    const auto a = look.anchor_areas();
    const Region area = look.cells_area({5, 6});
    // Not pressed: half a cell in a colour is something lying over it.
    EXPECT_EQ(judge(wiped(0.5, colour), {5, 6}), PressLook::Verdict::COVERED);
    look.pressing({5, 5}, {brush});
    const Screen at_40 = wiped(0.4, colour), at_70 = wiped(0.7, colour);
    EXPECT_TRUE(look.drawn_as_pressed(at_40.grab(area), area, {5, 5}));
    EXPECT_EQ(judge(at_40, {5, 6}), PressLook::Verdict::CLEAR);
    EXPECT_EQ(judge(at_70, {5, 6}), PressLook::Verdict::CLEAR);
    EXPECT_TRUE(look.shape_on_its_way({5, 5}, brush, at_40.grab(area), at_70.grab(area), area));
    // Going back, or standing still, is not on its way.
    EXPECT_FALSE(look.shape_on_its_way({5, 5}, brush, at_70.grab(area), at_40.grab(area), area));
    EXPECT_FALSE(look.shape_on_its_way({5, 5}, brush, at_40.grab(area), at_40.grab(area), area));
    // A window in a colour off the way, over the same part of the pressed cell.
    const Screen dialog = wiped(0.5, DIALOG);
    EXPECT_FALSE(look.drawn_as_pressed(dialog.grab(area), area, {5, 5}));
    EXPECT_FALSE(look.way_share(dialog.grab(area), area, {5, 5}, brush).has_value());
    EXPECT_EQ(look.judge_cell({5, 6}, dialog.grab(area), {dialog.grab(a[0]), dialog.grab(a[1])}),
              PressLook::Verdict::COVERED);
}

// What the game draws over the cell under the pointer is learnt from that cell with the pointer
// on it and then away: a darker cell under the pointer is then the game's drawing wherever the
// pointer rests, over blank and painted cells alike (and on the cell it has just left), and the
// same darkening elsewhere a cover.
TEST_F(PressLookTest, TheTintUnderThePointerIsLearntFromTheCellWithThePointerOnAndOff) {
    const int brush = 30;
    const auto darker = [](SceneRgb c) {
        return SceneRgb{c[0] * 7 / 10, c[1] * 7 / 10, c[2] * 7 / 10};
    };
    const auto centre = [](const GameRect& r) { return ScreenPoint{r.x + r.w / 2, r.y + r.h / 2}; };
    const auto shade = [&](Screen& s, int row, int col, SceneRgb rgb) {
        const GameRect r = game.cell_rect(row, col);
        fill_rect(s.image, r.x + 1, r.y + 1, r.w - 1, r.h - 1, rgb);
    };
    look.set_brushes({brush});
    const auto a = look.anchor_areas();
    const auto judge_at = [&](const Screen& s, const Cell& target, const Cell& pointer) {
        return look.judge_cell(target, s.grab(look.cells_area(target)),
                               {s.grab(a[0]), s.grab(a[1])},
                               centre(game.cell_rect(pointer.row, pointer.col)));
    };
    Screen over = screen_of(game);
    shade(over, 5, 4, darker({255, 255, 255}));
    // Not learnt: only the pointer's cell reads otherwise.
    ASSERT_EQ(judge_at(over, {5, 5}, {5, 4}), PressLook::Verdict::POINTER);
    // The same cell with the pointer away reads blank: the run takes the game's drawing there.
    ASSERT_EQ(judge(start, {5, 5}), PressLook::Verdict::CLEAR);
    look.pointer_drawing().saw_on_cell();
    EXPECT_TRUE(look.pointer_drawing().tint_learnt());
    EXPECT_EQ(look.pointer_drawing().tint(), PointerDrawing::Tint::DARKER);
    EXPECT_EQ(judge_at(over, {5, 5}, {5, 4}), PressLook::Verdict::CLEAR);
    // A painted cell drawn darker under the pointer.
    const SceneRgb painted = palette_rgb8(palette, brush);
    Screen p = screen_of(game);
    shade(p, 5, 4, darker(painted));
    look.expect({5, 4}, brush);
    EXPECT_EQ(judge_at(p, {5, 5}, {5, 4}), PressLook::Verdict::CLEAR);
    // Darker by far more than the game draws, or darkened away from the pointer.
    Screen much = screen_of(game);
    shade(much, 5, 4, {77, 77, 77});
    EXPECT_NE(judge_at(much, {5, 5}, {5, 4}), PressLook::Verdict::CLEAR);
    // The game may still draw on the cell the pointer has just left, a frame late; at the look
    // after that, the same darkening is no longer the pointer's.
    EXPECT_EQ(judge_at(over, {5, 5}, {9, 9}), PressLook::Verdict::CLEAR);
    EXPECT_EQ(judge_at(over, {5, 5}, {9, 9}), PressLook::Verdict::COVERED);
}

TEST(PointerDrawingTint, LearntFromOneCellExplainsOthers) {
    using Bgr = std::array<std::uint8_t, 3>;
    struct Case {
        const char* what;
        Bgr away, over, brush;
        PointerDrawing::Tint tint;
        Bgr base, explained, not_explained;
    };
    const Case cases[] = {
        {"darker by 30 %",
         {255, 255, 255},
         {178, 178, 178},
         {0, 0, 200},
         PointerDrawing::Tint::DARKER,
         {40, 160, 220},
         {28, 112, 154},
         {40, 160, 220}},
        {"lighter by half",
         {40, 160, 220},
         {148, 208, 238},
         {0, 0, 200},
         PointerDrawing::Tint::LIGHTER,
         {100, 100, 100},
         {178, 178, 178},
         {100, 100, 100}},
        {"half the brush",
         {255, 255, 255},
         {128, 128, 228},
         {0, 0, 200},
         PointerDrawing::Tint::BRUSH,
         {0, 200, 0},
         {0, 100, 100},
         {0, 180, 20}},
        {"the colour as it is (a marker, an outline)",
         {40, 160, 220},
         {41, 159, 220},
         {0, 0, 200},
         PointerDrawing::Tint::SAME,
         {0, 200, 0},
         {0, 201, 1},
         {0, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PointerDrawing d;
        EXPECT_FALSE(d.explains(c.base, c.brush, c.explained));
        d.learn_tint(c.away, c.over, c.brush);
        ASSERT_TRUE(d.tint_learnt());
        EXPECT_EQ(d.tint(), c.tint);
        EXPECT_TRUE(d.explains(c.base, c.brush, c.explained));
        EXPECT_FALSE(d.explains(c.base, c.brush, c.not_explained));
    }
}

}  // namespace
