// End-to-end painting on the test display into games that draw in ways the run was not tuned
// to: a dialog already over the canvas when the run starts, what the game draws under the
// pointer (a dot of the brush, a darker cell, a blend toward the brush on a game whose drag
// paints only the pressed cell) and a painted cell that appears by a wipe.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "core/colour/qt_text.h"
#include "e2e_support.h"
#include "test_support.h"
#include "x_session.h"

namespace {

using namespace e2e;

constexpr int PARK_X = 1700;
constexpr int PARK_Y = 1150;

// Rows of one colour each, the first light enough that a blend half-way from the blank canvas
// reads as the colour itself.
Picture rows_picture() {
    Picture p{};
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            p[std::size_t(r * 24 + c)] = 36 + (r * 7) % 60;
        }
    }
    return p;
}

struct EyesCase {
    const char* name;
    QStringList game_args;
    bool rows = false;                 // the rows picture, else scattered cells down the list
    const char* logged = nullptr;      // a line of the run's log contains this
    const char* not_logged = nullptr;  // and none this
};

void PrintTo(const EyesCase& c, std::ostream* os) {
    *os << c.name;
}

class E2eEyes : public ::testing::TestWithParam<EyesCase> {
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

TEST_P(E2eEyes, PaintsEveryPlannedCellWithNoPressIntoACover) {
    const EyesCase& c = GetParam();
    const auto pic = dir.path() / "picture.png";
    write_picture(pic,
                  c.rows ? rows_picture() : scattered_picture(colours_down_the_list(2, 7), 4, 5));
    const std::vector<int> expected = converted(pic);
    const auto plan = dir.path() / "plan.json";
    write_plan(plan, expected);
    const auto cfg = dir.path() / "config.json";
    write_file(cfg, SHORT_WAITS);

    DemoGame game(dir.path(), 40, 40,
                  c.game_args + QStringList{QStringLiteral("--plan"), to_qstring(plan)});
    const auto window = game.wait_shown();
    ASSERT_TRUE(window) << game.output().toStdString();
    AutopilotRun run({QStringLiteral("--picture"), to_qstring(pic), QStringLiteral("--roi"),
                      roi_arg(*window), QStringLiteral("--config"), to_qstring(cfg),
                      QStringLiteral("--verify"), to_qstring(game.state_path())});
    const int code = run.wait();
    const auto s = game.settled();
    ASSERT_TRUE(s);
    expect_painted_round_the_fault(code, run, *s, expected);
    EXPECT_EQ(s->cover_presses, 0) << run.out().toStdString();
    const QStringList out = run.out_lines();
    const auto has = [&](const char* part) {
        return std::any_of(out.begin(), out.end(),
                           [&](const QString& l) { return l.contains(QString::fromUtf8(part)); });
    };
    if (c.logged) {
        EXPECT_TRUE(has(c.logged)) << run.out().toStdString();
    }
    if (c.not_logged) {
        EXPECT_FALSE(has(c.not_logged)) << run.out().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    WhatTheGameDraws, E2eEyes,
    ::testing::Values(
        EyesCase{"DialogThereAtTheStart",
                 {"--cover-at-start", "--cover-style", "dialog", "--cover-ms", "6000"},
                 false,
                 "画布被遮挡"},
        EyesCase{"BlendUnderThePointerOnAGameWhoseDragPaintsOnlyThePress",
                 {"--hover", "ghost", "--drag", "none"},
                 true,
                 "游戏不支持拖动涂色",
                 "✓ 游戏支持拖动涂色"},
        EyesCase{"DotOfTheBrushUnderThePointer", {"--hover", "dot"}, false, nullptr, "被遮挡"},
        EyesCase{"CellUnderThePointerDarker",
                 {"--hover", "darker", "--hover-pct", "30"},
                 false,
                 nullptr,
                 "被遮挡"},
        EyesCase{"WipeOf150ms",
                 {"--fill-style", "wipe-left", "--fill-anim-ms", "150"},
                 false,
                 nullptr,
                 "被遮挡"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
