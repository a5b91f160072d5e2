#include "core/screen/palette_scanner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/screen/detection_report.h"
#include "core/screen/grid_locator.h"
#include "game_model.h"
#include "scene_support.h"

namespace {

const SceneRgb LIGHT = {210, 205, 195};
const SceneRgb DARK = {40, 44, 50};

SwatchBox box_at(int cx, int cy, int side = 20) {
    return SwatchBox{cx, cy, side, side, {0, 0, 0}};
}

std::vector<int> indices_of(const VisibleSwatches& v) {
    std::vector<int> out;
    for (const auto& e : v) {
        out.push_back(e.index);
    }
    return out;
}

// The same swatches at the same points, whatever the order they were found in.
std::vector<VisibleSwatches::Entry> by_index(const VisibleSwatches& v) {
    std::vector<VisibleSwatches::Entry> out(v.begin(), v.end());
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.index < b.index; });
    return out;
}

std::vector<int> sorted_indices(const VisibleSwatches& v) {
    std::vector<int> out = indices_of(v);
    std::sort(out.begin(), out.end());
    return out;
}

std::string describe(const VisibleSwatches& v) {
    std::string out;
    for (const auto& e : v) {
        out += std::to_string(e.index) + "@" + std::to_string(e.point.x) + "," +
               std::to_string(e.point.y) + " ";
    }
    return out;
}

// What the model shows is what the scanner must report: every fully visible swatch, nothing
// that is not at least partly visible, and each point on the visible part of its swatch.
// `origin` is where the window's top-left pixel sits on screen.
void expect_matches_model(const VisibleSwatches& visible, const GameModel& game,
                          std::int64_t now_ms, SwatchPoint origin = {0, 0}) {
    for (int i = 0; i < game.palette_size(); ++i) {
        if (game.swatch_fully_visible(i, now_ms)) {
            EXPECT_TRUE(visible.contains(i)) << "swatch " << i << " is in full view";
        }
    }
    for (const auto& [index, point] : visible) {
        const auto part = game.swatch_visible_rect(index, now_ms);
        ASSERT_TRUE(part.has_value()) << "swatch " << index << " is not on screen";
        EXPECT_TRUE(part->contains(point.x - origin.x, point.y - origin.y))
            << "swatch " << index << " reported at " << point.x << "," << point.y;
    }
}

std::vector<int> fully_visible(const GameModel& game, std::int64_t now_ms) {
    std::vector<int> out;
    for (int i = 0; i < game.palette_size(); ++i) {
        if (game.swatch_fully_visible(i, now_ms)) {
            out.push_back(i);
        }
    }
    return out;
}

Region window_roi(const BgrImage& screen, int x = 0, int y = 0) {
    return Region{x, y, screen.width, screen.height};
}

ImageRect to_image_rect(const GameRect& r) {
    return {r.x, r.y, r.w, r.h};
}

TEST(VisibleSwatches, KeepsTheFirstPointAndInsertionOrder) {
    VisibleSwatches v;
    EXPECT_TRUE(v.insert(7, {1, 2}));
    EXPECT_TRUE(v.insert(3, {5, 6}));
    EXPECT_FALSE(v.insert(7, {9, 9}));
    EXPECT_EQ(indices_of(v), (std::vector<int>{7, 3}));
    EXPECT_EQ(v.at(7), (SwatchPoint{1, 2}));
    EXPECT_EQ(v.find(4), nullptr);
    EXPECT_THROW(v.at(4), std::out_of_range);
}

TEST(PaletteScannerSteps, ColumnCountRoundsHalvesToEven) {
    struct Case {
        std::vector<int> cx;
        int columns;
    };
    const Case cases[] = {
        {{25}, 1},
        {{25, 35, 45}, 2},  // 2, 4, 4
        {{15, 25}, 1},      // 2, 2: rounding halves up would give 2 and 3
        {{14, 16}, 2},      // 1, 2
        {{0, 4, 5, 6}, 2},  // 0, 0, 0, 1
        {{100, 110, 120, 130, 140, 150, 160}, 7},
        {{}, 0},
    };
    for (const Case& c : cases) {
        std::vector<SwatchBox> boxes;
        for (int x : c.cx) {
            boxes.push_back(box_at(x, 50));
        }
        EXPECT_EQ(PaletteScanner::column_count(boxes), c.columns) << testing::PrintToString(c.cx);
    }
}

TEST(PaletteScannerSteps, FilterConsistentSizeKeepsSidesNearTheMedian) {
    struct Case {
        std::vector<std::pair<int, int>> sizes;  // w, h
        std::vector<int> kept;                   // positions kept, in order
    };
    const Case cases[] = {
        {{{10, 10}, {30, 30}, {60, 60}}, {0, 1, 2}},                          // fewer than 4
        {{{20, 20}, {20, 20}, {21, 21}, {40, 40}}, {0, 1, 2}},                // median 20.5
        {{{40, 40}, {20, 20}, {20, 20}, {21, 21}}, {1, 2, 3}},                // order kept
        {{{10, 10}, {10, 10}, {10, 10}, {13, 13}, {7, 7}}, {0, 1, 2, 3, 4}},  // 30 % inclusive
        {{{10, 10}, {10, 10}, {10, 10}, {14, 14}, {6, 6}}, {0, 1, 2}},
        {{{20, 60}, {20, 20}, {20, 21}, {60, 60}}, {0, 1, 2}},  // side is min(w, h)
        // Median 10: the mean of the middle two; either middle alone would drop a side.
        {{{8, 8}, {12, 12}, {8, 8}, {12, 12}}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        std::vector<SwatchBox> boxes;
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            boxes.push_back(SwatchBox{int(i), 0, c.sizes[i].first, c.sizes[i].second, {}});
        }
        std::vector<int> kept;
        for (const SwatchBox& b : PaletteScanner::filter_consistent_size(boxes)) {
            kept.push_back(b.cx);
        }
        EXPECT_EQ(kept, c.kept) << testing::PrintToString(c.sizes);
    }
}

