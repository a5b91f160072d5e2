#include "game_model.h"
#include "game_personality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/screen/palette_scanner.h"
#include "scene_support.h"
#include "sim_desktop.h"

namespace {

int grey_of(SceneRgb c) {
    return static_cast<int>(std::lround(0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]));
}

GameRect centre_of(const GameRect& r) {
    return {r.x + r.w / 2, r.y + r.h / 2, 1, 1};
}

class Game : public ::testing::Test {
  protected:
    const KnownPalette& palette = shipped_palette();

    // A click held for `hold_ms` at the middle of a rectangle.
    static void click(GameModel& game, const GameRect& r, std::int64_t t_ms, int hold_ms = 50) {
        const GameRect c = centre_of(r);
        game.press(c.x, c.y, t_ms);
        game.release(c.x, c.y, t_ms + hold_ms);
    }
};

TEST_F(Game, LayoutsFitTheScreenContract) {
    for (const GameLayout& layout : {GameLayout{}, GameLayout::full_hd()}) {
        SCOPED_TRACE(layout.window_w);
        const GameModel game(palette, layout);
        const GameRect window{0, 0, layout.window_w, layout.window_h};
        const GameRect canvas = game.canvas_rect(), panel = game.panel_rect();
        for (const GameRect& r : {canvas, panel, game.tool_panel_rect()}) {
            EXPECT_TRUE(window.contains(r.x, r.y) && window.contains(r.x + r.w - 1, r.y + r.h - 1));
        }
        EXPECT_LT(canvas.x + canvas.w, panel.x);  // the palette to the canvas's right
        // A run scrolls at 80 % across and 60 % down the area; for an area of the whole
        // window that is over the list.
        EXPECT_TRUE(panel.contains(layout.window_w * 8 / 10, layout.window_h * 6 / 10));
        // The locator's inset of 0.6 % per side clears the frame.
        EXPECT_LE(layout.frame_px, canvas.w * 0.006);
        EXPECT_GE(double(canvas.w) * canvas.h, 0.05 * layout.window_w * layout.window_h);
        EXPECT_GE(double(panel.w) * panel.h, 0.03 * layout.window_w * layout.window_h);
        // The list settles within the run's wait after scrolling.
        EXPECT_LE(layout.settle_ms, 400);
    }
    // The default window sits beside Morvane's (at least 730 pixels wide) on a 1920 x 1080
    // screen, with room for both windows' frames.
    constexpr int MORVANE_MIN_W = 730, FRAME = 16;
    EXPECT_LE(GameLayout{}.window_w + MORVANE_MIN_W + 2 * FRAME, 1920);
}

TEST_F(Game, RendersCanvasPanelAndListColours) {
    GameModel game(palette);
    game.set_cell(0, 0, 9);
    game.set_cell(23, 23, 57);
    const BgrImage img = game.render(0);
    ASSERT_EQ(img.width, 1150);
    ASSERT_EQ(img.height, 800);

    const GameRect first = centre_of(game.cell_interior(0, 0));
    EXPECT_EQ(rgb_at(img, first.x, first.y), palette_rgb8(palette, 9));
    const GameRect last = centre_of(game.cell_interior(23, 23));
    EXPECT_EQ(rgb_at(img, last.x, last.y), palette_rgb8(palette, 57));
    const GameRect blank = centre_of(game.cell_interior(5, 5));
    EXPECT_EQ(rgb_at(img, blank.x, blank.y), (SceneRgb{255, 255, 255}));
    // Frame and grid lines are bright, so even a fully painted canvas stays one bright shape.
    const GameRect canvas = game.canvas_rect();
    EXPECT_GT(grey_of(rgb_at(img, canvas.x, canvas.y)), 235);
    const GameRect cell = game.cell_rect(5, 5);
    EXPECT_GT(grey_of(rgb_at(img, cell.x, cell.y + 3)), 235);
    // The background is neither bright nor dark; the panel is dark.
    const int background = grey_of(rgb_at(img, 5, 790));
    EXPECT_TRUE(background > 115 && background <= 235) << background;
    const GameRect panel = game.panel_rect();
    const int panel_grey = grey_of(rgb_at(img, panel.x + 2, panel.y + 2));
    EXPECT_TRUE(panel_grey >= 25 && panel_grey <= 115) << panel_grey;

    for (int i = 0; i < game.palette_size(); ++i) {
        if (auto r = game.swatch_visible_rect(i, 0)) {
            EXPECT_EQ(rgb_at(img, r->x, r->y), palette_rgb8(palette, i)) << i;
            EXPECT_EQ(rgb_at(img, r->x + r->w - 1, r->y + r->h - 1), palette_rgb8(palette, i)) << i;
        }
    }
}

TEST_F(Game, ListIsCutAtTheViewportEdges) {
    GameModel game(palette);
    game.set_scroll_px(30);  // row 0 shows its lower 26 pixels
    const GameRect view = game.list_viewport();
    const GameRect whole = game.swatch_rect(0, 0);
    const auto part = game.swatch_visible_rect(0, 0);
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(whole.y, view.y - 30);
    EXPECT_EQ(*part, (GameRect{whole.x, view.y, whole.w, whole.h - 30}));
    EXPECT_FALSE(game.swatch_fully_visible(0, 0));
    EXPECT_TRUE(game.swatch_fully_visible(4, 0));

    const BgrImage img = game.render(0);
    EXPECT_EQ(rgb_at(img, whole.x + 5, view.y), palette_rgb8(palette, 0));
    EXPECT_NE(rgb_at(img, whole.x + 5, view.y - 1), palette_rgb8(palette, 0));
    // Well below the list nothing is drawn outside the panel.
    const GameRect panel = game.panel_rect();
    EXPECT_EQ(rgb_at(img, whole.x + 5, panel.y + panel.h + 2), rgb_at(img, 5, 790));
}

TEST_F(Game, ClicksSelectAndPaint) {
    GameModel game(palette);
    const int latency = game.layout().select_latency_ms;
    EXPECT_FALSE(game.selected_color(0).has_value());

    // A cell clicked with no colour chosen stays blank.
    click(game, game.cell_rect(3, 4), 0);
    EXPECT_EQ(game.cell(3, 4), GameModel::UNPAINTED);

    click(game, *game.swatch_visible_rect(13, 100), 100);
    EXPECT_FALSE(game.selected_color(150 + latency - 1).has_value());
    EXPECT_EQ(game.selected_color(150 + latency), 13);

    // Clicked before the selection registered: painted with nothing yet.
    click(game, game.cell_rect(0, 1), 151, game.layout().min_press_ms);
    ASSERT_LT(151 + game.layout().min_press_ms, 150 + latency);
    EXPECT_EQ(game.cell(0, 1), GameModel::UNPAINTED);
    click(game, game.cell_rect(0, 1), 300);
    EXPECT_EQ(game.cell(0, 1), 13);
    EXPECT_EQ(game.painted_cells(), 1);

    click(game, *game.swatch_visible_rect(2, 400), 400);
    click(game, game.cell_rect(23, 23), 600);
    EXPECT_EQ(game.cell(23, 23), 2);
    EXPECT_EQ(game.cell(0, 1), 13);
    EXPECT_EQ(game.swatch_clicks(), 2);
    EXPECT_EQ(game.cell_clicks(), 4);
    EXPECT_EQ(game.missed_clicks(), 0);
}

TEST_F(Game, ShortPressesAndStrayClicks) {
    GameModel game(palette);
    game.select_color(5);
    const int shortest = game.layout().min_press_ms;
    const GameRect cell = centre_of(game.cell_rect(10, 10));

    game.press(cell.x, cell.y, 0);
    game.release(cell.x, cell.y, shortest - 1);
    EXPECT_EQ(game.cell(10, 10), GameModel::UNPAINTED);
    EXPECT_EQ(game.short_presses(), 1);
    game.press(cell.x, cell.y, 100);
    game.release(cell.x, cell.y, 100 + shortest);
    EXPECT_EQ(game.cell(10, 10), 5);

    // Pressed on one cell, released on another: no click.
    const GameRect other = centre_of(game.cell_rect(10, 12));
    game.press(cell.x, cell.y, 200);
    game.release(other.x, other.y, 260);
    EXPECT_EQ(game.cell(10, 12), GameModel::UNPAINTED);

    // The gap between swatches, the panel border, the frame and the background are no
    // targets.
    const GameRect s0 = game.swatch_rect(0, 0);
    const GameRect panel = game.panel_rect();
    const GameRect canvas = game.canvas_rect();
    const std::pair<int, int> strays[] = {
        {s0.x + s0.w + 2, s0.y + 10},
        {panel.x + 3, panel.y + 100},
        {canvas.x + 1, canvas.y + 50},
        {5, 790},
    };
    std::int64_t t = 1000;
    for (auto [x, y] : strays) {
        game.press(x, y, t);
        game.release(x, y, t + 50);
        t += 100;
    }
    EXPECT_EQ(game.missed_clicks(), 4);
    EXPECT_EQ(game.selected_color(t), 5);
    EXPECT_EQ(game.painted_cells(), 1);
}

