// Runs on the simulated desktop against games that fool a run whose conclusions rest on what the
// practice game happens to draw: a window over the canvas already there when the run starts, a
// preview under the pointer on a game where a drag paints only the pressed cell, and a toast
// over a stroke. Each conclusion must come from a contrast only its cause explains.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <functional>

#include "core/run/pace/press_pace.h"
#include "core/run/painter.h"
#include "core/run/stroke/stroke_painter.h"
#include "core/screen/grid_locator.h"
#include "core/screen/palette_scanner.h"
#include "painter_support.h"
#include "sim_desktop.h"
#include "sim_game.h"

namespace {

// Rows of one colour each, so that every colour has runs to probe a drag on and to stroke. The
// first colour probed is a light green (浅绿) whose blend half-way from the blank canvas reads
// within the colour threshold of the colour itself: a preview of it passes for a painted cell.
PaintPlan rows_plan() {
    constexpr int LIGHT_GREEN = 36;
    PaintPlan plan;
    for (int r = 0; r < 24; ++r) {
        const int idx = LIGHT_GREEN + (r * 7) % 60;
        for (int c = 0; c < 24; ++c) {
            plan[idx].push_back({r, c});
        }
    }
    return plan;
}

const char* const DRAG_PAINTS = "✓ 游戏支持拖动涂色";

TEST(PainterZooEyes, AWindowThereAtTheStartIsWaitedOutAndTheCanvasReadWhenItHasGone) {
    struct Cover {
        CoverStyle style;
        CoverPlace place;
    };
    // A banner over the canvas and the panel hides the canvas's grid: it cannot even be located
    // before the banner goes.
    const Cover covers[] = {{CoverStyle::WINDOW, CoverPlace::CANVAS},
                            {CoverStyle::DIALOG, CoverPlace::CANVAS},
                            {CoverStyle::NOTICE, CoverPlace::CANVAS},
                            {CoverStyle::TOAST, CoverPlace::CANVAS},
                            {CoverStyle::BANNER, CoverPlace::BOTH}};
    for (const Cover& cover : covers)
        for (int cover_ms : {4500, 6000}) {
            SCOPED_TRACE(cover_ms);
            SCOPED_TRACE(int(cover.style));
            GameLayout layout;
            layout.cover_at_start = true;
            layout.cover_style = cover.style;
            layout.cover_place = cover.place;
            layout.cover_ms = cover_ms;
            Game game(layout);
            const PaintPlan plan = whole_list_plan();
            // The countdown runs while the window is there.
            const Outcome out = game.run(plan, 3);
            ASSERT_EQ(out.ends, QStringList{"all"}) << out.text();
            game.expect_painted_as(plan);
            EXPECT_EQ(game.model->cover_presses(), 0);
            EXPECT_TRUE(out.logged_part("画布被遮挡")) << out.text();
        }
}

// What a game draws under the pointer or while a painted cell takes its colour, in styles the
// run was not tuned to: each ends with every cell right, nothing pressed twice for it, and
// no wait as for a cover.
TEST(PainterZooEyes, GamesThatDrawInOtherStylesArePaintedWithoutWaitingAsForACover) {
    struct Case {
        const char* name;
        std::function<void(GameLayout&)> game;
    };
    const Case cases[] = {
        {"a dot of the brush under the pointer",
         [](GameLayout& l) {
             l.hover = HoverStyle::DOT;
             l.hover_px = 6;
         }},
        {"the cell under the pointer 30 % darker",
         [](GameLayout& l) {
             l.hover = HoverStyle::DARKER;
             l.hover_pct = 30;
         }},
        {"a blend of 80 % toward the brush",
         [](GameLayout& l) {
             l.hover = HoverStyle::GHOST;
             l.hover_pct = 80;
         }},
        {"a wipe from the left over 150 ms",
         [](GameLayout& l) {
             l.fill_style = FillStyle::WIPE_LEFT;
             l.fill_anim_ms = 150;
         }},
        {"blinds over 150 ms",
         [](GameLayout& l) {
             l.fill_style = FillStyle::BLINDS;
             l.fill_anim_ms = 150;
         }},
    };
    const PaintPlan plan = whole_list_plan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameLayout layout;
        c.game(layout);
        Game game(layout);
        const Outcome out = game.run(plan);
        ASSERT_EQ(out.ends, QStringList{"all"}) << out.text();
        game.expect_painted_as(plan);
        EXPECT_FALSE(out.logged_part("被遮挡")) << out.text();
        EXPECT_FALSE(out.logged_part("重选颜色补点")) << out.text();
    }
}

