#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include "core/run/fenced_desktop.h"
#include "core/run/painter.h"
#include "ui/image_view.h"
#include "ui/run_bar.h"
#include "window_on_sim.h"

namespace {

QRect on_screen(const GameRect& r, int dx = 0, int dy = 0) {
    return QRect(r.x + dx, r.y + dy, r.w, r.h);
}

// A game that fills the screen: the bar finds a spot inside it, clear of the canvas and the
// panel, only where one is wide and tall enough.
TEST(RunBarSpotInside, ClearOfWhatTheRunPressesOrNowhere) {
    const GameModel game(shipped(), GameLayout::full_hd());
    const QRect screen(0, 0, 1920, 1080);
    const std::vector<QRect> keep = {on_screen(game.canvas_rect()), on_screen(game.panel_rect())};
    EXPECT_FALSE(run_bar_spot({screen}, screen, QSize(340, 66)).has_value());
    const std::optional<QPoint> p = run_bar_spot_inside({screen}, screen, QSize(340, 66), keep);
    ASSERT_TRUE(p.has_value());
    const QRect bar(*p, QSize(340, 66));
    EXPECT_TRUE(screen.contains(bar));
    for (const QRect& k : keep) {
        EXPECT_FALSE(bar.intersects(k.adjusted(-16, -16, 16, 16)));
    }
    // A bar taller than every strip round them, or a canvas over the whole area: nowhere.
    EXPECT_FALSE(run_bar_spot_inside({screen}, screen, QSize(340, 400), keep).has_value());
    EXPECT_FALSE(run_bar_spot_inside({screen}, screen, QSize(340, 66), {screen}).has_value());
}

// Inside the fence a capture shows the backdrop and a press or a notch is refused; outside,
// both reach the desktop.
TEST(FencedDesktop, CapturesShowTheBackdropAndPressesThereAreRefused) {
    GameModel model(shipped());
    SimDesktop::Shared sim;
    sim.model = &model;
    sim.window_origin = {100, 50};
    SimDesktop inner(sim);
    const Region fence{0, 0, 40, 30};
    BgrImage backdrop(40, 30);
    std::fill(backdrop.data.begin(), backdrop.data.end(), 7);
    FencedDesktop d(inner, fence, backdrop);

    const BgrImage shot = d.grab(Region{20, 10, 100, 100});
    EXPECT_EQ(shot.pixel(0, 0)[0], 7);    // screen (20, 10): in the fence
    EXPECT_EQ(shot.pixel(19, 19)[2], 7);  // screen (39, 29): its last pixel
    EXPECT_NE(inner.grab(Region{20, 10, 100, 100}).pixel(0, 0)[0], 7);
    EXPECT_EQ(shot.pixel(20, 0)[0], inner.grab(Region{40, 10, 1, 1}).pixel(0, 0)[0]);

    d.move_pointer(10, 10);
    EXPECT_THROW(d.press_left(), InputError);
    EXPECT_THROW(d.wheel(-1), InputError);
    const std::size_t before = sim.events.size();
    d.move_pointer(500, 500);
    d.press_left();
    d.release_left();
    EXPECT_EQ(sim.events.size(), before + 3);
}

class FencedRunTest : public WindowOnSim {
  protected:
    void set_match() {
        MatchResult m{24, std::vector<std::int64_t>(576), std::vector<double>(576, 0.0)};
        for (int i = 0; i < 576; ++i) {
            m.indices[i] = 4 + i % 5;
        }
        w->design->match = m;
        w->design->white_idx = shipped().whitest_index();
        w->canvas->set_data(std::vector<Rgb8>(576, Rgb8{1, 2, 3}), std::vector<bool>(576, false));
    }
};

// An area that cuts through the palette panel is told before anything minimises or presses,
// with what is missing and where to go.
TEST_F(FencedRunTest, WrongAreaIsRefusedBeforeTheRun) {
    open_window_with(R"({"roi": {"x": 100, "y": 50, "w": 600, "h": 800}, "start_delay_s": 0})",
                     [] {});
    set_match();
    w->btn_start->click();
    ASSERT_EQ(warnings.size(), 1) << warnings.join("\n").toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QString::fromUtf8("游戏区域不对|")));
    EXPECT_TRUE(warnings[0].contains(QString::fromUtf8("色板面板")));
    EXPECT_TRUE(warnings[0].contains(QString::fromUtf8("② 框选游戏区域")));
    EXPECT_FALSE(w->run->worker);
    EXPECT_FALSE(w->isMinimized());
    for (const SimDesktop::Event& e : sim.events) {
        EXPECT_NE(e.kind, SimDesktop::Event::PRESS);
    }
}