TEST(PaletteScannerSteps, InsideAllowsTheMarginInclusively) {
    const ImageRect r{100, 200, 50, 60};
    EXPECT_TRUE(PaletteScanner::inside(r, 92, 192));
    EXPECT_TRUE(PaletteScanner::inside(r, 158, 268));
    EXPECT_FALSE(PaletteScanner::inside(r, 91, 230));
    EXPECT_FALSE(PaletteScanner::inside(r, 159, 230));
    EXPECT_FALSE(PaletteScanner::inside(r, 120, 191));
    EXPECT_FALSE(PaletteScanner::inside(r, 120, 269));
}

// A light scene with dark panels, each holding a number of 30-pixel swatches in one column.
struct PanelSpec {
    int x, y, w, h, swatches;
};
BgrImage panels_scene(const std::vector<PanelSpec>& panels) {
    BgrImage img = flat_image(1000, 700, LIGHT);
    int colour = 0;
    for (const PanelSpec& p : panels) {
        fill_rect(img, p.x, p.y, p.w, p.h, DARK);
        for (int i = 0; i < p.swatches; ++i) {
            ++colour;
            fill_rect(img, p.x + 20, p.y + 20 + i * 40, 30, 30,
                      {(colour * 37) % 200 + 50, (colour * 91) % 200 + 50, 230});
        }
    }
    return img;
}