// A preview under the pointer that blends the brush into the cell, on games whose drag paints
// only the pressed cell: what lies under the pointer after the drag is no painted cell.
TEST(PainterZooEyes, APreviewUnderThePointerDoesNotPassForADragThatPaints) {
    for (HoverStyle hover : {HoverStyle::GHOST, HoverStyle::OUTLINE}) {
        SCOPED_TRACE(int(hover));
        GameLayout layout;
        layout.hover = hover;
        layout.drag = DragMode::NONE;
        Game game(layout);
        const PaintPlan plan = rows_plan();
        const Outcome out = game.run(plan);
        ASSERT_EQ(out.ends, QStringList{"all"}) << out.text();
        game.expect_painted_as(plan);
        EXPECT_FALSE(out.logged_part(DRAG_PAINTS)) << out.text();
        EXPECT_TRUE(out.logged_part("游戏不支持拖动涂色")) << out.text();
        EXPECT_EQ(game.model->drag_paints(), 0);
    }
    // Where the drag does paint, the preview does not hide it.
    GameLayout layout;
    layout.hover = HoverStyle::GHOST;
    layout.drag = DragMode::PAINTS;
    Game game(layout);
    const PaintPlan plan = rows_plan();
    const Outcome out = game.run(plan);
    ASSERT_EQ(out.ends, QStringList{"all"}) << out.text();
    game.expect_painted_as(plan);
    EXPECT_TRUE(out.logged_part(DRAG_PAINTS)) << out.text();
}

// Cells a check finds under a toast were not missed by the game: the strokes keep their pace.
// A host for the stroke painter alone, on the simulated desktop: every look lets the press go
// ahead, and the game paints along drags.
class StrokeHost final : public StrokePainter::Host {
  public:
    explicit StrokeHost(const GridGeometry& grid) : grid_(grid) {}
    bool stopped() const override { return false; }
    void log(const QString& text) override { logs << text; }
    StrokePainter::Look look_cells(const std::vector<Cell>&) override {
        return StrokePainter::Look::PRESS;
    }
    void expect(const Cell&, int) override {}
    void pressed(const Cell&, int) override {}
    const GridGeometry& grid() const override { return grid_; }
    int hold_ms() const override { return PressPace::FRAME_MS; }
    int gap_ms() const override { return 0; }
    int presses_before_check() const override { return 8; }
    std::vector<Cell> click_cells(int, const std::vector<Cell>& cells, bool&) override {
        return cells;
    }
    bool relocate() override { return false; }
    bool panel_right_of_canvas() const override { return true; }
    void rest_pointer() override {}
    bool pointer_moved_by_hand() override { return false; }
    void taken_mid_stroke() override {}
    QStringList logs;

  private:
    GridGeometry grid_;
};

