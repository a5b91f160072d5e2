#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QUndoStack>
#include <algorithm>
#include <set>

#include "core/colour/qt_text.h"
#include "test_support.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/palette_picker.h"
#include "ui/palette_view.h"
#include "ui/saved_design.h"

namespace {

// White, black, red, green, blue, yellow: far enough apart that exact colours match at 0.
const char* PALETTE = R"({"grid_columns": 4, "colors": [
    {"rgb": [255, 255, 255], "name": "白"}, {"rgb": [0, 0, 0], "name": "黑"},
    {"rgb": [220, 40, 40], "name": "红"}, {"rgb": [40, 160, 60], "name": "绿"},
    {"rgb": [40, 70, 200], "name": "蓝"}, {"rgb": [250, 220, 40], "name": "黄"}]})";
constexpr int WHITE = 0, BLACK = 1, RED = 2, GREEN = 3, BLUE = 4, YELLOW = 5;
constexpr int N = 24;

QStringList log_lines(const MainWindow& w) {
    return w.log_view->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void send_mouse(QWidget& w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                Qt::MouseButtons held) {
    QMouseEvent ev(type, pos, w.mapToGlobal(pos), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &ev);
}

QPointF cell_centre(const PixelCanvasView& canvas, int r, int c) {
    return canvas.cell_center(r, c);
}

// A left-button stroke through the centres of `cells`, one move event per cell.
void stroke(PixelCanvasView& canvas, const std::vector<std::pair<int, int>>& cells) {
    send_mouse(canvas, QEvent::MouseButtonPress,
               cell_centre(canvas, cells[0].first, cells[0].second), Qt::LeftButton,
               Qt::LeftButton);
    for (std::size_t i = 1; i < cells.size(); ++i) {
        send_mouse(canvas, QEvent::MouseMove, cell_centre(canvas, cells[i].first, cells[i].second),
                   Qt::NoButton, Qt::LeftButton);
    }
    send_mouse(canvas, QEvent::MouseButtonRelease,
               cell_centre(canvas, cells.back().first, cells.back().second), Qt::LeftButton,
               Qt::NoButton);
}

void right_click(PixelCanvasView& canvas, int r, int c) {
    send_mouse(canvas, QEvent::MouseButtonPress, cell_centre(canvas, r, c), Qt::RightButton,
               Qt::RightButton);
    send_mouse(canvas, QEvent::MouseButtonRelease, cell_centre(canvas, r, c), Qt::RightButton,
               Qt::NoButton);
}

// The needed-colours list as "name×count" strings, in its order.
QStringList needed_captions(const MainWindow& w) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (int i = 0; i < w.colors_view->grid()->count(); ++i) {
        const auto labels = w.colors_view->grid()->itemAt(i)->widget()->findChildren<QLabel*>();
        out << labels[1]->text().replace(QLatin1Char('\n'), QString());
    }
    return out;
}

class TouchUpTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::filesystem::path config = dir.path() / "config.json";
    std::filesystem::path palette = dir.path() / "known_palette.json";
    std::unique_ptr<MainWindow> w;
    QString answer;       // what the open dialog returns
    QString save_answer;  // what the save dialog returns
    QString save_start;   // where the save dialog was asked to start
    QStringList warnings;
    QStringList questions;
    bool agree = true;

    void SetUp() override {
        write_file(palette, PALETTE);
        write_file(config, R"({"match_threshold": 12.0})");
        w = std::make_unique<MainWindow>(config, palette);
        w->get_open_file_name = [this](QWidget*, const QString&, const QString&, const QString&) {
            return answer;
        };
        w->get_save_file_name = [this](QWidget*, const QString& caption, const QString& start,
                                       const QString& filter) {
            EXPECT_EQ(caption, QString::fromUtf8("保存图案"));
            EXPECT_EQ(filter, QString::fromUtf8("PNG 图片 (*.png)"));
            save_start = start;
            return save_answer;
        };
        w->warn = [this](QWidget*, const QString& t, const QString& m) { warnings << t + "|" + m; };
        w->confirm = [this](QWidget*, const QString& t, const QString& m) {
            questions << t + "|" + m;
            return agree;
        };
        w->show();
        QCoreApplication::processEvents();
    }

    // Rows of `top` over rows of `bottom`, split at row 12 of 24 cells (each cell 2 x 2 pixels).
    QString picture(const char* name, QColor top, QColor bottom, int width = 48, int height = 48) {
        QImage img(width, height, QImage::Format_RGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                img.setPixelColor(x, y, y < height / 2 ? top : bottom);
            }
        }
        const QString path = to_qstring(dir.path() / name);
        EXPECT_TRUE(img.save(path));
        return path;
    }

    void import(const QString& path) {
        answer = path;
        w->btn_import->click();
    }

    int index(int r, int c) const { return static_cast<int>(w->design->match->index_at(r, c)); }
    std::vector<std::int64_t> indices() const { return w->design->match->indices; }
    int warn_count() const {
        const auto& f = *w->canvas->warn();
        return static_cast<int>(std::count(f.begin(), f.end(), true));
    }
};

