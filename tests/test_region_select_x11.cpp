/*
 * Drives the area picker end to end on a real X display: XTestPointer presses, drags and lets go,
 * and the outcome is read back from the window's settings, the saved file and the log. Events
 * arrive through the X server, so the steps are spaced by pumping the event loop instead of being
 * handled at once.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <memory>

#include "test_support.h"
#include "ui/main_window.h"
#include "ui/region_selector.h"
#include "xtest_pointer.h"

namespace {

TEST(RegionSelectX11, RealDragSelectsTheAreaAndSavesEveryKey) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X display";
    }
    XTestPointer x;
    ASSERT_TRUE(x.ok());
    TempDir dir;
    const auto config = dir.path() / "config.json";
    MainWindow w(config, dir.path() / "p.json");
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    w.run->on_pick_roi();
    RegionSelector* sel = w.run->selector();
    ASSERT_NE(sel, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sel));
    pump(200);
    const QPoint o = sel->geometry().topLeft();

    x.move(o.x() + 150, o.y() + 120);
    pump(50);
    x.button(1, true);
    pump(50);
    // Ten steps of (50, 35) end 500 right of and 350 below the press. Both end pixels count, hence
    // 501 x 351.
    for (int step = 1; step <= 10; ++step) {
        x.move(o.x() + 150 + step * 50, o.y() + 120 + step * 35);
        pump(20);
    }
    if (const char* shot = std::getenv("MORVANE_SHOT_DIR")) {
        pump(100);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString(shot) + "/overlay.png");
    }
    x.button(1, false);
    QElapsedTimer t;
    t.start();
    // The release is handled some time later, so poll until the area is no longer the default, for
    // 5 s at most.
    while (w.cfg.roi == Region{} && t.elapsed() < 5000) {
        pump(20);
    }

    const Region expected{o.x() + 150, o.y() + 120, 501, 351};
    EXPECT_EQ(w.cfg.roi, expected);
    EXPECT_FALSE(sel->isVisible());
    const std::string text = read_file(config);
    // Each search starts at the key found before it, so a key that is present but out of order
    // fails too.
    std::size_t at = 0;
    for (const char* key :
         {"\"roi\"", "\"x\"", "\"y\"", "\"w\"", "\"h\"", "\"match_threshold\"",
          "\"swatch_threshold\"", "\"scroll_step\"", "\"scroll_pulse_ms\"", "\"scroll_settle_ms\"",
          "\"click_interval_ms\"", "\"swatch_click_settle_ms\"", "\"start_delay_s\""}) {
        const std::size_t next = text.find(key, at);
        ASSERT_NE(next, std::string::npos) << key << " missing or out of order in\n" << text;
        at = next;
    }
    EXPECT_EQ(AppConfig::load(config).roi, expected);
    EXPECT_TRUE(w.log_view->toPlainText().contains(QString::fromUtf8("游戏区域已保存：501×351")));
}

}  // namespace
