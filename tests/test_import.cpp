#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <random>

#include "config.h"
#include "core/colour/palette_data.h"
#include "core/colour/qt_text.h"
#include "test_support.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/palette_view.h"
#include "ui/saved_design.h"

namespace {

// White, black, red, green, blue: far enough apart that exact colours match at 0.
const char* PALETTE = R"({"grid_columns": 4, "colors": [
    {"rgb": [255, 255, 255], "name": "白"}, {"rgb": [0, 0, 0], "name": "黑"},
    {"rgb": [220, 40, 40], "name": "红"}, {"rgb": [40, 160, 60], "name": "绿"},
    {"rgb": [40, 70, 200], "name": "蓝"}]})";

QStringList log_lines(const MainWindow& w) {
    return w.log_view->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Renders a widget at its current size.
QImage grab_image(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class ImportTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::filesystem::path config = dir.path() / "config.json";
    std::filesystem::path palette = dir.path() / "known_palette.json";
    std::unique_ptr<MainWindow> w;
    QString answer;  // what the file dialog returns
    int dialogs = 0;
    QStringList warnings;  // "title|text"

    void open_window() {
        w = std::make_unique<MainWindow>(config, palette);
        w->get_open_file_name = [this](QWidget*, const QString& caption, const QString& start,
                                       const QString& filter) {
            ++dialogs;
            EXPECT_EQ(caption, QString::fromUtf8("选择图片"));
            EXPECT_TRUE(start.isEmpty());
            EXPECT_EQ(filter, QString::fromUtf8("图片 (*.png *.jpg *.jpeg *.bmp *.webp *.gif)"));
            return answer;
        };
        w->warn = [this](QWidget*, const QString& title, const QString& text) {
            warnings << title + "|" + text;
        };
    }

    // Left half `left`, right half `right`, 48 x 48 pixels: 24 x 24 cells of each half.
    QString picture(const char* name, QColor left, QColor right) {
        QImage img(48, 48, QImage::Format_RGB32);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                img.setPixelColor(x, y, x < 24 ? left : right);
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
};

TEST_F(ImportTest, PictureOfPaletteColoursShowsWithoutFrames) {
    write_file(palette, PALETTE);
    open_window();
    const QString path = picture("two.png", QColor(220, 40, 40), QColor(40, 70, 200));
    import(path);

    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(w->lbl_info->text(), QString::fromUtf8("two.png → 2 种颜色"));
    // 48 x 48 pixels in halves is pixel art of 2 x 2 blocks, and the log says so.
    const QStringList lines = log_lines(*w);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[lines.size() - 2], QString::fromUtf8("已加载图片：") + path);
    EXPECT_EQ(lines.back(), QString::fromUtf8("按像素画导入：每 2×2 像素一格"));
    ASSERT_TRUE(w->design->pixels && w->design->match);
    EXPECT_EQ(w->design->white_idx, 0);
    // Read block by block, the halves are exactly 12 cells each.
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            ASSERT_EQ(w->design->match->index_at(r, c), c < 12 ? 2 : 4) << r << ", " << c;
        }
    }

    ASSERT_TRUE(w->canvas->has_data());
    const auto& colors = *w->canvas->colors();
    EXPECT_EQ(colors[0], (Rgb8{220, 40, 40}));
    EXPECT_EQ(colors[23], (Rgb8{40, 70, 200}));
    for (bool f : *w->canvas->warn()) {
        ASSERT_FALSE(f);
    }
    EXPECT_EQ(w->colors_view->grid()->count(), 2);
    // The list is tall enough for its row of chips with their captions.
    EXPECT_GE(w->colors_scroll->minimumHeight(), 42 + 2 * 11);
    EXPECT_LE(w->colors_scroll->minimumHeight(), 190);
}

// User text goes into the messages whole: a file name holding "%1" is not a placeholder.
TEST_F(ImportTest, FileNameWithAPlaceholderIsShownAsItIs) {
    write_file(palette, PALETTE);
    open_window();
    const QString path = picture("图%1.png", QColor(220, 40, 40), QColor(40, 70, 200));
    import(path);
    EXPECT_EQ(w->lbl_info->text(), QString::fromUtf8("图%1.png → 2 种颜色"));
    EXPECT_TRUE(
        log_lines(*w).contains(QString::fromUtf8("已加载图片：") + QDir::toNativeSeparators(path)));
}

