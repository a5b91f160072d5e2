// The stand-in game's command line, layouts, input clock and state file.
#include <gtest/gtest.h>

#include <cmath>

#include "core/grid_locator.h"
#include "core/palette_scanner.h"
#include "demo_game_options.h"
#include "event_clock.h"
#include "game_model.h"
#include "game_state_file.h"
#include "test_support.h"

namespace {

const KnownPalette& shipped() {
    static const KnownPalette p = *KnownPalette::load(PALETTE_PATH);
    return p;
}

TEST(DemoGameArgs, ParsesEveryOptionInBothForms) {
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

    const GameLayout l = make_layout(o.layout);
    EXPECT_EQ(l.lose_every_nth_cell_press, 40);
    EXPECT_EQ(l.lose_every_nth_swatch_press, 10);
    EXPECT_EQ(l.select_latency_ms, 250);
    EXPECT_TRUE(l.selected_ring);
    EXPECT_EQ(l.dead_cells, dead);
    EXPECT_EQ(l.visible_rows, GameLayout::short_panel().visible_rows);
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
        SCOPED_TRACE(c.args.empty() ? "none" : c.args.back());
        const GameLayout l = make_layout(parse_demo_game_args(c.args).layout);
        EXPECT_EQ(l.swatch_style, c.style);
        EXPECT_EQ(l.shade_levels, c.shade_levels);
        EXPECT_EQ(l.texture_levels, c.texture_levels);
        EXPECT_NO_THROW(GameModel(shipped(), l));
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
        EXPECT_GE(l.window_h * 6 / 10, panel.y + panel.h);
        const int x = l.window_w * 8 / 10;
        EXPECT_TRUE(x >= panel.x && x < panel.x + panel.w);
        const BgrImage img = game.render(0);
        PaletteScanner scanner(shipped(), Region{0, 0, img.width, img.height});
        EXPECT_GE(scanner.scan(img).size(), 8u);
        EXPECT_TRUE(scanner.panel_rect().has_value());
    }
}

TEST(DemoGameArgs, RefusesBadInputWithAMessageNamingTheProblem) {
    struct Case {
        std::vector<std::string> args;
        const char* message_part;
    };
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        try {
            parse_demo_game_args(c.args);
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
    GameLayout expected;
    expected.notch_px = 8;
    expected.settle_ms = 120;
    EXPECT_EQ(l.window_w, expected.window_w);
    EXPECT_EQ(l.canvas_x, expected.canvas_x);
    EXPECT_EQ(l.panel_x, expected.panel_x);
    EXPECT_EQ(l.notch_px, 8);
    EXPECT_EQ(l.settle_ms, 120);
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
        ASSERT_TRUE(grid);
        EXPECT_NEAR(grid->cell_w, l.cell_w, 0.5);
        EXPECT_NEAR(grid->cell_h, l.cell_h, 0.5);
        // Every cell centre the worker would click lies inside that cell.
        for (const auto& [row, col] : {std::pair{0, 0}, {0, 23}, {23, 0}, {23, 23}, {11, 12}}) {
            const GridPoint p = grid->cell_center(row, col);
            const GameRect cell = model.cell_rect(row, col);
            EXPECT_TRUE(cell.contains(int(p.x), int(p.y))) << row << "," << col;
        }

        PaletteScanner scanner(shipped(), roi);
        const VisibleSwatches seen = scanner.scan(frame);
        int fully_visible = 0;
        for (int i = 0; i < model.palette_size(); ++i) {
            fully_visible += model.swatch_fully_visible(i, 0);
        }
        EXPECT_GE(int(seen.size()), 8);
        EXPECT_EQ(int(seen.size()), fully_visible);
        EXPECT_TRUE(seen.contains(0));

        const int sx = int(l.window_w * 0.8), sy = int(l.window_h * 0.6);
        EXPECT_TRUE(model.list_viewport().contains(sx, sy)) << sx << "," << sy;
        EXPECT_FALSE(model.canvas_rect().contains(sx, sy));
        EXPECT_LE(l.frame_px, 0.006 * model.canvas_rect().w);
    }
}

TEST(DemoGameLayout, SizesMorvaneCouldNotReadAreRefused) {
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
            EXPECT_NE(std::string(e.what()).find("画布太小"), std::string::npos) << e.what();
        }
    }
}

TEST(DemoGameLayout, FaultsThatCannotBeMadeAreRefused) {
    const struct {
        std::vector<std::string> args;
        const char* message_part;
    } cases[] = {
        {{"--short-panel", "--rows", "5"}, "--short-panel 与 --rows 不能同时使用"},
        {{"--selected-ring", "--swatch", "16"}, "--selected-ring 需要色块边长至少 17 像素"},
        {{"--swatch-levels", "5"}, "--swatch-levels 只能与 --swatch-style shaded 或 textured 同用"},
        {{"--swatch-style=flat", "--swatch-levels", "5"}, "--swatch-levels 只能与"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message_part);
        try {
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
    const std::uint64_t near_end = (std::uint64_t(1) << 32) - 20;
    EXPECT_EQ(wrapping.on_event(near_end, 500), std::int64_t(near_end));
    EXPECT_EQ(wrapping.on_event(30, 550), std::int64_t(1) << 32 | 30);
}

TEST(EventClock, FramesFollowTheLeastDeliveryLagSeen) {
    EventClock clock;
    EXPECT_EQ(clock.now(123), 123);  // nothing seen yet: the local clock
    clock.on_event(1000, 9040);      // delivered 40 ms late, or the clocks differ by 8040
    EXPECT_EQ(clock.now(9100), 1060);
    clock.on_event(1100, 9110);  // a quicker delivery: the lag is at most 8010
    EXPECT_EQ(clock.now(9200), 1190);
    // Never before the last event, so an animation it started does not run backwards.
    clock.on_event(2000, 9500);
    EXPECT_EQ(clock.now(9400), 2000);
    // A made-up event without a stamp happens now.
    EXPECT_EQ(clock.on_event(0, 10000), 2500);
}

TEST(GameStateFile, RoundTripsEveryField) {
    GameState s;
    s.window = GameState::Rect{-1900, 40, 1280, 800};
    s.canvas[0] = 5;
    s.canvas[575] = 99;
    s.painted_cells = 2;
    s.missed_clicks = 1;
    s.canvas_wheel_notches = 3;
    s.swatch_clicks = 4;
    s.cell_clicks = 6;
    s.short_presses = 7;
    s.click_times_ms = {4294967290LL, 4294967310LL};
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
    // Unpainted cells are null, one canvas row per line.
    EXPECT_NE(text.find("\n    [5,null,"), std::string::npos) << text;
    EXPECT_FALSE(GameState::from_json_text(GameState{}.to_json_text()).window);
}

TEST(GameStateFile, ReadingAPartOrAnotherFileGivesNothing) {
    TempDir dir;
    const auto path = dir.path() / "state.json";
    EXPECT_FALSE(GameState::read(path));
    const std::string whole = GameState{}.to_json_text();
    for (const std::string& text : {whole.substr(0, whole.size() / 2), std::string("[]"),
                                    std::string(R"({"window": null, "canvas": [[1]]})")}) {
        write_file(path, text);
        EXPECT_FALSE(GameState::read(path)) << text;
    }
    write_file(path, whole);
    EXPECT_TRUE(GameState::read(path));
}

}  // namespace