TEST(PaletteScannerSteps, PickPalettePanel) {
    struct Case {
        const char* what;
        std::vector<PanelSpec> panels;
        int picked;  // index into panels, or -1
    };
    const Case cases[] = {
        {"three swatches are not a palette", {{100, 100, 200, 400, 3}}, -1},
        {"four are", {{100, 100, 200, 400, 4}}, 0},
        {"more swatches beat a larger panel", {{100, 50, 300, 600, 4}, {600, 50, 200, 500, 5}}, 1},
        {"on a tie the larger panel stays", {{600, 50, 200, 500, 5}, {100, 50, 300, 600, 5}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const BgrImage img = panels_scene(c.panels);
        const auto boxes = find_swatch_boxes(img, 10, 300);
        const auto pick = PaletteScanner::pick_palette_panel(img, boxes);
        if (c.picked < 0) {
            EXPECT_FALSE(pick.panel.has_value());
            EXPECT_EQ(pick.candidates, boxes);
            continue;
        }
        ASSERT_TRUE(pick.panel.has_value());
        const PanelSpec& p = c.panels[std::size_t(c.picked)];
        EXPECT_EQ(pick.panel->x, p.x);
        EXPECT_EQ(pick.panel->y, p.y);
        EXPECT_EQ(pick.candidates.size(), std::size_t(p.swatches));
        for (const SwatchBox& b : pick.candidates) {
            EXPECT_TRUE(PaletteScanner::inside(ImageRect{p.x, p.y, p.w, p.h}, b.cx, b.cy));
        }
    }
}

TEST(PaletteScannerSteps, ManyColumnsAreNotAPalette) {
    // Seven columns of swatches in one dark panel: more than a palette shows.
    BgrImage img = flat_image(1000, 700, LIGHT);
    fill_rect(img, 50, 50, 600, 300, DARK);
    int colour = 0;
    for (int col = 0; col < 7; ++col) {
        for (int row = 0; row < 2; ++row) {
            ++colour;
            fill_rect(img, 70 + col * 80, 70 + row * 80, 30, 30, {colour * 15, 120, 230});
        }
    }
    const auto boxes = find_swatch_boxes(img, 10, 300);
    ASSERT_EQ(boxes.size(), 14u);
    EXPECT_FALSE(PaletteScanner::pick_palette_panel(img, boxes).panel.has_value());
}

class ScanGame : public ::testing::Test {
  protected:
    const KnownPalette& palette = shipped_palette();
};

TEST_F(ScanGame, ReportsWhatTheListShowsAtTopMiddleAndBottom) {
    for (const GameLayout& layout : {GameLayout{}, GameLayout::full_hd()}) {
        GameModel game(palette, layout);
        const int max = game.max_scroll_px();
        ASSERT_GT(max, 0);
        PaletteScanner remembering(palette, Region{0, 0, layout.window_w, layout.window_h});
        for (int offset : {0, layout.notch_px * 7, max / 2, max / 2 + 17, max - 5, max}) {
            SCOPED_TRACE("window " + std::to_string(layout.window_w) + ", offset " +
                         std::to_string(offset));
            game.set_scroll_px(offset);
            const BgrImage screen = game.render(0);
            PaletteScanner fresh(palette, window_roi(screen));
            const VisibleSwatches visible = fresh.scan(screen);
            expect_matches_model(visible, game, 0);
            ASSERT_TRUE(fresh.panel_rect().has_value());
            EXPECT_EQ(*fresh.panel_rect(), to_image_rect(game.panel_rect()));
            // A scanner that remembers the panel sees the same swatches as a fresh one; only
            // the order can differ, as colour counts in the panel's crop are not those of the
            // whole capture.
            EXPECT_EQ(by_index(remembering.scan(screen)), by_index(visible));
            EXPECT_TRUE(remembering.panel_rect().has_value());
            if (offset == 0) {
                EXPECT_EQ(sorted_indices(visible), fully_visible(game, 0)) << describe(visible);
                EXPECT_TRUE(visible.contains(0));
            }
            if (offset == max) {
                EXPECT_TRUE(visible.contains(palette.size() - 1));
            }
        }
    }
}

TEST_F(ScanGame, MidScrollFramesAndAnOffsetArea) {
    GameModel game(palette);
    game.set_scroll_px(300);
    game.wheel(1000, 400, -1, 1000);  // one notch down, animating
    const BgrImage window = game.render(1000 + game.layout().settle_ms / 3);
    // The window sits at (200, 100) on screen and the area is the window.
    PaletteScanner scanner(palette, window_roi(window, 200, 100));
    const VisibleSwatches visible = scanner.scan(window);
    EXPECT_GE(visible.size(), 28u);
    expect_matches_model(visible, game, 1000 + game.layout().settle_ms / 3, {200, 100});
}

// A dialog over the list, with the first `shown` swatches the list shows still peeking out.
BgrImage list_covered(const GameModel& game, const BgrImage& screen, int shown,
                      SceneRgb dialog = {236, 233, 226}) {
    BgrImage out = screen;
    const GameRect list = game.list_viewport();
    fill_rect(out, list.x, list.y, list.w, list.h, dialog);
    for (int i = 0; i < game.palette_size() && shown > 0; ++i) {
        const std::optional<GameRect> seen = game.swatch_visible_rect(i, 0);
        if (!seen) {
            continue;  // scrolled out of the list's view
        }
        --shown;
        const GameRect r = *seen;
        for (int y = r.y; y < r.y + r.h; ++y) {
            std::memcpy(out.pixel(r.x, y), screen.pixel(r.x, y), std::size_t(r.w) * 3);
        }
    }
    return out;
}

TEST_F(ScanGame, RemembersThePanelUntilItShowsFewerThanFourSwatches) {
    GameModel game(palette);
    const BgrImage screen = game.render(0);
    const Region roi = window_roi(screen);
    PaletteScanner scanner(palette, roi);
    const VisibleSwatches first = scanner.scan(screen);
    ASSERT_EQ(scanner.panel_rect(), to_image_rect(game.panel_rect()));

    // Four still showing: the remembered panel is all that is looked at.
    const VisibleSwatches four = scanner.scan(list_covered(game, screen, 4));
    EXPECT_EQ(sorted_indices(four), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(scanner.panel_rect(), to_image_rect(game.panel_rect()));

    // Three: forgotten, and the same call answers with a whole-area scan, which finds no
    // palette panel here.
    for (int shown : {3, 0}) {
        SCOPED_TRACE(shown);
        const BgrImage covered = list_covered(game, screen, shown);
        const VisibleSwatches result = scanner.scan(covered);
        EXPECT_FALSE(scanner.panel_rect().has_value());
        EXPECT_EQ(result, PaletteScanner(palette, roi).scan(covered));
        for (const auto& [index, point] : result) {
            EXPECT_FALSE(game.panel_rect().contains(point.x, point.y)) << index;
        }
        // Uncovered, the panel is found and remembered again.
        EXPECT_EQ(by_index(scanner.scan(screen)), by_index(first));
        EXPECT_EQ(scanner.panel_rect(), to_image_rect(game.panel_rect()));
    }
}

// The game's window moved inside the area: the panel is elsewhere now.
GameLayout moved_layout() {
    GameLayout l;
    l.canvas_x = 110;
    l.cell_w = l.cell_h = 14;
    l.frame_px = 2;
    l.panel_x = 470;
    return l;
}

TEST_F(ScanGame, ForgettingScanSearchesTheWholeAreaAtOnce) {
    GameModel before(palette);
    GameModel after(palette, moved_layout());
    after.set_scroll_px(200);
    const BgrImage old_screen = before.render(0);
    const BgrImage new_screen = after.render(0);
    // The remembered panel's crop (8 pixels round it) misses the new panel entirely.
    ASSERT_GT(before.panel_rect().x - 8, after.panel_rect().x + after.panel_rect().w);

    PaletteScanner scanner(palette, window_roi(old_screen));
    scanner.scan(old_screen);
    ASSERT_TRUE(scanner.panel_rect().has_value());
    const VisibleSwatches moved = scanner.scan(new_screen);
    EXPECT_EQ(moved, PaletteScanner(palette, window_roi(new_screen)).scan(new_screen));
    expect_matches_model(moved, after, 0);
    EXPECT_EQ(scanner.panel_rect(), to_image_rect(after.panel_rect()));
}

TEST_F(ScanGame, RememberedPanelIsTheOnlyPlaceLookedAt) {
    GameModel before(palette);
    GameModel after(palette, moved_layout());
    PaletteScanner scanner(palette, window_roi(before.render(0)));
    scanner.scan(before.render(0));

    // Where the panel was, a dark box still shows five swatches; the real list is elsewhere.
    BgrImage screen = after.render(0);
    const GameRect old = before.panel_rect();
    fill_rect(screen, old.x, old.y, old.w, old.h, DARK);
    const std::vector<int> ghosts = {90, 91, 92, 93, 94};
    for (std::size_t i = 0; i < ghosts.size(); ++i) {
        fill_rect(screen, old.x + 30, old.y + 30 + int(i) * 70, 50, 50,
                  palette_rgb8(palette, ghosts[i]));
    }
    const VisibleSwatches visible = scanner.scan(screen);
    EXPECT_EQ(sorted_indices(visible), ghosts) << describe(visible);

    // A fresh whole-area scan prefers the real list.
    PaletteScanner fresh(palette, window_roi(screen));
    EXPECT_EQ(fresh.scan(screen).size(), fully_visible(after, 0).size());
    EXPECT_EQ(fresh.panel_rect(), to_image_rect(after.panel_rect()));
}

TEST_F(ScanGame, DarkPaintedCanvasIsNeverThePalette) {
    const int dark[] = {5, 6, 11, 15, 31, 39, 43, 47, 51, 55, 58, 59, 62, 63, 67, 71, 75, 83};
    GameModel plain(palette);
    GameModel game(palette);
    for (int row = 0; row < 24; ++row) {
        for (int col = 0; col < 24; ++col) {
            game.set_cell(row, col, dark[(row * 5 + col) % std::size(dark)]);
        }
    }
    const BgrImage screen = game.render(0);
    PaletteScanner scanner(palette, window_roi(screen));
    const VisibleSwatches visible = scanner.scan(screen);
    EXPECT_EQ(scanner.panel_rect(), to_image_rect(game.panel_rect()));
    // Only the list counts; the canvas cells of the same colours do not.
    EXPECT_EQ(by_index(visible),
              by_index(PaletteScanner(palette, window_roi(screen)).scan(plain.render(0))));
    expect_matches_model(visible, game, 0);

    // With the list covered the painted canvas is the only dark panel holding swatches,
    // and it is still not taken for the palette.
    BgrImage covered = screen;
    const GameRect list = game.list_viewport();
    fill_rect(covered, list.x, list.y, list.w, list.h, {236, 233, 226});
    PaletteScanner second(palette, window_roi(covered));
    second.scan(covered);
    EXPECT_FALSE(second.panel_rect().has_value());
}

// The canvas's first four columns painted in dark colours the list shows: 96 candidates in
// four columns on a dark region, more than the list holds. Told where the canvas is, the
// scanner drops them before it looks for the panel, and finds the list.
TEST_F(ScanGame, PaintedCanvasColumnsAreDroppedBeforeThePanelIsPicked) {
    const int dark[] = {5, 6, 11, 15};  // all on the list's first screen
    GameModel plain(palette);
    GameModel game(palette);
    for (int row = 0; row < 24; ++row) {
        for (int col = 0; col < 4; ++col) {
            game.set_cell(row, col, dark[(row + col) % 4]);
        }
    }
    const BgrImage screen = game.render(0);
    const Region roi = window_roi(screen, 300, 200);
    const auto grid = locate_grid(plain.render(0), roi);
    ASSERT_TRUE(grid.has_value());

    // The scene fools a scanner that is not told where the canvas is.
    PaletteScanner blind(palette, roi);
    blind.scan(screen);
    ASSERT_NE(blind.panel_rect(), to_image_rect(game.panel_rect()));

    PaletteScanner scanner(palette, roi);
    scanner.set_canvas(grid);
    for (int pass = 0; pass < 2; ++pass) {  // the whole area, then the remembered panel
        SCOPED_TRACE(pass);
        const VisibleSwatches visible = scanner.scan(screen);
        EXPECT_EQ(scanner.panel_rect(), to_image_rect(game.panel_rect()));
        EXPECT_EQ(by_index(visible), by_index(PaletteScanner(palette, roi).scan(plain.render(0))));
        expect_matches_model(visible, game, 0, {300, 200});
    }
}

// No panel qualifies (two swatches), so every candidate is matched: the canvas cell painted
// in the first swatch's colour comes first and would give that colour's point.
TEST(PaletteScanner, CanvasCellNeverHidesTheSwatchOfItsColour) {
    const KnownPalette palette({{{200, 40, 40}, "红"}, {{30, 60, 200}, "蓝"}});
    BgrImage img = flat_image(700, 400, LIGHT);
    fill_rect(img, 20, 20, 300, 300, {255, 255, 255});
    fill_rect(img, 40, 40, 24, 24, palette_rgb8(palette, 0));  // a painted cell
    fill_rect(img, 400, 100, 120, 200, DARK);
    fill_rect(img, 420, 120, 30, 30, palette_rgb8(palette, 0));
    fill_rect(img, 420, 200, 30, 30, palette_rgb8(palette, 1));
    const Region roi{1000, 500, 700, 400};
    const auto grid = locate_grid(img, roi);
    ASSERT_TRUE(grid.has_value());

    PaletteScanner blind(palette, roi);
    ASSERT_EQ(blind.scan(img).at(0), (SwatchPoint{1000 + 51, 500 + 51}));

    PaletteScanner scanner(palette, roi);
    scanner.set_canvas(grid);
    const VisibleSwatches visible = scanner.scan(img);
    EXPECT_FALSE(scanner.panel_rect().has_value());
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible.at(0), (SwatchPoint{1000 + 434, 500 + 134}));
    EXPECT_EQ(visible.at(1), (SwatchPoint{1000 + 434, 500 + 214}));
}

TEST_F(ScanGame, CaptureWithoutCanvasStillShowsThePalette) {
    GameModel game(palette);
    BgrImage screen = game.render(0);
    const GameRect canvas = game.canvas_rect();
    fill_rect(screen, canvas.x, canvas.y, canvas.w, canvas.h, rgb_at(screen, 5, 790));
    EXPECT_FALSE(locate_grid(screen, window_roi(screen)).has_value());
    PaletteScanner scanner(palette, window_roi(screen));
    const VisibleSwatches visible = scanner.scan(screen);
    EXPECT_EQ(sorted_indices(visible), fully_visible(game, 0));
}

// Scenes without a dark panel: the size-filtered candidates of the whole area are matched.
TEST(PaletteScanner, WithoutAPanelMatchesEverythingAndRemembersNothing) {
    const KnownPalette palette({{{200, 40, 40}, "红"},
                                {{30, 60, 200}, "蓝"},
                                {{40, 160, 60}, "绿"},
                                {{230, 200, 30}, "黄"},
                                {{120, 60, 160}, "紫"}});
    BgrImage img = flat_image(600, 400, LIGHT);
    for (int i = 0; i < 5; ++i) {
        fill_rect(img, 20 + i * 100, 50, 30, 30, palette_rgb8(palette, 4 - i));
    }
    fill_rect(img, 200, 200, 90, 90, palette_rgb8(palette, 0));  // off the common size
    PaletteScanner scanner(palette, Region{1000, 500, 600, 400});
    const VisibleSwatches visible = scanner.scan(img);
    EXPECT_FALSE(scanner.panel_rect().has_value());
    // In candidate order: red has the most pixels (the large red square too), the rest have
    // equal counts and come by colour value (0x1E3CC8, 0x28A03C, 0x783CA0, 0xE6C81E).
    EXPECT_EQ(indices_of(visible), (std::vector<int>{0, 1, 2, 4, 3}));
    for (const auto& [index, point] : visible) {
        EXPECT_EQ(point, (SwatchPoint{1000 + 20 + (4 - index) * 100 + 14, 500 + 64}));
    }
}

TEST(PaletteScanner, RemembersOnlyAPanelOfEightOrMoreSwatches) {
    std::vector<PaletteColor> colours;
    for (int c = 1; c <= 8; ++c) {
        colours.push_back({Rgb{double((c * 37) % 200 + 50), double((c * 91) % 200 + 50), 230.0},
                           "色" + std::to_string(c)});
    }
    const KnownPalette palette(colours);
    for (const auto& [swatches, remembered] : {std::pair{7, false}, std::pair{8, true}}) {
        SCOPED_TRACE(swatches);
        const BgrImage img = panels_scene({{100, 100, 200, 400, swatches}});
        PaletteScanner scanner(palette, Region{0, 0, img.width, img.height});
        EXPECT_EQ(scanner.scan(img).size(), std::size_t(swatches));
        EXPECT_EQ(scanner.panel_rect().has_value(), remembered);
    }
}

TEST(PaletteScanner, ThresholdIsInclusive) {
    const SceneRgb shown = {205, 52, 40};
    const KnownPalette palette({{{200, 40, 40}, "红"}, {{30, 60, 200}, "蓝"}});
    const double d = delta_e_2000(rgb_to_lab(Rgb{205, 52, 40}), rgb_to_lab(Rgb{200, 40, 40}));
    ASSERT_GT(d, 1.0);
    BgrImage img = flat_image(300, 200, LIGHT);
    fill_rect(img, 100, 50, 40, 40, shown);
    for (const auto& [threshold, accepted] :
         {std::pair{d, true}, std::pair{std::nextafter(d, 0.0), false}}) {
        PaletteScanner scanner(palette, Region{0, 0, 300, 200}, threshold);
        EXPECT_EQ(scanner.scan(img).contains(0), accepted) << threshold;
    }
}

TEST(PaletteScanner, FirstCandidateOfAnIndexGivesThePoint) {
    const KnownPalette palette(
        {{{200, 40, 40}, "红"}, {{30, 60, 200}, "蓝"}, {{200, 40, 40}, "又一个红"}});
    BgrImage img = flat_image(400, 300, LIGHT);
    fill_rect(img, 50, 200, 30, 30, {200, 40, 40});  // exact, but fewer pixels
    fill_rect(img, 250, 20, 34, 34, {201, 41, 40});  // near, more pixels: found first
    PaletteScanner scanner(palette, Region{0, 0, 400, 300});
    const VisibleSwatches visible = scanner.scan(img);
    // Both match index 0 (the lowest of two equal colours), the larger swatch first.
    ASSERT_EQ(indices_of(visible), (std::vector<int>{0}));
    EXPECT_EQ(visible.at(0), (SwatchPoint{250 + 16, 20 + 16}));
}

// ---- swatches that are not one exact colour ----

GameLayout styled(GameLayout layout, SwatchStyle style, int levels) {
    layout.swatch_style = style;
    layout.shade_levels = levels;
    layout.texture_levels = levels;
    return layout;
}

// A smaller window with small swatches: 28 pixels, 5 columns.
GameLayout small_swatches() {
    GameLayout l;
    l.swatch_px = 28;
    l.swatch_gap = 6;
    l.columns = 5;
    l.visible_rows = 16.1;
    return l;
}

struct StyledCase {
    const char* what;
    GameLayout layout;
};

std::vector<StyledCase> styled_cases() {
    std::vector<StyledCase> out;
    const std::pair<const char*, GameLayout> sizes[] = {
        {"default 1150 x 800", GameLayout{}},
        {"1920 x 1080", GameLayout::full_hd()},
        {"small swatches", small_swatches()},
    };
    for (const auto& [size, layout] : sizes) {
        out.push_back({size, styled(layout, SwatchStyle::SHADED, 3)});
        out.push_back({size, styled(layout, SwatchStyle::SHADED, 8)});
        out.push_back({size, styled(layout, SwatchStyle::TEXTURED, 2)});
    }
    return out;
}

std::string style_name(const GameLayout& l) {
    switch (l.swatch_style) {
        case SwatchStyle::FLAT:
            return "flat";
        case SwatchStyle::SHADED:
            return "shaded " + std::to_string(l.shade_levels);
        case SwatchStyle::TEXTURED:
            return "textured " + std::to_string(l.texture_levels);
    }
    return "?";
}

TEST_F(ScanGame, ShadedAndTexturedSwatchesAreFoundAtTopMiddleAndBottom) {
    for (const StyledCase& c : styled_cases()) {
        GameModel game(palette, c.layout);
        const int max = game.max_scroll_px();
        const Region roi{0, 0, c.layout.window_w, c.layout.window_h};
        PaletteScanner remembering(palette, roi);
        for (int offset : {0, max / 2 + 17, max}) {
            SCOPED_TRACE(std::string(c.what) + ", " + style_name(c.layout) + ", offset " +
                         std::to_string(offset));
            game.set_scroll_px(offset);
            const BgrImage screen = game.render(0);
            // The exact-colour search alone sees no palette here.
            const auto exact = find_swatch_boxes(screen, 10, 300);
            EXPECT_FALSE(PaletteScanner::pick_palette_panel(screen, exact).panel.has_value());

            PaletteScanner fresh(palette, roi);
            const VisibleSwatches visible = fresh.scan(screen);
            expect_matches_model(visible, game, 0);
            if (offset == 0) {
                EXPECT_EQ(sorted_indices(visible), fully_visible(game, 0)) << describe(visible);
            }
            if (offset == max) {
                EXPECT_TRUE(visible.contains(palette.size() - 1));
            }
            EXPECT_EQ(fresh.panel_rect(), to_image_rect(game.panel_rect()));
            // Remembered, the panel is read the same way.
            EXPECT_EQ(by_index(remembering.scan(screen)), by_index(visible));
            EXPECT_EQ(remembering.panel_rect(), to_image_rect(game.panel_rect()));
        }
    }
}

// Swatches drawn the way game interfaces often draw them: rounded corners, a darker border,
// a drop shadow, a vertical shading of 8 levels and on top a grain that moves each channel of
// every pixel on its own by up to 2 levels.
TEST(PaletteScanner, RoundedBorderedShadowedShadedGrainySwatches) {
    const KnownPalette& palette = shipped_palette();
    BgrImage img = flat_image(900, 700, LIGHT);
    fill_rect(img, 400, 40, 330, 620, DARK);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> grain(-2, 2);
    const int side = 48, pitch = 60, radius = 6;
    std::vector<SwatchPoint> centres;
    for (int k = 0; k < 40; ++k) {
        const int index = (k * 7) % palette.size();
        const SceneRgb c = palette_rgb8(palette, index);
        const int x0 = 420 + (k % 5) * pitch, y0 = 60 + (k / 5) * 72;
        fill_rect(img, x0 + 3, y0 + 3, side, side, {20, 22, 26});  // the shadow
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Rounded corners: the pixels outside a corner's circle keep what lies beneath.
                const int dx = std::max({radius - x, x - (side - 1 - radius), 0});
                const int dy = std::max({radius - y, y - (side - 1 - radius), 0});
                if (dx * dx + dy * dy > radius * radius) {
                    continue;
                }
                const bool border = x < 2 || y < 2 || x >= side - 2 || y >= side - 2 ||
                                    (dx * dx + dy * dy > (radius - 2) * (radius - 2));
                const int shade = 8 - (16 * y) / (side - 1);
                SceneRgb p;
                for (int ch = 0; ch < 3; ++ch) {
                    p[ch] = std::clamp(c[ch] + (border ? -40 : shade + grain(rng)), 0, 255);
                }
                fill_rect(img, x0 + x, y0 + y, 1, 1, p);
            }
        }
        centres.push_back({x0 + side / 2, y0 + side / 2});
    }
    EXPECT_FALSE(
        PaletteScanner::pick_palette_panel(img, find_swatch_boxes(img, 10, 300)).panel.has_value());
    PaletteScanner scanner(palette, Region{0, 0, img.width, img.height});
    const VisibleSwatches visible = scanner.scan(img);
    EXPECT_TRUE(scanner.panel_rect().has_value());
    EXPECT_EQ(visible.size(), 40u) << describe(visible);
    for (int k = 0; k < 40; ++k) {
        const SwatchPoint* p = visible.find((k * 7) % palette.size());
        ASSERT_NE(p, nullptr) << k;
        EXPECT_LE(std::abs(p->x - centres[std::size_t(k)].x), 2) << k;
        EXPECT_LE(std::abs(p->y - centres[std::size_t(k)].y), 2) << k;
    }
}

