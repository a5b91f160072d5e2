// End-to-end painting on the test display: the stand-in game in its own process, the real main
// window (through morvane-autopilot, or in this process for the area overlay), the real screen
// capture, XTest input and global Esc hook.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "core/colour/qt_text.h"
#include "core/run/painter.h"
#include "e2e_support.h"
#include "game_model.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "ui/region_selector.h"
#include "x_session.h"

namespace {

using namespace e2e;

// Where the pointer waits between tests: on screen, off every window and corner.
constexpr int PARK_X = 1700;
constexpr int PARK_Y = 1150;

bool have_display() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

QString q(const std::filesystem::path& p) {
    return to_qstring(p);
}

class E2eTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!have_display()) {
            GTEST_SKIP() << "needs an X display (test.sh starts Xvfb)";
        }
        ASSERT_TRUE(x.ok());
        x.move(PARK_X, PARK_Y);
    }
    void TearDown() override {
        if (have_display() && x.ok()) {
            x.move(PARK_X, PARK_Y);
        }
    }

    std::filesystem::path picture(const Picture& p) {
        const auto path = dir.path() / "picture.png";
        write_picture(path, p);
        return path;
    }
    std::filesystem::path config(const std::string& json = SHORT_WAITS) {
        const auto path = dir.path() / "config.json";
        write_file(path, json);
        return path;
    }
    QStringList pilot_args(const std::filesystem::path& pic, const GameState::Rect& roi,
                           const std::filesystem::path& cfg) {
        return {QStringLiteral("--picture"), q(pic), QStringLiteral("--roi"), roi_arg(roi),
                QStringLiteral("--config"),  q(cfg)};
    }

    TempDir dir;
    XSession x;
};

// ---- complete paintings on several layouts, and on games that misbehave ----