// Cells a check finds under a window (a toast over the rest of a stroke) or out of sight were
// not missed by the game: they neither slow the strokes nor count toward giving them up. Cells
// the game did miss on a clear canvas do both.
TEST(PainterZooEyes, OnlyCellsTheGameMissedTrainTheStrokePace) {
    GameLayout layout;
    layout.drag = DragMode::PAINTS;
    GameModel model(shipped(), layout);
    SimDesktop::Shared sim;
    sim.model = &model;
    sim.window_origin = {100, 50};
    SimDesktop desktop(sim);
    const Region roi{100, 50, layout.window_w, layout.window_h};
    const std::optional<GridGeometry> grid = locate_grid(desktop.grab(roi), roi);
    ASSERT_TRUE(grid);
    // A colour on the list's first screen, over the whole canvas.
    const int colour = 9;
    PaintPlan plan;
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            plan[colour].push_back({r, c});
        }
    }
    RunInputs in{plan, shipped(), roi, AppConfig{}};
    StrokeHost host(*grid);
    StrokePainter painter(in, host, desktop);
    const auto row_cells = [](int row, int from, int to) {
        std::vector<Cell> out;
        for (int c = from; c < to; ++c) {
            out.push_back({row, c});
        }
        return out;
    };
    PaletteScanner scanner(shipped(), roi, AppConfig{}.swatch_threshold);
    const VisibleSwatches visible = scanner.scan(desktop.grab(roi));
    const SwatchPoint* swatch = visible.find(colour);
    ASSERT_NE(swatch, nullptr);
    desktop.click(swatch->x, swatch->y, 2 * PressPace::FRAME_MS);
    bool moved = false;
    int took = 0, missed = 0;
    painter.paint(colour, row_cells(0, 0, 24), moved);
    painter.checked({}, {}, took, missed);
    ASSERT_EQ(painter.mode(), StrokePainter::Mode::STROKES) << host.logs.join("\n").toStdString();
    const int pace = painter.pace().point_ms();

    // Strokes whose second halves lay under a toast, over and over.
    for (int row = 1; row <= 6; ++row) {
        painter.paint(colour, row_cells(row, 0, 24), moved);
        took = 24 - 12;
        missed = 0;
        painter.checked({}, row_cells(row, 12, 24), took, missed);
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(took, 1);  // one stroke, one press, and it took
    }
    EXPECT_LE(painter.pace().point_ms(), pace) << host.logs.join("\n").toStdString();
    EXPECT_EQ(painter.mode(), StrokePainter::Mode::STROKES);

    // Strokes wholly out of sight tell nothing either.
    for (int row = 7; row <= 12; ++row) {
        painter.paint(colour, row_cells(row, 0, 24), moved);
        took = missed = 0;
        painter.checked({}, row_cells(row, 0, 24), took, missed);
        EXPECT_EQ(took + missed, 0);
    }
    EXPECT_EQ(painter.mode(), StrokePainter::Mode::STROKES);

    // The same cells missed on a clear canvas: the game skipped them, the strokes slow down.
    painter.paint(colour, row_cells(13, 0, 24), moved);
    took = 12;
    missed = 12;
    painter.checked(row_cells(13, 12, 24), {}, took, missed);
    EXPECT_GT(painter.pace().point_ms(), pace);
}

}  // namespace

namespace {

// A notice over the palette panel while the list goes past some colours hides their swatches:
// a pass that waited for a window is no proof that a colour it never saw is not in the list.
TEST(PainterZooEyes, ColoursAWindowOverThePanelHidFromAPassAreLookedForAgain) {
    const PaintPlan plan = whole_list_plan();
    // Gone before the list moves on, or there over more than one screen of it.
    for (int after : {150, 300, 450})
        for (int cover_ms : {3000, 8000}) {
            SCOPED_TRACE(cover_ms);
            SCOPED_TRACE(after);
            GameLayout layout;
            layout.cover_style = CoverStyle::NOTICE;
            layout.cover_place = CoverPlace::PANEL;
            layout.cover_after_paints = after;
            layout.cover_ms = cover_ms;
            Game game(layout);
            const Outcome out = game.run(plan);
            ASSERT_EQ(out.ends, QStringList{"all"}) << out.text();
            game.expect_painted_as(plan);
            EXPECT_EQ(game.model->cover_presses(), 0);
        }
}

}  // namespace
