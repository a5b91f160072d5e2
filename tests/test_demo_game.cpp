// The stand-in game's command line, layouts, input clock and state file.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <cmath>

#include "core/screen/grid_locator.h"
#include "core/screen/palette_scanner.h"
#include "demo_game_options.h"
#include "demo_game_window.h"
#include "event_clock.h"
#include "game_model.h"
#include "game_personality.h"
#include "game_state_file.h"
#include "test_support.h"

namespace {

// Loaded on the first call and then shared by reference, so the tests in this file parse the
// palette once. It needs the palette file to be present at PALETTE_PATH.
const KnownPalette& shipped() {
    static const KnownPalette p = *KnownPalette::load(PALETTE_PATH);
    return p;
}

TEST(DemoGameArgs, ParsesEveryOptionInBothForms) {
    // Mixes the "--name value" and "--name=value" forms in one command line. The position begins
    // with a single dash and is still taken as a value, whereas a following word that is itself an
    // option, as in "--state --full-hd", is refused elsewhere in this file.
    const DemoGameOptions o = parse_demo_game_args(
        {"--pos", "-1910,40", "--cell=14", "--swatch", "24", "--rows=8.5", "--notch-px", "12",
         "--settle-ms=90", "--state", "s.json", "--palette=p.json", "--full-hd"});
    ASSERT_TRUE(o.pos);
    EXPECT_EQ(*o.pos, std::make_pair(-1910, 40));
    EXPECT_EQ(o.layout.cell_px, 14);
    EXPECT_EQ(o.layout.swatch_px, 24);
    EXPECT_EQ(o.layout.visible_rows, 8.5);
    EXPECT_EQ(o.layout.notch_px, 12);
    EXPECT_EQ(o.layout.settle_ms, 90);
    EXPECT_TRUE(o.layout.full_hd);
    EXPECT_EQ(o.state_path, std::filesystem::path("s.json"));
    EXPECT_EQ(o.palette_path, std::filesystem::path("p.json"));
    EXPECT_FALSE(o.help);
    EXPECT_TRUE(parse_demo_game_args({"-h"}).help);
    EXPECT_TRUE(parse_demo_game_args({"--version"}).version);
    EXPECT_FALSE(parse_demo_game_args({"--help"}).version);
}

TEST(DemoGameArgs, FaultsOfRealGames) {
    // Dead cells are written as row,column pairs joined by slashes, each number from 0 to 23. The
    // order given is kept, as the comparison of the two vectors shows.
    const DemoGameOptions o = parse_demo_game_args(
        {"--lose-cell-press", "40", "--lose-swatch-press=10", "--select-latency", "250",
         "--selected-ring", "--short-panel", "--dead-cells", "0,0/23,23/5,17"});
    EXPECT_EQ(o.layout.lose_every_nth_cell_press, 40);
    EXPECT_EQ(o.layout.lose_every_nth_swatch_press, 10);
    EXPECT_EQ(o.layout.select_latency_ms, 250);
    EXPECT_TRUE(o.layout.selected_ring);
    EXPECT_TRUE(o.layout.short_panel);
    const std::vector<std::pair<int, int>> dead = {{0, 0}, {23, 23}, {5, 17}};
    EXPECT_EQ(o.layout.dead_cells, dead);

    // Parsing only records the request; make_layout turns it into the layout the model uses.
    // Checking both shows at which of the two steps an option got lost.
    const GameLayout l = make_layout(o.layout);
    EXPECT_EQ(l.lose_every_nth_cell_press, 40);
    EXPECT_EQ(l.lose_every_nth_swatch_press, 10);
    EXPECT_EQ(l.select_latency_ms, 250);
    EXPECT_TRUE(l.selected_ring);
    EXPECT_EQ(l.dead_cells, dead);
    // Taken from the short_panel preset and not written as a number, so the test follows the
    // preset when its size changes.
    EXPECT_EQ(l.visible_rows, GameLayout::short_panel().visible_rows);
    // Building the model is part of the check: a layout with all these faults combined must be one
    // that the model accepts.
    EXPECT_NO_THROW(GameModel(shipped(), l));

    // None of them unless asked for.
    const GameLayout plain = make_layout(parse_demo_game_args({}).layout);
    EXPECT_EQ(plain.lose_every_nth_cell_press, 0);
    EXPECT_EQ(plain.lose_every_nth_swatch_press, 0);
    EXPECT_EQ(plain.select_latency_ms, GameLayout{}.select_latency_ms);
    EXPECT_FALSE(plain.selected_ring);
    EXPECT_TRUE(plain.dead_cells.empty());
}

// With a game area of the whole window, the scroll point lies below the short list, whatever
// the base layout.
TEST(DemoGameArgs, SwatchStyleAndItsLevels) {
    // The level option has one target, picked by the style: 8 with shaded changes shade_levels and
    // leaves texture_levels at 2, and 4 with textured gives 3 and 4. The row with --swatch-levels
    // first shows that the order of the two options does not matter.
    const struct {
        std::vector<std::string> args;
        SwatchStyle style;
        int shade_levels, texture_levels;
    } cases[] = {
        {{}, SwatchStyle::FLAT, GameLayout{}.shade_levels, GameLayout{}.texture_levels},
        {{"--swatch-style", "flat"}, SwatchStyle::FLAT, 3, 2},
        {{"--swatch-style=shaded"}, SwatchStyle::SHADED, 3, 2},
        {{"--swatch-style", "shaded", "--swatch-levels", "8"}, SwatchStyle::SHADED, 8, 2},
        {{"--swatch-style", "textured"}, SwatchStyle::TEXTURED, 3, 2},
        {{"--swatch-levels=4", "--swatch-style", "textured"}, SwatchStyle::TEXTURED, 3, 4},
        // With a rearranged layout too.
        {{"--swatch-style", "shaded", "--swatch-levels", "8", "--swatch", "30"},
         SwatchStyle::SHADED,
         8,
         2},
    };
    for (const auto& c : cases) {
        // The last word is used because the rows share their first one; the row without arguments
        // has no last word, and back() on it would be undefined.
        SCOPED_TRACE(c.args.empty() ? "none" : c.args.back());
        const GameLayout l = make_layout(parse_demo_game_args(c.args).layout);
        EXPECT_EQ(l.swatch_style, c.style);
        EXPECT_EQ(l.shade_levels, c.shade_levels);
        EXPECT_EQ(l.texture_levels, c.texture_levels);
        EXPECT_NO_THROW(GameModel(shipped(), l));
    }
}

TEST(DemoGameArgs, BusyDesktopAndStricterInput) {
    // The move and cover options come in groups that depend on each other, so they are given
    // together here; make_layout refuses a lone --move-after or a --cover-ms without something
    // that starts the cover.
    const DemoGameOptions o =
        parse_demo_game_args({"--min-press-ms", "60", "--min-release-ms=17", "--notch-gap", "40",
                              "--move-after", "200", "--move-by=40,-20", "--cover-after", "120",
                              "--cover-ms", "4000", "--cover=panel", "--plan", "plan.json"});
    EXPECT_EQ(o.plan_path, std::filesystem::path("plan.json"));
    const GameLayout l = make_layout(o.layout);
    EXPECT_EQ(l.min_press_ms, 60);
    EXPECT_EQ(l.min_release_ms, 17);
    EXPECT_EQ(l.min_notch_gap_ms, 40);
    EXPECT_EQ(l.move_after_paints, 200);
    EXPECT_EQ(l.move_dx, 40);
    EXPECT_EQ(l.move_dy, -20);
    EXPECT_EQ(l.cover_after_paints, 120);
    EXPECT_EQ(l.cover_ms, 4000);
    EXPECT_EQ(l.cover_place, CoverPlace::PANEL);
    EXPECT_NO_THROW(GameModel(shipped(), l));

    // A cover over the canvas for 4 s unless told otherwise; none of it unless asked for.
    const GameLayout cover = make_layout(parse_demo_game_args({"--cover-after", "5"}).layout);
    EXPECT_EQ(cover.cover_ms, 4000);
    EXPECT_EQ(cover.cover_place, CoverPlace::CANVAS);
    const GameLayout plain = make_layout(parse_demo_game_args({}).layout);
    EXPECT_EQ(plain.min_press_ms, GameLayout{}.min_press_ms);
    EXPECT_EQ(plain.min_release_ms, 0);
    EXPECT_EQ(plain.min_notch_gap_ms, 0);
    EXPECT_EQ(plain.move_after_paints, 0);
    EXPECT_EQ(plain.cover_after_paints, 0);
    // No plan is an empty optional, which differs from a plan with nothing in it.
    EXPECT_FALSE(parse_demo_game_args({}).plan_path);
}

// The behaviours of real games: each option reaches the layout, and none is on unless asked
// for.
TEST(DemoGameArgs, BehavioursOfRealGames) {
    // Each row spells out every field, also those its option should leave alone, so an option that
    // sets a neighbour's field fails here. The rows are filled by position, which means the values
    // must follow the order of these members.
    const struct {
        std::vector<std::string> args;
        HoverStyle hover;
        int fill_anim_ms;
        DragMode drag;
        int toast_after, toast_ms;
        bool cover_at_start;
        int cover_ms;
        CoverPlace cover_place;
    } cases[] = {
        {{}, HoverStyle::NONE, 0, DragMode::NONE, 0, 0, false, 0, CoverPlace::CANVAS},
        {{"--hover", "ghost"},
         HoverStyle::GHOST,
         0,
         DragMode::NONE,
         0,
         0,
         false,
         0,
         CoverPlace::CANVAS},
        {{"--hover=outline", "--fill-anim-ms", "120"},
         HoverStyle::OUTLINE,
         120,
         DragMode::NONE,
         0,
         0,
         false,
         0,
         CoverPlace::CANVAS},
        {{"--drag", "none"},
         HoverStyle::NONE,
         0,
         DragMode::NONE,
         0,
         0,
         false,
         0,
         CoverPlace::CANVAS},
        {{"--drag", "paints"},
         HoverStyle::NONE,
         0,
         DragMode::PAINTS,
         0,
         0,
         false,
         0,
         CoverPlace::CANVAS},
        {{"--drag=lines"},
         HoverStyle::NONE,
         0,
         DragMode::LINES,
         0,
         0,
         false,
         0,
         CoverPlace::CANVAS},
        {{"--drag", "pans", "--cell", "14"},
         HoverStyle::NONE,
         0,
         DragMode::PANS,
         0,
         0,
         false,
         0,
         CoverPlace::CANVAS},
        // A toast for 5 s unless told otherwise.
        {{"--toast-after", "30"},
         HoverStyle::NONE,
         0,
         DragMode::NONE,
         30,
         5000,
         false,
         0,
         CoverPlace::CANVAS},
        {{"--toast-after=1", "--toast-ms", "800"},
         HoverStyle::NONE,
         0,
         DragMode::NONE,
         1,
         800,
         false,
         0,
         CoverPlace::CANVAS},
        // A cover at the start takes the cover's time and place, 4 s over the canvas unless
        // told otherwise.
        {{"--cover-at-start"},
         HoverStyle::NONE,
         0,
         DragMode::NONE,
         0,
         0,
         true,
         4000,
         CoverPlace::CANVAS},
        {{"--cover-at-start", "--cover-ms", "9000", "--cover", "panel"},
         HoverStyle::NONE,
         0,
         DragMode::NONE,
         0,
         0,
         true,
         9000,
         CoverPlace::PANEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : c.args.front());
        const GameLayout l = make_layout(parse_demo_game_args(c.args).layout);
        EXPECT_EQ(l.hover, c.hover);
        EXPECT_EQ(l.fill_anim_ms, c.fill_anim_ms);
        EXPECT_EQ(l.drag, c.drag);
        EXPECT_EQ(l.toast_after_paints, c.toast_after);
        EXPECT_EQ(l.toast_ms, c.toast_ms);
        EXPECT_EQ(l.cover_at_start, c.cover_at_start);
        // A cover at the start and a cover after some paints are separate triggers, so this stays
        // 0 even in the rows that show a cover.
        EXPECT_EQ(l.cover_after_paints, 0);
        EXPECT_EQ(l.cover_ms, c.cover_ms);
        EXPECT_EQ(l.cover_place, c.cover_place);
        const GameModel game(shipped(), l);
        // Asks a fresh model at time 0, before any paint or input, so the cover can come from
        // nothing but the start option.
        EXPECT_EQ(game.cover_rect(0).has_value(), c.cover_at_start);
    }
}

TEST(DemoGameLayout, ShortPanelLeavesTheScrollPointBelowTheList) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--short-panel"},
                                               {"--short-panel", "--full-hd"},
                                               {"--short-panel", "--cell=14"},
                                               {"--short-panel", "--swatch=40", "--full-hd"}}) {
        SCOPED_TRACE(args.back());
        const GameModel game(shipped(), make_layout(parse_demo_game_args(args).layout));
        const GameLayout& l = game.layout();
        const GameRect panel = game.panel_rect();
        EXPECT_LT(game.list_viewport().h, game.canvas_rect().h);
        // The scroll point lies at 60 percent of the window's height. It must be at or under the
        // panel's lower edge, which is the situation the short list is meant to produce.
        EXPECT_GE(l.window_h * 6 / 10, panel.y + panel.h);
        const int x = l.window_w * 8 / 10;
        // Across the window, the point at 80 percent of the width must still fall within the
        // panel's columns, so that it misses the list by height alone.
        EXPECT_TRUE(x >= panel.x && x < panel.x + panel.w);
        const BgrImage img = game.render(0);
        PaletteScanner scanner(shipped(), Region{0, 0, img.width, img.height});
        // The list must stay usable although it is short: the scanner has to recognise at least
        // eight swatches in it and work out the panel's rectangle.
        EXPECT_GE(scanner.scan(img).size(), 8u);
        EXPECT_TRUE(scanner.panel_rect().has_value());
    }
}

