#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QThread>
#include <QWheelEvent>
#include <thread>

#include "test_support.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/palette_picker.h"

namespace {

std::string palette_json(int n) {
    std::string s = "{\"grid_columns\": 4, \"colors\": [";
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + std::string("{\"rgb\": [") + std::to_string(i) + ", " +
             std::to_string(255 - i) + ", 7], \"name\": \"色" + std::to_string(i) + "\"}";
    }
    return s + "]}";
}

QStringList log_lines(const MainWindow& w) {
    return w.log_view->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class MainWindowTest : public ::testing::Test {
  protected:
    // The layout is tried at the size the window had when last closed, 1020 x 660.
    MainWindowTest() { write_file(config, R"({"window": {"x": 0, "y": 0, "w": 1020, "h": 660}})"); }

    TempDir dir;
    std::filesystem::path config = dir.path() / "config.json";
    std::filesystem::path palette = dir.path() / "known_palette.json";
};

TEST_F(MainWindowTest, ButtonBarTextsAndInitialStates) {
    write_file(palette, palette_json(8));
    MainWindow w(config, palette);
    EXPECT_EQ(w.windowTitle(), "Morvane");
    EXPECT_EQ(w.size(), QSize(1020, 660));

    struct Button {
        QPushButton* button;
        const char* text;
        bool enabled;
    };
    const Button buttons[] = {
        {w.btn_import, "① 导入图片", true}, {w.btn_roi, "② 框选游戏区域", true},
        {w.btn_detect, "③ 检测界面", true}, {w.btn_test, "点击测试", true},
        {w.btn_start, "④ 开始填充", true},  {w.btn_stop, "停止", false},
    };
    for (const auto& b : buttons) {
        ASSERT_NE(b.button, nullptr);
        EXPECT_EQ(b.button->text(), QString::fromUtf8(b.text));
        EXPECT_EQ(b.button->isEnabled(), b.enabled) << b.text;
    }
    EXPECT_EQ(w.btn_test->toolTip(),
              QString::fromUtf8("在框选区域中心点击一次，验证游戏能否接收到自动化点击"));
    EXPECT_EQ(w.chk_skip_white->text(), QString::fromUtf8("跳过纯白格（画布默认白底）"));
    EXPECT_TRUE(w.chk_skip_white->isChecked());
    EXPECT_TRUE(w.log_view->isReadOnly());
    EXPECT_EQ(w.design->white_idx, -1);
    EXPECT_FALSE(w.design->pixels.has_value());
    EXPECT_FALSE(w.design->match.has_value());
}

TEST_F(MainWindowTest, ControlsSitLeftToRightAndPanesSplitThreeToTwo) {
    write_file(palette, palette_json(8));
    MainWindow w(config, palette);
    w.show();
    const QWidget* order[] = {w.btn_import, w.btn_roi,  w.btn_detect,    w.btn_test,
                              w.btn_start,  w.btn_stop, w.chk_skip_white};
    for (std::size_t i = 1; i < std::size(order); ++i) {
        EXPECT_LT(order[i - 1]->geometry().right(), order[i]->geometry().left());
    }
    // Packed to the left: a stretch after the controls takes the spare width.
    EXPECT_LT(w.chk_skip_white->geometry().right(), w.width() / 2 + 300);

    ASSERT_EQ(w.splitter->count(), 2);
    const QList<int> sizes = w.splitter->sizes();
    EXPECT_NEAR(double(sizes[0]) / sizes[1], 1.5, 0.1);
    EXPECT_EQ(w.splitter->widget(0)->sizePolicy().horizontalStretch(), 3);
    EXPECT_EQ(w.splitter->widget(1)->sizePolicy().horizontalStretch(), 2);
    w.resize(1520, 660);
    QCoreApplication::processEvents();
    const QList<int> wider = w.splitter->sizes();
    EXPECT_NEAR(double(wider[0] - sizes[0]) / (wider[1] - sizes[1]), 1.5, 0.1);

    // Right pane: the log label then the log, which takes the remaining height.
    const auto* right = w.splitter->widget(1);
    const auto labels = right->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.back()->text(), QString::fromUtf8("日志："));
    EXPECT_GT(w.log_view->geometry().top(), labels.back()->geometry().top());
    EXPECT_GT(w.log_view->height(), right->height() / 2);
}