TEST_F(Game, WheelScrollsTheListAndZoomsOverTheCanvas) {
    GameModel game(palette);
    const GameLayout& l = game.layout();
    const GameRect panel = centre_of(game.panel_rect());
    const GameRect canvas = centre_of(game.canvas_rect());
    const int max = game.max_scroll_px();
    // 25 rows of 56 + 10 pixels less the last gap, less the visible height.
    EXPECT_EQ(max, 25 * 66 - 10 - game.list_viewport().h);

    game.wheel(panel.x, panel.y, -1, 0);  // negative: away from index 0
    EXPECT_EQ(game.target_scroll_px(), l.notch_px);
    const int mid = game.scroll_offset_px(l.settle_ms / 2);
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, l.notch_px);
    EXPECT_EQ(game.scroll_offset_px(l.settle_ms), l.notch_px);

    // A large delta is clamped to one notch.
    game.wheel(panel.x, panel.y, -5, 1000);
    EXPECT_EQ(game.target_scroll_px(), 2 * l.notch_px);
    // Positive notches move toward index 0 and stop there.
    for (int i = 0; i < 5; ++i) {
        game.wheel(panel.x, panel.y, 1, 2000 + i * 10);
    }
    EXPECT_EQ(game.target_scroll_px(), 0);
    for (int i = 0; i < 100; ++i) {
        game.wheel(panel.x, panel.y, -1, 3000 + i * 10);
    }
    EXPECT_EQ(game.target_scroll_px(), max);
    EXPECT_EQ(game.scroll_offset_px(10000), max);
    EXPECT_TRUE(game.swatch_fully_visible(game.palette_size() - 1, 10000));

    // Over the canvas the wheel zooms: counted, the list untouched.
    game.wheel(canvas.x, canvas.y, 3, 20000);
    game.wheel(canvas.x, canvas.y, -2, 20100);
    EXPECT_EQ(game.canvas_wheel_notches(), 5);
    EXPECT_EQ(game.target_scroll_px(), max);
    // Elsewhere it does nothing.
    game.wheel(5, 790, 1, 20200);
    EXPECT_EQ(game.target_scroll_px(), max);
    EXPECT_EQ(game.canvas_wheel_notches(), 5);
}

TEST_F(Game, NotchesComingTooSoonAreLost) {
    GameLayout layout;
    layout.min_notch_gap_ms = 40;
    GameModel game(palette, layout);
    const GameRect panel = centre_of(game.panel_rect());
    // Notches 25 ms apart: every second one comes 25 ms after one the list took.
    for (int i = 0; i < 6; ++i) {
        game.wheel(panel.x, panel.y, -1, 1000 + i * 25);
    }
    EXPECT_EQ(game.target_scroll_px(), 3 * layout.notch_px);
    EXPECT_EQ(game.lost_notches(), 3);
    // 40 ms apart, each one counts.
    for (int i = 0; i < 3; ++i) {
        game.wheel(panel.x, panel.y, -1, 2000 + i * 40);
    }
    EXPECT_EQ(game.target_scroll_px(), 6 * layout.notch_px);
    EXPECT_EQ(game.lost_notches(), 3);
}

TEST_F(Game, ClickLandsOnWhatIsShownMidScroll) {
    GameModel game(palette);
    const GameRect panel = centre_of(game.panel_rect());
    for (int i = 0; i < 8; ++i) {
        game.wheel(panel.x, panel.y, -1, 0);
    }
    const std::int64_t t = game.layout().settle_ms / 2;
    const int shown = game.scroll_offset_px(t);
    ASSERT_GT(shown, 0);
    ASSERT_LT(shown, game.target_scroll_px());
    // Whatever swatch is under the pointer at that moment is the one chosen.
    const GameRect r = *game.swatch_visible_rect(20, t);
    click(game, r, t, game.layout().min_press_ms);
    EXPECT_EQ(game.selected_color(t + 200), 20);
}

TEST_F(Game, SelectionShowsAsARingAndInTheToolPanel) {
    GameModel game(palette);
    game.select_color(9);
    const BgrImage img = game.render(0);
    const GameRect s = game.swatch_rect(9, 0);
    EXPECT_EQ(rgb_at(img, s.x - 3, s.y + 10), (SceneRgb{255, 255, 255}));
    EXPECT_NE(rgb_at(img, s.x - 1, s.y + 10), (SceneRgb{255, 255, 255}));  // kept apart from it
    const GameRect tools = game.tool_panel_rect();
    ASSERT_GT(tools.w, 0);
    EXPECT_EQ(rgb_at(img, tools.x + 30, tools.y + 30), palette_rgb8(palette, 9));
}

// Three cells per colour, three colours: which presses a game that loses some lets through.
TEST_F(Game, LosesEveryNthPressOfItsKind) {
    const int U = GameModel::UNPAINTED;
    const struct {
        int cell_n, swatch_n;
        std::vector<int> row0;  // cells (0, 0) to (0, 8) afterwards
        int lost_cells, lost_swatches;
    } cases[] = {
        {0, 0, {10, 10, 10, 11, 11, 11, 12, 12, 12}, 0, 0},
        {1, 0, {U, U, U, U, U, U, U, U, U}, 9, 0},
        // Every 3rd cell press and the 2nd swatch press are lost: the cells after that take
        // the colour still selected.
        {3, 2, {10, 10, U, 10, 10, U, 12, 12, U}, 3, 1},
        {4, 3, {10, 10, 10, U, 11, 11, 11, U, 11}, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cell_n) + "/" + std::to_string(c.swatch_n));
        GameLayout layout;
        layout.lose_every_nth_cell_press = c.cell_n;
        layout.lose_every_nth_swatch_press = c.swatch_n;
        GameModel game(palette, layout);
        std::int64_t t = 0;
        for (int colour = 10; colour <= 12; ++colour) {
            click(game, *game.swatch_visible_rect(colour, t), t);
            t += 200;
            for (int k = 0; k < 3; ++k, t += 100) {
                click(game, game.cell_rect(0, (colour - 10) * 3 + k), t);
            }
        }
        std::vector<int> row0;
        for (int col = 0; col < 9; ++col) {
            row0.push_back(game.cell(0, col));
        }
        EXPECT_EQ(row0, c.row0);
        EXPECT_EQ(game.lost_cell_presses(), c.lost_cells);
        EXPECT_EQ(game.lost_swatch_presses(), c.lost_swatches);
        EXPECT_EQ(game.cell_clicks(), 9);
        EXPECT_EQ(game.swatch_clicks(), 3);
    }
}

// Until a swatch press takes effect, cells take the colour selected before it.
TEST_F(Game, LateSelectionPaintsThePreviousColour) {
    for (const int latency : {30, 250}) {
        SCOPED_TRACE(latency);
        GameLayout layout;
        layout.select_latency_ms = latency;
        layout.selected_ring = true;
        GameModel game(palette, layout);
        game.select_color(4);
        click(game, *game.swatch_visible_rect(9, 0), 0);  // released at 50
        const std::int64_t applies = 50 + latency;
        click(game, game.cell_rect(1, 1), applies - 20, 19);  // released just before
        click(game, game.cell_rect(1, 2), applies - 19, 19);  // released as it applies
        EXPECT_EQ(game.cell(1, 1), 4);
        EXPECT_EQ(game.cell(1, 2), 9);
        // The selection shows where the game has it.
        const GameRect old_swatch = game.swatch_rect(4, 0), new_swatch = game.swatch_rect(9, 0);
        const BgrImage before = game.render(applies - 1), after = game.render(applies);
        EXPECT_NE(rgb_at(before, old_swatch.x, old_swatch.y + 20), palette_rgb8(palette, 4));
        EXPECT_EQ(rgb_at(before, new_swatch.x, new_swatch.y + 20), palette_rgb8(palette, 9));
        EXPECT_EQ(rgb_at(after, old_swatch.x, old_swatch.y + 20), palette_rgb8(palette, 4));
        EXPECT_NE(rgb_at(after, new_swatch.x, new_swatch.y + 20), palette_rgb8(palette, 9));
    }
}

// A light border over the selected swatch's edge: the scanner still reports every swatch the
// list shows, the selected one among them at a point on it, on a fresh and on a remembered
// panel, at the top and part-way down the list, for large and small swatches.
TEST_F(Game, SelectedBorderLeavesTheScanUnchanged) {
    GameLayout small;
    small.swatch_px = 24;
    small.swatch_gap = 8;
    small.visible_rows = 9;
    for (GameLayout layout : {GameLayout{}, GameLayout::full_hd(), small}) {
        layout.selected_ring = true;
        for (const int selected : {0, 13, 33}) {
            for (const int scroll : {0, 20}) {
                SCOPED_TRACE(std::to_string(layout.swatch_px) + " px, colour " +
                             std::to_string(selected) + ", scrolled " + std::to_string(scroll));
                GameLayout plain_layout = layout;
                plain_layout.selected_ring = false;
                GameModel game(palette, layout), plain(palette, plain_layout);
                for (GameModel* g : {&game, &plain}) {
                    g->set_scroll_px(scroll);
                    g->select_color(selected);
                }
                const BgrImage img = game.render(0);
                const GameRect s = game.swatch_rect(selected, 0);
                const auto shown = game.swatch_visible_rect(selected, 0);
                ASSERT_TRUE(shown.has_value());
                // The border is there, and the swatch's middle keeps its colour.
                if (s.y >= shown->y) {
                    EXPECT_EQ(rgb_at(img, s.x + s.w / 2, s.y + 1), (SceneRgb{232, 232, 232}));
                }
                if (game.swatch_fully_visible(selected, 0)) {
                    EXPECT_EQ(rgb_at(img, s.x + s.w / 2, s.y + s.h / 2),
                              palette_rgb8(palette, selected));
                }

                const Region roi{0, 0, img.width, img.height};
                const VisibleSwatches expected = PaletteScanner(palette, roi).scan(plain.render(0));
                PaletteScanner scanner(palette, roi);
                for (int pass = 0; pass < 2; ++pass) {
                    const VisibleSwatches visible = scanner.scan(img);
                    EXPECT_TRUE(scanner.panel_rect().has_value());
                    EXPECT_EQ(visible.size(), expected.size());
                    for (const auto& [index, point] : expected) {
                        EXPECT_TRUE(visible.contains(index)) << index;
                    }
                    if (game.swatch_fully_visible(selected, 0)) {
                        ASSERT_TRUE(visible.contains(selected));
                        const SwatchPoint p = visible.at(selected);
                        EXPECT_TRUE(s.contains(p.x, p.y));
                    }
                }
            }
        }
    }
}