struct LayoutCase {
    const char* name;
    int x, y;
    QStringList args;
    int first_colour;
    int colour_step;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class E2ePaint : public E2eTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(E2ePaint, PaintsEveryPlannedCellExactlyWithoutAStrayClickOrWheel) {
    const LayoutCase& c = GetParam();
    DemoGame game(dir.path(), c.x, c.y, c.args);
    const auto window = game.wait_shown();
    ASSERT_TRUE(window) << game.output().toStdString();
    const auto pic = picture(scattered_picture(colours_down_the_list(c.first_colour, c.colour_step),
                                               3, unsigned(c.first_colour)));
    const std::vector<int> expected = converted(pic);
    const int planned = count_not(expected, shipped_palette().whitest_index());

    AutopilotRun run(pilot_args(pic, *window, config())
                     << QStringLiteral("--verify") << q(game.state_path()));
    const int code = run.wait();
    const auto s = game.wait_for([&](const GameState& s) { return s.painted_cells >= planned; });
    ASSERT_TRUE(s);

    expect_whole_painting(code, run, *s, expected);
}

INSTANTIATE_TEST_SUITE_P(
    LayoutsAndFaults, E2ePaint,
    ::testing::Values(
        LayoutCase{"Default", 40, 40, {}, 1, 6},
        LayoutCase{"SmallWindowSmallSwatches",
                   100,
                   100,
                   {"--cell", "14", "--swatch", "24", "--rows", "8", "--notch-px", "12"},
                   3,
                   6},
        LayoutCase{"FullHdManyNotchesPerRow", 1800, 60, {"--full-hd", "--notch-px", "8"}, 5, 6},
        // Games that misbehave: the run repeats whatever the game loses or delays.
        LayoutCase{"LostCanvasPresses", 40, 40, {"--lose-cell-press", "15"}, 2, 5},
        LayoutCase{"LostSwatchPresses", 40, 40, {"--lose-swatch-press", "4"}, 3, 5},
        LayoutCase{"LateSelection", 40, 40, {"--select-latency", "250"}, 4, 5},
        LayoutCase{"RingRoundTheSelectedSwatch", 40, 40, {"--selected-ring"}, 1, 5},
        LayoutCase{"ShortPanelInTheWholeWindow", 40, 40, {"--short-panel"}, 2, 7},
        // Notches sooner than 19 ms after the last lost: the trial of a frame's pulse
        // (17 ms) loses every second one, the settings' 20 ms none.
        LayoutCase{"WheelLosesNotchesComingFast", 40, 40, {"--notch-gap", "19"}, 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- games that move, get covered, or take presses only as they are held ----

// A plain window in the game's own background colour under the game, where the game area
// reaches past the game's window (the screen round a real game is not the display's bare
// root); it counts the presses that land on it.
class Backdrop : public QWidget {
  public:
    explicit Backdrop(const QRect& r)
        : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus) {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(214, 204, 188));
        setPalette(p);
        setGeometry(r);
        show();
    }
    int presses() {
        QCoreApplication::processEvents();
        return presses_;
    }

  protected:
    void mousePressEvent(QMouseEvent*) override { ++presses_; }

  private:
    int presses_ = 0;
};

struct BusyCase {
    const char* name;
    QStringList game_args;
    int first_colour, colour_step, cells_per_colour;
    const char* log_part = nullptr;  // in a warning line the run logs about the fault
    int moved_dx = 0, moved_dy = 0;  // where the game's window goes by itself
};

void PrintTo(const BusyCase& c, std::ostream* os) {
    *os << c.name;
}

class E2eBusyGame : public E2eTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(E2eBusyGame, PaintsEveryPlannedCellPressingOnlyWhatItLookedAt) {
    const BusyCase& c = GetParam();
    const auto pic = picture(scattered_picture(colours_down_the_list(c.first_colour, c.colour_step),
                                               c.cells_per_colour, unsigned(c.first_colour)));
    const std::vector<int> expected = converted(pic);
    const auto plan = dir.path() / "plan.json";
    write_plan(plan, expected);

    // The game area holds the window wherever it goes; the backdrop fills what it leaves.
    constexpr int X = 40, Y = 40;
    const GameModel model(shipped_palette());
    const GameState::Rect area{X, Y, model.layout().window_w + std::max(c.moved_dx, 0) + 20,
                               model.layout().window_h + std::max(c.moved_dy, 0) + 20};
    Backdrop backdrop(QRect(area.x, area.y, area.w, area.h));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    DemoGame game(dir.path(), X, Y, c.game_args + QStringList{QStringLiteral("--plan"), q(plan)});
    const auto window = game.wait_shown();
    ASSERT_TRUE(window) << game.output().toStdString();

    AutopilotRun run(pilot_args(pic, area, config())
                     << QStringLiteral("--verify") << q(game.state_path()));
    const int code = run.wait();
    const auto s = game.settled();
    ASSERT_TRUE(s);

    expect_painted_round_the_fault(code, run, *s, expected);
    EXPECT_EQ(backdrop.presses(), 0);
    if (c.log_part) {
        const QStringList out = run.out_lines();
        EXPECT_TRUE(std::any_of(out.begin(), out.end(), [&](const QString& l) {
            return l.startsWith(QString::fromUtf8("⚠")) &&
                   l.contains(QString::fromUtf8(c.log_part));
        })) << run.out().toStdString();
    }
    if (c.moved_dx != 0 || c.moved_dy != 0) {
        EXPECT_TRUE(s->window_moved);
        ASSERT_TRUE(s->window);
        EXPECT_EQ(s->window->x, window->x + c.moved_dx);
        EXPECT_EQ(s->window->y, window->y + c.moved_dy);
    }
}

// ---- games whose drags paint, draw lines, do nothing or pan the board ----

struct DragCase {
    const char* name;
    const char* drag;
    const char* decision;  // the line the run logs once about drags
    bool strokes;          // the run paints in strokes
};

void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

class E2eDrag : public E2eTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(E2eDrag, EveryPlannedCellRightAndNoneOffThePlan) {
    const DragCase& c = GetParam();
    // Bands and blocks of five colours down the list: runs of the same colour to stroke, and
    // lone cells of a sixth in them, which strokes turn round.
    const std::vector<int> colours = colours_down_the_list(1, 9);
    Picture p{};
    for (int r = 0; r < 24; ++r) {
        for (int col = 0; col < 24; ++col) {
            const bool lone = (r * 7 + col * 3) % 17 == 0;
            p[std::size_t(r * 24 + col)] = colours[std::size_t(lone ? 5 : (r / 4 + col / 6) % 5)];
        }
    }
    const auto pic = picture(p);
    const std::vector<int> expected = converted(pic);
    const auto plan = dir.path() / "plan.json";
    write_plan(plan, expected);
    constexpr int X = 40, Y = 40;
    DemoGame game(
        dir.path(), X, Y,
        {QStringLiteral("--drag"), QString::fromUtf8(c.drag), QStringLiteral("--plan"), q(plan)});
    const auto window = game.wait_shown();
    ASSERT_TRUE(window) << game.output().toStdString();

    AutopilotRun run(pilot_args(pic, *window, config())
                     << QStringLiteral("--verify") << q(game.state_path()));
    const int code = run.wait();
    const auto s = game.settled();
    ASSERT_TRUE(s);
    expect_painted_round_the_fault(code, run, *s, expected);
    EXPECT_EQ(s->off_plan_paints, 0) << run.out().toStdString();
    const QStringList out = run.out_lines();
    EXPECT_EQ(
        std::count_if(out.begin(), out.end(),
                      [&](const QString& l) { return l.contains(QString::fromUtf8(c.decision)); }),
        1)
        << run.out().toStdString();
    if (c.strokes) {
        EXPECT_GT(s->drag_strokes, 10);
    } else {
        EXPECT_LE(s->drag_strokes + s->pans, 1) << "one probe, then clicks";
    }
}

INSTANTIATE_TEST_SUITE_P(DragModes, E2eDrag,
                         ::testing::Values(DragCase{"Paints", "paints", "✓ 游戏支持拖动涂色", true},
                                           DragCase{"Lines", "lines", "✓ 游戏支持拖动涂色", true},
                                           DragCase{"None", "none", "游戏不支持拖动涂色", false},
                                           DragCase{"Pans", "pans", "在游戏里拖动会做别的事",
                                                    false}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    MovedCoveredStrict, E2eBusyGame,
    ::testing::Values(
        BusyCase{"WindowMovesPartWay",
                 {"--move-after", "20", "--move-by", "40,20"},
                 1,
                 9,
                 5,
                 "游戏画面移动了 (40, 20) 像素",
                 40,
                 20},
        BusyCase{"WindowOverTheCanvas",
                 {"--cover-after", "10", "--cover-ms", "3000"},
                 2,
                 9,
                 4,
                 "被遮挡"},
        BusyCase{"WindowOverThePalette",
                 {"--cover-after", "10", "--cover-ms", "3000", "--cover", "panel"},
                 3,
                 9,
                 4,
                 "被遮挡"},
        BusyCase{"GameNeedsA60msHold", {"--min-press-ms", "60"}, 2, 14, 3},
        BusyCase{"GameReadsInputOncePerFrame",
                 {"--min-press-ms", "17", "--min-release-ms", "17"},
                 4,
                 9,
                 4},
        // What the game draws itself is not a cover: a preview of the brush under the
        // pointer, a fade of each painted cell.
        BusyCase{"HoverPreviewWithLostPresses",
                 {"--hover", "ghost", "--lose-cell-press", "29"},
                 1,
                 6,
                 4},
        BusyCase{"HoverOutline", {"--hover", "outline"}, 2, 8, 3},
        BusyCase{"FillAnimation120ms", {"--fill-anim-ms", "120"}, 3, 6, 4},
        BusyCase{"FadeHoverAndLostPresses",
                 {"--fill-anim-ms", "120", "--hover", "ghost", "--lose-cell-press", "29"},
                 4,
                 6,
                 4},
        // Covers the game does not draw: a white toast over blank cells, a window already
        // there when the run starts.
        BusyCase{
            "WhiteToastFor5s", {"--toast-after", "10", "--toast-ms", "5000"}, 2, 7, 4, "被遮挡"},
        BusyCase{
            "WindowThereAtTheStart", {"--cover-at-start", "--cover-ms", "3000"}, 3, 8, 3, "被遮挡"},
        // Swatches with a vertical shading of 8 levels either way.
        BusyCase{"ShadedPalette", {"--swatch-style", "shaded", "--swatch-levels", "8"}, 1, 7, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(E2eTest, AreaWithTheCanvasButNotThePaletteEndsWithoutTurningTheWheel) {
    const auto pic = picture(scattered_picture(colours_down_the_list(1, 12), 3, 17));
    DemoGame game(dir.path(), 40, 40);
    const auto window = game.wait_shown();
    ASSERT_TRUE(window) << game.output().toStdString();
    // The canvas with a margin round it; the scroll point (80 % across, 60 % down) is on it.
    const GameModel model(shipped_palette());
    const GameRect canvas = model.canvas_rect();
    const GameState::Rect area{window->x + canvas.x - 20, window->y + canvas.y - 20, canvas.w + 40,
                               canvas.h + 40};

    AutopilotRun run(pilot_args(pic, area, config()));
    const int code = run.wait();
    const auto s = game.settled();
    ASSERT_TRUE(s);

    EXPECT_NE(code, 0) << run.out().toStdString();
    EXPECT_NE(code, -1) << "the run did not end";
    EXPECT_EQ(s->canvas_wheel_notches, 0);
    EXPECT_EQ(s->stray_presses, 0);
    const QStringList out = run.out_lines();
    const auto failure = std::find_if(out.begin(), out.end(), [](const QString& l) {
        return l.startsWith(QString::fromUtf8("✗")) && l.contains(QString::fromUtf8("色板"));
    });
    EXPECT_NE(failure, out.end()) << run.out().toStdString();
}

// ---- a cell the game never takes ----

TEST_F(E2eTest, CellTheGameNeverTakesEndsThePartialRunNamed) {
    DemoGame game(dir.path(), 40, 40, {"--dead-cells", "7,11"});
    const auto window = game.wait_shown();
    ASSERT_TRUE(window) << game.output().toStdString();
    Picture p = scattered_picture({9, 57, 80}, 6, 23);
    p[7 * 24 + 11] = 57;
    const auto pic = picture(p);
    const std::vector<int> expected = converted(pic);
    const int planned = count_not(expected, shipped_palette().whitest_index());

    AutopilotRun run(pilot_args(pic, *window, config())
                     << QStringLiteral("--verify") << q(game.state_path()));
    const int code = run.wait();
    const auto s = game.settled();
    ASSERT_TRUE(s);

    EXPECT_EQ(code, 1) << run.out().toStdString() << run.err().toStdString();
    EXPECT_EQ(s->painted_cells, planned - 1);
    expect_painted_as_converted(*s, expected);
    const QStringList out = run.out_lines();
    EXPECT_TRUE(out.contains(
        QString::fromUtf8("画布核对：%1 / %2 格与计划一致").arg(planned - 1).arg(planned)))
        << run.out().toStdString();
    EXPECT_TRUE(out.contains(QString::fromUtf8("⚠ 与计划不符的格子：第 8 行第 12 列")));
    EXPECT_TRUE(out.contains(QString::fromUtf8(
        "结束：剩余 1 格未填（色板中找不到对应颜色或被中断），可在游戏中手动补填。")));
}

// ---- stopping a run ----

TEST_F(E2eTest, EscMidRunEndsItPartlyWithAtMostOneClickAfter) {
    DemoGame game(dir.path(), 40, 40);
    const auto window = game.wait_shown();
    ASSERT_TRUE(window);
    const auto pic = picture(scattered_picture({9, 57}, 40, 7));
    const std::vector<int> expected = converted(pic);
    // Clicks further apart than the way from the key to the stop flag may take on a busy
    // machine, so that "after the current click" means one click; a fixed pace keeps them so.
    AutopilotRun run(pilot_args(
        pic, *window,
        config(R"({"scroll_pulse_ms": 20, "click_interval_ms": 200, "swatch_click_settle_ms": 50,
                  "start_delay_s": 0, "adaptive_pace": false})")));
    const auto before =
        game.wait_for([](const GameState& s) { return s.painted_cells >= 8; }, RUN_BOUND_MS);
    ASSERT_TRUE(before && before->painted_cells >= 8);
    const std::uint32_t esc_at = x.server_time_ms();
    x.tap_escape();
    const int code = run.wait();
    const auto s = game.settled();
    ASSERT_TRUE(s);

    expect_stopped_part_way(code, run, *s, expected, 80);
    int after = 0;
    for (const std::int64_t t : s->click_times_ms) {
        after += static_cast<std::int32_t>(static_cast<std::uint32_t>(t) - esc_at) > 0;
    }
    EXPECT_LE(after, 1);
}

TEST_F(E2eTest, PointerThrownIntoACornerStopsTheRunWithoutAFailure) {
    DemoGame game(dir.path(), 40, 40);
    const auto window = game.wait_shown();
    ASSERT_TRUE(window);
    const auto pic = picture(scattered_picture({9, 57}, 40, 11));
    const std::vector<int> expected = converted(pic);
    AutopilotRun run(pilot_args(pic, *window, config()));
    const auto before =
        game.wait_for([](const GameState& s) { return s.painted_cells >= 5; }, RUN_BOUND_MS);
    ASSERT_TRUE(before && before->painted_cells >= 5);
    // The hand stays on the mouse: the pointer keeps going back to the corner until the run
    // gives up.
    QElapsedTimer t;
    t.start();
    while (run.running() && t.elapsed() < 30000) {
        x.move(0, 0);
    }
    const int code = run.wait();
    x.move(PARK_X, PARK_Y);
    const auto s = game.settled();
    ASSERT_TRUE(s);

    // A stop like Esc: partly done, no failure box.
    EXPECT_EQ(code, 1) << run.out().toStdString() << run.err().toStdString();
    const QString fail_safe = QString::fromUtf8("鼠标指针被甩到了屏幕角落 (0, 0)");
    EXPECT_TRUE(run.out().contains(QString::fromUtf8("已停止：") + fail_safe))
        << run.out().toStdString();
    EXPECT_FALSE(run.err().contains(QString::fromUtf8("【填充失败】"))) << run.err().toStdString();
    EXPECT_TRUE(run.out_lines().back().startsWith(QString::fromUtf8("结果：")));
    EXPECT_TRUE(
        run.out().contains(QString::fromUtf8("把鼠标移离屏幕角落后，再按「④ 开始填充」可接着画")));
    EXPECT_LT(s->painted_cells, 80);
    expect_painted_as_converted(*s, expected);
    EXPECT_EQ(s->missed_clicks, 0);
}

TEST_F(E2eTest, TimeoutPressesStopAndCountsAsFailed) {
    DemoGame game(dir.path(), 40, 40);
    const auto window = game.wait_shown();
    ASSERT_TRUE(window);
    const auto pic = picture(scattered_picture({9, 57}, 40, 13));
    // At a fixed 100 ms after each cell, 3 s paint far fewer than 80 cells however fast the
    // machine; a learnt pace could come close.
    AutopilotRun run(
        pilot_args(pic, *window, config(R"({"scroll_pulse_ms": 20, "click_interval_ms": 100,
                                          "swatch_click_settle_ms": 50, "start_delay_s": 0,
                                          "adaptive_pace": false})"))
        << QStringLiteral("--timeout") << QStringLiteral("3"));
    const int code = run.wait();
    EXPECT_EQ(code, 2) << run.out().toStdString() << run.err().toStdString();
    const QStringList out = run.out_lines();
    EXPECT_TRUE(out.contains(QString::fromUtf8("⚠ 超过 3 秒仍未结束，已按「停止」")));
    EXPECT_TRUE(out.contains(QString::fromUtf8("正在停止…（当前点击完成后即停）")));
    ASSERT_FALSE(out.isEmpty());
    EXPECT_TRUE(out.back().startsWith(QString::fromUtf8("结果：超时，已填 ")))
        << out.back().toStdString();
    const auto s = game.settled();
    ASSERT_TRUE(s);
    EXPECT_GT(s->painted_cells, 0);
    EXPECT_LT(s->painted_cells, 80);
}

// ---- the detection check ----

TEST_F(E2eTest, DetectionCheckWritesTheOverlayWithCanvasAndVisibleSwatches) {
    DemoGame game(dir.path(), 40, 40);
    const auto window = game.wait_shown();
    ASSERT_TRUE(window);
    const std::filesystem::path overlay_file =
        std::filesystem::path(MORVANE_AUTOPILOT_PATH).parent_path() / "debug" /
        "detect_overlay.png";
    std::error_code ec;
    std::filesystem::remove(overlay_file, ec);
    const auto pic = picture(scattered_picture({9, 13}, 2, 3));
    AutopilotRun run(pilot_args(pic, *window, config()) << QStringLiteral("--detect"));
    const int code = run.wait();
    EXPECT_EQ(code, 0) << run.out().toStdString() << run.err().toStdString();

    // What the game shows at rest at the top of its list.
    const GameModel model(shipped_palette());
    QStringList names;
    std::vector<GameRect> swatches;
    for (int i = 0; i < model.palette_size(); ++i) {
        if (model.swatch_fully_visible(i, 0)) {
            names << to_qstring(shipped_palette().name(i));
            swatches.push_back(model.swatch_rect(i, 0));
        }
    }
    const QStringList out = run.out_lines();
    // The locator measures the cells inside the frame it trims; within a pixel of the truth.
    const QRegularExpression located(
        QString::fromUtf8("^✓ 画布定位：格子 (\\d+\\.\\d)×(\\d+\\.\\d) px$"),
        QRegularExpression::MultilineOption);
    const auto cell = located.match(run.out());
    ASSERT_TRUE(cell.hasMatch()) << run.out().toStdString();
    EXPECT_NEAR(cell.captured(1).toDouble(), model.layout().cell_w, 0.5);
    EXPECT_NEAR(cell.captured(2).toDouble(), model.layout().cell_h, 0.5);
    EXPECT_TRUE(out.contains(QString::fromUtf8("✓ 当前可见色块 %1 个：%2")
                                 .arg(swatches.size())
                                 .arg(names.join(QString::fromUtf8("、")))))
        << run.out().toStdString();
    EXPECT_TRUE(out.contains(QString::fromUtf8("检测叠加图已保存：") + q(overlay_file)));

    const QImage overlay(q(overlay_file));
    ASSERT_FALSE(overlay.isNull());
    EXPECT_EQ(overlay.size(), QSize(window->w, window->h));
    const auto has_colour_near = [&](int x, int y, QRgb colour) {
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) {
                if (overlay.valid(x + dx, y + dy) &&
                    (overlay.pixel(x + dx, y + dy) & 0xFFFFFF) == (colour & 0xFFFFFF)) {
                    return true;
                }
            }
        }
        return false;
    };
    // The green frame runs along the cells' outer edge, on all four sides.
    const GameRect first = model.cell_rect(0, 0);
    const GameRect last = model.cell_rect(23, 23);
    const int mid_x = (first.x + last.x) / 2, mid_y = (first.y + last.y) / 2;
    const QRgb green = qRgb(0, 200, 0);
    EXPECT_TRUE(has_colour_near(first.x, mid_y, green));
    EXPECT_TRUE(has_colour_near(last.x + last.w, mid_y, green));
    EXPECT_TRUE(has_colour_near(mid_x, first.y, green));
    EXPECT_TRUE(has_colour_near(mid_x, last.y + last.h, green));
    // A yellow ring round every visible swatch.
    for (const GameRect& r : swatches) {
        const int cx = r.x + r.w / 2, cy = r.y + r.h / 2;
        EXPECT_TRUE(has_colour_near(cx + 10, cy, qRgb(255, 255, 0)))
            << "swatch at " << cx << "," << cy;
        EXPECT_TRUE(has_colour_near(cx, cy - 10, qRgb(255, 255, 0)))
            << "swatch at " << cx << "," << cy;
    }
}

// ---- the area drawn on the overlay by hand ----

TEST_F(E2eTest, AreaDraggedOnTheOverlayIsTheOneTheRunPaints) {
    DemoGame game(dir.path(), 200, 150);
    const auto window = game.wait_shown();
    ASSERT_TRUE(window);
    const auto pic = picture(scattered_picture(colours_down_the_list(2, 9), 2, 5));
    const std::vector<int> expected = converted(pic);
    const int planned = count_not(expected, shipped_palette().whitest_index());

    MainWindow w(config(), PALETTE_PATH);
    QStringList boxes;
    w.warn = [&](QWidget*, const QString& t, const QString& m) { boxes << t + "|" + m; };
    w.get_open_file_name = [&](QWidget*, const QString&, const QString&, const QString&) {
        return q(pic);
    };
    w.move(window->x + window->w + 40, 100);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.btn_import->click();
    ASSERT_TRUE(w.design->match);

    w.btn_roi->click();
    RegionSelector* sel = w.run->selector();
    ASSERT_NE(sel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sel));
    QTest::qWait(200);
    // From the window's top-left pixel to its bottom-right one: both corners count.
    const int x0 = window->x, y0 = window->y;
    const int x1 = window->x + window->w - 1, y1 = window->y + window->h - 1;
    x.move(x0, y0);
    QTest::qWait(50);
    x.button(true);
    QTest::qWait(50);
    for (int step = 1; step <= 12; ++step) {
        x.move(x0 + (x1 - x0) * step / 12, y0 + (y1 - y0) * step / 12);
        QTest::qWait(20);
    }
    x.button(false);
    const Region dragged{window->x, window->y, window->w, window->h};
    QElapsedTimer t;
    t.start();
    while (w.cfg.roi != dragged && t.elapsed() < 5000) {
        QTest::qWait(20);
    }
    ASSERT_EQ(w.cfg.roi, dragged);
    EXPECT_FALSE(sel->isVisible());
    x.move(PARK_X, PARK_Y);

    QSignalSpy done(&w, &MainWindow::run_finished);
    w.btn_start->click();
    ASSERT_TRUE(w.run->worker);
    EXPECT_EQ(w.run->worker->roi, dragged);
    ASSERT_TRUE(done.count() == 1 || done.wait(RUN_BOUND_MS));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(w.log_view->toPlainText().split('\n').back(),
              QString::fromUtf8("✓ 全部格子填充完成！请在游戏中检查并手动保存/发布。"));
    const auto s = game.wait_for([&](const GameState& s) { return s.painted_cells >= planned; });
    ASSERT_TRUE(s);
    EXPECT_EQ(s->painted_cells, planned);
    expect_painted_as_converted(*s, expected);
    EXPECT_EQ(s->missed_clicks, 0);
    EXPECT_EQ(s->canvas_wheel_notches, 0);
}

}  // namespace