// The conversion options and touch-up controls sit in a row of their own under the buttons;
// the preview keeps its caption, the palette for the brush below it, and the window its size.
TEST_F(MainWindowTest, OptionsRowAndBrushPaletteFitTheWindow) {
    write_file(palette, palette_json(120));
    MainWindow w(config, palette);
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(1020, 660));

    const QWidget* row[] = {
        w.cmb_fit, w.chk_transparent_white, w.chk_dither, w.btn_undo, w.btn_redo, w.btn_save};
    for (std::size_t i = 0; i < std::size(row); ++i) {
        EXPECT_TRUE(row[i]->isVisible());
        EXPECT_GT(row[i]->geometry().top(), w.btn_import->geometry().bottom());
        if (i > 0) {
            EXPECT_LT(row[i - 1]->geometry().right(), row[i]->geometry().left());
        }
    }
    EXPECT_EQ(w.cmb_fit->count(), 3);
    EXPECT_EQ(w.cmb_fit->currentIndex(), 0);
    EXPECT_FALSE(w.chk_transparent_white->isChecked());
    EXPECT_FALSE(w.chk_dither->isChecked());
    EXPECT_EQ(w.design->options, ConversionOptions{});
    EXPECT_EQ(w.btn_save->text(), QString::fromUtf8("保存图案"));
    EXPECT_FALSE(w.btn_undo->isEnabled());
    EXPECT_FALSE(w.btn_redo->isEnabled());

    // Every one of the 120 colours is on show under the preview, inside the left pane.
    const QWidget* left = w.splitter->widget(0);
    ASSERT_EQ(w.palette_picker->count(), 120);
    EXPECT_GT(w.palette_picker->geometry().top(), w.lbl_legend->geometry().bottom());
    EXPECT_LE(w.palette_picker->swatch_rect(119).bottom(), w.palette_picker->height());
    EXPECT_LE(w.palette_picker->geometry().bottom(), left->height());
    EXPECT_GE(w.canvas->height(), 380);
}

TEST_F(MainWindowTest, LogsPaletteThenRestoredArea) {
    write_file(palette, palette_json(120));
    write_file(config, R"({"roi": {"x": 100, "y": 50, "w": 800, "h": 600}})");
    MainWindow w(config, palette);
    const QStringList lines = log_lines(w);
    ASSERT_EQ(lines.size(), 2) << w.log_view->toPlainText().toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8("已加载色板：120 色"));
    EXPECT_EQ(lines[1], QString::fromUtf8("已恢复上次框选的游戏区域：800×600 @ (100, 50)"));
    ASSERT_TRUE(w.palette_.has_value());
    EXPECT_EQ(w.palette_->size(), 120);
    EXPECT_TRUE(w.btn_start->isEnabled());
}

TEST_F(MainWindowTest, NoSavedOrInvalidAreaLogsNoArea) {
    write_file(palette, palette_json(3));
    for (const char* cfg_text : {"", R"({"roi": {"x": 5, "y": 6, "w": 10, "h": 200}})"}) {
        if (*cfg_text) {
            write_file(config, cfg_text);
        }
        MainWindow w(config, palette);
        EXPECT_EQ(log_lines(w), QStringList{QString::fromUtf8("已加载色板：3 色")});
    }
}

TEST_F(MainWindowTest, MissingPaletteWarnsFirstAndDisablesPainting) {
    write_file(config, R"({"roi": {"x": 1, "y": 2, "w": 300, "h": 200}})");
    MainWindow w(config, palette);
    const QStringList lines = log_lines(w);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QString::fromUtf8("⚠ 未找到 known_palette.json，请先运行："
                                          "morvane-extract-palette <色板截图1> <色板截图2>"));
    EXPECT_FALSE(w.palette_.has_value());
    EXPECT_FALSE(w.btn_start->isEnabled());
    // Every other control stays usable.
    EXPECT_TRUE(w.btn_import->isEnabled());
    EXPECT_TRUE(w.btn_roi->isEnabled());
    EXPECT_TRUE(w.btn_detect->isEnabled());
    EXPECT_TRUE(w.btn_test->isEnabled());
}

TEST_F(MainWindowTest, BrokenPaletteSaysWhyAndDisablesPainting) {
    write_file(palette, R"({"colors": [{"rgb": [1, 2, 300], "name": "坏"}]})");
    MainWindow w(config, palette);
    const QStringList lines = log_lines(w);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8("✗ 色板文件"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8("0–255"))) << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains("morvane-extract-palette <"));
    EXPECT_FALSE(w.palette_.has_value());
    EXPECT_FALSE(w.btn_start->isEnabled());
}

TEST_F(MainWindowTest, LogAppendsOneLineAtTheEnd) {
    write_file(palette, palette_json(2));
    MainWindow w(config, palette);
    w.log(QStringLiteral("第一行"));
    w.log(QStringLiteral("✓ 第二行"));
    const QStringList lines = log_lines(w);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1], QString::fromUtf8("第一行"));
    EXPECT_EQ(lines[2], QString::fromUtf8("✓ 第二行"));
}