// Far colours: magenta is near no palette colour, so its cells are framed in red.
TEST_F(TouchUpTest, DragPaintsEveryCellItCrossesAsOneUndoStep) {
    import(picture("m.png", QColor(255, 0, 255), QColor(40, 160, 60)));
    ASSERT_TRUE(w->design->match);
    const int framed = warn_count();
    for (int c = 0; c < N; ++c) {
        ASSERT_TRUE((*w->canvas->warn())[2 * N + c] && (*w->canvas->warn())[3 * N + c]);
    }
    const auto original = indices();
    const auto original_distances = w->design->match->distances;
    const QString original_info = w->lbl_info->text();
    const QStringList original_needed = needed_captions(*w);

    w->design->choose_brush(YELLOW);
    // A stroke across row 2 that jumps from column 1 to column 6 in one move: the cells in
    // between are painted too.
    stroke(*w->canvas, {{2, 1}, {2, 6}, {3, 6}});
    EXPECT_EQ(w->design->undo_stack->count(), 1);
    for (int c = 1; c <= 6; ++c) {
        EXPECT_EQ(index(2, c), YELLOW) << c;
        EXPECT_TRUE(w->design->edited[2 * N + c]);
        EXPECT_FALSE((*w->canvas->warn())[2 * N + c]) << "an edited cell has no frame";
        EXPECT_EQ((*w->canvas->colors())[2 * N + c], (Rgb8{250, 220, 40}));
    }
    EXPECT_EQ(index(3, 6), YELLOW);
    EXPECT_EQ(index(2, 0), original[2 * N]);
    EXPECT_EQ(index(2, 7), original[2 * N + 7]);
    EXPECT_EQ(warn_count(), framed - 7);
    const int colours = int(PaletteMatcher::needed_colors(*w->design->match).size());
    EXPECT_EQ(
        w->lbl_info->text(),
        QString::fromUtf8("m.png → %1 种颜色，%2 格色差较大（红框，将用最近色），已手动修改 7 格")
            .arg(colours)
            .arg(framed - 7));
    EXPECT_TRUE(needed_captions(*w).contains(QString::fromUtf8("黄×7")));

    // A second stroke over a painted cell and a new one: one more step.
    w->design->choose_brush(BLACK);
    stroke(*w->canvas, {{3, 6}, {3, 7}});
    EXPECT_EQ(w->design->undo_stack->count(), 2);
    EXPECT_EQ(index(3, 6), BLACK);

    EXPECT_TRUE(w->btn_undo->isEnabled());
    EXPECT_FALSE(w->btn_redo->isEnabled());
    w->btn_undo->click();
    EXPECT_EQ(index(3, 6), YELLOW);
    EXPECT_EQ(index(3, 7), original[3 * N + 7]);
    EXPECT_TRUE(w->btn_redo->isEnabled());
    w->btn_undo->click();
    EXPECT_EQ(indices(), original);
    EXPECT_EQ(w->design->match->distances, original_distances);
    EXPECT_EQ(warn_count(), framed);
    EXPECT_EQ(w->lbl_info->text(), original_info);
    EXPECT_EQ(needed_captions(*w), original_needed);
    EXPECT_FALSE(w->btn_undo->isEnabled());

    w->btn_redo->click();
    w->btn_redo->click();
    EXPECT_EQ(index(2, 3), YELLOW);
    EXPECT_EQ(index(3, 6), BLACK);
    EXPECT_EQ(index(3, 7), BLACK);
    EXPECT_EQ(w->design->undo_stack->index(), 2);
}