TEST_F(ImportTest, FarColoursAreFramedAndCounted) {
    write_file(palette, PALETTE);
    write_file(config, R"({"match_threshold": 12.0})");
    open_window();
    // Magenta is far from every palette colour; white is in the palette.
    import(picture("far.png", QColor(255, 0, 255), QColor(255, 255, 255)));

    int flagged = 0;
    for (bool f : *w->canvas->warn()) {
        flagged += f;
    }
    ASSERT_GT(flagged, 0);
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            const bool expected = w->design->match->distance_at(r, c) > 12.0;
            EXPECT_EQ((*w->canvas->warn())[r * 24 + c], expected);
        }
    }
    const int n = int(PaletteMatcher::needed_colors(*w->design->match).size());
    EXPECT_EQ(w->lbl_info->text(),
              QString::fromUtf8("far.png → %1 种颜色，%2 格色差较大（红框，将用最近色）")
                  .arg(n)
                  .arg(flagged));
}

// A saved design of the shipped palette, enlarged as sprites are shared (each pixel repeated
// k x k), imports back to its own cells, and the log names the block. A photo of the same
// size is reduced as before and logs no such line.
TEST_F(ImportTest, EnlargedSavedDesignImportsBackExactly) {
    std::filesystem::copy_file(PALETTE_PATH, palette);
    const std::optional<KnownPalette> shipped = KnownPalette::load(palette);
    ASSERT_TRUE(shipped);
    open_window();
    MatchResult design{24, std::vector<std::int64_t>(576), std::vector<double>(576, 0.0)};
    std::mt19937 rng(23);
    for (auto& index : design.indices) {
        index = static_cast<std::int64_t>(rng() % static_cast<unsigned>(shipped->size()));
    }
    const QImage saved = design_image(design, shipped->rgb);
    for (const int k : {4, 7, 10, 16}) {
        SCOPED_TRACE(k);
        const QImage big = saved.scaled(24 * k, 24 * k, Qt::IgnoreAspectRatio,
                                        Qt::FastTransformation);  // nearest neighbour
        const QString path = to_qstring(dir.path() / ("design_x" + std::to_string(k) + ".png"));
        save_design(big, path);
        import(path);
        ASSERT_TRUE(w->design->match.has_value());
        int wrong = 0;
        for (std::size_t i = 0; i < 576; ++i) {
            const Rgb& want = shipped->rgb[static_cast<std::size_t>(design.indices[i])];
            const Rgb& got = shipped->rgb[static_cast<std::size_t>(w->design->match->indices[i])];
            wrong += !(want.r == got.r && want.g == got.g && want.b == got.b);
        }
        EXPECT_EQ(wrong, 0) << "of 576";
        EXPECT_EQ(log_lines(*w).back(),
                  QString::fromUtf8("按像素画导入：每 %1×%1 像素一格").arg(k));
    }
    QImage photo = saved.scaled(96, 96, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    photo.setPixel(0, 0, qRgb(1, 2, 3));
    const QString path = to_qstring(dir.path() / "photo.png");
    ASSERT_TRUE(photo.save(path));
    import(path);
    EXPECT_EQ(w->design->pixels->pixel_art_block, 0);
    EXPECT_EQ(log_lines(*w).back(), QString::fromUtf8("已加载图片：") + native_path(path));
}

// Dithering leaves white alone: the margins of 留白 and the clear parts laid on white stay
// white cells, and the red frames are those of the plain conversion.
TEST_F(ImportTest, DitheringKeepsWhiteMarginsAndThePlainFrames) {
    // The shipped palette, whose light colours a dithered margin would take.
    std::filesystem::copy_file(PALETTE_PATH, palette);
    write_file(config, R"({"match_threshold": 4.0})");
    open_window();
    // A wide gradient between the palette's colours, with a clear band across its middle that
    // stores black.
    QImage img(96, 48, QImage::Format_ARGB32);
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 96; ++x) {
            img.setPixel(
                x, y,
                y >= 8 && y < 40 ? qRgba(0, 0, 0, 0) : qRgba(60 + 2 * x, 200 - 3 * y, 90 + x, 255));
        }
    }
    const QString path = to_qstring(dir.path() / "wide.png");
    ASSERT_TRUE(img.save(path));
    w->cmb_fit->setCurrentIndex(2);  // 留白: a 24 x 12 box in rows 6-17
    w->chk_transparent_white->setChecked(true);
    import(path);
    ASSERT_TRUE(w->design->match.has_value());
    const std::vector<bool> plain_frames = *w->canvas->warn();
    const std::vector<std::int64_t> plain = w->design->match->indices;
    w->chk_dither->setChecked(true);
    ASSERT_EQ(w->design->options.dither, DitherMode::FLOYD_STEINBERG);
    EXPECT_NE(w->design->match->indices, plain);
    EXPECT_EQ(*w->canvas->warn(), plain_frames);
    // The caption says the mixing is meant, and only while dithering is on.
    const QString dither_note = QString::fromUtf8("抖动：相邻格子有意混用颜色");
    EXPECT_TRUE(w->lbl_info->text().contains(dither_note));
    int framed = 0;
    for (bool f : plain_frames) {
        framed += f;
    }
    EXPECT_GT(framed, 0);
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            if (w->design->pixels->at(r, c) == Rgb8{255, 255, 255}) {
                ASSERT_EQ(w->design->match->index_at(r, c), w->design->white_idx) << r << ", " << c;
            }
        }
    }
    // Margins above and below the box, and the middle of the clear band, are white.
    for (const int r : {0, 5, 11, 12, 18, 23}) {
        EXPECT_EQ(w->design->pixels->at(r, 7), (Rgb8{255, 255, 255})) << r;
    }
    w->chk_dither->setChecked(false);
    EXPECT_FALSE(w->lbl_info->text().contains(dither_note));
}

