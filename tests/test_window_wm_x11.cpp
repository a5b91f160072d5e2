#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>
#include <memory>

#include "core/colour/qt_text.h"
#include "demo_game_window.h"
#include "painter_support.h"
#include "test_support.h"
#include "ui/main_window.h"
#include "ui/run_bar.h"
#include "ui/run_controller.h"
#include "utils/compositor.h"
#include "xtest_pointer.h"

namespace {

// The main window with the practice game on a real X display under a real window manager
// (openbox, started here): where the window opens, where the run bar goes with a game that
// fills the screen, a stop from the bar, and the window's place kept from one start to the next.
class WindowUnderWm : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            return;
        }
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty()) {
            return;
        }
        wm_ = new QProcess();
        wm_->setProgram(openbox);
        wm_->setArguments({QStringLiteral("--sm-disable")});
        wm_->start();
        for (int i = 0; i < 250 && !window_manager_running(); ++i) {
            pump(20);
        }
        pump(500);  // the manager's own set-up after it announced itself
    }
    static void TearDownTestSuite() {
        if (wm_ != nullptr) {
            wm_->terminate();
            wm_->waitForFinished(5000);
            delete wm_;
            wm_ = nullptr;
        }
    }

    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            GTEST_SKIP() << "needs an X display";
        }
        ASSERT_NE(wm_, nullptr) << "openbox is not installed (scripts/deps.sh test)";
        ASSERT_TRUE(window_manager_running()) << "openbox did not start";
        screen_ = QGuiApplication::primaryScreen()->availableGeometry();
    }

    // The practice game as morvane-demo-game opens it: at the screen's right edge, or, too
    // big for a frame, borderless at the screen's corner.
    void open_game(bool full_hd) {
        GameLayout layout = full_hd ? GameLayout::full_hd() : GameLayout{};
        game = std::make_unique<DemoGameWindow>(GameModel(shipped(), layout), std::nullopt);
        if (full_hd) {
            game->setWindowFlag(Qt::FramelessWindowHint);
            game->move(screen_.topLeft());
        } else {
            game->move(screen_.right() + 1 - game->width() - 16, screen_.top() + 16);
        }
        game->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(game.get()));
        pump(300);
    }

    void open_morvane() {
        w = std::make_unique<MainWindow>(config, PALETTE_PATH);
        w->warn = [this](QWidget*, const QString& t, const QString& m) { boxes << t + "|" + m; };
        w->inform = [this](QWidget*, const QString& t, const QString& m) { boxes << t + "|" + m; };
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        pump(400);
    }

    QStringList lines() const { return w->log_view->toPlainText().split('\n', Qt::SkipEmptyParts); }

    // The game's client area on screen.
    QRect game_rect() const { return QRect(game->mapToGlobal(QPoint(0, 0)), game->size()); }
    QRect game_part(const GameRect& r) const {
        return QRect(game_rect().topLeft() + QPoint(r.x, r.y), QSize(r.w, r.h));
    }

    static inline QProcess* wm_ = nullptr;
    QRect screen_;
    TempDir dir;
    std::filesystem::path config = dir.path() / "config.json";
    std::unique_ptr<DemoGameWindow> game;
    std::unique_ptr<MainWindow> w;
    QStringList boxes;
};

// At first start (no settings) Morvane opens on the screen, beside the practice game rather
// than over it, and whole.
TEST_F(WindowUnderWm, FirstStartOpensBesideTheGame) {
    open_game(false);
    open_morvane();
    const QRect mine = w->frameGeometry();
    EXPECT_FALSE(mine.intersects(game->frameGeometry()))
        << mine.x() << "," << mine.y() << " " << mine.width() << "x" << mine.height();
    EXPECT_TRUE(screen_.contains(mine));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
}

