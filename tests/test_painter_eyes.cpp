// Runs on the simulated desktop against games that draw things of their own (a preview of the
// brush under the pointer, a fade of every painted cell) and against windows over the canvas
// that read like a canvas (a white toast, a window there from the start).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <functional>

#include "core/run/pace/press_pace.h"
#include "core/run/painter.h"
#include "painter_support.h"
#include "sim_desktop.h"
#include "sim_game.h"

namespace {

struct EyesCase {
    const char* name;
    std::function<void(GameLayout&)> game;
    bool waits_for_a_cover;  // the run logs that it paused for a cover
    bool previews = false;   // the game draws under the pointer, and the run says it saw that
};

void PrintTo(const EyesCase& c, std::ostream* os) {
    *os << c.name;
}

const EyesCase EYES_CASES[] = {
    EyesCase{"HoverGhostLosingEvery29thCellPress",
             [](GameLayout& l) {
                 l.hover = HoverStyle::GHOST;
                 l.lose_every_nth_cell_press = 29;
             },
             false},
    EyesCase{"HoverOutline", [](GameLayout& l) { l.hover = HoverStyle::OUTLINE; }, false, true},
    EyesCase{"Fade120ms", [](GameLayout& l) { l.fill_anim_ms = 120; }, false},
    EyesCase{"FadeHoverAndLostPresses",
             [](GameLayout& l) {
                 l.fill_anim_ms = 120;
                 l.hover = HoverStyle::GHOST;
                 l.lose_every_nth_cell_press = 29;
                 l.lose_every_nth_swatch_press = 11;
             },
             false},
    EyesCase{"WhiteToastFor5s",
             [](GameLayout& l) {
                 l.toast_after_paints = 100;
                 l.toast_ms = 5000;
             },
             true},
    EyesCase{"WindowThereAtTheStart",
             [](GameLayout& l) {
                 l.cover_at_start = true;
                 l.cover_ms = 3000;
             },
             true}};

class PainterEyes : public ::testing::TestWithParam<EyesCase> {
  protected:
    static void paints_through(const EyesCase& c, DragMode drag, const PaintPlan& plan) {
        GameLayout layout;
        c.game(layout);
        layout.drag = drag;
        Game game(layout);
        const Outcome out = game.run(plan);
        ASSERT_EQ(out.ends, QStringList{"all"}) << out.logs.join("\n").toStdString();
        game.expect_painted_as(plan);
        EXPECT_LE(game.model->toast_presses(), 1);
        EXPECT_LE(game.model->cover_presses(), 1);
        // What the game draws itself is never waited for as a cover.
        EXPECT_EQ(out.logged_part("被遮挡"), c.waits_for_a_cover)
            << out.logs.join("\n").toStdString();
        // A preview is told where the case needs it learnt, and never where the game draws
        // nothing under the pointer; a faint one the run may meet only later.
        const bool told = out.logged_part("指针下的格子上画出预览");
        if (c.previews) {
            EXPECT_TRUE(told);
        }
        if (layout.hover == HoverStyle::NONE) {
            EXPECT_FALSE(told);
        }
        if (drag != DragMode::NONE) {
            EXPECT_GT(game.model->drag_strokes(), 20) << "the regions went in strokes";
        }
        const int off_plan = game.model->off_plan_paints();
        EXPECT_LE(off_plan, off_plan_allowed(*game.model))
            << game.model->lost_swatch_presses() << " swatch presses lost";
    }
};

TEST_P(PainterEyes, EveryPlannedCellRightAtMostOnePressIntoACoverAndNoneForWhatTheGameDraws) {
    paints_through(GetParam(), DragMode::NONE, whole_list_plan());
}

TEST_P(PainterEyes, InStrokesEveryPlannedCellRightAtMostOnePressIntoACover) {
    for (const DragMode drag : {DragMode::PAINTS, DragMode::LINES}) {
        SCOPED_TRACE(drag == DragMode::PAINTS ? "paints" : "lines");
        paints_through(GetParam(), drag, regions_plan());
    }
}

INSTANTIATE_TEST_SUITE_P(GamesThatDraw, PainterEyes, ::testing::ValuesIn(EYES_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A fade costs about its length once per colour: the run waits for the last cell of a colour
// to settle, not for every cell.
TEST(PainterEyesFade, CostsLessThanHalfItsLengthOncePerColour) {
    const PaintPlan plan = whole_list_plan();
    Game clean{GameLayout{}};
    const Outcome without = clean.run(plan);
    GameLayout faded;
    faded.fill_anim_ms = 120;
    Game fade{faded};
    const Outcome with = fade.run(plan);
    ASSERT_EQ(with.ends, QStringList{"all"}) << with.logs.join("\n").toStdString();
    fade.expect_painted_as(plan);
    // The first cell after a swatch is read until it is a quarter of the way to its colour (30
    // of the fade's 120 ms), and a colour's check takes its last cells as soon as it sees them
    // further on their way: less than half the fade once per colour, not the whole fade.
    const std::int64_t per_colour = 120 / 2;
    EXPECT_LE(with.ms - without.ms, std::int64_t(plan.size()) * per_colour)
        << "without " << without.ms << " ms, with " << with.ms << " ms";
    EXPECT_FALSE(with.logged_part("放慢")) << with.logs.join("\n").toStdString();
}

}  // namespace