TEST_F(Game, ShortPanelLeavesTheScrollPointBelowTheList) {
    for (const GameLayout& layout :
         {GameLayout::short_panel(), GameLayout::short_panel(GameLayout::full_hd())}) {
        SCOPED_TRACE(layout.window_w);
        GameModel game(palette, layout);
        const GameLayout& l = game.layout();
        const GameRect panel = game.panel_rect(), canvas = game.canvas_rect();
        EXPECT_LT(game.list_viewport().h, canvas.h);
        const int px = l.window_w * 8 / 10, py = l.window_h * 6 / 10;
        EXPECT_GE(py, panel.y + panel.h);
        EXPECT_TRUE(px >= panel.x && px < panel.x + panel.w);
        // The wheel there does nothing; over the panel it scrolls as usual.
        game.wheel(px, py, -1, 0);
        EXPECT_EQ(game.target_scroll_px(), 0);
        const GameRect middle = centre_of(panel);
        game.wheel(middle.x, middle.y, -1, 0);
        EXPECT_EQ(game.target_scroll_px(), l.notch_px);
        // Still a screen Morvane can read, wherever the list is: the panel is found and
        // remembered.
        for (const int scroll : {0, game.max_scroll_px() / 2, game.max_scroll_px()}) {
            game.set_scroll_px(scroll);
            const BgrImage img = game.render(1000);
            PaletteScanner scanner(palette, Region{0, 0, img.width, img.height});
            EXPECT_GE(scanner.scan(img).size(), 8u) << scroll;
            EXPECT_EQ(scanner.panel_rect(), (ImageRect{panel.x, panel.y, panel.w, panel.h}))
                << scroll;
        }
    }
}

// Each swatch's pixels as offsets from its palette colour, the same in all three channels;
// nullopt when a pixel is not such an offset.
std::optional<std::vector<int>> swatch_offsets(const BgrImage& img, const GameRect& r,
                                               SceneRgb colour) {
    std::vector<int> out;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            const SceneRgb p = rgb_at(img, x, y);
            const int d = p[0] - colour[0];
            for (int ch = 0; ch < 3; ++ch) {
                // A channel near 0 or 255 is clipped there.
                if (p[ch] != std::clamp(colour[ch] + d, 0, 255)) {
                    return std::nullopt;
                }
            }
            out.push_back(d);
        }
    }
    return out;
}

TEST_F(Game, SwatchStylesShadeOrTextureEverySwatchTheSameWayEachTime) {
    // A colour well away from 0 and 255 in every channel, so no offset is clipped, below the
    // list's first row, so that it stays whole when the list is scrolled a little.
    const int index = [&] {
        for (int i = GameLayout{}.columns; i < palette.size(); ++i) {
            const SceneRgb c = palette_rgb8(palette, i);
            if (*std::min_element(c.begin(), c.end()) > 20 &&
                *std::max_element(c.begin(), c.end()) < 235) {
                return i;
            }
        }
        return -1;
    }();
    ASSERT_GE(index, 0);
    const SceneRgb colour = palette_rgb8(palette, index);
    struct Case {
        SwatchStyle style;
        int levels;
    };
    for (const Case c : {Case{SwatchStyle::FLAT, 0}, Case{SwatchStyle::SHADED, 3},
                         Case{SwatchStyle::SHADED, 8}, Case{SwatchStyle::TEXTURED, 2}}) {
        SCOPED_TRACE(std::to_string(int(c.style)) + ", " + std::to_string(c.levels));
        GameLayout layout;
        layout.swatch_style = c.style;
        if (c.style == SwatchStyle::SHADED) {
            layout.shade_levels = c.levels;
        }
        GameModel game(palette, layout), again(palette, layout);
        const BgrImage img = game.render(0);
        EXPECT_EQ(img.data, game.render(500).data);
        EXPECT_EQ(img.data, again.render(0).data);  // deterministic, not seeded per model

        const GameRect s = game.swatch_rect(index, 0);
        ASSERT_TRUE(game.swatch_fully_visible(index, 0));
        const auto offsets = swatch_offsets(img, s, colour);
        ASSERT_TRUE(offsets.has_value());
        const int lo = *std::min_element(offsets->begin(), offsets->end());
        const int hi = *std::max_element(offsets->begin(), offsets->end());
        const auto at = [&](int x, int y) { return (*offsets)[std::size_t(y * s.w + x)]; };
        switch (c.style) {
            case SwatchStyle::FLAT:
                EXPECT_EQ(lo, 0);
                EXPECT_EQ(hi, 0);
                break;
            case SwatchStyle::SHADED:
                // Light at the top edge, dark at the bottom, level across each row.
                EXPECT_EQ(at(0, 0), c.levels);
                EXPECT_EQ(at(s.w - 1, s.h - 1), -c.levels);
                for (int y = 0; y < s.h; ++y) {
                    for (int x = 1; x < s.w; ++x) {
                        ASSERT_EQ(at(x, y), at(0, y));
                    }
                    if (y > 0) {
                        EXPECT_LE(at(0, y), at(0, y - 1));
                    }
                }
                EXPECT_EQ(at(0, s.h / 2 - 1) + at(0, s.h - s.h / 2), 0);  // even about the middle
                break;
            case SwatchStyle::TEXTURED: {
                EXPECT_EQ(lo, -c.levels);
                EXPECT_EQ(hi, c.levels);
                // A fine texture: neighbours differ often, no level takes most pixels.
                int changes = 0;
                for (int x = 1; x < s.w; ++x) {
                    changes += at(x, s.h / 2) != at(x - 1, s.h / 2);
                }
                EXPECT_GT(changes, s.w / 2);
                for (int level = lo; level <= hi; ++level) {
                    EXPECT_LT(std::count(offsets->begin(), offsets->end(), level),
                              std::ptrdiff_t(offsets->size() / 2));
                }
                break;
            }
        }
        // The pattern belongs to the swatch: scrolled, the list shows it unchanged, and the
        // other swatches have their own.
        game.set_scroll_px(20);
        const BgrImage scrolled = game.render(0);
        const GameRect moved = game.swatch_rect(index, 0);
        ASSERT_TRUE(game.swatch_fully_visible(index, 0));
        EXPECT_EQ(swatch_offsets(scrolled, moved, colour), offsets);
        // Canvas, frame and panel stay flat.
        const GameRect frame = game.canvas_rect(), cell = centre_of(game.cell_interior(3, 3));
        EXPECT_EQ(rgb_at(img, frame.x + 1, frame.y + 1), (SceneRgb{240, 240, 240}));
        EXPECT_EQ(rgb_at(img, cell.x, cell.y), (SceneRgb{255, 255, 255}));
        const GameRect panel = game.panel_rect();
        EXPECT_EQ(rgb_at(img, panel.x + 2, panel.y + 2), (SceneRgb{44, 48, 56}));
    }
    // Two textured swatches of one colour would still look different: the texture depends on
    // the swatch.
    GameLayout textured;
    textured.swatch_style = SwatchStyle::TEXTURED;
    const GameModel game(palette, textured);
    const BgrImage img = game.render(0);
    const auto first = swatch_offsets(img, game.swatch_rect(0, 0), palette_rgb8(palette, 0));
    const auto second = swatch_offsets(img, game.swatch_rect(1, 0), palette_rgb8(palette, 1));
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
}

// ---- events of a busy desktop ----

GameRect on_screen(const GameRect& r, ScreenPoint origin) {
    return {r.x + origin.x, r.y + origin.y, r.w, r.h};
}

TEST_F(Game, WindowMovesOnceAfterTheNthPaintAndPressesAtTheOldPlaceMissTheirCells) {
    GameLayout layout;
    layout.move_after_paints = 2;
    layout.move_dx = 40;
    layout.move_dy = 20;
    GameModel game(palette, layout);
    GameModel::Plan plan;
    plan.fill(GameModel::UNPAINTED);
    for (int col = 0; col < 8; ++col) {
        plan[std::size_t(col)] = 9;
    }
    game.set_plan(plan);
    game.select_color(9);
    SimDesktop::Shared shared;
    shared.model = &game;
    shared.window_origin = {100, 50};
    SimDesktop desk(shared);
    const auto click_cell = [&](int row, int col, ScreenPoint origin) {
        const GameRect c = centre_of(on_screen(game.cell_interior(row, col), origin));
        desk.click(c.x, c.y, 40);
        desk.sleep_ms(60);
    };
    const ScreenPoint start = shared.window_origin;

    click_cell(0, 0, start);
    EXPECT_FALSE(game.window_moved());
    EXPECT_EQ(shared.window_at(), start);
    click_cell(0, 1, start);  // the second paint moves the window
    ASSERT_TRUE(game.window_moved());
    EXPECT_EQ(game.window_shift(), std::make_pair(40, 20));
    const ScreenPoint moved = shared.window_at();
    EXPECT_EQ(moved, (ScreenPoint{140, 70}));

    // The screen shows the window at its new place: the painted cell is 40, 20 further on.
    const GameRect cell = centre_of(on_screen(game.cell_interior(0, 1), moved));
    const BgrImage screen = desk.grab(Region{0, 0, 1000, 1000});
    EXPECT_EQ(rgb_at(screen, cell.x, cell.y), palette_rgb8(palette, 9));
    const GameRect old = centre_of(on_screen(game.cell_interior(0, 1), start));
    EXPECT_NE(rgb_at(screen, old.x, old.y), palette_rgb8(palette, 9));

    // A press at the old place of cell (2, 3) paints another cell, off the plan.
    click_cell(2, 3, start);
    EXPECT_EQ(game.cell(2, 3), GameModel::UNPAINTED);
    EXPECT_EQ(game.paints(), 3);
    EXPECT_EQ(game.off_plan_paints(), 1);
    EXPECT_EQ(game.off_plan_paints_after_move(), 1);
    // At the new place it paints the cell, and the window stays where it went.
    click_cell(0, 3, moved);
    click_cell(0, 4, moved);
    EXPECT_EQ(game.cell(0, 3), 9);
    EXPECT_EQ(game.off_plan_paints(), 1);
    EXPECT_EQ(shared.window_at(), moved);

    // A press off the window reaches no cell: stray for the game, off the window for the desk.
    desk.click(moved.x - 20, moved.y + 100, 40);
    EXPECT_EQ(shared.presses_off_window, 1);
    EXPECT_EQ(game.stray_presses(), 1);
    EXPECT_EQ(game.missed_clicks(), 1);
}

