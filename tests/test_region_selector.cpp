/*
 * Tests the selection overlay and the hint it draws, then the main window's handling of what it
 * reports. Mouse events are made by hand and sent straight to the widget, so each is handled
 * before the next line runs and no real pointer is needed. A drag is a left press, moves and a
 * left release, and it ends in either region_selected or cancelled. Pointer positions and
 * selections are in desktop coordinates, while the hint's place and the grabbed images count from
 * the overlay's own corner.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSignalSpy>

#include "test_support.h"
#include "ui/main_window.h"
#include "ui/region_selector.h"

namespace {

// A press or release of `button`, or (with `button` NoButton) a move while the left button is
// held, as during a drag.
void mouse(QWidget& w, QEvent::Type type, QPoint global, Qt::MouseButton button) {
    // The overlay has no frame, so its geometry's corner is also the origin of its local
    // coordinates.
    const QPointF local = QPointF(global - w.geometry().topLeft());
    // Qt reports the buttons held after the event: a press includes its own button, a release no
    // longer does. A move names no button, so the held left one has to be given here.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : type == QEvent::MouseMove        ? Qt::LeftButton
                                                                     : Qt::MouseButtons(button);
    QMouseEvent ev(type, local, local, QPointF(global), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &ev);
}

// Keeps both endings apart, so a test can see that exactly one came. Cancels are counted because a
// flag would hide a second one.
struct Outcome {
    std::optional<QRect> selected;
    int cancelled = 0;
};

// Drags with the left button from `a` to `b` on a fresh overlay.
Outcome drag(QPoint a, QPoint b) {
    RegionSelector sel;
    Outcome out;
    QObject::connect(&sel, &RegionSelector::region_selected, [&](QRect r) { out.selected = r; });
    QObject::connect(&sel, &RegionSelector::cancelled, [&] { ++out.cancelled; });
    sel.show();
    mouse(sel, QEvent::MouseButtonPress, a, Qt::LeftButton);
    mouse(sel, QEvent::MouseMove, b, Qt::NoButton);
    mouse(sel, QEvent::MouseButtonRelease, b, Qt::LeftButton);
    // Whether the drag selected or cancelled, the overlay must have forgotten its start point and
    // hidden itself.
    EXPECT_FALSE(sel.origin().has_value());
    EXPECT_FALSE(sel.isVisible());
    return out;
}

TEST(RegionSelector, DragArithmetic) {
    struct Case {
        QPoint from, to;
        std::optional<QRect> expected;  // absent: cancelled
    };
    // Width and height count both end pixels: 100 to 120 is 21 columns and 50 to 71 is 22 rows.
    // The small cases pin the limit from both sides: a side of 20 (100 to 119) cancels however
    // long the other is, while 21 x 21 is kept.
    const Case cases[] = {
        {{100, 50}, {120, 71}, QRect(100, 50, 21, 22)},  // both corner pixels count
        {{120, 71}, {100, 50}, QRect(100, 50, 21, 22)},  // drags up-left normalise
        {{300, 40}, {200, 340}, QRect(200, 40, 101, 301)},
        {{100, 100}, {100, 100}, std::nullopt},  // a click: 1 x 1
        {{100, 100}, {119, 399}, std::nullopt},  // 20 x 300
        {{100, 100}, {399, 119}, std::nullopt},  // 300 x 20
        {{10, 10}, {30, 30}, QRect(10, 10, 21, 21)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from.x() << "," << c.from.y() << " -> " << c.to.x() << "," << c.to.y());
        const Outcome out = drag(c.from, c.to);
        EXPECT_EQ(out.selected, c.expected);
        // A rejected drag must say so once, and an accepted one must not cancel as well.
        EXPECT_EQ(out.cancelled, c.expected ? 0 : 1);
    }
}

TEST(RegionSelector, SelectionFollowsThePointerAndOtherButtonsAreIgnored) {
    RegionSelector sel;
    QSignalSpy selected(&sel, &RegionSelector::region_selected);
    QSignalSpy cancelled(&sel, &RegionSelector::cancelled);
    sel.show();
    EXPECT_TRUE(sel.selection().isNull());
    // A right press must not start a drag; further down, a right release must not end the one the
    // left button began.
    mouse(sel, QEvent::MouseButtonPress, {50, 60}, Qt::RightButton);
    EXPECT_FALSE(sel.origin().has_value());
    EXPECT_TRUE(sel.selection().isNull());

    mouse(sel, QEvent::MouseButtonPress, {50, 60}, Qt::LeftButton);
    EXPECT_EQ(sel.origin(), QPoint(50, 60));
    // The press alone already selects the pixel under it, before any move.
    EXPECT_EQ(sel.selection(), QRect(50, 60, 1, 1));
    mouse(sel, QEvent::MouseMove, {90, 100}, Qt::NoButton);
    EXPECT_EQ(sel.selection(), QRect(50, 60, 41, 41));
    mouse(sel, QEvent::MouseButtonRelease, {90, 100}, Qt::RightButton);
    EXPECT_TRUE(sel.isVisible());
    // Neither signal may have fired yet, as the left button is still down.
    EXPECT_EQ(selected.count() + cancelled.count(), 0);
    mouse(sel, QEvent::MouseButtonRelease, {90, 100}, Qt::LeftButton);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toRect(), QRect(50, 60, 41, 41));
}

TEST(RegionSelector, EscCancels) {
    RegionSelector sel;
    QSignalSpy cancelled(&sel, &RegionSelector::cancelled);
    sel.show();
    // Esc comes in the middle of a drag here, so it must drop a selection already begun.
    mouse(sel, QEvent::MouseButtonPress, {50, 60}, Qt::LeftButton);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&sel, &esc);
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_FALSE(sel.isVisible());
}

// Alt+F4 or the window manager's close: no selection, so a cancel, once.
TEST(RegionSelector, ClosedFromOutsideCancelsOnce) {
    RegionSelector sel;
    QSignalSpy cancelled(&sel, &RegionSelector::cancelled);
    QSignalSpy selected(&sel, &RegionSelector::region_selected);
    sel.show();
    sel.close();
    EXPECT_EQ(cancelled.count(), 1);
    EXPECT_EQ(selected.count(), 0);

    // The other half: finishing a selection also takes the overlay off the screen, and that must
    // not be reported as a cancel on top of the choice.
    RegionSelector chosen;
    QSignalSpy after_choice(&chosen, &RegionSelector::cancelled);
    chosen.show();
    mouse(chosen, QEvent::MouseButtonPress, {50, 60}, Qt::LeftButton);
    mouse(chosen, QEvent::MouseMove, {150, 160}, Qt::NoButton);
    mouse(chosen, QEvent::MouseButtonRelease, {150, 160}, Qt::LeftButton);
    EXPECT_EQ(after_choice.count(), 0) << "closing after a choice is no cancel";
}

TEST(RegionSelector, CoversTheDesktopAsAFramelessToolWindowOnTop) {
    RegionSelector sel;
    const Qt::WindowFlags f = sel.windowFlags();
    EXPECT_TRUE(f.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(f.testFlag(Qt::WindowStaysOnTopHint));
    // The window type is made of several bits that other types share, so it is masked out and
    // compared whole.
    EXPECT_EQ(f & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(sel.cursor().shape(), Qt::CrossCursor);
    // The virtual geometry spans all the screens of the desktop, so a drag can start on one of
    // them and end on another.
    EXPECT_EQ(sel.geometry(), QGuiApplication::primaryScreen()->virtualGeometry());
}

TEST(RegionSelector, BackdropShowsDimmedOutsideAndClearInsideTheSelection) {
    const QRect virt = QGuiApplication::primaryScreen()->virtualGeometry();
    QImage backdrop(virt.size(), QImage::Format_RGB32);
    backdrop.fill(QColor(200, 180, 160));
    RegionSelector sel(backdrop);
    ASSERT_TRUE(sel.has_backdrop());
    sel.show();
    // Pointer positions need the desktop's origin added. The pixel positions read below do not,
    // since the grabbed image starts at the overlay's corner.
    const QPoint o = virt.topLeft();
    mouse(sel, QEvent::MouseButtonPress, o + QPoint(300, 200), Qt::LeftButton);
    mouse(sel, QEvent::MouseMove, o + QPoint(500, 400), Qt::NoButton);
    const QImage img = sel.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // Black laid over at 100 of 255 leaves 155/255 of each channel: 200 becomes 121 and 160
    // becomes 97. The tolerance of 2 allows for rounding when it is drawn.
    const auto dimmed = [](int c) { return c * (255 - 100) / 255; };
    const QColor outside = img.pixelColor(700, 600);
    EXPECT_NEAR(outside.red(), dimmed(200), 2);
    EXPECT_NEAR(outside.blue(), dimmed(160), 2);
    EXPECT_EQ(img.pixelColor(400, 300), QColor(200, 180, 160));
    // Column 300 is the selection's left edge and row 300 lies between its corners, so this pixel
    // belongs to the outline.
    EXPECT_EQ(img.pixelColor(300, 300), QColor(23, 162, 184));  // the outline
}

// Calls hint_box on its own with made-up screens, so the results do not depend on the display the
// tests run on.
TEST(RegionSelectorHint, TopCentreUnlessTheSelectionCoversIt) {
    const QRect screen(0, 0, 1920, 1200);
    const QSize box(800, 56);
    // Centred: (1920 - 800) / 2 = 560. The box keeps 32 pixels from the top edge, or from the
    // bottom edge when it moves there.
    const QRect top(560, 32, 800, 56);
    const QRect bottom(560, 1200 - 32 - 56, 800, 56);
    struct Case {
        QRect selection;
        QRect expected;
    };
    // In the fifth case the selection starts at row 60 and covers 28 of the top box's 56 rows (60
    // to 87), but the whole bottom box, so the top wins. In the last it starts at column 1400,
    // past the box's last column, 1359.
    const Case cases[] = {
        {QRect(), top},                      // nothing selected yet
        {QRect(100, 300, 500, 400), top},    // clear of the top spot
        {QRect(500, 10, 300, 300), bottom},  // over the top spot
        {QRect(0, 0, 1920, 1100), bottom},   // both touched: the less covered one
        {QRect(0, 60, 1920, 1140), top},     // covers the bottom more than the top
        {QRect(1400, 0, 500, 1200), top},    // beside both spots
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hint_box(screen, box, c.selection), c.expected) << c.selection.x();
    }
    // On a second screen left of the primary one the spot follows the screen's own origin.
    EXPECT_EQ(hint_box(QRect(-1280, 0, 1280, 1024), QSize(600, 50), QRect()),
              QRect(-1280 + 340, 32, 600, 50));
}

// The hint is large white text on a dark box, and it moves out of the selection's way.
TEST(RegionSelectorHint, DrawnLargeOnADarkBoxOutOfTheSelection) {
    const QRect virt = QGuiApplication::primaryScreen()->virtualGeometry();
    QImage backdrop(virt.size(), QImage::Format_RGB32);
    backdrop.fill(QColor(240, 240, 240));
    RegionSelector sel(backdrop);
    sel.show();
    // Counted from the overlay's corner, so it can index the grabbed image directly but needs the
    // desktop's origin added for the mouse.
    const QRect hint = sel.hint_rect();
    EXPECT_GE(hint.height(), 22 + 2 * 14);
    EXPECT_GT(hint.top(), 0);
    QImage img = sel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // A corner inside the rounding: the dark box; somewhere inside, white text.
    EXPECT_LT(img.pixelColor(hint.left() + 10, hint.top() + 4).lightness(), 60);
    // Walks along the box's middle row until it meets a letter. The limit is strict because the
    // backdrop's own lightness is 240 and must not pass for text.
    bool white = false;
    for (int x = hint.left(); x <= hint.right() && !white; ++x) {
        white = img.pixelColor(x, hint.center().y()).lightness() > 240;
    }
    EXPECT_TRUE(white);

    // A drag over the hint's spot sends it to the bottom of the screen.
    const QPoint o = virt.topLeft();
    // Starts 20 pixels outside one corner of the hint and ends well past the opposite one, so the
    // old spot is wholly selected. No release follows: the overlay must stay up to be measured and
    // grabbed.
    mouse(sel, QEvent::MouseButtonPress, o + hint.topLeft() - QPoint(20, 20), Qt::LeftButton);
    mouse(sel, QEvent::MouseMove, o + hint.bottomRight() + QPoint(20, 200), Qt::NoButton);
    const QRect moved = sel.hint_rect();
    // The selection is in desktop coordinates and the hint is not, so the selection is shifted
    // back before the two are compared.
    EXPECT_FALSE(moved.intersects(sel.selection().translated(-o)));
    EXPECT_GT(moved.top(), hint.bottom());
    img = sel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(img.pixelColor(hint.left() + 10, hint.top() + 4), QColor(240, 240, 240))
        << "the old spot shows the selected desktop";
}

// Gives each test its own folder with the settings and palette paths in it. The window is left to
// the tests, because some write the settings file before building it. The folder must stay
// declared first, as both paths are initialised from it.
class PickAreaTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::filesystem::path config = dir.path() / "config.json";
    std::filesystem::path palette = dir.path() / "p.json";

    // Needs at least one line in the log: taking the last element of an empty list is undefined.
    static QString last_line(const MainWindow& w) {
        return w.log_view->toPlainText().split('\n', Qt::SkipEmptyParts).back();
    }
};

TEST_F(PickAreaTest, SelectedAreaIsSavedRestoredAndLogged) {
    // A setting other than the area, and not the default layout of the file, shows below that
    // saving the area keeps what was loaded before.
    write_file(config, R"({"scroll_step": 21})");
    MainWindow w(config, palette);
    w.show();
    w.run->on_pick_roi();
    RegionSelector* sel = w.run->selector();
    ASSERT_NE(sel, nullptr);
    EXPECT_TRUE(sel->isVisible());
    EXPECT_TRUE(w.isMinimized());

    const QPoint o = sel->geometry().topLeft();
    // From 100 to 899 is 800 columns and from 50 to 649 is 600 rows, both ends counted.
    mouse(*sel, QEvent::MouseButtonPress, o + QPoint(100, 50), Qt::LeftButton);
    mouse(*sel, QEvent::MouseMove, o + QPoint(899, 649), Qt::NoButton);
    mouse(*sel, QEvent::MouseButtonRelease, o + QPoint(899, 649), Qt::LeftButton);

    const Region expected{o.x() + 100, o.y() + 50, 800, 600};
    EXPECT_EQ(w.cfg.roi, expected);
    EXPECT_FALSE(w.isMinimized());
    EXPECT_EQ(
        last_line(w),
        QString::fromUtf8("游戏区域已保存：800×600 @ (%1, %2)").arg(expected.x).arg(expected.y));
    const AppConfig saved = AppConfig::load(config);
    EXPECT_EQ(saved.roi, expected);
    EXPECT_EQ(saved.scroll_step, 21);
}

TEST_F(PickAreaTest, CancelKeepsTheEarlierArea) {
    write_file(config, R"({"roi": {"x": 1, "y": 2, "w": 300, "h": 200}})");
    MainWindow w(config, palette);
    w.show();
    w.run->on_pick_roi();
    const QPoint o = w.run->selector()->geometry().topLeft();
    mouse(*w.run->selector(), QEvent::MouseButtonPress, o + QPoint(10, 10), Qt::LeftButton);
    // Released where it was pressed: a 1 x 1 selection, which is too small and cancels.
    mouse(*w.run->selector(), QEvent::MouseButtonRelease, o + QPoint(10, 10), Qt::LeftButton);
    EXPECT_EQ(last_line(w), QString::fromUtf8("已取消框选"));
    EXPECT_EQ(w.cfg.roi, (Region{1, 2, 300, 200}));
    EXPECT_FALSE(w.isMinimized());
    // Compares the raw text, so even a save with the same values would fail: it would write the
    // other keys too.
    EXPECT_EQ(read_file(config), R"({"roi": {"x": 1, "y": 2, "w": 300, "h": 200}})");
}

TEST_F(PickAreaTest, OverlayClosedByTheWindowManagerBringsTheWindowBack) {
    MainWindow w(config, palette);
    w.show();
    w.run->on_pick_roi();
    ASSERT_TRUE(w.isMinimized());
    // No mouse or key event reaches the overlay here, so the window's return depends on the close
    // itself being reported as a cancel.
    w.run->selector()->close();
    EXPECT_FALSE(w.isMinimized());
    EXPECT_EQ(last_line(w), QString::fromUtf8("已取消框选"));
}

TEST_F(PickAreaTest, UnwritableSettingsKeepTheAreaInEffectAndWarn) {
    // The parent folder is not created, so writing the settings fails.
    const auto blocked = dir.path() / "missing-folder" / "config.json";
    MainWindow w(blocked, palette);
    w.show();
    // Hands the area over directly, without the overlay, since only the saving is tested here.
    w.run->on_roi_selected(QRect(5, 6, 400, 300));
    EXPECT_EQ(w.cfg.roi, (Region{5, 6, 400, 300}));
    const QString line = last_line(w);
    EXPECT_TRUE(line.startsWith(QString::fromUtf8("⚠ "))) << line.toStdString();
    EXPECT_TRUE(line.contains("missing-folder")) << line.toStdString();
    EXPECT_FALSE(line.contains(QString::fromUtf8("游戏区域已保存")));
}

}  // namespace