// The whole shaded screen scaled by 125 % with bilinear filtering, as a desktop scaled for a
// high-density monitor shows it.
TEST_F(ScanGame, ShadedScreenScaledWithBilinearFiltering) {
    GameModel game(palette, styled(GameLayout{}, SwatchStyle::SHADED, 8));
    const BgrImage screen = game.render(0);
    cv::Mat scaled;
    cv::resize(as_mat(screen), scaled, cv::Size(), 1.25, 1.25, cv::INTER_LINEAR);
    const BgrImage big = to_bgr_image(scaled);
    PaletteScanner scanner(palette, window_roi(big));
    const VisibleSwatches visible = scanner.scan(big);
    EXPECT_EQ(sorted_indices(visible), fully_visible(game, 0)) << describe(visible);
    for (const auto& [index, point] : visible) {
        const auto r = game.swatch_visible_rect(index, 0);
        ASSERT_TRUE(r.has_value());
        EXPECT_TRUE(r->contains(int(point.x / 1.25), int(point.y / 1.25))) << index;
    }
}

// The detection check (and `morvane-cli detect`) reads a shaded game through the same scanner:
// the canvas is located, and every swatch in full view is seen in the list, none on the
// painted canvas.
TEST_F(ScanGame, DetectionCheckSeesShadedAndTexturedSwatches) {
    for (const GameLayout& layout : {styled(GameLayout::full_hd(), SwatchStyle::SHADED, 8),
                                     styled(GameLayout{}, SwatchStyle::TEXTURED, 2)}) {
        SCOPED_TRACE(style_name(layout));
        GameModel game(palette, layout);
        for (int i = 0; i < 60; ++i) {
            game.set_cell((i * 7) % 24, (i * 5) % 24, (i * 13) % palette.size());
        }
        const BgrImage screen = game.render(0);
        const Region roi = window_roi(screen, 100, 50);
        const ScreenDetection found = detect_screen(screen, roi, palette, 10.0);
        ASSERT_TRUE(found.grid.has_value());
        EXPECT_EQ(found.panel, to_image_rect(game.panel_rect()));
        EXPECT_EQ(sorted_indices(found.visible), fully_visible(game, 0));
        expect_matches_model(found.visible, game, 0, {100, 50});
    }
}