TEST_F(TouchUpTest, KeyboardShortcutsUndoAndRedo) {
    import(picture("a.png", QColor(220, 40, 40), QColor(40, 70, 200)));
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->design->choose_brush(GREEN);
    stroke(*w->canvas, {{0, 0}});
    stroke(*w->canvas, {{0, 1}});
    ASSERT_EQ(w->design->undo_stack->count(), 2);

    EXPECT_EQ(w->design->act_undo->shortcut(), QKeySequence(QKeySequence::Undo));
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->design->undo_stack->index(), 1);
    EXPECT_EQ(index(0, 1), RED);
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->design->undo_stack->index(), 0);
    EXPECT_EQ(index(0, 0), RED);
    QTest::keyClick(w.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w->design->undo_stack->index(), 1);
    EXPECT_EQ(index(0, 0), GREEN);
    QTest::keyClick(w.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w->design->undo_stack->index(), 2);
    EXPECT_EQ(index(0, 1), GREEN);
}

TEST_F(TouchUpTest, BrushComesFromPaletteNeededChipsOrTheRightButton) {
    import(picture("a.png", QColor(220, 40, 40), QColor(40, 70, 200)));
    // The most used colour is the first brush.
    EXPECT_EQ(w->design->brush, RED);
    EXPECT_EQ(w->palette_picker->current(), RED);

    // The compact palette: every colour, named in its tool tip, chosen by a click.
    ASSERT_EQ(w->palette_picker->count(), 6);
    EXPECT_EQ(w->palette_picker->name(YELLOW), QString::fromUtf8("黄"));
    const QRect yellow = w->palette_picker->swatch_rect(YELLOW);
    EXPECT_EQ(w->palette_picker->index_at(yellow.center()), YELLOW);
    QTest::mouseClick(w->palette_picker, Qt::LeftButton, {}, yellow.center());
    EXPECT_EQ(w->design->brush, YELLOW);
    EXPECT_TRUE(w->lbl_brush->text().contains(QString::fromUtf8("黄")));
    const QImage shot = w->palette_picker->grab().toImage();
    EXPECT_EQ(shot.pixelColor(yellow.center()), QColor(250, 220, 40));

    // A chip of the needed colours: blue is the second.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QWidget* blue_item = w->colors_view->grid()->itemAtPosition(0, 1)->widget();
    ASSERT_TRUE(blue_item->findChildren<QLabel*>()[1]->text().startsWith(QString::fromUtf8("蓝")));
    QTest::mouseClick(blue_item->findChildren<QLabel*>()[0], Qt::LeftButton);
    EXPECT_EQ(w->design->brush, BLUE);
    EXPECT_EQ(w->palette_picker->current(), BLUE);

    // The right button takes a cell's colour and paints nothing.
    right_click(*w->canvas, 0, 0);
    EXPECT_EQ(w->design->brush, RED);
    EXPECT_EQ(w->design->undo_stack->count(), 0);
    right_click(*w->canvas, 23, 0);
    EXPECT_EQ(w->design->brush, BLUE);
}

// Each new picture starts with its own most used colour in the brush, whatever was chosen for
// the one before; a change of option keeps the brush chosen.
TEST_F(TouchUpTest, NewImportResetsTheBrushToItsMostUsedColour) {
    import(picture("a.png", QColor(220, 40, 40), QColor(40, 70, 200)));
    EXPECT_EQ(w->design->brush, RED);
    w->design->choose_brush(YELLOW);
    w->chk_dither->setChecked(true);
    EXPECT_EQ(w->design->brush, YELLOW);
    import(picture("b.png", QColor(40, 160, 60), QColor(40, 160, 60)));
    EXPECT_EQ(w->design->brush, GREEN);
    EXPECT_EQ(w->palette_picker->current(), GREEN);
    EXPECT_TRUE(w->lbl_brush->text().contains(QString::fromUtf8("绿")));
}

