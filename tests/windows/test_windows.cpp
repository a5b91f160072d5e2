// The Windows release, unpacked from its zip, under Wine on the test display: its converter
// agrees with the Linux build, its main window shows, and whole painting runs of the Windows
// stand-in game by the Windows main window (driven by morvane-autopilot built for Windows)
// select the area by a drag on the overlay and paint every planned cell, at 100 % and at
// 150 % display scaling, and stop on Esc through the low-level keyboard hook.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "core/colour/qt_text.h"
#include "e2e_support.h"
#include "game_model.h"
#include "process_support.h"
#include "test_support.h"
#include "utils/screenshot.h"
#include "x_session.h"

namespace {

const std::filesystem::path WINDOWS_DIR = MORVANE_WINDOWS_DIR;
const std::filesystem::path PREFIX_100 = MORVANE_WINE_PREFIX;
const std::filesystem::path PREFIX_150 = MORVANE_WINE_PREFIX "-dpi144";

// Where the pointer waits between tests: on screen, off every window and corner.
constexpr int PARK_X = 1700;
constexpr int PARK_Y = 1150;

e2e::Launch wine(const char* exe, const std::filesystem::path& prefix, int logpixels = 96) {
    e2e::Launch l;
    l.program = QStringLiteral(MORVANE_WINE_RUN);
    l.args_before = {to_qstring(prefix), to_qstring(WINDOWS_DIR / exe)};
    l.env = {QStringLiteral("MORVANE_WINE_LOGPIXELS=%1").arg(logpixels)};
    l.windows_paths = true;
    return l;
}

}  // namespace

namespace e2e {

Launch demo_game_launch() {
    return wine("morvane-demo-game.exe", PREFIX_100);
}

Launch autopilot_launch() {
    return wine("morvane-autopilot.exe", PREFIX_100);
}

}  // namespace e2e

namespace {

using namespace e2e;

class WindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "needs an X display (test.sh starts Xvfb)";
        }
        if (!std::filesystem::exists(WINDOWS_DIR / "morvane-autopilot.exe")) {
            GTEST_SKIP() << "no Windows build in " << WINDOWS_DIR
                         << ": the windows tier of test.sh unpacks it (MORVANE_WINDOWS=1 "
                            "./test.sh, or scripts/windows-sdk.sh first)";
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

// ---- conversion ----

nlohmann::json convert_json(const QString& program, const QStringList& before, const QString& pic) {
    const ProcessRun r = run_process(
        program,
        before + QStringList{QStringLiteral("convert"), pic, QStringLiteral("--threshold"),
                             QStringLiteral("12"), QStringLiteral("--json"), QStringLiteral("-")});
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out, nullptr, false);
}

TEST_F(WindowsTest, CliConvertGivesTheLinuxIndicesNeededColoursAndDistances) {
    const std::filesystem::path source = MORVANE_SOURCE_DIR;
    std::vector<std::filesystem::path> pictures = {source / "resources" / "sample_balloon.png",
                                                   source / "docs" / "main-window.png",
                                                   source / "docs" / "demo-result.png"};
    // The same screenshot in each of the other formats, so that every decoder is compared.
    const QImage shot(to_qstring(source / "docs" / "demo-result.png"));
    ASSERT_FALSE(shot.isNull());
    for (const char* format : {"jpg", "webp", "bmp"}) {
        const auto path = dir.path() / (std::string("demo-result.") + format);
        ASSERT_TRUE(shot.save(to_qstring(path), format, 90)) << format;
        pictures.push_back(path);
    }
    const Launch cli = wine("morvane-cli.exe", PREFIX_100);
    for (const auto& pic : pictures) {
        SCOPED_TRACE(pic.filename().string());
        const nlohmann::json linux_doc =
            convert_json(QStringLiteral(MORVANE_CLI_PATH), {}, to_qstring(pic));
        const nlohmann::json windows_doc =
            convert_json(cli.program, cli.args_before, cli.file(pic));
        ASSERT_FALSE(linux_doc.is_discarded());
        ASSERT_FALSE(windows_doc.is_discarded());
        EXPECT_EQ(windows_doc["pixels"], linux_doc["pixels"]);
        EXPECT_EQ(windows_doc["indices"], linux_doc["indices"]);
        EXPECT_EQ(windows_doc["needed"], linux_doc["needed"]);
        double worst = 0;
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 24; ++c) {
                worst = std::max(worst, std::abs(windows_doc["distances"][r][c].get<double>() -
                                                 linux_doc["distances"][r][c].get<double>()));
            }
        }
        EXPECT_LE(worst, 1e-9);
    }
}