// The scan as it was before swatches could be shaded: exact colours only. Flat screens must
// give exactly this, order included, whether or not they hold a palette.
VisibleSwatches exact_scan(const KnownPalette& palette, const BgrImage& screen, const Region& roi) {
    auto pick = PaletteScanner::pick_palette_panel(screen, find_swatch_boxes(screen, 10, 300));
    const auto palette_lab = rgb_to_lab(palette.rgb);
    VisibleSwatches out;
    for (const SwatchBox& b : PaletteScanner::filter_consistent_size(std::move(pick.candidates))) {
        const NearestColor best = nearest_color(
            rgb_to_lab(Rgb{double(b.rgb[0]), double(b.rgb[1]), double(b.rgb[2])}), palette_lab);
        if (best.distance <= 10.0) {
            out.insert(best.index, {roi.x + b.cx, roi.y + b.cy});
        }
    }
    return out;
}

TEST_F(ScanGame, FlatScreensGiveWhatTheExactPassGives) {
    struct Case {
        const char* what;
        BgrImage screen;
        bool palette_found;
    };
    std::vector<Case> cases;
    for (const GameLayout& layout : {GameLayout{}, GameLayout::full_hd(), small_swatches()}) {
        GameModel game(palette, layout);
        game.set_scroll_px(game.max_scroll_px() / 3);
        game.select_color(9);
        for (int i = 0; i < 60; ++i) {
            game.set_cell((i * 7) % 24, (i * 5) % 24, (i * 13) % palette.size());
        }
        cases.push_back({"a flat game, mid-run", game.render(0), true});
        // The list covered but for a few swatches: no palette, the scan answers all the same.
        for (int shown : {7, 3, 0}) {
            cases.push_back({"covered", list_covered(game, game.render(0), shown), false});
        }
    }
    cases.push_back({"seven swatches in a panel", panels_scene({{100, 100, 200, 400, 7}}), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.screen.width));
        const Region roi = window_roi(c.screen, 40, 30);
        PaletteScanner scanner(palette, roi);
        const VisibleSwatches visible = scanner.scan(c.screen);
        EXPECT_EQ(visible, exact_scan(palette, c.screen, roi)) << describe(visible);
        EXPECT_EQ(scanner.panel_rect().has_value(), c.palette_found);
        if (c.palette_found) {
            EXPECT_GE(visible.size(), 8u);
        }
    }
}