TEST_F(ImportTest, CancelledDialogAndMissingPaletteChangeNothing) {
    write_file(palette, PALETTE);
    open_window();
    const int lines = int(log_lines(*w).size());
    import(QString());
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(w->design->pixels.has_value());
    EXPECT_EQ(w->lbl_info->text(), QString::fromUtf8("未加载图片"));
    EXPECT_EQ(log_lines(*w).size(), lines);

    std::filesystem::remove(palette);
    open_window();
    dialogs = 0;
    import(picture("a.png", Qt::red, Qt::red));
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(warnings,
              QStringList{QString::fromUtf8("缺少色板|请先运行 tools/extract_palette 提取色板。")});
    EXPECT_FALSE(w->design->pixels.has_value());
}

TEST_F(ImportTest, UndecodablePictureKeepsTheEarlierImport) {
    write_file(palette, PALETTE);
    open_window();
    import(picture("good.png", QColor(40, 160, 60), QColor(0, 0, 0)));
    ASSERT_TRUE(w->design->match.has_value());
    w->canvas->mark_painted(0, 0);
    const auto before_match = w->design->match->indices;
    const auto before_colors = *w->canvas->colors();
    const auto before_painted = *w->canvas->painted();
    const QString before_info = w->lbl_info->text();
    const int before_items = w->colors_view->grid()->count();

    const auto broken = dir.path() / "broken.png";
    write_file(broken, "\x89PNG\r\n\x1a\n this is not a picture");
    import(to_qstring(broken));

    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(QString::fromUtf8("无法导入图片|")));
    EXPECT_TRUE(warnings[0].contains("broken.png"));
    EXPECT_TRUE(log_lines(*w).back().startsWith(QString::fromUtf8("✗ ")));
    EXPECT_TRUE(log_lines(*w).back().contains("broken.png"));
    EXPECT_EQ(w->design->match->indices, before_match);
    EXPECT_EQ(w->design->pixels->at(0, 0), (Rgb8{40, 160, 60}));
    EXPECT_EQ(w->design->white_idx, 0);
    EXPECT_EQ(*w->canvas->colors(), before_colors);
    EXPECT_EQ(*w->canvas->painted(), before_painted);
    EXPECT_EQ(w->lbl_info->text(), before_info);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->colors_view->grid()->count(), before_items);
}