TEST_F(Game, PaintsAreCountedAgainstThePlan) {
    GameModel game(palette);
    EXPECT_FALSE(game.has_plan());
    game.select_color(9);
    click(game, game.cell_rect(5, 5), 0);
    EXPECT_EQ(game.off_plan_paints(), 0);  // nothing to differ from

    GameModel::Plan plan;
    plan.fill(GameModel::UNPAINTED);
    plan[0] = 9;
    plan[1] = 57;
    game.set_plan(plan);
    ASSERT_TRUE(game.has_plan());
    click(game, game.cell_rect(0, 0), 100);  // as planned
    EXPECT_EQ(game.off_plan_paints(), 0);
    click(game, game.cell_rect(0, 1), 200);  // the wrong colour
    click(game, game.cell_rect(0, 2), 300);  // a cell that should stay blank
    EXPECT_EQ(game.off_plan_paints(), 2);
    game.select_color(57);
    click(game, game.cell_rect(0, 1), 400);  // repaired: the wrong paint stays counted
    EXPECT_EQ(game.off_plan_paints(), 2);
    EXPECT_EQ(game.off_plan_paints_after_move(), 0);  // it never moved
    EXPECT_EQ(game.paints(), 5);

    plan[7] = palette.size();
    EXPECT_THROW(game.set_plan(plan), std::out_of_range);
}

TEST_F(Game, CoveringWindowShowsForItsTimeAndSwallowsWhatGoesIntoIt) {
    for (const CoverPlace place : {CoverPlace::CANVAS, CoverPlace::PANEL}) {
        SCOPED_TRACE(place == CoverPlace::CANVAS ? "canvas" : "panel");
        GameLayout layout;
        layout.cover_after_paints = 2;
        layout.cover_ms = 4000;
        layout.cover_place = place;
        GameModel game(palette, layout);
        game.select_color(9);
        click(game, game.cell_rect(0, 0), 0);
        EXPECT_FALSE(game.cover_rect(100).has_value());
        click(game, game.cell_rect(0, 1), 100, 50);  // painted at 150: the cover shows from then
        EXPECT_FALSE(game.cover_rect(149).has_value());
        const auto cover = game.cover_rect(150);
        ASSERT_TRUE(cover.has_value());
        EXPECT_EQ(game.cover_rect(4149), cover);
        EXPECT_FALSE(game.cover_rect(4150).has_value());

        // Over the middle of what it covers, and inside it.
        const GameRect under = place == CoverPlace::CANVAS ? game.canvas_rect() : game.panel_rect();
        const GameRect mid = centre_of(under);
        EXPECT_TRUE(cover->contains(mid.x, mid.y));
        EXPECT_TRUE(under.contains(cover->x, cover->y) &&
                    under.contains(cover->x + cover->w - 1, cover->y + cover->h - 1));
        EXPECT_GE(cover->w, under.w / 2);
        // It shows while it is there, and what is under it shows again afterwards.
        const BgrImage shown = game.render(1000), gone = game.render(5000);
        EXPECT_NE(rgb_at(shown, mid.x, mid.y), rgb_at(gone, mid.x, mid.y));
        const BgrImage clean = GameModel(palette).render(5000);
        EXPECT_EQ(rgb_at(gone, mid.x, mid.y), rgb_at(clean, mid.x, mid.y));

        // The cell or swatch under its middle: a press there does nothing while it shows.
        const int swatches_before = game.swatch_clicks(), cells_before = game.cell_clicks();
        game.press(mid.x, mid.y, 1000);
        game.release(mid.x, mid.y, 1050);
        game.wheel(mid.x, mid.y, -1, 1100);
        EXPECT_EQ(game.cover_presses(), 2);
        EXPECT_EQ(game.swatch_clicks(), swatches_before);
        EXPECT_EQ(game.cell_clicks(), cells_before);
        EXPECT_EQ(game.target_scroll_px(), 0);
        EXPECT_EQ(game.canvas_wheel_notches(), 0);
        EXPECT_EQ(game.stray_presses(), 0);
        // Beside it the game goes on.
        click(game, game.cell_rect(23, 23), 1200);
        EXPECT_EQ(game.cell(23, 23), 9);
        // Once it is gone the same press counts.
        game.press(mid.x, mid.y, 5000);
        game.release(mid.x, mid.y, 5050);
        EXPECT_EQ(game.cover_presses(), 2);
        EXPECT_EQ(game.swatch_clicks() + game.cell_clicks() + game.missed_clicks(),
                  swatches_before + cells_before + 2);
    }
}

TEST_F(Game, PressesNeedTheirHoldAndTheButtonUpLongEnoughBefore) {
    struct Case {
        const char* name;
        int min_press_ms, min_release_ms;
        int hold_ms, gap_ms;  // of the second press, after the first one's release
        bool counts;
    };
    const Case cases[] = {
        {"default game, one frame each", 16, 0, 16, 1, true},
        {"60 ms game, 59 ms hold", 60, 0, 59, 100, false},
        {"60 ms game, 60 ms hold", 60, 0, 60, 100, true},
        {"one-frame game, 17 down 17 up", 17, 17, 17, 17, true},
        {"one-frame game, 16 ms up", 17, 17, 17, 16, false},
        {"one-frame game, 16 ms down", 17, 17, 16, 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameLayout layout;
        layout.min_press_ms = c.min_press_ms;
        layout.min_release_ms = c.min_release_ms;
        GameModel game(palette, layout);
        game.select_color(9);
        // The first press has no release before it: its hold alone decides.
        click(game, game.cell_rect(0, 0), 1000, c.min_press_ms);
        ASSERT_EQ(game.cell(0, 0), 9);
        const std::int64_t second = 1000 + c.min_press_ms + c.gap_ms;
        click(game, game.cell_rect(0, 1), second, c.hold_ms);
        EXPECT_EQ(game.cell(0, 1), c.counts ? 9 : GameModel::UNPAINTED);
        EXPECT_EQ(game.short_presses() + game.early_presses(), c.counts ? 0 : 1);
        EXPECT_EQ(game.early_presses(), c.gap_ms < c.min_release_ms ? 1 : 0);
    }
}

TEST_F(Game, StrayPressesAreThoseOffBothCanvasAndPanel) {
    GameModel game(palette);
    const GameRect panel = game.panel_rect(), tools = game.tool_panel_rect();
    const GameRect v = game.list_viewport();
    struct Case {
        const char* name;
        int x, y;
        bool stray;
    };
    const Case cases[] = {
        {"background", 20, 790, true},
        {"tool panel", tools.x + 5, tools.y + 5, true},
        {"canvas frame", game.canvas_rect().x + 1, game.canvas_rect().y + 1, false},
        {"panel border", panel.x + 2, panel.y + 2, false},
        {"gap between swatches", v.x + game.layout().swatch_px + 2, v.y + 10, false},
    };
    int strays = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        click(game, {c.x, c.y, 1, 1}, 100 * (&c - cases));
        strays += c.stray;
        EXPECT_EQ(game.stray_presses(), strays);
    }
    EXPECT_EQ(game.missed_clicks(), 5);  // none of them a swatch or a cell
}

TEST_F(Game, DeadCellsNeverTakePaint) {
    GameLayout layout;
    layout.dead_cells = {{0, 0}, {23, 23}};
    GameModel game(palette, layout);
    game.select_color(9);
    for (const auto& [row, col] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{23, 23}}) {
        click(game, game.cell_rect(row, col), 100 * (row + col));
        click(game, game.cell_rect(row, col), 100 * (row + col) + 50);
    }
    EXPECT_EQ(game.cell(0, 0), GameModel::UNPAINTED);
    EXPECT_EQ(game.cell(23, 23), GameModel::UNPAINTED);
    EXPECT_EQ(game.cell(0, 1), 9);
    EXPECT_EQ(game.cell_clicks(), 6);
}

TEST_F(Game, RejectsFaultsThatCannotBe) {
    GameLayout dead;
    dead.dead_cells = {{0, 24}};
    EXPECT_THROW(GameModel(palette, dead), std::invalid_argument);
    GameLayout lose;
    lose.lose_every_nth_cell_press = -1;
    EXPECT_THROW(GameModel(palette, lose), std::invalid_argument);
    GameLayout ring;
    ring.selected_ring = true;
    ring.swatch_px = 12;
    EXPECT_THROW(GameModel(palette, ring), std::invalid_argument);
    GameLayout cover;
    cover.cover_after_paints = 3;  // for no time at all
    EXPECT_THROW(GameModel(palette, cover), std::invalid_argument);
    GameLayout gap;
    gap.min_release_ms = -1;
    EXPECT_THROW(GameModel(palette, gap), std::invalid_argument);
    for (const int levels : {0, 41}) {
        GameLayout shaded;
        shaded.shade_levels = levels;
        EXPECT_THROW(GameModel(palette, shaded), std::invalid_argument);
        GameLayout textured;
        textured.texture_levels = levels;
        EXPECT_THROW(GameModel(palette, textured), std::invalid_argument);
    }
}

TEST_F(Game, RejectsLayoutsWithoutRoom) {
    GameLayout bad;
    bad.cell_w = 0;
    EXPECT_THROW(GameModel(palette, bad), std::invalid_argument);
    GameLayout lines;
    lines.grid_line_px = lines.cell_w;
    EXPECT_THROW(GameModel(palette, lines), std::invalid_argument);
    GameModel game(palette);
    EXPECT_THROW(game.set_cell(24, 0, 1), std::out_of_range);
    EXPECT_THROW(game.set_cell(0, 0, palette.size()), std::out_of_range);
}