// Shaded swatches in a dark panel of the scene: the tolerant result counts by the rules an
// exact one does, eight swatches or more.
TEST(PaletteScanner, ShadedPanelIsRememberedOnlyWithEightOrMoreSwatches) {
    std::vector<PaletteColor> colours;
    for (int c = 1; c <= 8; ++c) {
        colours.push_back({Rgb{double((c * 37) % 200 + 50), double((c * 91) % 200 + 50), 200.0},
                           "色" + std::to_string(c)});
    }
    const KnownPalette palette(colours);
    for (const auto& [swatches, remembered] : {std::pair{7, false}, std::pair{8, true}}) {
        SCOPED_TRACE(swatches);
        BgrImage img = flat_image(1000, 700, LIGHT);
        fill_rect(img, 100, 30, 200, 640, DARK);
        for (int i = 0; i < swatches; ++i) {
            const SceneRgb base = palette_rgb8(palette, i);
            for (int row = 0; row < 30; ++row) {
                const int d = 6 - (row * 12) / 29;  // +6 at the top to -6 at the bottom
                fill_rect(img, 120, 50 + i * 75 + row, 30, 1,
                          {base[0] + d, base[1] + d, base[2] + d});
            }
        }
        PaletteScanner scanner(palette, Region{0, 0, img.width, img.height});
        const VisibleSwatches visible = scanner.scan(img);
        EXPECT_EQ(scanner.panel_rect().has_value(), remembered);
        if (remembered) {
            ASSERT_EQ(visible.size(), 8u);
            for (const auto& [index, point] : visible) {
                EXPECT_EQ(point, (SwatchPoint{120 + 14, 50 + index * 75 + 14})) << index;
            }
        } else {
            EXPECT_TRUE(visible.empty()) << describe(visible);
        }
    }
}