TEST_F(ImportTest, NewImportClearsVeils) {
    write_file(palette, PALETTE);
    open_window();
    import(picture("a.png", QColor(40, 160, 60), QColor(0, 0, 0)));
    w->canvas->mark_painted(3, 4);
    EXPECT_TRUE((*w->canvas->painted())[3 * 24 + 4]);
    import(picture("b.png", QColor(0, 0, 0), QColor(40, 160, 60)));
    for (bool p : *w->canvas->painted()) {
        ASSERT_FALSE(p);
    }
}

TEST(PixelCanvasView, PlaceholderBeforeData) {
    PixelCanvasView v;
    EXPECT_EQ(v.minimumSize(), QSize(380, 380));
    v.resize(480, 480);
    v.mark_painted(1, 1);  // nothing to mark yet
    EXPECT_FALSE(v.painted().has_value());
    const QImage img = grab_image(v);
    EXPECT_EQ(img.pixelColor(2, 2), QColor(245, 245, 245));
    // Some grey text in the middle.
    bool text = false;
    for (int x = 0; x < 480 && !text; ++x) {
        const QColor c = img.pixelColor(x, 240);
        text = c.red() < 200 && c.red() == c.green() && c.green() == c.blue();
    }
    EXPECT_TRUE(text);
}

// Square cells, the grid centred in whatever shape the view has; a press finds the cell that
// is drawn under it.
TEST(PixelCanvasView, SquareCellsCentredInATallOrAWideView) {
    struct Case {
        QSize view;
        QPoint origin;  // of the grid: cells of 20 x 20 in a 480 x 480 square
    };
    for (const Case& k :
         {Case{{480, 720}, {0, 120}}, Case{{720, 480}, {120, 0}}, Case{{490, 730}, {5, 125}}}) {
        SCOPED_TRACE(k.view.width());
        PixelCanvasView v;
        v.resize(k.view);
        std::vector<Rgb8> colors(576, Rgb8{40, 70, 200});
        std::vector<bool> warn(576, false);
        warn[1] = true;  // cell (0, 1)
        v.set_data(colors, warn);
        v.mark_painted(0, 2);
        v.mark_painted(0, 1);
        EXPECT_EQ(v.grid_rect(), QRectF(k.origin, QSizeF(480, 480)));

        const QImage img = grab_image(v);
        const auto at = [&](int x, int y) { return img.pixelColor(k.origin + QPoint(x, y)); };
        const QColor plain(40, 70, 200);
        const QColor background(245, 245, 245);
        // Cell (0, 0): its colour in the middle, a faint dark grid line on its lower edge.
        EXPECT_EQ(at(10, 10), plain);
        const QColor line = at(10, 20);
        EXPECT_LT(line.blue(), plain.blue());
        EXPECT_GT(line.blue(), plain.blue() - 30);
        // Cell (1, 0) starts 20 pixels down, as cell (0, 1) starts 20 across: square.
        EXPECT_EQ(at(10, 30), plain);
        EXPECT_EQ(at(470, 470), plain);  // the last cell
        // The margins beside the square show the background, on both sides.
        const QPoint far = k.origin + QPoint(480, 480);
        if (k.origin.y() > 0) {
            EXPECT_EQ(img.pixelColor(240, k.origin.y() - 3), background);
            EXPECT_EQ(img.pixelColor(240, far.y() + 2), background);
        } else {
            EXPECT_EQ(img.pixelColor(k.origin.x() - 3, 240), background);
            EXPECT_EQ(img.pixelColor(far.x() + 2, 240), background);
        }
        // Veiled cell (0, 2): white at alpha 90 over the colour.
        const auto veil = [](int c) { return c + (255 - c) * 90 / 255; };
        const QColor veiled = at(50, 10);
        EXPECT_NEAR(veiled.red(), veil(40), 2);
        EXPECT_NEAR(veiled.green(), veil(70), 2);
        EXPECT_NEAR(veiled.blue(), veil(200), 2);
        // Cell (0, 1) is framed in red and veiled over the frame.
        const QColor frame = at(21, 10);
        EXPECT_NEAR(frame.red(), veil(220), 3);
        EXPECT_NEAR(frame.green(), veil(60), 3);
        EXPECT_NEAR(at(30, 10).red(), veil(40), 2);  // inside the frame: the veiled colour

        // Picking follows the drawing: each cell's centre is that cell, the margins none.
        for (const auto& [r, c] : {std::pair{0, 0}, {0, 23}, {23, 0}, {12, 7}, {23, 23}}) {
            EXPECT_EQ(v.cell_at(v.cell_center(r, c)), r * 24 + c);
            EXPECT_EQ(v.cell_center(r, c), QPointF(k.origin) + QPointF(c * 20 + 10, r * 20 + 10));
        }
        EXPECT_EQ(v.cell_at(QPointF(k.origin) + QPointF(479.5, 0.5)), 23);
        if (k.origin.y() > 0) {
            EXPECT_FALSE(v.cell_at(QPointF(240, k.origin.y() - 1)).has_value());
        } else {
            EXPECT_FALSE(v.cell_at(QPointF(k.origin.x() - 1, 240)).has_value());
        }

        // A cell the game turns out not to show painted loses its veil again.
        v.unmark_painted(0, 2);
        EXPECT_EQ(grab_image(v).pixelColor(k.origin + QPoint(50, 10)), plain);
        EXPECT_FALSE((*v.painted())[2]);
        EXPECT_TRUE((*v.painted())[1]);
    }
}

