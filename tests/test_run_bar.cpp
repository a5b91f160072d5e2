/*
 * Checks where the run bar is placed and how its window behaves. Placement is tested through
 * run_bar_spot with made-up screens and game areas: it returns the bar's top-left corner, or
 * nothing when the bar fits nowhere. The last test builds a real RunBar and checks its window
 * flags, texts, progress and stop button.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "ui/run_bar.h"

namespace {

const QSize BAR(340, 120);

QRect bar_at(const QPoint& p) {
    return QRect(p, BAR);
}

// The whole bar must fit on a single screen; one lying across the border of two does not count.
bool inside_one(const std::vector<QRect>& screens, const QRect& r) {
    for (const QRect& s : screens) {
        if (s.contains(r)) {
            return true;
        }
    }
    return false;
}

// The bar never lies over the game area, and always on a screen; beside the game where its
// screen has room, else on the other screen.
TEST(RunBarSpot, OutsideTheAreaOnOneAndTwoScreens) {
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1920, 1080);
    struct Case {
        const char* what;
        std::vector<QRect> screens;
        QRect area;
        // Where the bar is expected: its screen and the side of the area it is on.
        QRect screen;
        enum Side { RIGHT, LEFT, BELOW, ABOVE, ELSEWHERE } side;
    };
    // The bar needs 340 columns or 120 rows. In the first case the area ends at column 1379,
    // leaving 540 on the right and only 100 on the left. In the third both sides fit, 500 on the
    // left and 420 on the right, and the wider is taken. Across the full width only rows are left:
    // 380 below in the fourth case, 400 above in the fifth.
    const Case cases[] = {
        {"game on the left", {left}, {100, 50, 1280, 800}, left, Case::RIGHT},
        {"game on the right", {left}, {600, 100, 1280, 800}, left, Case::LEFT},
        {"game in the middle, wider room left", {left}, {500, 100, 1000, 800}, left, Case::LEFT},
        {"game across the width", {left}, {0, 0, 1920, 700}, left, Case::BELOW},
        {"game across the width, low", {left}, {0, 400, 1920, 680}, left, Case::ABOVE},
        {"game on the whole first screen",
         {left, right},
         {0, 0, 1920, 1080},
         right,
         Case::ELSEWHERE},
        {"game on the whole second screen",
         {left, right},
         {1920, 0, 1920, 1080},
         left,
         Case::ELSEWHERE},
        {"game on the second screen, room beside it",
         {left, right},
         {2000, 100, 1280, 800},
         right,
         Case::RIGHT},
        {"game across both screens", {left, right}, {1000, 0, 1800, 1080}, left, Case::LEFT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QPoint> p = run_bar_spot(c.screens, c.area, BAR);
        // Stops the test here, since reading the position below needs one to be present.
        ASSERT_TRUE(p.has_value());
        const QRect bar = bar_at(*p);
        EXPECT_FALSE(bar.intersects(c.area));
        EXPECT_TRUE(inside_one(c.screens, bar));
        EXPECT_TRUE(c.screen.contains(bar));
        switch (c.side) {
            case Case::RIGHT:
                EXPECT_GT(bar.left(), c.area.right());
                EXPECT_EQ(bar.top(), c.area.top());  // level with the game
                break;
            case Case::LEFT:
                EXPECT_LT(bar.right(), c.area.left());
                break;
            case Case::BELOW:
                EXPECT_GT(bar.top(), c.area.bottom());
                break;
            case Case::ABOVE:
                EXPECT_LT(bar.bottom(), c.area.top());
                break;
            // Any place will do here; that it is on the other screen was checked above.
            case Case::ELSEWHERE:
                break;
        }
    }
}

TEST(RunBarSpot, NoRoomAnywhereIsNoSpot) {
    // The second area below leaves 100 pixels on each side, too few for the bar's width of 340 or
    // its height of 120.
    const QRect screen(0, 0, 1920, 1080);
    EXPECT_FALSE(run_bar_spot({screen}, screen, BAR).has_value());
    // A margin too thin for the bar on every side.
    EXPECT_FALSE(run_bar_spot({screen}, QRect(100, 100, 1720, 880), BAR).has_value());
    EXPECT_FALSE(run_bar_spot({}, QRect(0, 0, 10, 10), BAR).has_value());
}

// Shown without activation, never focusable, on top; 停止 says so and takes no focus.
TEST(RunBar, StaysOnTopWithoutTakingTheFocus) {
    RunBar bar;
    const Qt::WindowFlags f = bar.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(bar.testAttribute(Qt::WA_ShowWithoutActivating));
    // Without a parent, the bar is not hidden along with another window.
    EXPECT_EQ(bar.parentWidget(), nullptr);
    // The window flag keeps the window from taking the focus; this keeps a click from giving it to
    // the button.
    EXPECT_EQ(bar.btn_stop->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(bar.btn_stop->text(), QString::fromUtf8("停止"));
    EXPECT_TRUE(bar.lbl_hint->text().contains(QString::fromUtf8("Esc")));
    EXPECT_TRUE(bar.lbl_hint->text().contains(QString::fromUtf8("角落")));

    bar.show_progress(120, 476, 95'000);
    EXPECT_EQ(bar.progress->maximum(), 476);
    EXPECT_EQ(bar.progress->value(), 120);
    EXPECT_TRUE(bar.lbl_progress->text().startsWith(QString::fromUtf8("填充进度：120 / 476")));
    EXPECT_TRUE(bar.lbl_progress->text().contains(QString::fromUtf8("预计还需")));

    QSignalSpy stop(&bar, &RunBar::stop_clicked);
    bar.show();
    QTest::mouseClick(bar.btn_stop, Qt::LeftButton);
    EXPECT_EQ(stop.count(), 1);
    // A disabled button takes no clicks, so a stop already under way cannot be asked for again
    // from here.
    bar.show_stopping();
    EXPECT_FALSE(bar.btn_stop->isEnabled());
}

}  // namespace