TEST_F(TouchUpTest, PaintingACellItsOwnColourIsNoStep) {
    import(picture("a.png", QColor(220, 40, 40), QColor(40, 70, 200)));
    // Not yet chosen by hand: the first touch marks it edited (one step); the second is nothing.
    w->design->choose_brush(RED);
    stroke(*w->canvas, {{0, 0}});
    EXPECT_EQ(w->design->undo_stack->count(), 1);
    stroke(*w->canvas, {{0, 0}});
    EXPECT_EQ(w->design->undo_stack->count(), 1);
}

// A stroke goes back and forth over the same cells: each changes once, and one undo restores
// them all.
TEST_F(TouchUpTest, StrokeOverItsOwnCellsUndoesToTheStart) {
    import(picture("a.png", QColor(220, 40, 40), QColor(40, 70, 200)));
    const auto original = indices();
    w->design->choose_brush(BLACK);
    stroke(*w->canvas, {{5, 5}, {5, 9}, {5, 5}, {8, 5}});
    ASSERT_EQ(w->design->undo_stack->count(), 1);
    const auto* step = dynamic_cast<const CellStroke*>(w->design->undo_stack->command(0));
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->changes().size(), 5u + 3u);
    w->btn_undo->click();
    EXPECT_EQ(indices(), original);
    EXPECT_EQ(std::count(w->design->edited.begin(), w->design->edited.end(), true), 0);
}

// Ctrl+Z in the middle of a drag: the part drawn so far becomes a step and is undone; the
// rest of the drag is a step of its own.
TEST_F(TouchUpTest, UndoDuringADragUndoesThePartDrawn) {
    import(picture("a.png", QColor(220, 40, 40), QColor(40, 70, 200)));
    const auto original = indices();
    w->design->choose_brush(BLACK);
    send_mouse(*w->canvas, QEvent::MouseButtonPress, cell_centre(*w->canvas, 1, 1), Qt::LeftButton,
               Qt::LeftButton);
    send_mouse(*w->canvas, QEvent::MouseMove, cell_centre(*w->canvas, 1, 3), Qt::NoButton,
               Qt::LeftButton);
    w->design->act_undo->trigger();
    EXPECT_EQ(indices(), original);
    EXPECT_EQ(w->design->undo_stack->count(), 1);
    EXPECT_EQ(w->design->undo_stack->index(), 0);
    send_mouse(*w->canvas, QEvent::MouseMove, cell_centre(*w->canvas, 1, 5), Qt::NoButton,
               Qt::LeftButton);
    send_mouse(*w->canvas, QEvent::MouseButtonRelease, cell_centre(*w->canvas, 1, 5),
               Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(index(1, 3), original[1 * N + 3]);
    EXPECT_EQ(index(1, 4), BLACK);
    EXPECT_EQ(index(1, 5), BLACK);
    EXPECT_EQ(w->design->undo_stack->count(), 1) << "the undone step gave way to the new one";
    w->design->act_undo->trigger();
    EXPECT_EQ(indices(), original);
}

TEST_F(TouchUpTest, ChangeOfOptionReconvertsAndAsksBeforeDroppingEdits) {
    // 96 x 48: red left quarter, blue right; stretch and crop give different cells.
    QImage img(96, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 96; ++x) {
            img.setPixelColor(x, y, x < 24 ? QColor(220, 40, 40) : QColor(40, 70, 200));
        }
    }
    const QString path = to_qstring(dir.path() / "wide.png");
    ASSERT_TRUE(img.save(path));
    import(path);
    EXPECT_EQ(index(0, 0), RED);
    EXPECT_EQ(w->cmb_fit->itemText(0), QString::fromUtf8("拉伸"));
    EXPECT_EQ(w->cmb_fit->itemText(1), QString::fromUtf8("裁切"));
    EXPECT_EQ(w->cmb_fit->itemText(2), QString::fromUtf8("留白"));
    EXPECT_EQ(w->chk_transparent_white->text(), QString::fromUtf8("透明处当作白色"));
    EXPECT_EQ(w->chk_dither->text(), QString::fromUtf8("抖动"));

    // No edits: no question, converted again at once.
    w->cmb_fit->setCurrentIndex(1);  // crop: the middle 48 x 48, all blue
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(w->design->options.fit, FitMode::CROP);
    EXPECT_EQ(index(0, 0), BLUE);
    EXPECT_TRUE(log_lines(*w).back().contains(QString::fromUtf8("裁切")));

    // With an edit the user is asked; no keeps everything, the control included.
    w->design->choose_brush(BLACK);
    stroke(*w->canvas, {{4, 4}});
    const auto edited = indices();
    agree = false;
    w->cmb_fit->setCurrentIndex(2);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QString::fromUtf8("放弃修改？|")));
    EXPECT_EQ(w->cmb_fit->currentIndex(), 1);
    EXPECT_EQ(w->design->options.fit, FitMode::CROP);
    EXPECT_EQ(indices(), edited);
    EXPECT_EQ(w->design->undo_stack->count(), 1);
    w->chk_dither->setChecked(true);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_FALSE(w->chk_dither->isChecked());

    // Yes: converted with the new option, edits and history gone.
    agree = true;
    w->cmb_fit->setCurrentIndex(2);  // pad: 24 x 12 box centred on white
    EXPECT_EQ(questions.size(), 3);
    EXPECT_EQ(w->design->options.fit, FitMode::PAD);
    EXPECT_EQ(w->design->undo_stack->count(), 0);
    EXPECT_EQ(index(0, 0), WHITE);
    EXPECT_EQ(index(12, 0), RED);
    EXPECT_EQ(index(12, 23), BLUE);
    EXPECT_EQ(std::count(w->design->edited.begin(), w->design->edited.end(), true), 0);
}