// ---- behaviours of real games: hover, fill animation, toast, drags ----

SceneRgb half_way(SceneRgb from, SceneRgb to) {
    SceneRgb out;
    for (int ch = 0; ch < 3; ++ch) {
        out[std::size_t(ch)] = static_cast<int>(std::lround(
            from[std::size_t(ch)] + (to[std::size_t(ch)] - from[std::size_t(ch)]) * 0.5));
    }
    return out;
}

// What lies under the pointer, drawn by a game with hover: on a cell the brush colour half
// blended in or an outline of it, round a swatch a light ring; nothing under a cover, off the
// window or with hover off; and the pointer reaches the game through the simulated desktop's
// moves too.
TEST_F(Game, HoverShowsTheBrushOnTheCellAndARingRoundTheSwatchUnderThePointer) {
    const int brush = 9, painted = 57;
    const SceneRgb white{255, 255, 255}, brush_rgb = palette_rgb8(palette, brush);
    const struct {
        HoverStyle style;
        bool with_brush;
        int row, col;         // the hovered cell
        SceneRgb middle;      // its middle
        SceneRgb inner_edge;  // one pixel in from its interior's left edge
    } cases[] = {
        {HoverStyle::GHOST, true, 4, 4, half_way(white, brush_rgb), half_way(white, brush_rgb)},
        {HoverStyle::GHOST, true, 6, 6, half_way(palette_rgb8(palette, painted), brush_rgb),
         half_way(palette_rgb8(palette, painted), brush_rgb)},
        {HoverStyle::GHOST, false, 4, 4, white, white},  // no brush: nothing to show
        {HoverStyle::OUTLINE, true, 4, 4, white, brush_rgb},
        {HoverStyle::OUTLINE, false, 4, 4, white, SceneRgb{128, 128, 128}},
        {HoverStyle::NONE, true, 4, 4, white, white},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.style)) + (c.with_brush ? " brush " : " none ") +
                     std::to_string(c.row));
        GameLayout layout;
        layout.hover = c.style;
        GameModel game(palette, layout);
        game.set_cell(6, 6, painted);
        if (c.with_brush) {
            game.select_color(brush);
        }
        const BgrImage before = game.render(0);
        const GameRect r = game.cell_interior(c.row, c.col), mid = centre_of(r);
        game.motion(mid.x, mid.y, 10);
        const BgrImage shown = game.render(20);
        EXPECT_EQ(rgb_at(shown, mid.x, mid.y), c.middle);
        EXPECT_EQ(rgb_at(shown, r.x + 1, mid.y), c.inner_edge);
        // Only that cell changes.
        const GameRect next = centre_of(game.cell_interior(c.row, c.col + 1));
        EXPECT_EQ(rgb_at(shown, next.x, next.y), rgb_at(before, next.x, next.y));
        const bool shows = c.middle != rgb_at(before, mid.x, mid.y) ||
                           c.inner_edge != rgb_at(before, r.x + 1, mid.y);
        EXPECT_EQ(game.hover_changes(), c.style == HoverStyle::NONE ? 0 : 1);

        // Moved off the window, the cell shows as before.
        game.motion(-5, mid.y, 30);
        EXPECT_EQ(game.render(40).data, before.data);
        EXPECT_EQ(game.hover_changes(), c.style == HoverStyle::NONE ? 0 : 2);
        if (!shows) {
            continue;
        }
        // A swatch under the pointer gets a light ring where the selection's would be, and the
        // selected one keeps its white ring.
        const GameRect s = game.swatch_rect(21, 0), ms = centre_of(s);
        game.motion(ms.x, ms.y, 50);
        const BgrImage ringed = game.render(60);
        EXPECT_EQ(rgb_at(ringed, s.x - 3, s.y + 10), (SceneRgb{178, 184, 196}));
        EXPECT_EQ(rgb_at(ringed, ms.x, ms.y), palette_rgb8(palette, 21));
        game.pointer_left(70);
        EXPECT_EQ(game.render(80).data, before.data);
        EXPECT_FALSE(game.pointer().has_value());
    }

    // Through the simulated desktop: a move of the pointer is a motion at the window's place.
    GameLayout layout;
    layout.hover = HoverStyle::GHOST;
    layout.cover_at_start = true;
    layout.cover_ms = 1000;
    GameModel game(palette, layout);
    game.select_color(brush);
    SimDesktop::Shared shared;
    shared.model = &game;
    shared.window_origin = {100, 50};
    SimDesktop desk(shared);
    const GameRect cover = *game.cover_rect(0);
    const GameRect under_cover = centre_of(cover);
    const GameRect cell = centre_of(game.cell_interior(0, 0));
    desk.move_pointer(cell.x + 100, cell.y + 50);
    BgrImage screen = desk.grab(Region{0, 0, 1500, 1000});
    EXPECT_EQ(rgb_at(screen, cell.x + 100, cell.y + 50), half_way(white, brush_rgb));
    EXPECT_EQ(game.pointer(), std::make_pair(cell.x, cell.y));
    // Under a cover nothing is highlighted: the pointer is over another window.
    desk.move_pointer(under_cover.x + 100, under_cover.y + 50);
    EXPECT_EQ(game.hover_changes(), 2);
    screen = desk.grab(Region{0, 0, 1500, 1000});
    EXPECT_EQ(rgb_at(screen, cell.x + 100, cell.y + 50), white);
}

TEST_F(Game, PaintedCellsFadeInFromTheirOldColour) {
    GameLayout layout;
    layout.fill_anim_ms = 120;
    GameModel game(palette, layout);
    const SceneRgb white{255, 255, 255}, first = palette_rgb8(palette, 9),
                                         second = palette_rgb8(palette, 57);
    const GameRect cell = game.cell_rect(2, 2), mid = centre_of(game.cell_interior(2, 2));
    const auto shown = [&](std::int64_t t) { return rgb_at(game.render(t), mid.x, mid.y); };
    EXPECT_FALSE(game.fading(0));
    game.select_color(9);
    click(game, cell, 1000, 50);    // painted at 1050
    EXPECT_EQ(game.cell(2, 2), 9);  // painted at once; only its picture lags
    EXPECT_EQ(shown(1050), white);
    EXPECT_EQ(shown(1110), half_way(white, first));
    EXPECT_EQ(shown(1170), first);
    EXPECT_TRUE(game.fading(1050));
    EXPECT_TRUE(game.fading(1169));
    EXPECT_FALSE(game.fading(1170));
    // Repainted half-way through, it fades on from what it showed then.
    game.select_color(57);
    click(game, cell, 1200, 50);  // at 1250
    click(game, cell, 1260, 50);  // at 1310, half-way to the same colour again
    EXPECT_EQ(shown(1310), half_way(first, second));
    EXPECT_EQ(shown(1370), half_way(half_way(first, second), second));
    EXPECT_EQ(shown(1430), second);
    // A cell set up directly shows at once; cells never painted never fade.
    game.set_cell(3, 3, 9);
    const GameRect other = centre_of(game.cell_interior(3, 3));
    EXPECT_EQ(rgb_at(game.render(1311), other.x, other.y), first);
    // Without the option the colour shows in the frame it is painted.
    GameModel plain(palette);
    plain.select_color(9);
    click(plain, cell, 1000, 50);
    EXPECT_EQ(rgb_at(plain.render(1050), mid.x, mid.y), first);
    EXPECT_FALSE(plain.fading(1050));
}

TEST_F(Game, ToastShowsAfterTheNthPaintAndSwallowsPressesApartFromTheCover) {
    GameLayout layout;
    layout.toast_after_paints = 2;
    layout.toast_ms = 5000;
    layout.cover_after_paints = 2;
    layout.cover_ms = 5000;
    layout.hover = HoverStyle::OUTLINE;
    GameModel game(palette, layout);
    game.select_color(9);
    click(game, game.cell_rect(0, 0), 0);
    EXPECT_FALSE(game.toast_rect(100));
    click(game, game.cell_rect(0, 1), 100);  // the second paint, at 150
    EXPECT_FALSE(game.toast_rect(149));
    const auto toast = game.toast_rect(150);
    ASSERT_TRUE(toast);
    game.pointer_left(160);  // no outline anywhere
    EXPECT_EQ(game.toast_rect(5149), toast);
    EXPECT_FALSE(game.toast_rect(5150));

    // Over the canvas's cells, clear of the cover in its middle: a white box, a thin grey
    // border, dark text inside and nothing else.
    const GameRect canvas = game.canvas_rect(), cover = *game.cover_rect(150);
    const GameRect& t = *toast;
    EXPECT_TRUE(canvas.contains(t.x, t.y) && canvas.contains(t.x + t.w - 1, t.y + t.h - 1));
    EXPECT_TRUE(t.y >= cover.y + cover.h || t.y + t.h <= cover.y);
    const BgrImage img = game.render(1000);
    EXPECT_EQ(rgb_at(img, t.x, t.y + t.h / 2), (SceneRgb{190, 190, 190}));
    EXPECT_EQ(rgb_at(img, t.x + t.w - 1, t.y + 1), (SceneRgb{190, 190, 190}));
    EXPECT_EQ(rgb_at(img, t.x + 2, t.y + 2), (SceneRgb{255, 255, 255}));
    int dark = 0, columns_with_text = 0;
    for (int x = t.x + 1; x < t.x + t.w - 1; ++x) {
        bool any = false;
        for (int y = t.y + 1; y < t.y + t.h - 1; ++y) {
            const SceneRgb p = rgb_at(img, x, y);
            ASSERT_TRUE(p == (SceneRgb{255, 255, 255}) || p == (SceneRgb{64, 64, 64}));
            dark += p[0] == 64;
            any = any || p[0] == 64;
        }
        columns_with_text += any;
    }
    EXPECT_GT(dark, 100);
    EXPECT_GT(columns_with_text, t.w / 2);   // a line across most of it
    EXPECT_EQ(game.render(5150).data, [&] {  // gone, and nothing of it left
        GameModel after(palette, layout);
        after.set_cell(0, 0, 9);
        after.set_cell(0, 1, 9);
        after.select_color(9);
        return after.render(10150).data;
    }());

    // A press or a wheel turn into it does nothing and is counted as the toast's; the same
    // press after it has gone paints the cell.
    const GameRect mid = centre_of(t);
    const int row = (mid.y - canvas.y - game.layout().frame_px) / game.layout().cell_h;
    const int col = (mid.x - canvas.x - game.layout().frame_px) / game.layout().cell_w;
    game.motion(mid.x, mid.y, 1000);
    EXPECT_EQ(game.render(1000).data, img.data);  // no outline under it
    click(game, mid, 1000);
    game.wheel(mid.x, mid.y, -1, 1100);
    EXPECT_EQ(game.toast_presses(), 2);
    EXPECT_EQ(game.cover_presses(), 0);
    EXPECT_EQ(game.cell(row, col), GameModel::UNPAINTED);
    EXPECT_EQ(game.canvas_wheel_notches(), 0);
    EXPECT_EQ(game.cell_clicks(), 2);
    click(game, mid, 6000);
    EXPECT_EQ(game.cell(row, col), 9);
    EXPECT_EQ(game.toast_presses(), 2);
}