TEST(NeededColorsView, ChipsFillRowsOfFourAndReplaceTheLastSet) {
    NeededColorsView v;
    EXPECT_EQ(v.grid()->count(), 0);
    EXPECT_EQ(v.grid()->spacing(), 6);
    std::vector<NeededColorsView::Item> first;
    for (int i = 0; i < 3; ++i) {
        first.push_back({{1, 2, 3}, QStringLiteral("旧%1").arg(i), 1});
    }
    v.set_items(first);
    std::vector<NeededColorsView::Item> items;
    for (int i = 0; i < 9; ++i) {
        items.push_back({{10 * i, 20, 30}, QStringLiteral("色%1").arg(i), 100 - i});
    }
    v.set_items(items);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(v.grid()->count(), 9);
    EXPECT_EQ(v.findChildren<QLabel*>().size(), 18) << "the first set must be gone";
    for (int i = 0; i < 9; ++i) {
        QWidget* cell = v.grid()->itemAtPosition(i / 4, i % 4)->widget();
        ASSERT_NE(cell, nullptr) << i;
        const auto labels = cell->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 2);
        EXPECT_EQ(labels[0]->size(), QSize(42, 42));
        EXPECT_EQ(labels[0]->styleSheet(),
                  QStringLiteral("background-color: rgb(%1,20,30);border: 1px solid #999; "
                                 "border-radius: 4px;")
                      .arg(10 * i));
        EXPECT_EQ(labels[1]->text(), QStringLiteral("色%1\n×%2").arg(i).arg(100 - i));
        EXPECT_EQ(labels[1]->styleSheet(), QStringLiteral("font-size: 11px; color: #444;"));
        EXPECT_EQ(labels[1]->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(v.grid()->itemAtPosition(2, 1), nullptr);
    v.set_items({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(v.grid()->count(), 0);
}

// A name is shown as typed, never read as markup.
TEST(NeededColorsView, NamesWithMarkupCharactersShowAsText) {
    NeededColorsView v;
    v.set_items({{{1, 2, 3}, QStringLiteral("<b>红</b>"), 5}});
    const auto labels = v.grid()->itemAtPosition(0, 0)->widget()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    // Shown as text, the tags take room of their own; as markup only "红" would.
    EXPECT_GE(labels[1]->sizeHint().width(),
              labels[1]->fontMetrics().horizontalAdvance(QStringLiteral("<b>红</b>")));
}

TEST(NeededColorsBlock, SitsAboveTheLogInABoundedScrollArea) {
    TempDir dir;
    MainWindow w(dir.path() / "c.json", dir.path() / "p.json");
    auto* scroll = qobject_cast<QScrollArea*>(w.colors_view->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->widgetResizable());
    EXPECT_EQ(scroll->maximumHeight(), 190);
    const auto labels = w.splitter->widget(1)->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), QString::fromUtf8("所需色块（按用量排序）："));
    EXPECT_EQ(labels[1]->text(), QString::fromUtf8("日志："));
}

}  // namespace