// The dialog's colour lies far from every palette colour. (The usual one lies 4.0 from the
// second swatch's light grey, and in the tolerant pass that swatch would merge with it.)
TEST_F(ScanGame, RememberedShadedPanelIsForgottenWhenItShowsFewerThanFourSwatches) {
    const SceneRgb dialog = {230, 236, 222};
    GameModel game(palette, styled(GameLayout{}, SwatchStyle::SHADED, 8));
    const BgrImage screen = game.render(0);
    const Region roi = window_roi(screen);
    PaletteScanner scanner(palette, roi);
    const VisibleSwatches first = scanner.scan(screen);
    ASSERT_EQ(scanner.panel_rect(), to_image_rect(game.panel_rect()));

    EXPECT_EQ(sorted_indices(scanner.scan(list_covered(game, screen, 4, dialog))),
              (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(scanner.panel_rect(), to_image_rect(game.panel_rect()));

    scanner.scan(list_covered(game, screen, 3, dialog));
    EXPECT_FALSE(scanner.panel_rect().has_value());
    EXPECT_EQ(by_index(scanner.scan(screen)), by_index(first));
    EXPECT_EQ(scanner.panel_rect(), to_image_rect(game.panel_rect()));
}

// A panel the tolerant pass found is remembered as an exact one is: later scans, the list
// scrolled, look only there (where it was, five ghost swatches are all they see), and keep
// reading it the tolerant way; a ring round the chosen swatch changes none of it.
TEST_F(ScanGame, APanelFoundByTheTolerantPassIsRememberedAndTheOnlyPlaceLookedAt) {
    GameLayout flat;
    flat.selected_ring = true;
    const std::pair<GameLayout, bool> cases[] = {
        {flat, false},
        {styled(flat, SwatchStyle::SHADED, 8), true},
        {styled(flat, SwatchStyle::TEXTURED, 2), true},
    };
    for (const auto& [layout, tolerant] : cases) {
        SCOPED_TRACE(style_name(layout));
        GameModel game(palette, layout);
        game.select_color(9);
        const Region roi{0, 0, layout.window_w, layout.window_h};
        PaletteScanner scanner(palette, roi);
        const VisibleSwatches first = scanner.scan(game.render(0));
        ASSERT_EQ(scanner.panel_rect(), to_image_rect(game.panel_rect()));
        EXPECT_EQ(scanner.panel_by_tolerance(), tolerant);
        EXPECT_TRUE(first.contains(9)) << describe(first);

        for (int offset : {game.max_scroll_px() / 3, game.max_scroll_px()}) {
            game.set_scroll_px(offset);
            const BgrImage screen = game.render(0);
            EXPECT_EQ(by_index(scanner.scan(screen)),
                      by_index(PaletteScanner(palette, roi).scan(screen)));
            EXPECT_EQ(scanner.panel_rect(), to_image_rect(game.panel_rect()));
            EXPECT_EQ(scanner.panel_by_tolerance(), tolerant);
        }

        GameModel elsewhere(palette, styled(moved_layout(), layout.swatch_style, 8));
        BgrImage screen = elsewhere.render(0);
        const GameRect old = game.panel_rect();
        fill_rect(screen, old.x, old.y, old.w, old.h, DARK);
        const std::vector<int> ghosts = {90, 91, 92, 93, 94};
        for (std::size_t i = 0; i < ghosts.size(); ++i) {
            fill_rect(screen, old.x + 30, old.y + 30 + int(i) * 70, 50, 50,
                      palette_rgb8(palette, ghosts[i]));
        }
        EXPECT_EQ(sorted_indices(scanner.scan(screen)), ghosts);
    }
}

// A shading far beyond a few levels is not a swatch of the colour: only the middle rows stay
// near it, too few for a square. (The canvas's white cells are still squares of white.)
TEST_F(ScanGame, ShadingFarFromThePaletteIsNotTakenForIt) {
    GameModel game(palette, styled(GameLayout{}, SwatchStyle::SHADED, 40));
    const BgrImage screen = game.render(0);
    PaletteScanner scanner(palette, window_roi(screen));
    const VisibleSwatches visible = scanner.scan(screen);
    EXPECT_FALSE(scanner.panel_rect().has_value());
    for (const auto& [index, point] : visible) {
        EXPECT_FALSE(game.panel_rect().contains(point.x, point.y)) << index;
    }
}

}  // namespace