TEST_F(Game, CoverAtStartShowsFromTheStartForItsTime) {
    GameLayout layout;
    layout.cover_at_start = true;
    layout.cover_ms = 3000;
    GameModel game(palette, layout);
    ASSERT_TRUE(game.cover_rect(0));
    EXPECT_TRUE(game.cover_rect(2999));
    EXPECT_FALSE(game.cover_rect(3000));
    // The window learns when it started in its events' timeline.
    game.set_start_ms(100000);
    EXPECT_FALSE(game.cover_rect(99999));
    const GameRect cover = *game.cover_rect(100000);
    EXPECT_TRUE(game.cover_rect(102999));
    EXPECT_FALSE(game.cover_rect(103000));
    const GameRect mid = centre_of(cover);
    click(game, mid, 100500);
    EXPECT_EQ(game.cover_presses(), 1);
    EXPECT_EQ(game.missed_clicks() + game.cell_clicks(), 0);

    // With a cover after the Nth paint as well, that one comes later and is not moved.
    layout.cover_after_paints = 1;
    GameModel both(palette, layout);
    both.select_color(9);
    click(both, both.cell_rect(0, 0), 5000);  // painted at 5050
    both.set_start_ms(0);
    EXPECT_FALSE(both.cover_rect(5049));
    EXPECT_TRUE(both.cover_rect(5050));
}