TEST_F(TouchUpTest, TransparencyAndDitherOptionsFeedTheConversion) {
    // Left half opaque red, right half fully clear with black stored under it.
    QImage img(48, 48, QImage::Format_ARGB32);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            img.setPixel(x, y, x < 24 ? qRgba(220, 40, 40, 255) : qRgba(0, 0, 0, 0));
        }
    }
    const QString path = to_qstring(dir.path() / "clear.png");
    ASSERT_TRUE(img.save(path));
    import(path);
    EXPECT_EQ(index(0, 23), BLACK);
    w->chk_transparent_white->setChecked(true);
    EXPECT_EQ(w->design->options.transparent, AlphaMode::WHITE);
    EXPECT_EQ(index(0, 23), WHITE);
    EXPECT_EQ(index(0, 0), RED);

    // A grey far from the palette: plain matching gives one colour, dithering a mixture.
    import(picture("grey.png", QColor(128, 128, 128), QColor(128, 128, 128)));
    const auto plain = indices();
    EXPECT_EQ(std::set<std::int64_t>(plain.begin(), plain.end()).size(), 1u);
    w->chk_dither->setChecked(true);
    const auto dithered = indices();
    EXPECT_GE(std::set<std::int64_t>(dithered.begin(), dithered.end()).size(), 2u);
    EXPECT_LT(std::count(dithered.begin(), dithered.end(), plain[0]), 500);
    // The options stay for the next import.
    import(picture("grey2.png", QColor(128, 128, 128), QColor(128, 128, 128)));
    EXPECT_EQ(indices(), dithered);
}

TEST_F(TouchUpTest, NewImportAsksOnlyWhenThereAreEdits) {
    const QString a = picture("a.png", QColor(220, 40, 40), QColor(40, 70, 200));
    const QString b = picture("b.png", QColor(40, 160, 60), QColor(0, 0, 0));
    import(a);
    import(b);
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(index(0, 0), GREEN);

    w->design->choose_brush(YELLOW);
    stroke(*w->canvas, {{0, 0}});
    const auto edited = indices();
    agree = false;
    import(a);
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(indices(), edited);
    EXPECT_EQ(w->design->undo_stack->count(), 1);
    EXPECT_TRUE(w->lbl_info->text().startsWith("b.png"));

    // A cancelled or broken file asks nothing and keeps the edits.
    import(QString());
    write_file(dir.path() / "broken.png", "not a picture");
    import(to_qstring(dir.path() / "broken.png"));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(indices(), edited);

    agree = true;
    import(a);
    EXPECT_EQ(questions.size(), 2);
    EXPECT_EQ(index(0, 0), RED);
    EXPECT_EQ(w->design->undo_stack->count(), 0);
}