// ---- the main window ----

TEST_F(WindowsTest, MainWindowShowsWithItsChineseControls) {
    QProcess morvane;
    wine("morvane.exe", PREFIX_100).start(morvane, {});
    std::optional<XSession::Rect> shown;
    QElapsedTimer t;
    t.start();
    while (!(shown = x.find_window("Morvane")) && t.elapsed() < SHOWN_BOUND_MS) {
        QThread::msleep(100);
    }
    ASSERT_TRUE(shown) << "no window titled Morvane";
    // The window is drawn once it has settled: two captures alike.
    ScreenCapturer capturer;
    BgrImage shot, last;
    do {
        last = std::move(shot);
        QThread::msleep(300);
        shot = capturer.grab(shown->x, shown->y, shown->w, shown->h);
    } while (shot.data != last.data && t.elapsed() < SHOWN_BOUND_MS);
    morvane.kill();
    morvane.waitForFinished(5000);

    QImage image(shot.data.data(), shot.width, shot.height, shot.width * 3, QImage::Format_BGR888);
    image.save(QStringLiteral(MORVANE_BINARY_DIR "/main-window-windows.png"));
    EXPECT_EQ(shown->w, 1020);
    EXPECT_EQ(shown->h, 660);
    // The bar of controls carries text along its whole length: dark pixels on light buttons,
    // from the first button to the check box.
    int ink = 0, left = shot.width, right = -1;
    for (int y = 0; y < 40; ++y) {
        for (int x0 = 0; x0 < shot.width; ++x0) {
            const uchar* p = shot.pixel(x0, y);
            if (std::max({p[0], p[1], p[2]}) < 128) {
                ++ink;
                left = std::min(left, x0);
                right = std::max(right, x0);
            }
        }
    }
    EXPECT_GT(ink, 300) << "no text in the bar of controls";
    EXPECT_LT(left, 100);
    EXPECT_GT(right, 500);
}

// ---- whole painting runs ----

struct ScalingCase {
    const char* name;
    int logpixels;
    const std::filesystem::path* prefix;
    const char* scaling_line;
};