// Drags: a press on cell (5, 2), motions to the centres of (5, 3), (5, 4) and (5, 6) a frame
// apart, the release on (5, 6). What each drag mode paints, and what it leaves as it was.
TEST_F(Game, DragsPaintPanOrDoNothingAsTheGameDoes) {
    const int U = GameModel::UNPAINTED, C = 9;
    const struct {
        const char* name;
        DragMode mode;
        std::vector<int> row5;  // cells (5, 1) to (5, 7) afterwards
        int strokes, drag_paints, pans;
    } cases[] = {
        {"none", DragMode::NONE, {U, U, U, U, U, U, U}, 0, 0, 0},
        {"paints", DragMode::PAINTS, {U, C, C, C, U, C, U}, 1, 4, 0},
        {"lines", DragMode::LINES, {U, C, C, C, C, C, U}, 1, 5, 0},
        {"pans", DragMode::PANS, {U, U, U, U, U, U, U}, 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameLayout layout;
        layout.drag = c.mode;
        GameModel game(palette, layout);
        game.select_color(C);
        // Where the cells are before the drag: a pan moves them.
        std::vector<GameRect> at;
        for (int col = 0; col < GameModel::CANVAS_SIZE; ++col) {
            at.push_back(centre_of(game.cell_interior(5, col)));
        }
        const GameRect start = at[2], end = at[6];
        const int cell_w = game.layout().cell_w;
        game.press(start.x, start.y, 1000);
        std::int64_t t = 1000;
        for (const int col : {3, 4, 6}) {
            t += 17;
            game.motion(at[std::size_t(col)].x, at[std::size_t(col)].y, t);
        }
        game.release(end.x, end.y, t + 17);
        std::vector<int> row5;
        for (int col = 1; col <= 7; ++col) {
            row5.push_back(game.cell(5, col));
        }
        EXPECT_EQ(row5, c.row5);
        EXPECT_EQ(game.drag_strokes(), c.strokes);
        EXPECT_EQ(game.drag_paints(), c.drag_paints);
        EXPECT_EQ(game.paints(), c.drag_paints);
        EXPECT_EQ(game.pans(), c.pans);
        // No drag is a click, and none counts as a lost or short press.
        EXPECT_EQ(game.cell_clicks() + game.missed_clicks() + game.short_presses(), 0);
        const std::pair<int, int> shift =
            c.mode == DragMode::PANS ? std::pair{4 * cell_w, 0} : std::pair{0, 0};
        EXPECT_EQ(game.board_shift(), shift);
        EXPECT_EQ(game.canvas_rect().x, game.layout().canvas_x + shift.first);

        // A press that stays on its cell is a click in every mode.
        game.press(end.x, end.y, 2000);
        game.motion(end.x + 2, end.y + 1, 2020);
        game.release(end.x + 2, end.y + 1, 2040);
        EXPECT_EQ(game.cell(5, 6), c.mode == DragMode::PANS ? U : C);
        if (c.mode != DragMode::PANS) {
            EXPECT_EQ(game.cell_clicks(), 1);
        }
    }
}

TEST_F(Game, DragsFollowThePressTimingAndStartOnlyOnTheCanvas) {
    const int U = GameModel::UNPAINTED, C = 9;
    struct Motion {
        int row, col;  // a cell's centre, or the background left of the canvas with col -1
        int dt_ms;     // after the previous event
    };
    const struct {
        const char* name;
        DragMode mode;
        std::vector<Motion> path;  // the press, the motions, the release at the last point
        std::vector<std::pair<int, int>> painted;
        int short_presses;
    } cases[] = {
        // A motion the game has not yet seen the button for is skipped; the segment from the
        // press point still covers it.
        {"paints, early motion",
         DragMode::PAINTS,
         {{8, 2, 0}, {8, 3, 5}, {8, 4, 15}, {8, 4, 17}},
         {{8, 2}, {8, 4}},
         0},
        {"lines, early motion",
         DragMode::LINES,
         {{8, 2, 0}, {8, 3, 5}, {8, 4, 15}, {8, 4, 17}},
         {{8, 2}, {8, 3}, {8, 4}},
         0},
        // Released before the game saw the button: no stroke at all.
        {"lines, short", DragMode::LINES, {{8, 2, 0}, {8, 5, 5}, {8, 5, 5}}, {}, 1},
        // A drag from off the canvas paints nothing on it.
        {"paints from off the canvas",
         DragMode::PAINTS,
         {{8, -1, 0}, {8, 0, 20}, {8, 1, 20}, {8, 1, 20}},
         {},
         0},
        {"lines from off the canvas", DragMode::LINES, {{8, -1, 0}, {8, 3, 20}, {8, 3, 20}}, {}, 0},
        // A diagonal line takes every cell its pixels cross.
        {"lines, diagonal",
         DragMode::LINES,
         {{2, 2, 0}, {4, 4, 20}, {4, 4, 20}},
         {{2, 2}, {3, 3}, {4, 4}},
         0},
        {"lines, steep",
         DragMode::LINES,
         {{10, 10, 0}, {14, 11, 20}, {14, 11, 20}},
         {{10, 10}, {11, 10}, {12, 10}, {12, 11}, {13, 11}, {14, 11}},
         0},
        // A stroke leaves the canvas and comes back: the cells either side are painted.
        {"paints, out and back",
         DragMode::PAINTS,
         {{8, 1, 0}, {8, 0, 20}, {8, -1, 20}, {9, 0, 20}, {9, 0, 20}},
         {{8, 0}, {8, 1}, {9, 0}},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameLayout layout;
        layout.drag = c.mode;
        GameModel game(palette, layout);
        game.select_color(C);
        const auto point = [&](const Motion& m) {
            if (m.col < 0) {
                return GameRect{game.canvas_rect().x - 20, centre_of(game.cell_rect(m.row, 0)).y, 1,
                                1};
            }
            return centre_of(game.cell_interior(m.row, m.col));
        };
        std::int64_t t = 1000;
        const GameRect first = point(c.path.front());
        game.press(first.x, first.y, t);
        for (std::size_t i = 1; i + 1 < c.path.size(); ++i) {
            t += c.path[i].dt_ms;
            const GameRect p = point(c.path[i]);
            game.motion(p.x, p.y, t);
        }
        t += c.path.back().dt_ms;
        const GameRect last = point(c.path.back());
        game.release(last.x, last.y, t);

        std::vector<std::pair<int, int>> painted;
        for (int row = 0; row < GameModel::CANVAS_SIZE; ++row) {
            for (int col = 0; col < GameModel::CANVAS_SIZE; ++col) {
                if (game.cell(row, col) != U) {
                    painted.emplace_back(row, col);
                }
            }
        }
        EXPECT_EQ(painted, c.painted);
        EXPECT_EQ(game.short_presses(), c.short_presses);
        EXPECT_EQ(game.drag_paints(), int(c.painted.size()));
    }
}

// A stroke takes the colour selected at each moment, skips dead cells and what lies under a
// toast, and counts against the plan; a pan moves every cell with the board, inside the window,
// and later presses paint where the cells are now.
TEST_F(Game, StrokesAndPansMeetTheGamesOtherRules) {
    GameLayout layout;
    layout.drag = DragMode::PAINTS;
    layout.dead_cells = {{0, 2}};
    GameModel game(palette, layout);
    GameModel::Plan plan;
    plan.fill(GameModel::UNPAINTED);
    plan[0] = plan[1] = plan[2] = 9;
    game.set_plan(plan);
    game.select_color(9);
    const auto at = [&](int row, int col) { return centre_of(game.cell_interior(row, col)); };
    game.press(at(0, 0).x, at(0, 0).y, 0);
    for (int col = 1; col <= 4; ++col) {
        game.motion(at(0, col).x, at(0, col).y, 20 * col);
    }
    game.release(at(0, 4).x, at(0, 4).y, 100);
    EXPECT_EQ(game.cell(0, 0), 9);
    EXPECT_EQ(game.cell(0, 1), 9);
    EXPECT_EQ(game.cell(0, 2), GameModel::UNPAINTED);  // dead
    EXPECT_EQ(game.cell(0, 3), 9);
    EXPECT_EQ(game.cell(0, 4), 9);
    EXPECT_EQ(game.drag_paints(), 4);
    EXPECT_EQ(game.off_plan_paints(), 2);  // (0, 3) and (0, 4) stay blank in the plan
    EXPECT_EQ(game.off_plan_paints_after_move(), 0);

    GameLayout pan_layout;
    pan_layout.drag = DragMode::PANS;
    GameModel board(palette, pan_layout);
    board.set_plan(plan);
    board.select_color(9);
    const GameRect before = board.canvas_rect(), old_00 = board.cell_rect(0, 0);
    const GameRect grab = centre_of(board.cell_interior(10, 10));
    board.press(grab.x, grab.y, 0);
    board.motion(grab.x + 30, grab.y + 10, 10);  // not seen yet: the board stays
    EXPECT_EQ(board.canvas_rect(), before);
    board.motion(grab.x + 40, grab.y + 20, 20);
    EXPECT_EQ(board.board_shift(), std::make_pair(40, 20));
    board.motion(grab.x - 5000, grab.y + 5000, 30);  // kept inside the window
    board.release(grab.x - 5000, grab.y + 5000, 40);
    const GameRect moved = board.canvas_rect();
    EXPECT_EQ(moved.x, 0);
    EXPECT_EQ(moved.y + moved.h, board.layout().window_h);
    EXPECT_EQ(board.pans(), 1);
    EXPECT_EQ(board.painted_cells(), 0);
    // A press where cell (0, 0) was now misses the board; at its new place it paints it, and a
    // paint off the plan after the pan counts as one after a move.
    click(board, old_00, 100);
    EXPECT_EQ(board.missed_clicks(), 1);
    click(board, board.cell_rect(0, 0), 200);
    click(board, board.cell_rect(0, 3), 300);
    EXPECT_EQ(board.cell(0, 0), 9);
    EXPECT_EQ(board.cell(0, 3), 9);
    const BgrImage img = board.render(400);
    const GameRect shown = centre_of(board.cell_interior(0, 0));
    EXPECT_EQ(rgb_at(img, shown.x, shown.y), palette_rgb8(palette, 9));
    EXPECT_EQ(board.off_plan_paints(), 1);
    EXPECT_EQ(board.off_plan_paints_after_move(), 1);
}

// ---- the styles of other games, and personalities drawn from a seed ----

SceneRgb toward(SceneRgb from, SceneRgb to, double u) {
    SceneRgb out;
    for (int ch = 0; ch < 3; ++ch) {
        out[std::size_t(ch)] = static_cast<int>(
            std::lround(from[std::size_t(ch)] + (to[std::size_t(ch)] - from[std::size_t(ch)]) * u));
    }
    return out;
}

// Each hover style draws what it claims over the cell under the pointer, and nothing beside.
TEST_F(Game, EachHoverStyleDrawsWhatItClaimsInTheCellUnderThePointer) {
    const int brush = 9, painted = 57;
    const SceneRgb white{255, 255, 255}, black{0, 0, 0}, brush_rgb = palette_rgb8(palette, brush);
    const SceneRgb cell_rgb = palette_rgb8(palette, painted);
    // Points are offsets from the middle of the hovered cell's interior (dx, dy), or from its
    // top-left corner when `from_corner`.
    struct Point {
        int dx, dy;
        bool from_corner;
        SceneRgb expected;
    };
    struct Case {
        const char* name;
        HoverStyle style;
        int pct, px;
        std::optional<std::array<std::uint8_t, 3>> rgb;
        std::vector<Point> points;
    };
    const std::array<std::uint8_t, 3> magenta{200, 0, 150};
    const Case cases[] = {
        {"ghost 20 %",
         HoverStyle::GHOST,
         20,
         2,
         {},
         {{0, 0, false, toward(cell_rgb, brush_rgb, 0.2)}}},
        {"ghost 80 %",
         HoverStyle::GHOST,
         80,
         2,
         {},
         {{0, 0, false, toward(cell_rgb, brush_rgb, 0.8)}}},
        {"darker 30 %",
         HoverStyle::DARKER,
         30,
         2,
         {},
         {{0, 0, false, toward(cell_rgb, black, 0.3)}, {1, 1, true, toward(cell_rgb, black, 0.3)}}},
        {"lighter 40 %",
         HoverStyle::LIGHTER,
         40,
         2,
         {},
         {{0, 0, false, toward(cell_rgb, white, 0.4)}}},
        {"outline 3 px of its own colour",
         HoverStyle::OUTLINE,
         50,
         3,
         magenta,
         {{2, 10, true, {200, 0, 150}}, {3, 10, true, cell_rgb}, {0, 0, false, cell_rgb}}},
        {"dot",
         HoverStyle::DOT,
         50,
         10,
         {},
         {{0, 0, false, brush_rgb},
          {4, 0, false, brush_rgb},
          {4, 4, false, cell_rgb},
          {6, 0, false, cell_rgb}}},
        {"cross",
         HoverStyle::CROSS,
         50,
         15,
         {},
         {{0, 0, false, brush_rgb},
          {6, 0, false, brush_rgb},
          {0, -6, false, brush_rgb},
          {5, 5, false, cell_rgb}}},
        {"square",
         HoverStyle::SQUARE,
         50,
         8,
         {},
         {{-4, -4, false, brush_rgb}, {3, 3, false, brush_rgb}, {5, 0, false, cell_rgb}}},
        {"grown swatch: the cell stays", HoverStyle::GROW, 50, 3, {}, {{0, 0, false, cell_rgb}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameLayout layout;
        layout.hover = c.style;
        layout.hover_pct = c.pct;
        layout.hover_px = c.px;
        layout.hover_rgb = c.rgb;
        GameModel game(palette, layout);
        game.set_cell(6, 6, painted);
        game.set_cell(6, 7, painted);
        game.select_color(brush);
        const BgrImage before = game.render(0);
        const GameRect r = game.cell_interior(6, 6), mid = centre_of(r);
        game.motion(mid.x, mid.y, 10);
        const BgrImage shown = game.render(20);
        for (const Point& p : c.points) {
            const int x = p.from_corner ? r.x + p.dx : mid.x + p.dx;
            const int y = p.from_corner ? r.y + p.dy : mid.y + p.dy;
            EXPECT_EQ(rgb_at(shown, x, y), p.expected) << p.dx << "," << p.dy;
        }
        const GameRect next = game.cell_rect(6, 7);
        EXPECT_EQ(crop(shown, next.x, next.y, next.w, next.h).data,
                  crop(before, next.x, next.y, next.w, next.h).data);

        // Over a swatch: a grown swatch spills into its gap, the others ring it.
        const GameRect s = game.swatch_rect(21, 0), ms = centre_of(s);
        game.motion(ms.x, ms.y, 30);
        const BgrImage over_swatch = game.render(40);
        EXPECT_EQ(rgb_at(over_swatch, s.x - 2, ms.y) == palette_rgb8(palette, 21),
                  c.style == HoverStyle::GROW);
        EXPECT_EQ(rgb_at(over_swatch, s.x - 3, s.y + 10) == (SceneRgb{178, 184, 196}),
                  c.style != HoverStyle::GROW);
        game.pointer_left(50);
        EXPECT_EQ(game.render(60).data, before.data);
    }
}

// Each cover style: where it sits over its place, what it shows there, and that what goes into
// it is swallowed and counted.
TEST_F(Game, EachCoverStyleShowsItsShapeOverItsPlaceAndSwallowsPresses) {
    const std::array<std::uint8_t, 3> title{180, 40, 60};
    for (const CoverStyle style :
         {CoverStyle::DIALOG, CoverStyle::NOTICE, CoverStyle::TOAST, CoverStyle::BANNER}) {
        for (const CoverPlace place : {CoverPlace::CANVAS, CoverPlace::PANEL, CoverPlace::BOTH}) {
            SCOPED_TRACE(std::to_string(int(style)) + " over " + std::to_string(int(place)));
            GameLayout layout;
            layout.cover_at_start = true;
            layout.cover_ms = 3000;
            layout.cover_style = style;
            layout.cover_place = place;
            layout.cover_rgb = title;
            GameModel game(palette, layout);
            game.set_start_ms(1000);
            EXPECT_FALSE(game.cover_rect(999));
            ASSERT_TRUE(game.cover_rect(1000));
            EXPECT_FALSE(game.cover_rect(4000));
            const GameRect c = *game.cover_rect(1000);
            const GameRect canvas = game.canvas_rect(), panel = game.panel_rect();
            GameRect under = place == CoverPlace::PANEL ? panel : canvas;
            if (place == CoverPlace::BOTH) {
                under = {canvas.x, canvas.y, panel.x + panel.w - canvas.x,
                         std::max(canvas.h, panel.h)};
                EXPECT_TRUE((c.x < canvas.x + canvas.w && c.x + c.w > panel.x) ||
                            style == CoverStyle::NOTICE || style == CoverStyle::TOAST);
            }
            EXPECT_TRUE(under.contains(c.x, c.y) && under.contains(c.x + c.w - 1, c.y + c.h - 1));
            const BgrImage img = game.render(2000), gone = game.render(4000);
            EXPECT_EQ(gone.data, GameModel(palette).render(4000).data);

            // What it shows: count the colours inside it.
            std::vector<SceneRgb> seen;
            for (int y = c.y; y < c.y + c.h; y += 1) {
                for (int x = c.x; x < c.x + c.w; x += 1) {
                    const SceneRgb px = rgb_at(img, x, y);
                    if (std::find(seen.begin(), seen.end(), px) == seen.end()) {
                        seen.push_back(px);
                    }
                }
            }
            const GameRect mid = centre_of(c);
            const SceneRgb inside = rgb_at(img, c.x + c.w / 8, mid.y);
            switch (style) {
                case CoverStyle::DIALOG: {
                    // The middle third of its place from top to bottom, a title bar of its
                    // colour, a light body and two lines of dark text.
                    EXPECT_NEAR(c.y, under.y + under.h / 3, 2);
                    EXPECT_NEAR(c.h, under.h / 3, 2);
                    EXPECT_EQ(rgb_at(img, c.x + 5, c.y + 5), (SceneRgb{180, 40, 60}));
                    EXPECT_GT(grey_of(inside), 200);
                    int text_rows = 0, runs = 0;
                    bool in_text = false;
                    for (int y = c.y + 30; y < c.y + c.h; ++y) {
                        bool dark = false;
                        for (int x = c.x; x < c.x + c.w && !dark; ++x) {
                            dark = grey_of(rgb_at(img, x, y)) < 100;
                        }
                        text_rows += dark;
                        runs += dark && !in_text;
                        in_text = dark;
                    }
                    EXPECT_GT(text_rows, 8);
                    EXPECT_EQ(runs >= 2, true) << runs;
                    break;
                }
                case CoverStyle::NOTICE:
                    EXPECT_LT(grey_of(inside), 50);
                    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                                            [](const SceneRgb& p) { return grey_of(p) > 200; }));
                    break;
                case CoverStyle::TOAST:
                    EXPECT_EQ(inside, (SceneRgb{255, 255, 255}));
                    EXPECT_EQ(rgb_at(img, c.x, c.y), (SceneRgb{190, 190, 190}));
                    EXPECT_GT(c.y + c.h / 2, under.y + under.h / 2);  // in the lower part
                    break;
                case CoverStyle::BANNER:
                    // Bands of six saturated colours across the whole width of its place.
                    EXPECT_EQ(c.w, under.w);
                    EXPECT_EQ(seen.size(), 6u);
                    for (const SceneRgb& p : seen) {
                        EXPECT_GT(*std::max_element(p.begin(), p.end()) -
                                      *std::min_element(p.begin(), p.end()),
                                  120);
                    }
                    break;
                default:
                    break;
            }

            game.press(mid.x, mid.y, 2000);
            game.release(mid.x, mid.y, 2050);
            EXPECT_EQ(game.cover_presses(), 1);
            EXPECT_EQ(game.cell_clicks() + game.swatch_clicks() + game.missed_clicks(), 0);
        }
    }
}

// Half-way through its animation a painted cell shows the share of the new colour its shape
// says, and only the old and the new colour; at the end it is all new.
TEST_F(Game, EachFillShapeShowsAPartialCellHalfWayAndTheWholeColourAtTheEnd) {
    const int colour = 9;
    const SceneRgb white{255, 255, 255}, c = palette_rgb8(palette, colour);
    struct Case {
        FillStyle style;
        // Points as shares of the cell's interior (0 left or top, 1 right or bottom).
        std::vector<std::pair<std::pair<double, double>, SceneRgb>> points;
    };
    const Case cases[] = {
        {FillStyle::FADE, {{{0.5, 0.5}, toward(white, c, 0.5)}}},
        {FillStyle::WIPE_LEFT, {{{0.2, 0.5}, c}, {{0.8, 0.5}, white}}},
        {FillStyle::WIPE_RIGHT, {{{0.2, 0.5}, white}, {{0.8, 0.5}, c}}},
        {FillStyle::WIPE_DOWN, {{{0.5, 0.2}, c}, {{0.5, 0.8}, white}}},
        {FillStyle::WIPE_UP, {{{0.5, 0.2}, white}, {{0.5, 0.8}, c}}},
        {FillStyle::IRIS, {{{0.5, 0.5}, c}, {{0.1, 0.1}, white}, {{0.9, 0.5}, white}}},
        {FillStyle::BLINDS, {{{0.5, 0.05}, c}, {{0.5, 0.2}, white}, {{0.5, 0.3}, c}}},
        {FillStyle::DISSOLVE, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.style));
        GameLayout layout;
        layout.fill_anim_ms = 200;
        layout.fill_style = k.style;
        GameModel game(palette, layout);
        game.select_color(colour);
        click(game, game.cell_rect(5, 5), 0, 50);  // painted at 50
        EXPECT_EQ(game.cell(5, 5), colour);
        const GameRect r = game.cell_interior(5, 5);
        const BgrImage half = game.render(150), end = game.render(250);
        EXPECT_TRUE(game.fading(150));
        EXPECT_FALSE(game.fading(250));
        for (const auto& [at, expected] : k.points) {
            const int x = r.x + static_cast<int>(at.first * (r.w - 1));
            const int y = r.y + static_cast<int>(at.second * (r.h - 1));
            EXPECT_EQ(rgb_at(half, x, y), expected) << at.first << "," << at.second;
        }
        int turned = 0, others = 0;
        for (int y = r.y; y < r.y + r.h; ++y) {
            for (int x = r.x; x < r.x + r.w; ++x) {
                const SceneRgb p = rgb_at(half, x, y);
                turned += p == c;
                others += p != c && p != white;
                EXPECT_EQ(rgb_at(end, x, y), c);
            }
        }
        const double share = double(turned) / (r.w * r.h);
        if (k.style == FillStyle::FADE) {
            EXPECT_EQ(turned, 0);
        } else {
            EXPECT_EQ(others, 0);
            EXPECT_NEAR(share, k.style == FillStyle::IRIS ? 0.25 : 0.5, 0.12);
        }
    }
}

TEST_F(Game, ClicksLostAtRandomAreAboutOneInNAndTheSameForTheSameSeed) {
    const auto lost = [&](int one_in, std::uint32_t seed) {
        GameLayout layout;
        layout.lose_one_in = one_in;
        layout.lose_seed = seed;
        GameModel game(palette, layout);
        game.select_color(9);
        std::vector<int> which;
        for (int i = 0; i < 2000; ++i) {
            const int before = game.lost_cell_presses();
            click(game, game.cell_rect(i % 24, (i / 24) % 24), i * 100);
            if (game.lost_cell_presses() > before) {
                which.push_back(i);
            }
        }
        EXPECT_EQ(game.lost_cell_presses(), int(which.size()));
        return which;
    };
    EXPECT_TRUE(lost(0, 1).empty());
    const std::vector<int> a = lost(20, 7);
    EXPECT_GT(a.size(), 60u);
    EXPECT_LT(a.size(), 140u);
    EXPECT_EQ(lost(20, 7), a);
    EXPECT_NE(lost(20, 8), a);
}

// A seed gives the same personality every time and on every platform (the draw is pinned by
// one seed's known outcome); over many seeds every style of every behaviour comes up, each
// with parameters in its range.
TEST_F(Game, SeedsGiveTheSamePersonalityEveryTimeAndEveryStyleInRange) {
    EXPECT_EQ(make_personality(7).options,
              "--hover square --hover-px 15 --cover-style toast --cover canvas --cover-at-start "
              "--cover-ms 5200 --lose-one-in 76 --lose-seed 1720000616");
    std::vector<int> hovers(9), covers(5), places(3), fills(8), drags(4);
    int at_start = 0, instant = 0, losing = 0;
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        const Personality p = make_personality(seed);
        EXPECT_EQ(make_personality(seed).options, p.options);
        const GameLayout& l = p.layout;
        ASSERT_NO_THROW(GameModel(palette, l));
        ++hovers[std::size_t(l.hover)];
        ++covers[std::size_t(l.cover_style)];
        ++places[std::size_t(l.cover_place)];
        ++drags[std::size_t(l.drag)];
        if (l.hover == HoverStyle::GHOST) {
            EXPECT_TRUE(l.hover_pct >= 20 && l.hover_pct <= 80) << seed;
        }
        EXPECT_TRUE(l.cover_ms >= 2000 && l.cover_ms <= 8000) << seed;
        EXPECT_NE(l.cover_at_start, l.cover_after_paints > 0) << seed;
        at_start += l.cover_at_start;
        if (l.fill_anim_ms == 0) {
            ++instant;
        } else {
            ++fills[std::size_t(l.fill_style)];
            EXPECT_TRUE(l.fill_anim_ms >= 40 && l.fill_anim_ms <= 250) << seed;
        }
        EXPECT_TRUE(l.lose_one_in == 0 || l.lose_one_in >= 20) << seed;
        losing += l.lose_one_in > 0;
        // The geometry is the base layout's: its plain game is the default one.
        EXPECT_EQ(l.canvas_x, GameLayout{}.canvas_x);
        EXPECT_EQ(l.window_w, GameLayout{}.window_w);
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_GT(hovers[std::size_t(i)], 10) << "hover " << i;
    }
    EXPECT_EQ(covers[std::size_t(CoverStyle::WINDOW)], 0);
    for (int i = 1; i < 5; ++i) {
        EXPECT_GT(covers[std::size_t(i)], 40) << "cover " << i;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(places[std::size_t(i)], 60) << "place " << i;
        EXPECT_GT(drags[std::size_t(i)], 60) << "drag " << i;
    }
    EXPECT_EQ(drags[std::size_t(DragMode::PANS)], 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_GT(fills[std::size_t(i)], 5) << "fill " << i;
    }
    EXPECT_GT(instant, 30);
    EXPECT_GT(at_start, 80);
    EXPECT_GT(losing, 200);
    EXPECT_LT(losing, 330);
}

}  // namespace