TEST_F(TouchUpTest, SkippedWhiteChipSaysSo) {
    import(picture("w.png", QColor(255, 255, 255), QColor(0, 0, 0)));
    ASSERT_TRUE(w->chk_skip_white->isChecked());
    EXPECT_EQ(needed_captions(*w),
              (QStringList{QString::fromUtf8("白×288（跳过）"), QString::fromUtf8("黑×288")}));
    w->chk_skip_white->setChecked(false);
    EXPECT_EQ(needed_captions(*w),
              (QStringList{QString::fromUtf8("白×288"), QString::fromUtf8("黑×288")}));
}

// A saved design is the cells as they are, edits included; importing it gives them back
// exactly, whatever the conversion options.
TEST_F(TouchUpTest, SavedDesignImportsAsTheSameCells) {
    import(picture("photo.png", QColor(200, 60, 200), QColor(90, 140, 90)));
    w->design->choose_brush(YELLOW);
    stroke(*w->canvas, {{0, 0}, {5, 5}});
    w->design->choose_brush(WHITE);
    stroke(*w->canvas, {{23, 23}});
    const auto design = indices();

    save_answer = to_qstring(dir.path() / "saved");  // no suffix: .png is added
    w->btn_save->click();
    EXPECT_EQ(save_start, to_qstring(dir.path() / "photo_图案.png"));
    const QString file = to_qstring(dir.path() / "saved.png");
    EXPECT_EQ(log_lines(*w).back(), QString::fromUtf8("已保存图案：") + file);
    const QImage saved(file);
    ASSERT_EQ(saved.size(), QSize(24, 24));
    EXPECT_FALSE(saved.hasAlphaChannel());
    EXPECT_EQ(saved.pixelColor(0, 0), QColor(250, 220, 40));
    EXPECT_EQ(saved.pixelColor(23, 23), QColor(255, 255, 255));

    struct Options {
        int fit;
        bool white;
        bool dither;
    };
    for (const Options o : {Options{0, false, false}, Options{1, true, false},
                            Options{2, false, true}, Options{0, true, true}}) {
        w->design->undo_stack->clear();
        w->cmb_fit->setCurrentIndex(o.fit);
        w->chk_transparent_white->setChecked(o.white);
        w->chk_dither->setChecked(o.dither);
        import(file);
        EXPECT_EQ(indices(), design) << o.fit << o.white << o.dither;
        EXPECT_EQ(warn_count(), 0);
        for (double d : w->design->match->distances) {
            ASSERT_EQ(d, 0.0);
        }
    }
}

TEST_F(TouchUpTest, SaveRefusalsAndAFailedWrite) {
    w->btn_save->click();
    EXPECT_EQ(warnings, QStringList{QString::fromUtf8("缺少图片|请先点击「① 导入图片」。")});
    import(picture("a.png", QColor(220, 40, 40), QColor(40, 70, 200)));

    // Cancelled: nothing written, nothing said.
    const int lines = int(log_lines(*w).size());
    save_answer.clear();
    w->btn_save->click();
    EXPECT_EQ(int(log_lines(*w).size()), lines);

    // A folder that does not exist: a warning, a "✗" line, no file.
    save_answer = to_qstring(dir.path() / "no" / "such" / "x.png");
    w->btn_save->click();
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[1].startsWith(QString::fromUtf8("无法保存图案|")));
    EXPECT_TRUE(log_lines(*w).back().startsWith(QString::fromUtf8("✗ 保存图案失败：")));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));

    // Over an existing file: replaced whole.
    const auto target = dir.path() / "old.png";
    write_file(target, "old contents");
    save_answer = to_qstring(target);
    w->btn_save->click();
    EXPECT_EQ(QImage(save_answer).size(), QSize(24, 24));
}