TEST(DemoGameArgs, RefusesBadInputWithAMessageNamingTheProblem) {
    struct Case {
        std::vector<std::string> args;
        const char* message_part;
    };
    // The quoted value shows how the text was split. "1,2,3" is cut at its first comma, so the
    // complaint names the rest, "2,3". In "3,4/24,0" only the number outside 0 to 23 is named, and
    // "3,4/" leaves an empty last cell.
    const Case cases[] = {
        {{"--cell", "5"}, "--cell 的值“5”无效：应为 6 到 60 之间的整数"},
        {{"--cell", "12px"}, "--cell 的值“12px”无效"},
        {{"--swatch=500"}, "--swatch 的值“500”无效"},
        {{"--rows", "nan"}, "--rows 的值“nan”无效"},
        {{"--rows", "1"}, "--rows 的值“1”无效"},
        {{"--pos", "100"}, "应写成 X,Y"},
        {{"--pos", "1,2,3"}, "--pos 的值“2,3”无效"},
        {{"--notch-px"}, "--notch-px 缺少取值"},
        {{"--state", "--full-hd"}, "--state 缺少取值"},
        {{"--state="}, "--state 需要一个文件名"},
        {{"--zoom", "2"}, "未知选项 --zoom"},
        {{"-z"}, "未知选项 -z"},
        {{"picture.png"}, "多余的参数“picture.png”"},
        {{"--cell", "10", "--cell=12"}, "--cell 只能给出一次"},
        {{"--full-hd=yes"}, "--full-hd 不带取值"},
        {{"--lose-cell-press", "0"}, "--lose-cell-press 的值“0”无效：应为 1 到 1000 之间的整数"},
        {{"--lose-swatch-press=x"}, "--lose-swatch-press 的值“x”无效"},
        {{"--select-latency", "-5"}, "--select-latency 的值“-5”无效"},
        {{"--dead-cells", "3"}, "--dead-cells 的值“3”无效：每个格子应写成 行,列"},
        {{"--dead-cells", "3,4/24,0"}, "--dead-cells 的值“24”无效：应为 0 到 23"},
        {{"--dead-cells", "3,4/"}, "--dead-cells 的值“”无效"},
        {{"--selected-ring=1"}, "--selected-ring 不带取值"},
        {{"--swatch-style", "glossy"},
         "--swatch-style 的值“glossy”无效：应为 flat、shaded 或 textured"},
        {{"--swatch-levels", "0"}, "--swatch-levels 的值“0”无效：应为 1 到 40 之间的整数"},
        {{"--min-press-ms", "2001"}, "--min-press-ms 的值“2001”无效：应为 0 到 2000 之间的整数"},
        {{"--min-release-ms", "-1"}, "--min-release-ms 的值“-1”无效"},
        {{"--move-after", "0"}, "--move-after 的值“0”无效：应为 1 到 576 之间的整数"},
        {{"--move-by", "40"}, "--move-by 的值“40”无效：应写成 X,Y"},
        {{"--cover-after", "577"}, "--cover-after 的值“577”无效"},
        {{"--cover-ms", "0"}, "--cover-ms 的值“0”无效"},
        {{"--cover", "palette"}, "--cover 的值“palette”无效：应为 canvas、panel 或 both"},
        {{"--plan="}, "--plan 需要一个文件名"},
        {{"--hover", "glow"},
         "--hover 的值“glow”无效：应为 ghost、outline、darker、lighter、dot、cross、square 或 "
         "grow"},
        {{"--hover"}, "--hover 缺少取值"},
        {{"--fill-anim-ms", "0"}, "--fill-anim-ms 的值“0”无效：应为 1 到 10000 之间的整数"},
        {{"--fill-anim-ms=10001"}, "--fill-anim-ms 的值“10001”无效"},
        {{"--toast-after", "0"}, "--toast-after 的值“0”无效：应为 1 到 576 之间的整数"},
        {{"--toast-ms", "600001"}, "--toast-ms 的值“600001”无效"},
        {{"--cover-at-start=yes"}, "--cover-at-start 不带取值"},
        {{"--cover-style", "popup"}, "--cover-style 的值“popup”无效：应为 window、dialog"},
        {{"--cover-colour", "1,2"}, "--cover-colour 的值“1,2”无效：应写成 R,G,B"},
        {{"--hover-colour", "1,2,300"}, "--hover-colour 的值“300”无效：应为 0 到 255"},
        {{"--hover-pct", "0"}, "--hover-pct 的值“0”无效：应为 1 到 100"},
        {{"--fill-style", "spin"}, "--fill-style 的值“spin”无效：应为 fade、wipe-left"},
        {{"--lose-one-in", "0"}, "--lose-one-in 的值“0”无效"},
        {{"--personality", "-1"}, "--personality 的值“-1”无效：应为 0 到 2147483647"},
        {{"--drag", "strokes"}, "--drag 的值“strokes”无效：应为 none、paints、lines 或 pans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        try {
            parse_demo_game_args(c.args);
            // Records the failure and goes on, where FAIL() would return and leave the later rows
            // untested. Another exception type is not caught here and ends the test.
            ADD_FAILURE() << "accepted";
        } catch (const DemoGameArgsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

TEST(DemoGameLayout, WithoutSizeChangesTheBaseLayoutIsKept) {
    LayoutRequest r;
    r.notch_px = 8;
    r.settle_ms = 120;
    const GameLayout l = make_layout(r);
    // A default layout with just the two requested values changed, so the comparisons of window,
    // canvas and panel show that the geometry was not worked out anew.
    GameLayout expected;
    expected.notch_px = 8;
    expected.settle_ms = 120;
    EXPECT_EQ(l.window_w, expected.window_w);
    EXPECT_EQ(l.canvas_x, expected.canvas_x);
    EXPECT_EQ(l.panel_x, expected.panel_x);
    EXPECT_EQ(l.notch_px, 8);
    EXPECT_EQ(l.settle_ms, 120);
    // Reuses the same request, so the only new influence on the window's width is the choice of
    // base layout.
    r.full_hd = true;
    EXPECT_EQ(make_layout(r).window_w, GameLayout::full_hd().window_w);
}

// Every layout the options can make must be one Morvane can paint with a game area of the
// whole window: the canvas found with its cells, the list's swatches recognised, the scroll
// point over the list and not over the canvas.
TEST(DemoGameLayout, RearrangedLayoutsAreReadableByTheDetection) {
    struct Case {
        const char* name;
        LayoutRequest r;
    };
    // An empty optional means the size was not given, and the base layout's own value is kept.
    // That differs from passing a number, even one equal to the default.
    const auto req = [](std::optional<int> cell, std::optional<int> swatch,
                        std::optional<double> rows, bool full_hd = false) {
        LayoutRequest r;
        r.cell_px = cell;
        r.swatch_px = swatch;
        r.visible_rows = rows;
        r.full_hd = full_hd;
        return r;
    };
    const Case cases[] = {
        {"small", req(14, 24, 8)},
        {"tiny cells, big swatches", req(8, 60, 5)},
        {"large cells, short list", req(40, 30, 3)},
        {"full HD, small swatches", req(std::nullopt, 20, 12, true)},
        {"only rows", req(std::nullopt, std::nullopt, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GameLayout l = make_layout(c.r);
        const GameModel model(shipped(), l);
        const Region roi{0, 0, l.window_w, l.window_h};
        const BgrImage frame = model.render(0);

        const auto grid = locate_grid(frame, roi);
        // Asserted and not merely expected, because the lines below read through the optional.
        ASSERT_TRUE(grid);
        EXPECT_NEAR(grid->cell_w, l.cell_w, 0.5);
        EXPECT_NEAR(grid->cell_h, l.cell_h, 0.5);
        // Every cell centre the worker would click lies inside that cell.
        for (const auto& [row, col] : {std::pair{0, 0}, {0, 23}, {23, 0}, {23, 23}, {11, 12}}) {
            // The centre comes from the picture and the rectangle from the model, so this compares
            // what was detected with where a click would land. Four corners and one inner cell are
            // enough to show an error in spacing that adds up across the 24 cells.
            const GridPoint p = grid->cell_center(row, col);
            const GameRect cell = model.cell_rect(row, col);
            EXPECT_TRUE(cell.contains(int(p.x), int(p.y))) << row << "," << col;
        }

        PaletteScanner scanner(shipped(), roi);
        const VisibleSwatches seen = scanner.scan(frame);
        int fully_visible = 0;
        for (int i = 0; i < model.palette_size(); ++i) {
            // The call's result counts as 0 or 1, so the sum is the number of swatches shown in
            // full.
            fully_visible += model.swatch_fully_visible(i, 0);
        }
        EXPECT_GE(int(seen.size()), 8);
        // Equality in both directions: each full swatch has to be recognised, and one cut by the
        // list's edge must not be counted.
        EXPECT_EQ(int(seen.size()), fully_visible);
        EXPECT_TRUE(seen.contains(0));

        // The scroll point as fractions of the window: in a 1280 by 800 window it is (1024, 480).
        // A notch sent there has to reach the list, so it may not fall on the canvas.
        const int sx = int(l.window_w * 0.8), sy = int(l.window_h * 0.6);
        EXPECT_TRUE(model.list_viewport().contains(sx, sy)) << sx << "," << sy;
        EXPECT_FALSE(model.canvas_rect().contains(sx, sy));
        // Limits the frame line to 0.6 percent of the canvas width, so at most 3 pixels for a
        // canvas of 500.
        EXPECT_LE(l.frame_px, 0.006 * model.canvas_rect().w);
    }
}

TEST(DemoGameLayout, SizesMorvaneCouldNotReadAreRefused) {
    // Takes plain numbers, unlike the helper of the same name in the test before, so all three
    // sizes are set and the failure text can read them through the optionals.
    const auto req = [](int cell, int swatch, double rows) {
        LayoutRequest r;
        r.cell_px = cell;
        r.swatch_px = swatch;
        r.visible_rows = rows;
        return r;
    };
    // A white swatch as large as the canvas, and a canvas lost beside a tall list.
    for (const LayoutRequest& r : {req(6, 120, 4), req(6, 60, 30)}) {
        try {
            make_layout(r);
            ADD_FAILURE() << "accepted " << *r.cell_px << " " << *r.swatch_px;
        } catch (const DemoGameArgsError& e) {
            // Both cases end in the same complaint, that the canvas is too small, although one has
            // oversized swatches and the other a list that is very tall.
            EXPECT_NE(std::string(e.what()).find("画布太小"), std::string::npos) << e.what();
        }
    }
}

TEST(DemoGameLayout, FaultsThatCannotBeMadeAreRefused) {
    // Each option here is well formed by itself; the fault lies in the combination, or in a
    // partner that is missing. The order of the arguments therefore does not matter to what is
    // being tested.
    const struct {
        std::vector<std::string> args;
        const char* message_part;
    } cases[] = {
        {{"--short-panel", "--rows", "5"}, "--short-panel 与 --rows 不能同时使用"},
        {{"--selected-ring", "--swatch", "16"}, "--selected-ring 需要色块边长至少 17 像素"},
        {{"--swatch-levels", "5"}, "--swatch-levels 只能与 --swatch-style shaded 或 textured 同用"},
        {{"--swatch-style=flat", "--swatch-levels", "5"}, "--swatch-levels 只能与"},
        {{"--move-after", "10"}, "--move-after 与 --move-by 要一起给出"},
        {{"--move-by", "40,20"}, "--move-after 与 --move-by 要一起给出"},
        {{"--cover-ms", "100"},
         "--cover-ms 和 --cover 需要与 --cover-after 或 --cover-at-start 同用"},
        {{"--cover", "panel"},
         "--cover-ms 和 --cover 需要与 --cover-after 或 --cover-at-start 同用"},
        {{"--toast-ms", "100"}, "--toast-ms 需要与 --toast-after 同用"},
        {{"--cover-style", "banner"}, "--cover-style 和 --cover-colour 需要与 --cover-after"},
        {{"--cover-at-start", "--cover-colour", "1,2,3"},
         "--cover-colour 只能与 --cover-style dialog 同用"},
        {{"--hover-pct", "30"}, "需要与 --hover 同用"},
        {{"--hover", "dot", "--hover-pct", "30"}, "--hover-pct 只能与 --hover ghost"},
        {{"--hover", "ghost", "--hover-px", "3"}, "--hover-px 只能与 --hover outline"},
        {{"--hover", "dot", "--hover-colour", "1,2,3"}, "--hover-colour 只能与 --hover outline"},
        {{"--fill-style", "iris"}, "--fill-style 需要与 --fill-anim-ms 同用"},
        {{"--lose-seed", "3"}, "--lose-seed 需要与 --lose-one-in 同用"},
        {{"--personality", "3", "--hover", "dot"}, "--personality 不能与 --hover"},
        {{"--personality", "3", "--cover-at-start"}, "--personality 不能与"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message_part);
        try {
            // Parsing and layout share the try block, so the refusal may come from either step as
            // long as it is a DemoGameArgsError with the right text.
            make_layout(parse_demo_game_args(c.args).layout);
            ADD_FAILURE() << "accepted";
        } catch (const DemoGameArgsError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

TEST(EventClock, EventsKeepTheirOwnTimesAcrossLateDeliveryAndWrap) {
    EventClock clock;
    // Stamped 1000 and 1050, both delivered together at local 9000: still 50 ms apart.
    EXPECT_EQ(clock.on_event(1000, 9000), 1000);
    EXPECT_EQ(clock.on_event(1050, 9000), 1050);
    // The 32-bit server clock wraps; time goes on.
    EventClock wrapping;
    // 20 ms before the 32-bit counter returns to 0, at 4294967276.
    const std::uint64_t near_end = (std::uint64_t(1) << 32) - 20;
    EXPECT_EQ(wrapping.on_event(near_end, 500), std::int64_t(near_end));
    // The stamp drops from 4294967276 to 30, which is read as one wrap: 2^32 + 30 is 50 ms after
    // the previous event, the same as the 50 ms between local times 500 and 550.
    EXPECT_EQ(wrapping.on_event(30, 550), std::int64_t(1) << 32 | 30);
}

TEST(EventClock, FramesFollowTheLeastDeliveryLagSeen) {
    EventClock clock;
    EXPECT_EQ(clock.now(123), 123);  // nothing seen yet: the local clock
    clock.on_event(1000, 9040);      // delivered 40 ms late, or the clocks differ by 8040
    // Local time minus the smallest lag seen so far: 9100 - 8040 = 1060.
    EXPECT_EQ(clock.now(9100), 1060);
    clock.on_event(1100, 9110);  // a quicker delivery: the lag is at most 8010
    // The second event arrived after a lag of 8010, smaller than before, so 9200 - 8010 = 1190. A
    // lag can only shrink, since a slow delivery says nothing about the difference between the
    // clocks.
    EXPECT_EQ(clock.now(9200), 1190);
    // Never before the last event, so an animation it started does not run backwards.
    clock.on_event(2000, 9500);
    // The event at 2000 cuts the lag to 7500. Local 9400 would then give 1900, before that event,
    // so the result is held at 2000. With the same lag, the unstamped event at local 10000 below
    // becomes 2500.
    EXPECT_EQ(clock.now(9400), 2000);
    // A made-up event without a stamp happens now.
    EXPECT_EQ(clock.on_event(0, 10000), 2500);
}

TEST(GameStateFile, RoundTripsEveryField) {
    // The counters get different values, so two keys swapped in the writer or the reader show up
    // as wrong numbers. A new field should likewise get a value that no other one has.
    GameState s;
    s.window = GameState::Rect{-1900, 40, 1280, 800};
    s.canvas[0] = 5;
    // The last of the 576 cells. They are stored row by row, 24 to a row, so 23 * 24 + 23 = 575 is
    // what cell(23, 23) reads back.
    s.canvas[575] = 99;
    s.painted_cells = 2;
    s.missed_clicks = 1;
    s.canvas_wheel_notches = 3;
    s.swatch_clicks = 4;
    s.cell_clicks = 6;
    s.short_presses = 7;
    // One time lies just below 2^32 and the other just above, so storing them in 32 bits would
    // damage the second.
    s.click_times_ms = {4294967290LL, 4294967310LL};
    s.cover_presses = 8;
    s.early_presses = 9;
    s.stray_presses = 10;
    s.window_moved = true;
    s.off_plan_paints = 11;
    s.off_plan_paints_after_move = 1;
    s.toast_presses = 12;
    s.drag_strokes = 13;
    s.drag_paints = 14;
    s.pans = 15;
    s.board_shift = {-16, 17};
    s.hover_changes = 18;
    const std::string text = s.to_json_text();
    const GameState back = GameState::from_json_text(text);
    EXPECT_EQ(back.window, s.window);
    EXPECT_EQ(back.canvas, s.canvas);
    EXPECT_EQ(back.cell(23, 23), 99);
    EXPECT_EQ(back.cell(0, 1), GameState::UNPAINTED);
    EXPECT_EQ(back.painted_cells, 2);
    EXPECT_EQ(back.missed_clicks, 1);
    EXPECT_EQ(back.canvas_wheel_notches, 3);
    EXPECT_EQ(back.swatch_clicks, 4);
    EXPECT_EQ(back.cell_clicks, 6);
    EXPECT_EQ(back.short_presses, 7);
    EXPECT_EQ(back.click_times_ms, s.click_times_ms);
    EXPECT_EQ(back.cover_presses, 8);
    EXPECT_EQ(back.early_presses, 9);
    EXPECT_EQ(back.stray_presses, 10);
    EXPECT_TRUE(back.window_moved);
    EXPECT_EQ(back.off_plan_paints, 11);
    EXPECT_EQ(back.off_plan_paints_after_move, 1);
    EXPECT_EQ(back.toast_presses, 12);
    EXPECT_EQ(back.drag_strokes, 13);
    EXPECT_EQ(back.drag_paints, 14);
    EXPECT_EQ(back.pans, 15);
    EXPECT_EQ(back.board_shift, std::make_pair(-16, 17));
    EXPECT_EQ(back.hover_changes, 18);
    // A file written before these keys existed reads them as nothing happened.
    const std::size_t newer = text.find(",\n  \"toast_presses\"");
    // The cut drops everything from toast_presses on, and the braces added below make the text
    // valid again. This relies on that key being written first among the newer ones, with
    // off_plan_paints before it.
    ASSERT_NE(newer, std::string::npos) << text;
    const GameState older = GameState::from_json_text(text.substr(0, newer) + "\n}\n");
    EXPECT_EQ(older.off_plan_paints, 11);
    // One sum stands for five checks: the counts do not go below 0, so the total is 0 only when
    // each of them is.
    EXPECT_EQ(older.toast_presses + older.drag_strokes + older.drag_paints + older.pans +
                  older.hover_changes,
              0);
    EXPECT_EQ(older.board_shift, std::make_pair(0, 0));
    // Without a plan the off-plan counts are null, not 0.
    const GameState none = GameState::from_json_text(GameState{}.to_json_text());
    // Empty optionals keep "no plan was given" apart from "a plan was given and nothing strayed
    // from it", which would read as 0.
    EXPECT_FALSE(none.off_plan_paints);
    EXPECT_FALSE(none.off_plan_paints_after_move);
    EXPECT_NE(GameState{}.to_json_text().find("\"off_plan_paints\": null"), std::string::npos);
    // Unpainted cells are null, one canvas row per line.
    EXPECT_NE(text.find("\n    [5,null,"), std::string::npos) << text;
    EXPECT_FALSE(GameState::from_json_text(GameState{}.to_json_text()).window);
}

TEST(GameStateFile, ReadingAPartOrAnotherFileGivesNothing) {
    TempDir dir;
    const auto path = dir.path() / "state.json";
    EXPECT_FALSE(GameState::read(path));
    const std::string whole = GameState{}.to_json_text();
    // Three kinds of failure: JSON broken off halfway, valid JSON of the wrong type, and an object
    // whose canvas has the wrong size. A reader that catches the file half written gets nothing,
    // not a partial state.
    for (const std::string& text : {whole.substr(0, whole.size() / 2), std::string("[]"),
                                    std::string(R"({"window": null, "canvas": [[1]]})")}) {
        write_file(path, text);
        EXPECT_FALSE(GameState::read(path)) << text;
    }
    // The same path and the same text in full, which shows that the refusals above came from the
    // content and not from the file's place.
    write_file(path, whole);
    EXPECT_TRUE(GameState::read(path));
}

TEST(GamePlanFile, ReadsTheCanvasOfAPlanOrAStateFile) {
    TempDir dir;
    const auto path = dir.path() / "plan.json";
    GamePlan plan;
    // Needed before single cells are set, because 0 is a palette index and not an empty cell.
    plan.fill(GameState::UNPAINTED);
    plan[0] = 5;
    // Row 7, column 3, at index 171. A cell inside the grid, off its diagonal, would land
    // elsewhere if rows and columns were swapped.
    plan[24 * 7 + 3] = 80;
    write_file(path, plan_json_text(plan));
    EXPECT_EQ(read_plan_file(path), plan);
    // A state file is a plan of what it shows.
    GameState s;
    s.canvas = plan;
    write_file(path, s.to_json_text());
    EXPECT_EQ(read_plan_file(path), plan);
    // So is the array of rows by itself.
    std::string rows = plan_json_text(plan);
    // Keeps the text from the first opening bracket to the last closing one, which strips the
    // object and the key around the array of rows.
    rows = rows.substr(rows.find('['));
    rows = rows.substr(0, rows.rfind(']') + 1);
    write_file(path, rows);
    EXPECT_EQ(read_plan_file(path), plan);
}

TEST(GamePlanFile, RefusesWhatIsNotAPlanSayingWhy) {
    TempDir dir;
    const auto path = dir.path() / "plan.json";
    // Unlike GameState::read, which returns nothing for a missing file, the plan reader throws,
    // and its message has to state the reason.
    try {
        read_plan_file(path);
        ADD_FAILURE() << "a missing file accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("无法打开计划文件"), std::string::npos) << e.what();
    }
    GamePlan plan;
    plan.fill(GameState::UNPAINTED);
    std::string good = plan_json_text(plan);
    // Changes only the first match in a plan that is empty throughout, so every edit lands in the
    // first cell. Removing one "null," leaves the first row with 23 cells. The messages count rows
    // and cells from 1.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const struct {
        std::string text;
        const char* message_part;
    } cases[] = {
        {"{\"canvas\": ", "计划文件不是 JSON"},
        {"{\"cells\": []}", "计划文件缺少 canvas"},
        {"[[1, 2]]", "计划文件的 canvas 不是 24 行"},
        {replaced("null,", ""), "计划文件的 canvas 第 1 行不是 24 格"},
        {replaced("null,", "\"red\","), "计划文件的 canvas 第 1 行第 1 格不是色板序号或 null"},
        {replaced("null,", "-2,"), "第 1 行第 1 格不是色板序号或 null"},
        {replaced("null,", "1.5,"), "第 1 行第 1 格不是色板序号或 null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message_part);
        write_file(path, c.text);
        try {
            read_plan_file(path);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
        }
    }
}

// The window hands the model every pointer motion and the pointer's leaving, with the events'
// own times, and a cover there at the start lasts its time from the window's opening in that
// timeline.
TEST(DemoGameWindow, PointerMotionsReachTheModelInTheEventsTimeline) {
    GameLayout layout;
    layout.hover = HoverStyle::GHOST;
    layout.drag = DragMode::LINES;
    layout.cover_at_start = true;
    layout.cover_ms = 3000;
    DemoGameWindow window(GameModel(shipped(), layout), std::nullopt);
    // A reference to the model the window itself updates, so each check below sees the effect of
    // the events sent before it. It is valid only as long as the window exists.
    const GameModel& game = window.model();
    // Before any event, the window's own clock: the cover shows from its start.
    EXPECT_TRUE(game.cover_rect(0));
    // Sends an event to the centre of a rectangle with the given stamp. The delivery is
    // synchronous, so the model can be checked on the next line. A press reports the left button
    // as held and a release reports none, as Qt does; a motion sent this way has no button held
    // and therefore cannot continue a drag.
    const auto send = [&](QEvent::Type type, const GameRect& at, std::uint64_t stamp) {
        const QPointF p(at.x + at.w / 2, at.y + at.h / 2);
        QMouseEvent e(type, p, window.mapToGlobal(p),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        e.setTimestamp(stamp);
        QCoreApplication::sendEvent(&window, &e);
    };
    const std::uint64_t T = 100000;  // the display server's clock
    send(QEvent::MouseMove, game.cell_interior(2, 2), T);
    // Entering a cell from nowhere counts as one hover change.
    EXPECT_EQ(game.hover_changes(), 1);
    ASSERT_TRUE(game.pointer());
    // Now in the server's timeline: opened less than 3 s before this event, the cover is
    // there at it and gone 3 s after it.
    EXPECT_TRUE(game.cover_rect(std::int64_t(T)));
    EXPECT_FALSE(game.cover_rect(std::int64_t(T) + 3000));

    // A swatch clicked, then a drag along row 2 from (2, 2) to (2, 5), a frame a step.
    const GameRect swatch = *game.swatch_visible_rect(9, 0);
    send(QEvent::MouseMove, swatch, T + 100);
    // The button is held for 40 ms here, which this layout accepts as a click and not as a short
    // press: swatch_clicks is 1 at the end.
    send(QEvent::MouseButtonPress, swatch, T + 110);
    send(QEvent::MouseButtonRelease, swatch, T + 150);
    send(QEvent::MouseMove, game.cell_interior(2, 2), T + 300);
    send(QEvent::MouseButtonPress, game.cell_interior(2, 2), T + 310);
    const GameRect end = game.cell_interior(2, 5);
    // Built by hand because the left button must be reported as held during the motion. It jumps
    // from column 2 straight to column 5 in one event, so columns 3 and 4 are painted only if the
    // model fills in the line between the two points.
    QMouseEvent drag(QEvent::MouseMove, QPointF(end.x + end.w / 2, end.y + end.h / 2),
                     window.mapToGlobal(QPointF(end.x + end.w / 2, end.y + end.h / 2)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    drag.setTimestamp(T + 330);
    QCoreApplication::sendEvent(&window, &drag);
    send(QEvent::MouseButtonRelease, end, T + 350);
    for (int col = 2; col <= 5; ++col) {
        EXPECT_EQ(game.cell(2, col), 9) << col;
    }
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&window, &leave);
    // Leaving has to clear the pointer; otherwise the hover effect would stay on the last cell
    // after the pointer has gone.
    EXPECT_FALSE(game.pointer());

    const GameState s = window.state();
    // One stroke that painted four cells, columns 2 to 5. The press that began it is not counted
    // as a cell click as well, which is why cell_clicks stays at 0 below.
    EXPECT_EQ(s.drag_strokes, 1);
    EXPECT_EQ(s.drag_paints, 4);
    EXPECT_EQ(s.swatch_clicks, 1);
    EXPECT_EQ(s.cell_clicks, 0);
    EXPECT_EQ(s.hover_changes, game.hover_changes());
    EXPECT_GE(s.hover_changes, 4);  // a cell, the swatch, a cell, off the window
    EXPECT_EQ(s.pans, 0);
}

}  // namespace

namespace {

// Splits at single spaces. When no space is left, the search result is clamped to the text's
// length: for "--hover dot", of 11 characters, the ends are 7 and 11, and the next start of 12
// stops the loop. Two spaces in a row would give an empty word, so the text must use one between
// words.
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

// What the game prints for a personality is a command line that gives the same game, and
// --personality gives it too.
TEST(DemoGamePersonality, PrintedOptionsAndTheSeedGiveTheSameStyles) {
    // Compares the styles only, not the geometry, so it also holds between layouts of different
    // sizes. A new style that a personality can set has to be added here to be covered.
    const auto same_styles = [](const GameLayout& a, const GameLayout& b) {
        EXPECT_EQ(a.hover, b.hover);
        EXPECT_EQ(a.hover_pct, b.hover_pct);
        EXPECT_EQ(a.hover_px, b.hover_px);
        EXPECT_EQ(a.hover_rgb, b.hover_rgb);
        EXPECT_EQ(a.cover_style, b.cover_style);
        EXPECT_EQ(a.cover_place, b.cover_place);
        EXPECT_EQ(a.cover_at_start, b.cover_at_start);
        EXPECT_EQ(a.cover_after_paints, b.cover_after_paints);
        EXPECT_EQ(a.cover_ms, b.cover_ms);
        // The colour belongs to the dialog style alone, and --cover-colour is refused with the
        // others, so for those the printed options cannot carry it and a difference means nothing.
        if (a.cover_style == CoverStyle::DIALOG) {
            EXPECT_EQ(a.cover_rgb, b.cover_rgb);
        }
        EXPECT_EQ(a.fill_anim_ms, b.fill_anim_ms);
        EXPECT_EQ(a.fill_style, b.fill_style);
        EXPECT_EQ(a.drag, b.drag);
        EXPECT_EQ(a.lose_one_in, b.lose_one_in);
        // The seed matters only when presses are being lost; --lose-seed is refused without
        // --lose-one-in, so it cannot appear in the printed options otherwise.
        if (a.lose_one_in > 0) {
            EXPECT_EQ(a.lose_seed, b.lose_seed);
        }
    };
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        const Personality p = make_personality(seed);
        SCOPED_TRACE(std::to_string(seed) + ": " + p.options);
        // First way back: the printed options, split into words and parsed like a command line.
        // The second is the seed alone. Both must lead to the layout the personality was made
        // with.
        same_styles(make_layout(parse_demo_game_args(words(p.options)).layout), p.layout);
        same_styles(
            make_layout(parse_demo_game_args({"--personality", std::to_string(seed)}).layout),
            p.layout);
    }
    // Over a rearranged layout the styles come on top of its geometry.
    const GameLayout big =
        make_layout(parse_demo_game_args({"--personality", "5", "--cell", "30"}).layout);
    // The requested cell size has to survive, since a personality may change the behaviour but not
    // the dimensions.
    EXPECT_EQ(big.cell_w, 30);
    // The layout is passed in as the base, because sizes given in pixels can depend on the cells
    // they are drawn in.
    same_styles(big, make_personality(5, big).layout);
    // The plain options give the styles the issue's cases need.
    const GameLayout dialog = make_layout(
        parse_demo_game_args({"--cover-style", "dialog", "--cover-at-start", "--cover-ms", "6000"})
            .layout);
    EXPECT_EQ(dialog.cover_style, CoverStyle::DIALOG);
    EXPECT_TRUE(dialog.cover_at_start);
    const GameLayout dot = make_layout(parse_demo_game_args({"--hover", "dot"}).layout);
    // Without a size of its own the dot takes two fifths of the cell's width, in whole pixels: a
    // 20-pixel cell would get a dot of 8.
    EXPECT_EQ(dot.hover_px, dot.cell_w * 2 / 5);
}
