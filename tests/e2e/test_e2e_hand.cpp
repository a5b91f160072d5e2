// End-to-end: the user's hand takes the mouse while the run paints in strokes and turns the
// palette's wheel. The test's XTest pointer is the hand: it sweeps the pointer 350 px to the
// left, as a user reaching for the run bar does, and lets it rest.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>

#include "core/colour/qt_text.h"
#include "e2e_support.h"
#include "game_model.h"
#include "test_support.h"
#include "x_session.h"

namespace {

using namespace e2e;

constexpr int PARK_X = 1700;
constexpr int PARK_Y = 1150;
constexpr int X = 40, Y = 40;

struct HandCase {
    const char* name;
    const char* drag;
    bool from_panel;  // the hand takes the pointer over the palette panel, else over the canvas
};

void PrintTo(const HandCase& c, std::ostream* os) {
    *os << c.name;
}

class E2eHand : public ::testing::TestWithParam<HandCase> {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X display (test.sh starts Xvfb)";
        }
        ASSERT_TRUE(x.ok());
        x.move(PARK_X, PARK_Y);
    }
    void TearDown() override {
        if (x.ok()) {
            x.move(PARK_X, PARK_Y);
        }
    }

    TempDir dir;
    XSession x;
};

class E2eHand70 : public E2eHand {};

TEST_P(E2eHand, EveryPlannedCellRightNothingOffThePlanAndEachPauseLogged) {
    const HandCase& c = GetParam();
    // Bands of colours from the whole list with white rows between: strokes, scrolls, and
    // blank cells off the plan for a hand to draw on.
    const std::vector<int> colours = colours_down_the_list(1, 9);
    const int white = shipped_palette().whitest_index();
    Picture p{};
    for (int r = 0; r < 24; ++r) {
        for (int col = 0; col < 24; ++col) {
            p[std::size_t(r * 24 + col)] =
                r % 3 == 2 ? white : colours[std::size_t((r / 3 * 2 + col / 12) % colours.size())];
        }
    }
    const auto pic = dir.path() / "picture.png";
    write_picture(pic, p);
    const std::vector<int> expected = converted(pic);
    const auto plan = dir.path() / "plan.json";
    write_plan(plan, expected);
    DemoGame game(dir.path(), X, Y,
                  {QStringLiteral("--drag"), QString::fromUtf8(c.drag), QStringLiteral("--plan"),
                   to_qstring(plan)});
    const auto window = game.wait_shown();
    ASSERT_TRUE(window) << game.output().toStdString();
    const auto config = dir.path() / "config.json";
    write_file(config, SHORT_WAITS);
    // The canvas is checked here, not by the autopilot's --verify: a cell the hand painted and
    // the run painted back in white counts there as painted off the plan, though it shows
    // what the blank canvas shows.
    AutopilotRun run({QStringLiteral("--picture"), to_qstring(pic), QStringLiteral("--roi"),
                      roi_arg(*window), QStringLiteral("--config"), to_qstring(config)});

    const GameModel model(shipped_palette());
    const GameRect canvas = model.canvas_rect();
    const GameLayout& l = model.layout();
    const int sx =
        c.from_panel ? window->x + l.panel_x + 140 : window->x + canvas.x + canvas.w * 3 / 4;
    const int sy = window->y + canvas.y + canvas.h / 2;
    int sweeps = 0;
    for (const int cells : {60, 200}) {
        const auto s = game.wait_for([&](const GameState& g) { return g.painted_cells >= cells; },
                                     RUN_BOUND_MS);
        if (!s || s->painted_cells < cells || !run.running()) {
            break;
        }
        for (int i = 0; i <= 10; ++i) {
            x.move(sx - 35 * i, sy);
            QThread::msleep(5);
        }
        ++sweeps;
        // The hand lets the pointer rest there; the run goes on a second later.
        QThread::msleep(1500);
    }
    const int code = run.wait();
    x.move(PARK_X, PARK_Y);
    const auto s = game.settled();
    ASSERT_TRUE(s);
    ASSERT_EQ(sweeps, 2) << run.out().toStdString();

    EXPECT_EQ(code, 0) << run.out().toStdString() << run.err().toStdString();
    const QString taken = QString::fromUtf8("⚠ 鼠标被移动：暂停点击，鼠标静止 1 秒后继续");
    EXPECT_GE(run.out_lines().count(taken), 2) << run.out().toStdString();
    int off = 0, wrong = 0;
    for (int i = 0; i < 576; ++i) {
        const int shown = s->canvas[std::size_t(i)];
        if (expected[std::size_t(i)] == white) {
            off += shown == GameState::UNPAINTED || shown == white ? 0 : 1;
        } else {
            wrong += shown == expected[std::size_t(i)] ? 0 : 1;
        }
    }
    EXPECT_EQ(off, 0) << "cells painted off the plan\n" << run.out().toStdString();
    EXPECT_EQ(wrong, 0) << "planned cells not right\n" << run.out().toStdString();
    EXPECT_EQ(s->canvas_wheel_notches, 0);
    EXPECT_EQ(s->stray_presses, 0);
}