TEST(PixelCanvasViewEditing, QuickDragsLeaveNoGapsAndOnlyEditableViewsReport) {
    PixelCanvasView v;
    v.resize(480, 480);
    v.set_data(std::vector<Rgb8>(576), std::vector<bool>(576, false));
    QStringList cells;
    int ended = 0;
    QObject::connect(&v, &PixelCanvasView::paint_at,
                     [&](int r, int c) { cells << QStringLiteral("%1,%2").arg(r).arg(c); });
    QObject::connect(&v, &PixelCanvasView::stroke_finished, [&] { ++ended; });

    stroke(v, {{0, 0}, {3, 3}});
    EXPECT_EQ(cells, QStringList{}) << "not editable";
    EXPECT_EQ(ended, 0);

    v.set_editable(true);
    // A diagonal jump and a long horizontal one: every cell on the line, in order, none twice.
    stroke(v, {{0, 0}, {3, 3}, {3, 7}});
    EXPECT_EQ(cells, (QStringList{"0,0", "1,1", "2,2", "3,3", "3,4", "3,5", "3,6", "3,7"}));
    EXPECT_EQ(ended, 1);

    // Off the grid the stroke pauses; back on it goes on without a line across.
    cells.clear();
    send_mouse(v, QEvent::MouseButtonPress, cell_centre(v, 10, 0), Qt::LeftButton, Qt::LeftButton);
    send_mouse(v, QEvent::MouseMove, QPointF(-30, 250), Qt::NoButton, Qt::LeftButton);
    send_mouse(v, QEvent::MouseMove, cell_centre(v, 10, 5), Qt::NoButton, Qt::LeftButton);
    // A stroke cut short by the view being locked still ends.
    v.set_editable(false);
    EXPECT_EQ(cells, (QStringList{"10,0", "10,5"}));
    EXPECT_EQ(ended, 2);
    send_mouse(v, QEvent::MouseMove, cell_centre(v, 10, 8), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(cells.size(), 2);
}

TEST(PixelCanvasViewEditing, UpdateKeepsVeilsAndSetDataClearsThem) {
    PixelCanvasView v;
    v.update_data(std::vector<Rgb8>(576), std::vector<bool>(576, false));
    ASSERT_TRUE(v.painted().has_value());
    v.mark_painted(1, 2);
    v.update_data(std::vector<Rgb8>(576, Rgb8{1, 2, 3}), std::vector<bool>(576, true));
    EXPECT_TRUE((*v.painted())[26]);
    EXPECT_EQ((*v.colors())[0], (Rgb8{1, 2, 3}));
    v.set_data(std::vector<Rgb8>(576), std::vector<bool>(576, false));
    EXPECT_FALSE((*v.painted())[26]);
}

TEST(PalettePicker, RowsWrapToTheWidthAndTheChosenSwatchIsRinged) {
    PalettePicker p;
    std::vector<QColor> colors;
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        colors.emplace_back(i * 6, 100, 200);
        names << QStringLiteral("色%1").arg(i);
    }
    p.set_palette(colors, names);
    // 10 swatches of 14 and gaps of 2 in 164 pixels (2 of margin each side).
    p.resize(164, p.heightForWidth(164));
    EXPECT_EQ(p.heightForWidth(164), 2 * 2 + 4 * 16 - 2);
    EXPECT_EQ(p.swatch_rect(10).topLeft(), QPoint(2, 18));
    EXPECT_EQ(p.index_at(p.swatch_rect(13).center()), 13);
    EXPECT_EQ(p.index_at(QPoint(2 + 14, 5)), -1) << "the gap";
    EXPECT_EQ(p.index_at(QPoint(3, 2 + 4 * 16 + 3)), -1) << "below the last row";
    QSignalSpy chosen(&p, &PalettePicker::color_chosen);
    QTest::mouseClick(&p, Qt::LeftButton, {}, p.swatch_rect(21).center());
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), 21);
    EXPECT_EQ(p.current(), 21);
    const QImage img = p.grab().toImage();
    const QRect r = p.swatch_rect(21);
    EXPECT_EQ(img.pixelColor(r.center()), colors[21]);
    EXPECT_EQ(img.pixelColor(r.left() - 1, r.center().y()).lightness(), 20);
    EXPECT_NE(img.pixelColor(p.swatch_rect(22).left() - 1, r.center().y()).lightness(), 20);
    p.set_current(99);
    EXPECT_EQ(p.current(), -1);

    // Hovering names the swatch.
    p.show();
    QHelpEvent help(QEvent::ToolTip, p.swatch_rect(7).center(),
                    p.mapToGlobal(p.swatch_rect(7).center()));
    QCoreApplication::sendEvent(&p, &help);
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8("色7"));
}

}  // namespace