// A game filling the screen leaves no room outside it: the run bar shows inside the area,
// clear of the canvas and the panel, without the focus; 停止 on it stops the run, whose last
// lines say so and how to go on, and the window comes back.
TEST_F(WindowUnderWm, BarWithAFullScreenGameStopsTheRunFromTheBar) {
    XTestPointer x;
    ASSERT_TRUE(x.ok());
    open_game(true);
    const QRect area = game_rect();
    write_file(config, QStringLiteral(R"({"roi": {"x": %1, "y": %2, "w": %3, "h": %4},
                                          "start_delay_s": 1, "click_interval_ms": 120})")
                           .arg(area.x())
                           .arg(area.y())
                           .arg(area.width())
                           .arg(area.height())
                           .toStdString());
    open_morvane();
    // A picture of many colours, so that the run has long to go.
    QImage img(24, 24, QImage::Format_RGB32);
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            const Rgb& k =
                shipped().rgb[static_cast<std::size_t>((r * 7 + c * 3) % shipped().size())];
            img.setPixelColor(c, r, QColor(int(k.r), int(k.g), int(k.b)));
        }
    }
    const QString pic = to_qstring(dir.path() / "many.png");
    ASSERT_TRUE(img.save(pic));
    w->get_open_file_name = [&](QWidget*, const QString&, const QString&, const QString&) {
        return pic;
    };
    w->btn_import->click();
    ASSERT_TRUE(w->design->match.has_value());
    game->activateWindow();
    pump(300);

    QSignalSpy done(w.get(), &MainWindow::run_finished);
    w->btn_start->click();
    ASSERT_TRUE(w->run->running()) << boxes.join("\n").toStdString();
    RunBar* bar = w->run->run_bar.get();
    ASSERT_NE(bar, nullptr);
    pump(500);
    EXPECT_TRUE(bar->isVisible());
    // Inside the game where its screen is all game, or on another monitor.
    const QRect b = bar->frameGeometry();
    bool on_a_screen = false;
    for (const QScreen* s : QGuiApplication::screens()) {
        on_a_screen = on_a_screen || s->availableGeometry().contains(b);
    }
    EXPECT_TRUE(on_a_screen);
    EXPECT_FALSE(b.intersects(game_part(game->model().canvas_rect())));
    EXPECT_FALSE(b.intersects(game_part(game->model().panel_rect())));
    EXPECT_FALSE(bar->isActiveWindow());
    // Morvane's window is off the game meanwhile.
    EXPECT_TRUE(w->isMinimized() || !w->frameGeometry().intersects(area));

    // Some cells painted, then 停止 on the bar with the real pointer.
    for (int i = 0; i < 1500 && game->model().painted_cells() < 5 && done.count() == 0; ++i) {
        pump(20);
    }
    ASSERT_GE(game->model().painted_cells(), 5);
    const QPoint at = bar->btn_stop->mapToGlobal(bar->btn_stop->rect().center());
    x.move(at.x(), at.y());
    pump(150);
    x.button(1, true);
    pump(80);
    x.button(1, false);
    ASSERT_TRUE(done.count() == 1 || done.wait(60000));
    pump(500);
    const QStringList l = lines();
    ASSERT_FALSE(l.isEmpty());
    EXPECT_TRUE(l.back().startsWith(QString::fromUtf8("结束：剩余 ")))
        << l.join("\n").toStdString();
    EXPECT_TRUE(l.back().contains(QString::fromUtf8("已停止")));
    EXPECT_TRUE(l.back().contains(QString::fromUtf8("④ 开始填充")));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(w->isMinimized());
    EXPECT_TRUE(w->btn_start->isEnabled());
}

// The window's place and size are kept in the settings and come back at the next start; a
// place no screen shows any more is not taken.
TEST_F(WindowUnderWm, PlaceAndSizeComeBackAtTheNextStart) {
    open_morvane();
    w->move(screen_.left() + 120, screen_.top() + 90);
    w->resize(900, 620);
    pump(500);
    const QPoint corner = w->pos();
    const QSize size = w->size();
    w->chk_dither->setChecked(true);
    w->close();
    pump(200);
    w.reset();

    open_morvane();
    EXPECT_LE((w->pos() - corner).manhattanLength(), 4)
        << w->pos().x() << "," << w->pos().y() << " vs " << corner.x() << "," << corner.y();
    EXPECT_EQ(w->size(), size);
    // The conversion options too.
    EXPECT_TRUE(w->chk_dither->isChecked());
    EXPECT_EQ(w->design->options.dither, DitherMode::FLOYD_STEINBERG);
    w->close();
    w.reset();

    // Saved on a screen that is gone: the window opens on this one.
    AppConfig cfg = AppConfig::load(config);
    cfg.window.x = screen_.right() + 3000;
    cfg.save(config);
    open_morvane();
    EXPECT_TRUE(screen_.intersects(w->frameGeometry()));
    EXPECT_TRUE(screen_.contains(w->frameGeometry().topLeft()));
}

}  // namespace