TEST_F(MainWindowTest, HotkeySignalFromAnotherThreadArrivesQueued) {
    write_file(palette, palette_json(2));
    MainWindow w(config, palette);
    int received = 0;
    Qt::HANDLE receiver_thread = nullptr;
    QObject::connect(&w, &MainWindow::hotkey_stop, &w, [&] {
        ++received;
        receiver_thread = QThread::currentThreadId();
    });
    std::thread other([&] { emit w.hotkey_stop(); });
    other.join();
    EXPECT_EQ(received, 0);  // not run on the emitting thread
    QCoreApplication::processEvents();
    EXPECT_EQ(received, 1);
    EXPECT_EQ(receiver_thread, QThread::currentThreadId());
}

// A long caption (a failed run's reason, a long file name) wraps inside the pane: the window
// keeps its width, and can still be made narrower.
TEST_F(MainWindowTest, LongCaptionsWrapAndNeverWidenTheWindow) {
    write_file(palette, palette_json(8));
    MainWindow w(config, palette);
    w.show();
    QCoreApplication::processEvents();
    const QSize before = w.size();
    const QString reason = QString::fromUtf8(
        "✗ 填充失败：色板列表滚动后没有变化，已在色板面板中心再试一次，仍然不动：请确认游戏窗口"
        "没有被遮挡，色板面板在框选区域里，然后重新框选游戏区域再开始填充（已填 69 / 576 格）");
    const QString long_name = QStringLiteral("a_picture_with_a_rather_long_file_name_") +
                              QString(120, QLatin1Char('x')) + QStringLiteral(".png");
    for (const QString& text : {reason, long_name}) {
        w.lbl_info->setText(text);
        w.lbl_legend->setText(text);
        QCoreApplication::processEvents();
        EXPECT_EQ(w.size(), before);
        EXPECT_LE(w.minimumSizeHint().width(), before.width());
        EXPECT_LE(w.lbl_info->geometry().right(), w.splitter->widget(0)->width());
        // Narrower still works while the caption shows.
        w.resize(860, before.height());
        QCoreApplication::processEvents();
        EXPECT_EQ(w.width(), 860);
        w.resize(before);
        QCoreApplication::processEvents();
    }
    // The reason wraps onto more lines rather than being cut.
    w.lbl_info->setText(reason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.lbl_info->wordWrap());
    EXPECT_GT(w.lbl_info->height(), 2 * w.lbl_info->fontMetrics().height() - 2);
}

// However the window is shaped, the preview's cells are square and the grid sits in the middle
// of the preview.
TEST_F(MainWindowTest, PreviewCellsStaySquareInATallAndAWideWindow) {
    write_file(palette, palette_json(8));
    MainWindow w(config, palette);
    w.show();
    for (const QSize size : {QSize(1020, 660), QSize(900, 1150), QSize(1800, 660)}) {
        SCOPED_TRACE(size.width());
        w.resize(size);
        QCoreApplication::processEvents();
        const QRectF grid = w.canvas->grid_rect();
        EXPECT_EQ(grid.width(), grid.height());
        EXPECT_GT(grid.width(), 24 * 10);
        EXPECT_EQ(int(grid.width()) % 24, 0);  // every cell the same whole number of pixels
        const double left = grid.left();
        const double right = w.canvas->width() - grid.right();
        const double top = grid.top();
        const double bottom = w.canvas->height() - grid.bottom();
        EXPECT_NEAR(left, right, 1.0);
        EXPECT_NEAR(top, bottom, 1.0);
        EXPECT_TRUE(std::min(left, top) < 24);  // as large as the preview allows
    }
}

// The log shows its newest line, also after lines that came while the window was minimised;
// once the user scrolls up to read, new lines leave the view where it is until they scroll
// back to the end.
TEST_F(MainWindowTest, LogFollowsItsNewestLineUnlessScrolledUp) {
    write_file(palette, palette_json(2));
    MainWindow w(config, palette);
    w.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = w.log_view->verticalScrollBar();
    for (int i = 0; i < 200; ++i) {
        w.log(QStringLiteral("第 %1 行").arg(i));
    }
    QCoreApplication::processEvents();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());

    // Lines logged while the window is minimised or hidden (a run).
    w.showMinimized();
    w.hide();
    QCoreApplication::processEvents();
    for (int i = 0; i < 200; ++i) {
        w.log(QStringLiteral("运行中第 %1 行：").arg(i) + QString(i % 7 * 30, QChar(0x8272)));
    }
    w.showNormal();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    // A narrower log wraps its long lines onto more rows: it still shows the newest.
    w.resize(860, w.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());

    // Scrolled up with the wheel to read: it stays.
    for (int i = 0; i < 3; ++i) {
        const QPointF at(20, 20);
        QWheelEvent wheel(at, w.log_view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w.log_view->viewport(), &wheel);
    }
    const int reading = bar->value();
    ASSERT_LT(reading, bar->maximum());
    for (int i = 0; i < 50; ++i) {
        w.log(QStringLiteral("新的一行 %1").arg(i));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), reading);

    // Back at the end: it follows again.
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    w.log(QStringLiteral("最后一行"));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
}

}  // namespace