void PrintTo(const ScalingCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowsPaint : public WindowsTest, public ::testing::WithParamInterface<ScalingCase> {};

TEST_P(WindowsPaint, PaintsEveryPlannedCellWithoutAStrayClickOrWheel) {
    const ScalingCase& c = GetParam();
    DemoGame game(dir.path(), 40, 40, {}, wine("morvane-demo-game.exe", *c.prefix, c.logpixels));
    const auto window = game.wait_shown();
    ASSERT_TRUE(window) << game.output().toStdString();
    // The game's pixels are the screen's at any scaling.
    const GameModel model(shipped_palette());
    EXPECT_EQ(window->w, model.layout().window_w);
    EXPECT_EQ(window->h, model.layout().window_h);

    const auto pic = dir.path() / "picture.png";
    write_picture(pic, scattered_picture(colours_down_the_list(1, 6), 3, 1));
    const std::vector<int> expected = converted(pic);
    const int planned = count_not(expected, shipped_palette().whitest_index());
    const auto cfg = dir.path() / "config.json";
    write_file(cfg, SHORT_WAITS);
    const std::filesystem::path overlay = WINDOWS_DIR / "debug" / "detect_overlay.png";
    std::error_code ec;
    std::filesystem::remove(overlay, ec);

    const Launch pilot = wine("morvane-autopilot.exe", *c.prefix, c.logpixels);
    AutopilotRun run(
        {QStringLiteral("--picture"), pilot.file(pic), QStringLiteral("--roi"), roi_arg(*window),
         QStringLiteral("--config"), pilot.file(cfg), QStringLiteral("--drag-area"),
         QStringLiteral("--detect"), QStringLiteral("--verify"), pilot.file(game.state_path())},
        pilot);
    const int code = run.wait();
    const auto s = game.wait_for([&](const GameState& s) { return s.painted_cells >= planned; });
    ASSERT_TRUE(s);

    // Under Wine on a busy machine a press and its release now and then reach the game within
    // one frame; the run sees the cell unpainted and clicks it again.
    expect_whole_painting(code, run, *s, expected, true);
    EXPECT_TRUE(run.out_lines().contains(QString::fromUtf8(c.scaling_line)))
        << run.out().toStdString();
    // The area dragged on the overlay with the system pointer is the game's window exactly.
    EXPECT_TRUE(run.out_lines().contains(QString::fromUtf8("游戏区域已保存：%1×%2 @ (%3, %4)")
                                             .arg(window->w)
                                             .arg(window->h)
                                             .arg(window->x)
                                             .arg(window->y)))
        << run.out().toStdString();
    // The detection overlay is a picture of the game area, pixel for pixel.
    const QImage shown(to_qstring(overlay));
    ASSERT_FALSE(shown.isNull()) << run.out().toStdString();
    EXPECT_EQ(shown.size(), QSize(window->w, window->h));
}

const std::filesystem::path* const prefix_100 = &PREFIX_100;
const std::filesystem::path* const prefix_150 = &PREFIX_150;

INSTANTIATE_TEST_SUITE_P(
    Scaling, WindowsPaint,
    ::testing::Values(ScalingCase{"Percent100", 96, prefix_100, "显示缩放：100 %（96 DPI）"},
                      ScalingCase{"Percent150", 144, prefix_150, "显示缩放：150 %（144 DPI）"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- stopping a run ----

TEST_F(WindowsTest, EscMidRunEndsItThroughTheLowLevelKeyboardHook) {
    DemoGame game(dir.path(), 40, 40);
    const auto window = game.wait_shown();
    ASSERT_TRUE(window) << game.output().toStdString();
    const auto pic = dir.path() / "picture.png";
    write_picture(pic, scattered_picture({9, 57}, 40, 7));
    const std::vector<int> expected = converted(pic);
    const auto cfg = dir.path() / "config.json";
    // Clicks further apart than the way from the key to the stop flag may take; a fixed pace
    // keeps them so.
    write_file(cfg, R"({"scroll_pulse_ms": 20, "click_interval_ms": 200,
                        "swatch_click_settle_ms": 50, "start_delay_s": 0, "adaptive_pace": false})");
    const Launch pilot = autopilot_launch();
    AutopilotRun run({QStringLiteral("--picture"), pilot.file(pic), QStringLiteral("--roi"),
                      roi_arg(*window), QStringLiteral("--config"), pilot.file(cfg)});
    const auto before =
        game.wait_for([](const GameState& s) { return s.painted_cells >= 8; }, RUN_BOUND_MS);
    ASSERT_TRUE(before && before->painted_cells >= 8);
    // The pointer rests over the game's window between clicks, so the key reaches Wine.
    x.tap_escape();
    const auto at_esc = game.state();
    const int code = run.wait();
    const auto s = game.settled();
    ASSERT_TRUE(s && at_esc);

    expect_stopped_part_way(code, run, *s, expected, 80);
    // The click under way when the key came, and one the state file had not shown yet.
    EXPECT_LE(s->click_times_ms.size(), at_esc->click_times_ms.size() + 2);
}

}  // namespace
