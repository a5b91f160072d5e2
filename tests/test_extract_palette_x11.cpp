// The palette extraction tool on real screenshots: the stand-in game's window on the X display,
// its list scrolled with synthesised wheel notches and captured by the desktop layer.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config.h"
#include "core/colour/palette_data.h"
#include "core/colour/qt_image.h"
#include "game_model.h"
#include "game_state_file.h"
#include "palette_extraction.h"
#include "scene_support.h"
#include "test_support.h"
#include "utils/desktop.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// How long to wait for the game to show or redraw before giving up; reaching it means the
// picture never came, it is not a measure of speed.
constexpr std::chrono::seconds WAIT_BOUND{10};
constexpr int NOTCHES_PER_SCROLL = 20;

QString q(const fs::path& p) {
    return QString::fromStdU16String(p.u16string());
}

bool same_picture(const BgrImage& a, const BgrImage& b) {
    return a.width == b.width && a.height == b.height && a.data == b.data;
}

// A capture of `area` once the screen there has stopped changing and differs from `before`
// (when given); absent when that does not happen within the bound.
std::optional<BgrImage> settled_capture(Desktop& desktop, const Region& area,
                                        const BgrImage* before) {
    const auto deadline = Clock::now() + WAIT_BOUND;
    BgrImage last = desktop.grab(area);
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        BgrImage now = desktop.grab(area);
        if (same_picture(now, last) && (before == nullptr || !same_picture(now, *before)) &&
            read_palette_panel(now).has_value()) {
            return now;
        }
        last = std::move(now);
    }
    return std::nullopt;
}

class GameProcess {
  public:
    GameProcess(const QStringList& args) { proc_.start(MORVANE_DEMO_GAME_PATH, args); }
    ~GameProcess() {
        if (proc_.state() != QProcess::NotRunning) {
            proc_.terminate();
            if (!proc_.waitForFinished(5000)) {
                proc_.kill();
                proc_.waitForFinished();
            }
        }
    }
    bool started() { return proc_.waitForStarted(); }

  private:
    QProcess proc_;
};

TEST(ExtractPaletteOnScreen, ScreenshotsOfTheStandInGameGiveBackItsPalette) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        GTEST_SKIP() << "no X display";
    }
    TempDir dir;
    const fs::path state = dir.path() / "game-state.json";
    GameProcess game(
        {"--pos", "60,40", "--settle-ms", "0", "--state", q(state), "--palette", q(PALETTE_PATH)});
    ASSERT_TRUE(game.started());

    std::optional<GameState::Rect> window;
    for (const auto deadline = Clock::now() + WAIT_BOUND; !window && Clock::now() < deadline;) {
        if (const auto s = GameState::read(state); s && s->window) {
            window = s->window;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(window.has_value()) << "the game never showed its window";

    SystemDesktop desktop;
    // A whole-monitor screenshot, as a user would take one.
    std::optional<Region> monitor;
    for (const Region& m : desktop.monitors()) {
        if (window->x >= m.x && window->y >= m.y && window->x + window->w <= m.x + m.w &&
            window->y + window->h <= m.y + m.h) {
            monitor = m;
        }
    }
    ASSERT_TRUE(monitor.has_value()) << "the game's window is not on one monitor";

    // The list as the game lays it out by default, to scroll over it and know when it ends.
    const GameModel model(shipped_palette());
    ASSERT_EQ(model.layout().window_w, window->w);
    const GameRect list = model.list_viewport();
    const int over_x = window->x + list.x + list.w / 2;
    const int over_y = window->y + list.y + list.h / 2;
    const int step_px = NOTCHES_PER_SCROLL * model.layout().notch_px;
    ASSERT_LT(step_px, list.h) << "each scroll must be less than a screen";

    std::vector<fs::path> shots;
    std::optional<BgrImage> previous;
    for (int scrolled = 0;; scrolled += step_px) {
        std::optional<BgrImage> shot =
            settled_capture(desktop, *monitor, previous ? &*previous : nullptr);
        ASSERT_TRUE(shot.has_value()) << "no settled picture after scrolling " << scrolled << " px";
        const fs::path path = dir.path() / ("screen-" + std::to_string(shots.size()) + ".png");
        ASSERT_TRUE(qimage_of(*shot).save(QString::fromStdString(path.string()), "PNG"));
        shots.push_back(path);
        previous = std::move(shot);
        if (scrolled >= model.max_scroll_px()) {
            break;
        }
        desktop.scroll_down(NOTCHES_PER_SCROLL, over_x, over_y, /*settle_ms=*/100);
    }
    ASSERT_GE(shots.size(), std::size_t(3));

    QStringList args;
    for (const fs::path& p : shots) {
        args << q(p);
    }
    const fs::path out = dir.path() / "known_palette.json";
    args << "--out" << q(out);
    QProcess tool;
    tool.start(MORVANE_EXTRACT_PALETTE_PATH, args);
    ASSERT_TRUE(tool.waitForFinished(120000));
    const std::string err = tool.readAllStandardError().toStdString();
    ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(tool.exitCode(), 0) << err;

    const std::optional<KnownPalette> got = KnownPalette::load(out);
    ASSERT_TRUE(got.has_value());
    const KnownPalette& want = shipped_palette();
    EXPECT_EQ(got->columns, 4);
    ASSERT_EQ(got->size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        EXPECT_EQ(palette_rgb8(*got, i), palette_rgb8(want, i)) << "palette index " << i;
    }
}

}  // namespace