// A window over the whole game when ④ is pressed hides the canvas as a wrong area would: the
// run starts, waits for the window to go, pressing nothing, and paints. An area cut through
// the panel is still refused (above).
TEST_F(FencedRunTest, GameHiddenByAWindowAtTheStartIsWaitedFor) {
    write_file(config, GAME_AREA);
    GameLayout layout;
    layout.cover_at_start = true;
    layout.cover_style = CoverStyle::BANNER;
    layout.cover_place = CoverPlace::BOTH;
    layout.cover_ms = 4000;
    model = std::make_unique<GameModel>(shipped(), layout);
    sim.model = model.get();
    sim.window_origin = {100, 50};
    w = std::make_unique<MainWindow>(config, PALETTE_PATH);
    w->desktop_factory = SimDesktop::factory(sim);
    w->warn = [this](QWidget*, const QString& t, const QString& m) { warnings << t + "|" + m; };
    w->show();
    set_match();
    QSignalSpy done(w.get(), &MainWindow::run_finished);
    w->btn_start->click();
    ASSERT_TRUE(w->run->worker) << warnings.join("\n").toStdString();
    ASSERT_TRUE(done.count() == 1 || done.wait(RUN_WAIT_MS));
    EXPECT_EQ(model->painted_cells(), 576) << lines().join("\n").toStdString();
    EXPECT_EQ(model->cover_presses(), 0);
    EXPECT_TRUE(lines().contains(QString::fromUtf8("⚠ 画布被遮挡，暂停点击，露出来后继续")))
        << lines().join("\n").toStdString();
}

// A game over the whole screen: the bar goes inside it, fenced, and the run still paints every
// cell without one press in the fence.
TEST_F(FencedRunTest, BarInsideAFullScreenGameIsFencedAndTheRunPaintsAll) {
    write_file(config, R"({"roi": {"x": 0, "y": 0, "w": 1920, "h": 1200}, "start_delay_s": 0})");
    model = std::make_unique<GameModel>(shipped(), GameLayout::full_hd());
    sim.model = model.get();
    sim.window_origin = {0, 60};
    sim.screen_h = 1200;
    w = std::make_unique<MainWindow>(config, PALETTE_PATH);
    w->desktop_factory = SimDesktop::factory(sim);
    w->warn = [this](QWidget*, const QString& t, const QString& m) { warnings << t + "|" + m; };
    w->show();
    set_match();
    QSignalSpy done(w.get(), &MainWindow::run_finished);
    w->btn_start->click();
    ASSERT_TRUE(w->run->run_bar) << warnings.join("\n").toStdString();
    const QRect bar = w->run->run_bar->frameGeometry();
    EXPECT_TRUE(QRect(0, 0, 1920, 1200).contains(bar));
    EXPECT_FALSE(bar.intersects(on_screen(model->canvas_rect(), 0, 60)));
    EXPECT_FALSE(bar.intersects(on_screen(model->panel_rect(), 0, 60)));
    ASSERT_TRUE(done.count() == 1 || done.wait(RUN_WAIT_MS));
    EXPECT_EQ(model->painted_cells(), 576) << lines().join("\n").toStdString();
    for (const SimDesktop::Event& e : sim.events) {
        if (e.kind == SimDesktop::Event::PRESS || e.kind == SimDesktop::Event::WHEEL) {
            EXPECT_FALSE(bar.contains(e.x, e.y)) << e.x << "," << e.y;
        }
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

// The pointer in a screen corner stops the run as Esc does: no failure box, and the last lines
// say it stopped there and how to go on.
TEST_F(FencedRunTest, CornerIsAStopWithoutAFailureBox) {
    open_window_with(R"({"roi": {"x": 100, "y": 50, "w": 1280, "h": 800}, "start_delay_s": 1})",
                     [] {});
    set_match();
    sim.pointer = {0, 0};
    QSignalSpy done(w.get(), &MainWindow::run_finished);
    w->btn_start->click();
    ASSERT_TRUE(done.count() == 1 || done.wait(RUN_WAIT_MS));
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    const QStringList l = lines();
    ASSERT_GE(l.size(), 2);
    EXPECT_TRUE(l[l.size() - 2].startsWith(QString::fromUtf8("已停止：鼠标指针被甩到了屏幕角落")))
        << l.join("\n").toStdString();
    EXPECT_EQ(l.back(),
              QString::fromUtf8("结束：剩余 576 格未填（已停止）；把鼠标移离屏幕角落后，"
                                "再按「④ 开始填充」可接着画，画布上已画好的格子不会重画"));
    EXPECT_TRUE(w->lbl_info->text().startsWith(QString::fromUtf8("已停止：")));
    EXPECT_TRUE(w->btn_start->isEnabled());
    EXPECT_EQ(model->painted_cells(), 0);
}

// An area restored at start is looked at once the window shows: a stale one is told at once,
// a good one says nothing.
TEST_F(FencedRunTest, RestoredAreaIsLookedAtOnceTheWindowShows) {
    open_window_with(R"({"roi": {"x": 100, "y": 50, "w": 600, "h": 800}})", [] {});
    QCoreApplication::processEvents();
    ASSERT_EQ(warnings.size(), 1) << lines().join("\n").toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QString::fromUtf8("游戏区域不对|")));
    EXPECT_TRUE(lines().contains(
        QString::fromUtf8("⚠ 框选的游戏区域里没有完整的色板面板：请重新「② 框选游戏区域」")));
    EXPECT_FALSE(w->isMinimized());

    warnings.clear();
    open_window_with(GAME_AREA, [] {});
    QCoreApplication::processEvents();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
}

}  // namespace
