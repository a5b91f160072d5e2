#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/run_bar.h"
#include "xtest_pointer.h"

namespace {

// The run bar on a real X display: shown, and pressed with the real pointer, it leaves the
// keyboard focus with the window that had it (the game), and its 停止 still works.
TEST(RunBarX11, ShownAndPressedItLeavesTheFocusWithTheGame) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "needs an X display";
    }
    XTestPointer x;
    ASSERT_TRUE(x.ok());

    // A stand-in for the game: a window with the keyboard focus.
    QWidget game;
    auto* layout = new QVBoxLayout(&game);
    auto* field = new QLineEdit(&game);
    layout->addWidget(field);
    game.setGeometry(40, 40, 400, 200);
    game.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&game));
    game.activateWindow();
    field->setFocus();
    for (int i = 0; i < 100 && QGuiApplication::focusWindow() != game.windowHandle(); ++i) {
        pump(20);
    }
    ASSERT_EQ(QGuiApplication::focusWindow(), game.windowHandle());

    RunBar bar;
    bar.move(600, 40);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    pump(300);
    EXPECT_EQ(QGuiApplication::focusWindow(), game.windowHandle());
    EXPECT_FALSE(bar.isActiveWindow());

    QSignalSpy stop(&bar, &RunBar::stop_clicked);
    const QPoint at = bar.btn_stop->mapToGlobal(bar.btn_stop->rect().center());
    x.move(at.x(), at.y());
    pump(100);
    x.button(1, true);
    pump(80);
    x.button(1, false);
    for (int i = 0; i < 50 && stop.count() == 0; ++i) {
        pump(20);
    }
    EXPECT_EQ(stop.count(), 1);
    pump(200);
    EXPECT_EQ(QGuiApplication::focusWindow(), game.windowHandle());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_FALSE(bar.isActiveWindow());
}

}  // namespace