INSTANTIATE_TEST_SUITE_P(Hands, E2eHand,
                         ::testing::Values(HandCase{"StrokeLines", "lines", false},
                                           HandCase{"StrokePaints", "paints", false},
                                           HandCase{"PanelLines", "lines", true},
                                           HandCase{"PanelPaints", "paints", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A palette of 70 colours in rows of 4, whose last row holds 68 and 69 only, in a panel 4 rows
// tall: Morvane reads the palette beside its program, so the autopilot runs from a folder of
// its own with the 70 colours there.
TEST_F(E2eHand70, EveryPlannedCellOfAPartialLastRowIsPainted) {
    const auto pilot_dir = dir.path() / "pilot";
    std::filesystem::create_directories(pilot_dir);
    const auto pilot = pilot_dir / "morvane-autopilot";
    std::filesystem::copy_file(MORVANE_AUTOPILOT_PATH, pilot);
    std::string json = R"({"grid_columns": 4, "colors": [)";
    for (int i = 0; i < 70; ++i) {
        const Rgb& c = shipped_palette().rgb[std::size_t(i)];
        json += (i ? "," : "") + std::string("{\"rgb\": [") + std::to_string(int(c.r)) + "," +
                std::to_string(int(c.g)) + "," + std::to_string(int(c.b)) + "], \"name\": \"" +
                shipped_palette().name(i) + "\"}";
    }
    json += "]}";
    const auto palette = pilot_dir / "known_palette.json";
    write_file(palette, json);
    Picture p{};
    const int colours[] = {5, 30, 62, 66, 67, 68, 69};
    for (int i = 0; i < 576; ++i) {
        p[std::size_t(i)] =
            (i / 24) % 2 == 0 ? colours[(i / 3) % 7] : shipped_palette().whitest_index();
    }
    const auto pic = dir.path() / "picture.png";
    write_picture(pic, p);
    const std::vector<int> expected = converted(pic);
    DemoGame game(dir.path(), X, Y,
                  {QStringLiteral("--palette"), to_qstring(palette), QStringLiteral("--rows"),
                   QStringLiteral("4.1")});
    const auto window = game.wait_shown();
    ASSERT_TRUE(window) << game.output().toStdString();
    const auto config = dir.path() / "config.json";
    write_file(config, SHORT_WAITS);
    Launch launch;
    launch.program = to_qstring(pilot);
    AutopilotRun run({QStringLiteral("--picture"), to_qstring(pic), QStringLiteral("--roi"),
                      roi_arg(*window), QStringLiteral("--config"), to_qstring(config),
                      QStringLiteral("--verify"), to_qstring(game.state_path())},
                     launch);
    const int code = run.wait();
    const auto s = game.settled();
    ASSERT_TRUE(s);
    EXPECT_TRUE(run.out().contains(QString::fromUtf8("已加载色板：70 色")))
        << run.out().toStdString();
    expect_whole_painting(code, run, *s, expected);
}

}  // namespace
