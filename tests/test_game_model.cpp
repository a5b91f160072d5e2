#include "game_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/palette_scanner.h"
#include "scene_support.h"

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
}

TEST_F(Game, RendersCanvasPanelAndListColours) {
    GameModel game(palette);
    game.set_cell(0, 0, 9);
    game.set_cell(23, 23, 57);
    const BgrImage img = game.render(0);
    ASSERT_EQ(img.width, 1280);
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

}  // namespace
