/*
 * Checks the path from screenshots of a game's colour list back to a palette, using pictures drawn
 * by GameModel so that the right answer is known for each one. The first tests call the library
 * steps directly: read_palette_panel finds the swatches, join_screenshots merges the rows of
 * several pictures, and further tests cover the generated names, the names file and the detection
 * of lossy formats. The ExtractTool tests then run the finished program as a separate process on
 * picture files and check its exit status, its messages and the palette file it writes. They share
 * one folder of pictures that SetUpTestSuite draws once, so a test must not change those pictures
 * and must choose an output name of its own through fresh_out.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "config.h"
#include "core/colour/palette_data.h"
#include "core/colour/qt_image.h"
#include "game_model.h"
#include "palette_extraction.h"
#include "png_fixture.h"
#include "process_support.h"
#include "scene_support.h"
#include "test_support.h"
#include "utils/opencv_helper.h"

namespace fs = std::filesystem;

namespace {

// ---- helpers ----

using ToolRun = ProcessRun;

// Goes through UTF-16, so names such as 色板.json reach Qt intact whatever the platform's narrow
// encoding is.
QString q(const fs::path& p) {
    return QString::fromStdU16String(p.u16string());
}

// The tests below expect these exit statuses: 0 for success, 2 for bad arguments, 3 for an
// unusable screenshot or names file, 4 for a list with gaps or short rows, and 5 for an output
// that cannot be written. A program other than the default is passed to run a copy of the tool,
// and a working directory to give a screenshot by a relative name.
ToolRun run_tool(const QStringList& args, const QString& program = MORVANE_EXTRACT_PALETTE_PATH,
                 const fs::path& working_dir = {}) {
    return run_process(program, args, working_dir);
}

// The picture in the format named by a file extension such as ".png".
std::string encode(const BgrImage& img, const char* ext) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // ext + 1 skips the dot, so ".png" asks Qt for "png". A failed save marks the test as failed
    // but does not stop it, and whatever bytes there are get returned.
    EXPECT_TRUE(qimage_of(img).save(&buffer, ext + 1)) << ext;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void save_image(const fs::path& path, const BgrImage& img) {
    // The file's extension picks the encoding, so the path must end in a format that Qt can write.
    write_file(path, encode(img, path.extension().string().c_str()));
}

SwatchColor color_of(const KnownPalette& palette, int index) {
    return palette_rgb8(palette, index);
}

// The palette's colours from `first` on, row by row as its list shows them.
std::vector<ColorRow> list_rows(const KnownPalette& palette, int first_row, int last_row) {
    std::vector<ColorRow> rows;
    for (int r = first_row; r <= last_row; ++r) {
        ColorRow row;
        // The end is clamped to the palette's size for a short last row: with 10 colours in 4
        // columns, row 2 runs over indices 8 and 9 instead of 8 to 11.
        for (int i = r * palette.columns; i < std::min((r + 1) * palette.columns, palette.size());
             ++i) {
            row.push_back(color_of(palette, i));
        }
        rows.push_back(row);
    }
    return rows;
}

// The rows of the list the game shows whole at `now`, by its own geometry.
std::vector<ColorRow> whole_rows_shown(const GameModel& game, const KnownPalette& palette) {
    std::vector<ColorRow> rows;
    const int columns = game.layout().columns;
    for (int first = 0; first < palette.size(); first += columns) {
        // A row is judged by its first swatch alone, since the swatches of a row sit at the same
        // height and are cut by the panel's edge together.
        if (!game.swatch_fully_visible(first, 0)) {
            continue;
        }
        ColorRow row;
        for (int i = first; i < std::min(first + columns, palette.size()); ++i) {
            row.push_back(color_of(palette, i));
        }
        rows.push_back(row);
    }
    return rows;
}

BgrImage render_at(const KnownPalette& palette, GameLayout layout, int scroll_px) {
    GameModel game(palette, layout);
    // The scroll offset has to be set before rendering, because the picture shows the model's
    // state at the moment of the call.
    game.set_scroll_px(scroll_px);
    return game.render(0);
}

// Builds a palette for tests that need other colours than the shipped ones. The names c0, c1 and
// so on are fillers that differ from each other; the tests using this compare colours or counts.
KnownPalette palette_of(const std::vector<SwatchColor>& colors, int columns = 4) {
    std::vector<PaletteColor> list;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        list.push_back({Rgb{double(colors[i][0]), double(colors[i][1]), double(colors[i][2])},
                        "c" + std::to_string(i)});
    }
    return KnownPalette(list, columns);
}

// Compares colours as 8-bit values and leaves names out, so it also serves the test that supplies
// its own names. The size is asserted before the loop indexes into got; a failed assertion leaves
// this helper but not the test that called it.
void expect_shipped_palette(const KnownPalette& got) {
    const KnownPalette& want = shipped_palette();
    EXPECT_EQ(got.columns, 4);
    ASSERT_EQ(got.size(), want.size());
    for (int i = 0; i < want.size(); ++i) {
        EXPECT_EQ(palette_rgb8(got, i), palette_rgb8(want, i)) << "palette index " << i;
    }
}

// ---- one screenshot ----

TEST(ReadPalettePanel, TakesExactlyTheWholeRowsAtAnyScroll) {
    const KnownPalette& palette = shipped_palette();
    struct Case {
        const char* layout_name;
        GameLayout layout;
        int scroll_px;
    };
    const GameLayout hd = GameLayout::full_hd();
    // More colours at once than the scanner's census of 80 takes in.
    GameLayout six = {};
    six.columns = 6;
    six.swatch_px = 30;
    six.swatch_gap = 6;
    // Fifteen whole rows of 6 show 90 colours at once, which is what takes this case past 80.
    six.visible_rows = 15.1;
    constexpr int END = -1;  // the list's bottom
    // Offsets that show the first or last row cut by a few pixels up to nearly a whole swatch;
    // a cut row of 56 x 46 still passes as a swatch candidate, being square enough.
    const Case cases[] = {
        {"six columns", six, 0}, {"default", {}, 0},  {"default", {}, 10},  {"default", {}, 20},
        {"default", {}, 33},     {"default", {}, 50}, {"default", {}, 520}, {"default", {}, 1000},
        {"default", {}, END},    {"full HD", hd, 0},  {"full HD", hd, 14},  {"full HD", hd, 626},
        {"full HD", hd, END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.layout_name << " layout, list scrolled by " << c.scroll_px << " px");
        GameModel game(palette, c.layout);
        // The bottom offset depends on the layout, so END is resolved here and not in the table.
        // The trace above prints -1 for those cases.
        const int scroll = c.scroll_px == END ? game.max_scroll_px() : c.scroll_px;
        game.set_scroll_px(scroll);
        // Makes sure the model took the offset as given. Otherwise a case meant to cut a row by 10
        // px might silently test some other position.
        ASSERT_EQ(game.scroll_offset_px(0), scroll);
        const std::optional<PanelSwatches> read = read_palette_panel(game.render(0));
        ASSERT_TRUE(read.has_value());
        const GameRect panel = game.panel_rect();
        EXPECT_EQ(read->panel.x, panel.x);
        EXPECT_EQ(read->panel.y, panel.y);
        // Both sides come from the same model at the same scroll and time: one read out of the
        // pixels, the other worked out from the geometry. A cut row that is taken in, or a whole
        // row that is left out, makes them differ.
        EXPECT_EQ(colors_of(read->rows), whole_rows_shown(game, palette));
    }
}

TEST(ReadPalettePanel, FindsThePanelInAWholeScreenFullOfOtherColours) {
    const KnownPalette& palette = shipped_palette();
    const BgrImage window = render_at(palette, {}, 0);
    // A desktop round the game window, with a band of 60 colours each more frequent than any
    // swatch: the scanner's census of 80 colours takes in only a few of the panel's swatches,
    // enough to find the panel; all the others must still be read.
    BgrImage screen = flat_image(1600, 1100, {150, 170, 200});
    // Each stripe covers 1600 x 2 = 3200 pixels, just more than the 3136 of a 56 x 56 swatch. The
    // 60 stripes fill rows 0 to 119 and so stay clear of the window, which is pasted from row 240
    // down.
    for (int k = 0; k < 60; ++k) {
        fill_rect(screen, 0, 2 * k, 1600, 2, {120 + k, 200 - k, 60 + k});
    }
    // Copied row by row because the two pictures differ in width, at 3 bytes a pixel. copy_n
    // checks no bounds: pasted at (200, 240) into 1600 x 1100, the window may be at most 1400 wide
    // and 860 high.
    for (int y = 0; y < window.height; ++y) {
        std::copy_n(window.pixel(0, y), window.width * 3, screen.pixel(200, 240 + y));
    }
    const std::optional<PanelSwatches> read = read_palette_panel(screen);
    ASSERT_TRUE(read.has_value());
    // Rows 0 to 8 are the nine whole rows the default layout shows at the top, 36 colours in all.
    EXPECT_EQ(colors_of(read->rows), list_rows(palette, 0, 8));
}

TEST(ReadPalettePanel, NoPanelInAScreenWithoutOne) {
    BgrImage screen = flat_image(800, 600, {214, 204, 188});
    // Squares, but on a light background and not in a dark panel.
    for (int i = 0; i < 12; ++i) {
        // Four squares to a row and three rows, 70 px apart with 14 px between them: a regular
        // grid like a palette's, so the squares alone must not be enough to make a panel.
        fill_rect(screen, 40 + (i % 4) * 70, 40 + (i / 4) * 70, 56, 56, {20 * i, 100, 200 - i});
    }
    EXPECT_FALSE(read_palette_panel(screen).has_value());
    // An empty picture counts as having no panel and is not an error.
    EXPECT_FALSE(read_palette_panel(BgrImage()).has_value());
}

// The layout is taken by value, so the caller's stays as it was. The one level count goes into
// both the shade and the texture field, which lets the same helper serve either style.
GameLayout styled(GameLayout layout, SwatchStyle style, int levels) {
    layout.swatch_style = style;
    layout.shade_levels = levels;
    layout.texture_levels = levels;
    return layout;
}

TEST(ReadPalettePanel, ShadedAndTexturedSwatchesGiveTheirColoursAsMedians) {
    const KnownPalette& palette = shipped_palette();
    struct Case {
        const char* what;
        GameLayout layout;
        bool flat;
    };
    const GameLayout hd = GameLayout::full_hd();
    const Case cases[] = {
        {"flat", {}, true},
        {"shaded 3", styled({}, SwatchStyle::SHADED, 3), false},
        {"shaded 8", styled({}, SwatchStyle::SHADED, 8), false},
        {"textured 2", styled({}, SwatchStyle::TEXTURED, 2), false},
        {"full HD, shaded 8", styled(hd, SwatchStyle::SHADED, 8), false},
        {"full HD, textured 2", styled(hd, SwatchStyle::TEXTURED, 2), false},
    };
    for (const Case& c : cases) {
        GameModel game(palette, c.layout);
        // The top, a point 13 px past the middle and the bottom. The maximum is asked of the model
        // each time because it differs between the default and the full HD layout.
        for (const int scroll : {0, game.max_scroll_px() / 2 + 13, game.max_scroll_px()}) {
            SCOPED_TRACE(testing::Message() << c.what << ", list scrolled by " << scroll << " px");
            game.set_scroll_px(scroll);
            const BgrImage screen = game.render(0);
            const std::optional<PanelSwatches> read = read_palette_panel(screen);
            ASSERT_TRUE(read.has_value());
            EXPECT_EQ(read->panel.x, game.panel_rect().x);
            EXPECT_EQ(read->panel.y, game.panel_rect().y);
            const std::vector<ColorRow> want = whole_rows_shown(game, palette);
            EXPECT_EQ(colors_of(read->rows), want);
            // Counts the swatches of whole rows only. The reader's median_colors has to match this
            // number, so swatches of a cut row must not be counted there.
            std::size_t swatches = 0;
            for (const ColorRow& row : want) {
                swatches += row.size();
            }
            // For flat swatches no colour may come from a median. For the other styles every
            // swatch read has to, not just some of them.
            EXPECT_EQ(read->median_colors, c.flat ? 0 : swatches);
        }
    }
}

TEST(MedianColor, IsTheCentrePatchsPerChannelMedian) {
    BgrImage img = flat_image(100, 100, {40, 40, 40});
    // A 30 x 30 swatch whose rows step from +7 to -7 round (100, 50, 200).
    for (int row = 0; row < 30; ++row) {
        // Integer division gives two rows to each step: rows 0 and 1 have d = 7, rows 14 and 15
        // have d = 0, rows 28 and 29 have d = -7.
        const int d = 7 - row / 2;
        fill_rect(img, 10, 10 + row, 30, 1, {100 + d, 50 + d, 200 + d});
    }
    // The swatch covers pixels 10 to 39, an even number, so 24 is the upper left of its two middle
    // pixels. In the 11 patch rows d is +3 once and each of +2, +1, 0, -1 and -2 twice; the sixth
    // value in order is 0, so the median is the undisturbed colour.
    const SwatchBox box{10 + 14, 10 + 14, 30, 30, {}};
    // Patch radius 5: rows 19 to 29 of the image, rows 9 to 19 of the swatch, d from +3 to -2.
    EXPECT_EQ(median_color(img, box), (SwatchColor{100 + 0, 50 + 0, 200 + 0}));
    // No colour fills more than 2 of the 30 rows, so there is none that could stand for the whole
    // swatch.
    EXPECT_FALSE(is_flat(img, box));

    // A mark on the centre, which a mean would take in.
    BgrImage marked = flat_image(100, 100, {40, 40, 40});
    fill_rect(marked, 10, 10, 30, 30, {100, 50, 200});
    // The mark spans pixels 22 to 26 and covers 25 of the 121 patch pixels. A mean would lift red
    // by about 32, from 100 to 132, while the median stays put as long as the mark covers less
    // than half of the patch.
    fill_rect(marked, 22, 22, 5, 5, {255, 0, 255});
    EXPECT_EQ(median_color(marked, box), (SwatchColor{100, 50, 200}));

    BgrImage flat = flat_image(100, 100, {40, 40, 40});
    fill_rect(flat, 10, 10, 30, 30, {100, 50, 200});
    fill_rect(flat, 20, 20, 13, 13, {0, 0, 0});  // a mark of 169 of 900 pixels: still flat
    // Flatness is judged over the whole swatch and not at its centre: the black square covers 100
    // of the 121 patch pixels here, yet 731 of the swatch's 900 pixels still share one colour.
    EXPECT_TRUE(is_flat(flat, box));
    fill_rect(flat, 20, 20, 14, 14, {0, 0, 0});  // 196: no longer
    // Now 704 of 900 pixels share the colour, about 78 percent against 81 before. The limit has to
    // lie between the two, so this pair of checks pins it down closely.
    EXPECT_FALSE(is_flat(flat, box));
}

TEST(BottomRowCut, TellsACutRowFromTheListsEnd) {
    const KnownPalette& palette = shipped_palette();
    std::vector<SwatchColor> ten;
    for (int i = 0; i < 10; ++i) {
        // Red climbs from 20 to 227 and green falls from 230 to 59, so the ten colours stay within
        // 0 to 255 and no two of them are equal.
        ten.push_back({20 + 23 * i, 230 - 19 * i, (i * 97) % 256});
    }
    const KnownPalette short_palette = palette_of(ten);
    GameLayout exact_rows;  // the panel's bottom edge falls exactly between two rows
    exact_rows.visible_rows = 9.0;
    struct Case {
        const char* what;
        const KnownPalette* palette;
        GameLayout layout;
        int scroll_px;  // -1: the list's bottom
        int selected;   // a colour ringed in white, or -1
        // What both the reader and bottom_row_cut must answer: true if part of a further row shows
        // at the panel's bottom edge.
        bool cut;
    };
    const Case cases[] = {
        {"the list's top", &palette, {}, 0, -1, true},
        {"part-way", &palette, {}, 500, -1, true},
        {"a row cut by one pixel", &palette, {}, 5, -1, true},
        {"the list's bottom", &palette, {}, -1, -1, false},
        {"the bottom, the last colour ringed", &palette, {}, -1, 99, false},
        {"the bottom, the last row's first colour ringed", &palette, {}, -1, 96, false},
        {"a short list that ends in the panel", &short_palette, {}, 0, 9, false},
        // Ten whole rows at the top, the eleventh just out of view: no cut to see.
        {"full HD, top", &palette, GameLayout::full_hd(), 0, -1, false},
        {"full HD, one notch down", &palette, GameLayout::full_hd(), 30, -1, true},
        {"full HD, bottom", &palette, GameLayout::full_hd(), -1, 97, false},
        {"shaded, top", &palette, styled({}, SwatchStyle::SHADED, 8), 0, -1, true},
        {"shaded, bottom", &palette, styled({}, SwatchStyle::SHADED, 8), -1, -1, false},
        {"textured, top", &palette, styled({}, SwatchStyle::TEXTURED, 2), 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameModel game(*c.palette, c.layout);
        // Any negative offset stands for the bottom, which differs from one palette and layout to
        // the next.
        game.set_scroll_px(c.scroll_px < 0 ? game.max_scroll_px() : c.scroll_px);
        // A white ring near the panel's bottom edge must not pass for a piece of another row,
        // which is why the ringed cases at the bottom expect no cut. Indices 96 to 99 form the
        // last row of the 100 colours.
        if (c.selected >= 0) {
            game.select_color(c.selected);
        }
        const BgrImage screen = game.render(0);
        const std::optional<PanelSwatches> read = read_palette_panel(screen);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->cut_at_bottom, c.cut);
        // The same question put to the function directly, with the panel and rows the reader has
        // just found. The two answers must agree, so a change to one has to keep the other in
        // step.
        EXPECT_EQ(bottom_row_cut(screen, read->panel, read->rows), c.cut);
    }
}

TEST(ExactColor, IsTheSwatchsOwnColourDespiteAMarkOnItsCentre) {
    BgrImage img = flat_image(200, 100, {40, 40, 40});
    fill_rect(img, 20, 30, 40, 40, {200, 120, 10});
    // The mark covers 36 of the swatch's 1600 pixels, few enough for its own colour to prevail,
    // but it sits where the colour is first sampled.
    fill_rect(img, 37, 47, 6, 6, {255, 255, 255});  // a tick mark on the centre
    const std::vector<SwatchBox> boxes = find_swatch_boxes(img, 10, 300);
    // Asserted, since the checks below index the first box. It also shows that the mark does not
    // split the swatch or count as a second one.
    ASSERT_EQ(boxes.size(), std::size_t(1));
    EXPECT_NE(boxes[0].rgb, (SwatchColor{200, 120, 10}));  // the patch mean takes in the mark
    EXPECT_EQ(exact_color(img, boxes[0]), (SwatchColor{200, 120, 10}));
}

// Takes the centre and the full side lengths. With the default side of 40, half a swatch is 20 px,
// which is the distance that matters to the grouping test below.
SwatchBox box_at(int cx, int cy, int w = 40, int h = 40) {
    SwatchBox b;
    b.cx = cx;
    b.cy = cy;
    b.w = w;
    b.h = h;
    return b;
}

TEST(DropCutSwatches, KeepsTheCommonSizeAndOnePixelLess) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> sizes;  // w, h
        // One flag for each entry of sizes, in the same order.
        std::vector<bool> kept;
    };
    const Case cases[] = {
        {"all whole", {{40, 40}, {40, 40}, {40, 40}}, {true, true, true}},
        {"a row cut at the top",
         {{40, 31}, {40, 31}, {40, 40}, {40, 40}, {40, 40}},
         {false, false, true, true, true}},
        {"one pixel smaller from rounding",
         {{40, 40}, {39, 40}, {40, 39}, {40, 40}},
         {true, true, true, true}},
        {"two pixels smaller", {{40, 40}, {40, 38}, {40, 40}}, {true, false, true}},
        {"cut at a side", {{40, 40}, {33, 40}, {40, 40}}, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SwatchBox> boxes;
        std::vector<SwatchBox> want;
        // The boxes stand 50 px apart on one line, so each has its own position. The expected list
        // keeps the input order, and the comparison therefore also fails if the function reorders
        // the boxes.
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            boxes.push_back(box_at(int(i) * 50, 0, c.sizes[i].first, c.sizes[i].second));
            if (c.kept[i]) {
                want.push_back(boxes.back());
            }
        }
        // The table fixes the tolerance on both sides: 39 against a common 40 is kept in either
        // direction, 38 is dropped. In the cut row case the common size wins by three boxes to
        // two.
        EXPECT_EQ(drop_cut_swatches(boxes), want);
    }
}

TEST(GroupRows, GroupsByHeightWithinHalfASwatchAndOrdersByX) {
    // Centres a few pixels off their row's line, given in no particular order.
    const std::vector<SwatchBox> boxes = {
        box_at(150, 103), box_at(50, 0),  box_at(100, 52), box_at(0, 2),   box_at(100, 1),
        box_at(0, 50),    box_at(50, 98), box_at(0, 100),  box_at(50, 48),
    };
    const auto rows = group_rows(boxes);
    // The loop below uses each row's index on the expected list, so a wrong number of rows has to
    // stop the test here.
    ASSERT_EQ(rows.size(), std::size_t(3));
    const std::vector<std::vector<std::pair<int, int>>> want = {
        {{0, 2}, {50, 0}, {100, 1}},
        {{0, 50}, {50, 48}, {100, 52}},
        {{0, 100}, {50, 98}, {150, 103}},
    };
    // The third row has centres at 0, 50 and 150. It stays a row of three: grouping neither fills
    // the hole at 100 nor splits the row there.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::pair<int, int>> got;
        for (const SwatchBox& b : rows[r]) {
            got.emplace_back(b.cx, b.cy);
        }
        EXPECT_EQ(got, want[r]) << "row " << r;
    }
    EXPECT_TRUE(group_rows({}).empty());
}

// ---- joining ----

ColorRow row_of(int tag) {
    // The tag goes into both swatches, so rows with different tags differ throughout and rows with
    // the same tag are equal.
    return {{tag, 0, 0}, {tag, 1, 0}};
}

std::vector<ColorRow> rows_of(std::initializer_list<int> tags) {
    std::vector<ColorRow> rows;
    for (int t : tags) {
        rows.push_back(row_of(t));
    }
    return rows;
}

TEST(JoinScreenshots, JoinsOnTheLongestOverlapAndReportsGaps) {
    struct Case {
        const char* what;
        std::vector<std::vector<ColorRow>> shots;
        std::vector<ColorRow> rows;
        // One entry for each screenshot after the first: the number of rows it shares with the end
        // of the list joined so far.
        std::vector<std::size_t> overlaps;
        // Zero-based indices of the screenshots that share no row with what came before. The value
        // 2 means that something is missing between the second and the third.
        std::vector<std::size_t> gaps;
    };
    const Case cases[] = {
        {"one screenshot", {rows_of({1, 2, 3})}, rows_of({1, 2, 3}), {}, {}},
        {"one row shared",
         {rows_of({1, 2, 3}), rows_of({3, 4, 5})},
         rows_of({1, 2, 3, 4, 5}),
         {1},
         {}},
        {"three shots",
         {rows_of({1, 2, 3}), rows_of({2, 3, 4, 5}), rows_of({5, 6})},
         rows_of({1, 2, 3, 4, 5, 6}),
         {2, 1},
         {}},
        {"the same screenshot twice", {rows_of({1, 2}), rows_of({1, 2})}, rows_of({1, 2}), {2}, {}},
        {"a later shot inside the list's end",
         {rows_of({1, 2, 3}), rows_of({2, 3})},
         rows_of({1, 2, 3}),
         {2},
         {}},
        // A repeating pattern: the longest run that matches wins over a shorter one.
        {"repeating rows",
         {rows_of({1, 2, 1, 2}), rows_of({1, 2, 3})},
         rows_of({1, 2, 1, 2, 3}),
         {2},
         {}},
        {"no row shared", {rows_of({1, 2}), rows_of({4, 5})}, rows_of({1, 2, 4, 5}), {0}, {1}},
        {"a gap between the second and third",
         {rows_of({1, 2}), rows_of({2, 3}), rows_of({7, 8})},
         rows_of({1, 2, 3, 7, 8}),
         {1, 0},
         {2}},
        // Rows equal in their first colours only are different rows.
        {"rows differing in one swatch",
         {rows_of({1, 2}), {{{2, 0, 0}, {2, 1, 1}}, row_of(3)}},
         {row_of(1), row_of(2), {{2, 0, 0}, {2, 1, 1}}, row_of(3)},
         {0},
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Joining does not fail on a gap: the rows are still appended, as {1, 2} and {4, 5} give
        // 1, 2, 4, 5, and it is up to the caller to act on gaps. An overlap can also be a whole
        // screenshot, in which case nothing is added.
        const JoinedList joined = join_screenshots(c.shots);
        EXPECT_EQ(joined.rows, c.rows);
        EXPECT_EQ(joined.overlaps, c.overlaps);
        EXPECT_EQ(joined.gaps, c.gaps);
    }
}

TEST(JoinScreenshots, ColumnsAreTheWidestRowAndOnlyTheLastMayBeNarrower) {
    const ColorRow four = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    const ColorRow two = {{5, 5, 5}, {6, 6, 6}};
    EXPECT_EQ(column_count({four, four, two}), 4);
    // A short last row is how a list whose length is no multiple of the columns ends, so it is not
    // reported.
    EXPECT_TRUE(narrow_rows({four, four, two}, 4).empty());
    // The result holds zero-based row indices. Row 1 is reported because a wider row follows it,
    // while row 3 is as narrow but comes last.
    EXPECT_EQ(narrow_rows({four, two, four, two}, 4), (std::vector<std::size_t>{1}));
    EXPECT_EQ(narrow_rows({two, two, four}, 4), (std::vector<std::size_t>{0, 1}));
}

// ---- names ----

TEST(ColorNames, FollowHueFamilyAndLightness) {
    struct Case {
        SwatchColor rgb;
        const char* name;
    };
    // Lightness splits one hue into several names, as with 浅红, 红 and 深红, and it also parts 橙 from
    // 棕, whose hues lie close together. Two entries test edges: {250, 250, 252} is still white
    // despite its trace of blue, and {255, 80, 120} lies on the far side of the point where the
    // hue wraps round but is red like {242, 86, 78}.
    const Case cases[] = {
        {{255, 255, 255}, "白"},     {{250, 250, 252}, "白"},   {{192, 192, 192}, "浅灰"},
        {{124, 124, 124}, "灰"},     {{56, 56, 56}, "深灰"},    {{0, 0, 0}, "黑"},
        {{247, 183, 174}, "浅红"},   {{242, 86, 78}, "红"},     {{124, 33, 31}, "深红"},
        {{255, 151, 71}, "橙"},      {{254, 235, 64}, "黄"},    {{255, 244, 197}, "浅黄"},
        {{168, 220, 85}, "黄绿"},    {{94, 205, 94}, "绿"},     {{34, 97, 36}, "深绿"},
        {{63, 218, 223}, "青"},      {{3, 145, 232}, "蓝"},     {{1, 64, 107}, "暗蓝"},
        {{162, 121, 209}, "紫"},     {{226, 113, 215}, "品红"}, {{255, 80, 120}, "红"},
        {{119, 74, 49}, "深棕"},     {{155, 101, 71}, "棕"},    {{134, 158, 179}, "灰蓝"},
        {{184, 201, 216}, "浅灰蓝"}, {{80, 50, 33}, "暗棕"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(color_family_name(c.rgb), c.name)
            << "rgb " << c.rgb[0] << ", " << c.rgb[1] << ", " << c.rgb[2];
    }
}

TEST(ColorNames, RepeatsAreNumberedInListOrderAndAllNamesDiffer) {
    const std::vector<SwatchColor> colors = {
        {242, 86, 78}, {255, 255, 255}, {240, 80, 75}, {3, 145, 232}, {245, 90, 80}};
    // A name that occurs once stays bare, and a repeated one is numbered from its first occurrence
    // on. The first 红 can become 红1 only once a later one is known, so the names depend on the
    // whole list.
    EXPECT_EQ(generated_names(colors), (std::vector<std::string>{"红1", "白", "红2", "蓝", "红3"}));

    const KnownPalette& shipped = shipped_palette();
    std::vector<SwatchColor> all;
    for (int i = 0; i < shipped.size(); ++i) {
        all.push_back(color_of(shipped, i));
    }
    const std::vector<std::string> names = generated_names(all);
    ASSERT_EQ(names.size(), all.size());
    // A set drops duplicates, so equal sizes mean that no two names are the same.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());
    for (const std::string& n : names) {
        EXPECT_TRUE(has_chinese(n)) << n;
    }
}

TEST(NamesFile, OneNamePerLine) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    };
    // Blank lines are dropped at the end of the file only, and a line of spaces counts as blank
    // there.
    const Case cases[] = {
        {"LF", "白\n浅灰\n黑", {"白", "浅灰", "黑"}},
        {"CR LF and a final line break", "白\r\n浅灰\r\n黑\r\n", {"白", "浅灰", "黑"}},
        {"byte-order mark", "\xEF\xBB\xBF白\n黑\n", {"白", "黑"}},
        {"spaces round names, inner ones kept", "  天空 蓝 \n\t黑\n", {"天空 蓝", "黑"}},
        {"empty lines at the end", "白\n黑\n\n\r\n  \n", {"白", "黑"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_names(c.text), c.names);
    }
    // A blank line before a name is an error and not skipped, as dropping it would shift each
    // later name onto the wrong colour. The other two inputs are not valid UTF-8: a three-byte
    // character cut after two bytes, and the byte-order mark of UTF-16.
    for (const std::string& bad : {std::string("白\n\n黑\n"), std::string("\n白\n"),
                                   std::string("白\n\xE7\x99\n"), std::string("\xFF\xFE白")}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse_names(bad), NamesFileError);
    }
}

// ---- formats ----

std::string le32(std::uint32_t v) {
    // The lowest byte comes first, as RIFF requires: 301 is 0x12D and becomes 2D 01 00 00. The
    // shifts bind tighter than the masks, so no brackets are needed.
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF),
                       char(v >> 24 & 0xFF)};
}

std::string riff_chunk(const std::string& fourcc, const std::string& body) {
    std::string c = fourcc + le32(std::uint32_t(body.size())) + body;
    // RIFF chunks start at even offsets, but the size field leaves the padding out. A body of 301
    // bytes is stored with size 301 and takes up 302, so a reader that steps by the bare size
    // lands one byte short of the next chunk.
    if (body.size() % 2) {
        c += '\0';
    }
    return c;
}

std::string webp(const std::string& chunks) {
    // The size counts what follows it, the four letters WEBP included. With one chunk of body
    // "abc" that is 4 + 12 = 16: the chunk has 8 bytes of header, 3 of body and 1 of padding.
    return "RIFF" + le32(std::uint32_t(4 + chunks.size())) + "WEBP" + chunks;
}

TEST(LossyFormat, TellsLossyFilesFromExactOnes) {
    // An extended file opens with this header of 10 bytes, so the kind of compression has to be
    // looked up in a later chunk.
    const std::string vp8x = riff_chunk("VP8X", std::string(10, '\0'));
    struct Case {
        const char* what;
        std::string head;
        std::optional<std::string> format;
    };
    // The profile of 301 bytes puts the image chunk behind a padding byte, and the animated file
    // hides it inside a frame chunk, after 16 bytes of frame data. The truncated chunk claims 9999
    // bytes with none there, and the answer must then be that no lossy format is known.
    const Case cases[] = {
        {"JPEG", "\xFF\xD8\xFF\xE0rest", "JPEG"},
        {"PNG", "\x89PNG\r\n\x1A\n", std::nullopt},
        {"BMP", "BM rest of header", std::nullopt},
        {"simple lossy WebP", webp(riff_chunk("VP8 ", "abc")), "WebP"},
        {"lossless WebP", webp(riff_chunk("VP8L", "abcd")), std::nullopt},
        {"extended lossy WebP after an odd-sized profile",
         webp(vp8x + riff_chunk("ICCP", std::string(301, 'p')) + riff_chunk("VP8 ", "abc")),
         "WebP"},
        {"extended lossless WebP", webp(vp8x + riff_chunk("VP8L", "abcd")), std::nullopt},
        {"animated WebP with a lossy frame",
         webp(vp8x + riff_chunk("ANIM", std::string(6, '\0')) +
              riff_chunk("ANMF", std::string(16, '\0') + riff_chunk("VP8 ", "abc"))),
         "WebP"},
        {"RIFF but not WebP", "RIFF" + le32(4) + "WAVEVP8 ", std::nullopt},
        {"truncated chunk", webp("VP8L" + le32(9999)), std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lossy_format(c.head), c.format);
    }
}

TEST(LossyFormat, RealEncodings) {
    const BgrImage shot = render_at(shipped_palette(), {}, 0);
    EXPECT_EQ(lossy_format(encode(shot, ".jpg")), "JPEG");
    EXPECT_EQ(lossy_format(encode(shot, ".png")), std::nullopt);
    EXPECT_EQ(lossy_format(encode(shot, ".bmp")), std::nullopt);
    // Whether Qt can write WebP depends on the plugins installed. The check stands after the other
    // formats, so those are tested on each machine before the rest is skipped.
    if (!QImageWriter::supportedImageFormats().contains("webp")) {
        GTEST_SKIP() << "no WebP writer";
    }
    // This QImage uses the pixels of shot without copying them, so shot has to outlive it. The row
    // length is passed because rows are packed at 3 bytes a pixel, whereas Qt would otherwise
    // assume rows padded to 4 bytes.
    const QImage img(shot.data.data(), shot.width, shot.height, shot.width * 3,
                     QImage::Format_BGR888);
    for (const int quality : {80, 100}) {  // Qt writes quality 100 losslessly
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(img.save(&buffer, "WEBP", quality));
        // Both files carry the same extension and container, so the answer has to come from the
        // chunks inside: quality 80 is lossy, quality 100 is not.
        EXPECT_EQ(lossy_format(bytes.toStdString()),
                  quality < 100 ? std::optional<std::string>("WebP") : std::nullopt)
            << "quality " << quality;
    }
}

TEST(LoadScreenshot, KeepsEveryPixelOfPngAndBmp) {
    TempDir dir;
    const BgrImage shot = render_at(shipped_palette(), {}, 300);
    // The second name is not ASCII, so loading has to cope with such a path as well as with the
    // format.
    for (const fs::path& name : {fs::path("shot.png"), fs::path(u8"截图.bmp")}) {
        SCOPED_TRACE(path_to_utf8(name));
        const fs::path path = dir.path() / name;
        save_image(path, shot);
        const BgrImage back = load_screenshot(path);
        EXPECT_EQ(back.width, shot.width);
        EXPECT_EQ(back.height, shot.height);
        // Compared inside EXPECT_TRUE, so a mismatch does not print the pixel bytes of both
        // pictures.
        EXPECT_TRUE(back.data == shot.data);
    }
}

// ---- the tool ----

class ExtractTool : public ::testing::Test {
  protected:
    // Draws the shared pictures once for the whole suite. The folder must exist before anything
    // else, as top(), middle() and the other path functions read dir_.
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        const KnownPalette& palette = shipped_palette();
        const int max_scroll = GameModel(palette).max_scroll_px();
        // The list's top, middle and bottom: each shares one row with the next. In the middle
        // one a colour is selected, ringed in white, and the canvas is partly painted.
        save_image(top(), render_at(palette, {}, 0));
        GameModel busy(palette);
        busy.set_scroll_px(max_scroll / 2);
        busy.select_color(41);
        // The coordinates repeat after 24 steps, so the 60 writes go to 24 different cells and the
        // last 24 writes decide their colours. The painted cells show palette colours outside the
        // panel, which the reader must not take for swatches.
        for (int i = 0; i < 60; ++i) {
            busy.set_cell((i * 7) % 24, (i * 5) % 24, (i * 13) % palette.size());
        }
        save_image(middle(), busy.render(0));
        save_image(bottom(), render_at(palette, {}, max_scroll));
        BgrImage blank(400, 300);
        // One even grey throughout: a readable picture in an accepted format, which can be refused
        // only for its lack of a panel.
        std::fill(blank.data.begin(), blank.data.end(), std::uint8_t(128));
        save_image(no_panel(), blank);
        write_file(not_a_picture(), "this is not a picture");
        // The same view as top(), panel included, so the format is the one thing wrong with it.
        write_file(jpeg(), encode(render_at(palette, {}, 0), ".jpg"));
    }
    // Clearing the pointer makes a later use of the folder fail at once instead of reaching freed
    // memory.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static fs::path dir() { return dir_->path(); }
    // Not an ASCII name on purpose: it passes through the command line and has to come back
    // unharmed in the messages.
    static fs::path top() { return dir() / u8"色板-顶端.png"; }
    static fs::path middle() { return dir() / "middle.png"; }
    static fs::path bottom() { return dir() / "bottom.png"; }
    static fs::path no_panel() { return dir() / "no-panel.png"; }
    static fs::path not_a_picture() { return dir() / "garbage.png"; }
    static fs::path jpeg() { return dir() / "top.jpg"; }
    // In list order from top to bottom, because joining matches the end of one screenshot with the
    // start of the next.
    static QStringList all_three() { return {q(top()), q(middle()), q(bottom())}; }

    // A fresh output path in the suite's folder.
    static fs::path fresh_out(const fs::path& name) {
        const fs::path p = dir() / name;
        // A file left at this path would make the tool stop with status 5 unless --force is given.
        // Removing a file that is not there is no error.
        fs::remove(p);
        return p;
    }

  private:
    // Shared by the whole suite and valid from SetUpTestSuite to TearDownTestSuite; the path
    // functions dereference it without a check.
    static TempDir* dir_;
};

TempDir* ExtractTool::dir_ = nullptr;

TEST_F(ExtractTool, TopMiddleAndBottomGiveBackTheShippedPalette) {
    const fs::path out = fresh_out(u8"色板.json");
    const ToolRun r = run_tool(all_three() + QStringList{"--out", q(out)});
    ASSERT_EQ(r.status, 0) << r.err;
    // The last picture shows the list's end, so not even the warning about an unfinished list may
    // appear.
    EXPECT_EQ(r.err, "");

    const std::optional<KnownPalette> got = KnownPalette::load(out);
    ASSERT_TRUE(got.has_value());
    expect_shipped_palette(*got);
    EXPECT_EQ(std::set<std::string>(got->names.begin(), got->names.end()).size(),
              got->names.size());

    // The settings file's style: 2-space indent, CR LF, no final line break, UTF-8 as is.
    const std::string text = read_file(out);
    EXPECT_TRUE(text.starts_with("{\r\n  \"grid_columns\": 4,\r\n  \"colors\": [\r\n    {\r\n"))
        << text.substr(0, 80);
    EXPECT_FALSE(text.ends_with("\n"));
    // With the opening checked above, equal counts show that no line break lacks its CR further
    // down.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
              std::count(text.begin(), text.end(), '\r'));
    EXPECT_EQ(text.find("\\u"), std::string::npos);
    EXPECT_NE(text.find("\"name\": \"" + got->name(0) + "\""), std::string::npos);

    // The summary: the count, the columns and every row's names in list order.
    std::string rows;
    // Rebuilds the expected text row by row, counting rows from 1. The inner loop needs no bound
    // on the palette's size because 100 colours fill 25 rows of 4 exactly.
    for (int r0 = 0; r0 < got->size(); r0 += 4) {
        rows += "第 " + std::to_string(r0 / 4 + 1) + " 行：";
        for (int i = r0; i < r0 + 4; ++i) {
            rows += (i > r0 ? "、" : "") + got->name(i);
        }
        rows += "\n";
    }
    EXPECT_NE(r.out.find("共 100 个颜色，每行 4 个，25 行：\n" + rows), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("已写入色板文件 " + path_to_utf8(out)), std::string::npos) << r.out;
}

TEST_F(ExtractTool, WholeScreenBmpScreenshotsOfALargerLayout) {
    const KnownPalette& palette = shipped_palette();
    const GameLayout hd = GameLayout::full_hd();
    // The list is covered in steps of a third of the scroll range. Neighbouring pictures must keep
    // at least one whole row in common, or the tool would stop with status 4.
    const int max_scroll = GameModel(palette, hd).max_scroll_px();
    QStringList shots;
    // The game window sits inside a larger screen, a little lower each time. The desktop is
    // dark too, but holds the canvas's 24 columns of white cells: it is no palette panel.
    for (const int scroll : {0, max_scroll / 3, 2 * max_scroll / 3, max_scroll}) {
        const BgrImage window = render_at(palette, hd, scroll);
        BgrImage screen = flat_image(2400, 1300, {20, 60, 110});
        // Moves the window down by 1 px for each 20 px of scroll, so a panel position found in one
        // picture does not hold for the next.
        const int top_px = 100 + scroll / 20;
        for (int y = 0; y < window.height; ++y) {
            // Copies unchecked: at x = 300 in a screen 2400 wide the window may be at most 2100 px
            // wide, and its height has to fit below top_px.
            std::copy_n(window.pixel(0, y), window.width * 3, screen.pixel(300, top_px + y));
        }
        const fs::path path = dir() / ("hd-" + std::to_string(scroll) + ".bmp");
        save_image(path, screen);
        shots << q(path);
    }
    const fs::path out = fresh_out("hd.json");
    const ToolRun r = run_tool(shots + QStringList{"--out", q(out)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<KnownPalette> got = KnownPalette::load(out);
    ASSERT_TRUE(got.has_value());
    expect_shipped_palette(*got);
}

TEST_F(ExtractTool, AShortLastRowIsKeptAndColumnsComeFromTheWiderRows) {
    std::vector<SwatchColor> colors;
    // Ten colours in 4 columns make rows of 4, 4 and 2.
    for (int i = 0; i < 10; ++i) {
        colors.push_back({20 + 23 * i, 230 - 19 * i, (i * 97) % 256});
    }
    const KnownPalette palette = palette_of(colors);
    const fs::path shot = dir() / "ten.png";
    save_image(shot, render_at(palette, {}, 0));
    const fs::path out = fresh_out("ten.json");
    const ToolRun r = run_tool({q(shot), "--out", q(out)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<KnownPalette> got = KnownPalette::load(out);
    ASSERT_TRUE(got.has_value());
    // The number of columns has to come from the two full rows; the last row alone would give 2.
    EXPECT_EQ(got->columns, 4);
    ASSERT_EQ(got->size(), 10);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(palette_rgb8(*got, i), colors[std::size_t(i)]) << i;
    }
    EXPECT_NE(r.out.find("共 10 个颜色，每行 4 个，3 行："), std::string::npos) << r.out;
}

TEST_F(ExtractTool, OnlyTheListsTopGivesAShortPaletteAndSaysTheListGoesOn) {
    const fs::path out = fresh_out("top-only.json");
    const ToolRun r = run_tool({q(top()), "--out", q(out)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<KnownPalette> got = KnownPalette::load(out);
    ASSERT_TRUE(got.has_value());
    // Nine whole rows of four. The tenth is cut by the panel's edge and left out, so the result is
    // a valid but short palette, and the tool reports success with a warning.
    EXPECT_EQ(got->size(), 36);
    EXPECT_NE(r.err.find("最后一张截图 " + path_to_utf8(top()) + " 的色板面板底边截断了一行色块"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("列表似乎还没有到底"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("补截一张"), std::string::npos) << r.err;

    // Only the last screenshot counts: the list's bottom after its top is its end.
    const ToolRun whole =
        run_tool({q(top()), q(middle()), q(bottom()), "--out", q(out), "--force"});
    // This run needed --force because the one before it had already written to the same path.
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_EQ(whole.err.find("没有到底"), std::string::npos) << whole.err;
}

TEST_F(ExtractTool, ShadedAndTexturedScreenshotsGiveBackTheShippedPalette) {
    const KnownPalette& palette = shipped_palette();
    for (const auto& [name, layout] :
         {std::pair{"shaded", styled({}, SwatchStyle::SHADED, 8)},
          std::pair{"textured", styled({}, SwatchStyle::TEXTURED, 2)}}) {
        SCOPED_TRACE(name);
        const int max_scroll = GameModel(palette, layout).max_scroll_px();
        QStringList shots;
        // Three positions are enough here for the same reason as with the flat pictures: each
        // shares at least one whole row with the next.
        for (const int scroll : {0, max_scroll / 2, max_scroll}) {
            const fs::path path =
                dir() / (std::string(name) + "-" + std::to_string(scroll) + ".png");
            save_image(path, render_at(palette, layout, scroll));
            shots << q(path);
        }
        const fs::path out = fresh_out(std::string(name) + ".json");
        const ToolRun r = run_tool(shots + QStringList{"--out", q(out)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::optional<KnownPalette> got = KnownPalette::load(out);
        ASSERT_TRUE(got.has_value());
        expect_shipped_palette(*got);
        // The count in the message is per screenshot: nine whole rows of four make 36 swatches.
        EXPECT_NE(r.out.find("的色块不是纯色（有明暗渐变或纹理）：36 个色块的颜色取的是色块中心区域"
                             "各通道的中位数"),
                  std::string::npos)
            << r.out;
    }
    // Flat screenshots say nothing of the kind.
    const ToolRun flat = run_tool(all_three() + QStringList{"--out", q(fresh_out("flat.json"))});
    ASSERT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(flat.out.find("中位数"), std::string::npos) << flat.out;
}

TEST_F(ExtractTool, ScreenshotsWithoutOverlapAreReportedAndNothingIsWritten) {
    const fs::path out = fresh_out("gap.json");
    const ToolRun r = run_tool({q(top()), q(bottom()), "--out", q(out)});
    // The top and the bottom share no row, so the tool cannot know how many colours lie between
    // them. It treats that as an error, unlike a list that merely stops early.
    EXPECT_EQ(r.status, 4);
    // The message names the two screenshots on either side of the gap, so the user knows where to
    // take another.
    EXPECT_NE(r.err.find(path_to_utf8(top()) + " 和 " + path_to_utf8(bottom())), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("缺失"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("重叠"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExtractTool, AMissedSwatchInsideTheListIsReportedAndNothingIsWritten) {
    // A colour the same as the panel's own cannot be seen as a swatch, leaving its row short.
    const BgrImage probe = render_at(shipped_palette(), {}, 0);
    const GameRect panel = GameModel(shipped_palette()).panel_rect();
    // Sampled from a rendered picture, 2 px inside the panel's corner, so the test keeps working
    // if the game's panel colour changes.
    const SwatchColor panel_rgb = rgb_at(probe, panel.x + 2, panel.y + 2);
    std::vector<SwatchColor> colors;
    for (int i = 0; i < 12; ++i) {
        // Index 5 is the second swatch of the second row. It has to lie above the last row,
        // because a short last row would pass as the end of the list.
        colors.push_back(i == 5 ? panel_rgb : SwatchColor{200 - 15 * i, 40 + 17 * i, 230});
    }
    const fs::path shot = dir() / "hidden-swatch.png";
    save_image(shot, render_at(palette_of(colors), {}, 0));
    const fs::path out = fresh_out("hidden.json");
    const ToolRun r = run_tool({q(shot), "--out", q(out)});
    EXPECT_EQ(r.status, 4);
    // The message counts rows from 1, so the row with index 1 is called 第 2 行.
    EXPECT_NE(r.err.find("第 2 行只有 3 个色块"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExtractTool, NamesFromAFileOfTheRightCount) {
    std::string lines = "\xEF\xBB\xBF";
    for (int i = 0; i < 100; ++i) {
        // The names count down while the positions count up, so names that were sorted or
        // generated could not match by chance. The byte-order mark and the CR LF breaks must not
        // end up in any name.
        lines += "颜色" + std::to_string(100 - i) + "\r\n";
    }
    const fs::path names = dir() / "names.txt";
    write_file(names, lines);
    const fs::path out = fresh_out("named.json");
    const ToolRun r = run_tool(all_three() + QStringList{"--names", q(names), "--out", q(out)});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<KnownPalette> got = KnownPalette::load(out);
    ASSERT_TRUE(got.has_value());
    expect_shipped_palette(*got);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(got->name(i), "颜色" + std::to_string(100 - i));
    }
    EXPECT_NE(r.out.find("第 1 行：颜色100、颜色99、颜色98、颜色97\n"), std::string::npos) << r.out;
}

TEST_F(ExtractTool, UnusableNamesFilesFailWithoutWriting) {
    const fs::path short_list = dir() / "99-names.txt";
    std::string lines;
    // One name fewer than there are colours, the closest miss on the short side.
    for (int i = 0; i < 99; ++i) {
        lines += "n" + std::to_string(i) + "\n";
    }
    write_file(short_list, lines);
    const fs::path gappy = dir() / "gappy-names.txt";
    write_file(gappy, "白\n\n黑\n");
    struct Case {
        fs::path names;
        std::string says;
    };
    const Case cases[] = {
        {short_list, "有 99 个名称，截图里有 100 个颜色"},
        {gappy, "第 2 行是空的"},
        {dir() / "no-such-names.txt", "找不到名称文件"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.string());
        const fs::path out = fresh_out("names-fail.json");
        const ToolRun r =
            run_tool(all_three() + QStringList{"--names", q(c.names), "--out", q(out)});
        // The screenshots are the good ones used elsewhere, so status 3 can come only from the
        // names file, and it has to be found before anything is written.
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(ExtractTool, AnExistingFileIsKeptUnlessForced) {
    const fs::path out = fresh_out("existing.json");
    write_file(out, "old palette");
    const ToolRun kept = run_tool(all_three() + QStringList{"--out", q(out)});
    EXPECT_EQ(kept.status, 5);
    EXPECT_NE(kept.err.find("已存在"), std::string::npos) << kept.err;
    EXPECT_NE(kept.err.find("--force"), std::string::npos) << kept.err;
    // The refused run must leave the old file as it was, byte for byte, and not truncate it before
    // giving up.
    EXPECT_EQ(read_file(out), "old palette");

    const ToolRun forced = run_tool(all_three() + QStringList{"--out", q(out), "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    const std::optional<KnownPalette> got = KnownPalette::load(out);
    ASSERT_TRUE(got.has_value());
    expect_shipped_palette(*got);

    // A folder is never replaced, forced or not.
    const fs::path folder = dir() / "a-folder.json";
    fs::create_directories(folder);
    const ToolRun on_folder = run_tool(all_three() + QStringList{"--out", q(folder), "--force"});
    // --force covers files only. The checks below make sure that the folder is still there and
    // that nothing was written into it.
    EXPECT_EQ(on_folder.status, 5);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ExtractTool, AnUnwritableOutputFailsWithTheReason) {
    const fs::path out = dir() / "no-such-folder" / "palette.json";
    const ToolRun r = run_tool(all_three() + QStringList{"--out", q(out)});
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.err.find("无法写入色板文件 " + path_to_utf8(out) + "：所在文件夹不存在"),
              std::string::npos)
        << r.err;
    // The tool reports the missing folder and must not create it.
    EXPECT_FALSE(fs::exists(out.parent_path()));
}

// The default output lies beside the tool, so run a copy in a folder of its own.
TEST_F(ExtractTool, WritesBesideItselfByDefault) {
    TempDir home;
    const fs::path exe = home.path() / "morvane-extract-palette";
    // The copy sits in a folder of its own, so the file it writes lands there and not in the build
    // folder, where it would also disturb later runs.
    ASSERT_TRUE(QFile::copy(MORVANE_EXTRACT_PALETTE_PATH, q(exe)));
    const fs::path beside = home.path() / "known_palette.json";

    const ToolRun first = run_tool(all_three(), q(exe));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::optional<KnownPalette> got = KnownPalette::load(beside);
    ASSERT_TRUE(got.has_value());
    expect_shipped_palette(*got);

    const std::string written = read_file(beside);
    // The default path is protected like one given by --out. This run has just the list's top, so
    // overwriting would replace 100 colours with 36.
    const ToolRun second = run_tool({q(top())}, q(exe));
    EXPECT_EQ(second.status, 5);
    EXPECT_NE(second.err.find(path_to_utf8(beside)), std::string::npos) << second.err;
    EXPECT_EQ(read_file(beside), written);
}

// libpng prints its own English line about a broken file; the tool's words are its own.
TEST_F(ExtractTool, ABrokenScreenshotIsNamedWithoutTheDecodersOwnLines) {
    write_file(dir() / "cut.png", png_header_only(64, 64));
    const fs::path out = fresh_out("cut.json");
    const ToolRun r = run_tool({q(dir() / "cut.png"), "--out", q(out)});
    EXPECT_EQ(r.status, 3);
    // Compared in full and not searched, so any extra line on the error stream fails the test. The
    // picture is named without its folder.
    EXPECT_EQ(r.err, "无法读取截图 cut.png：图片数据已损坏\n");
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(ExtractTool, UnusableScreenshotsFailWithAChineseMessageWithoutWriting) {
    struct Case {
        const char* what;
        fs::path shot;
        std::string says;
    };
    const Case cases[] = {
        {"missing", dir() / "no-such-shot.png", "文件不存在"},
        {"not a picture", not_a_picture(), "无法读取截图"},
        {"lossy JPEG", jpeg(), "PNG 或 BMP"},
        {"no palette panel", no_panel(), "找不到色板面板"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = fresh_out("bad-shot.json");
        // The bad one among good ones still stops the run.
        const ToolRun r =
            run_tool({q(top()), q(c.shot), q(middle()), q(bottom()), "--out", q(out)});
        // The faulty picture comes second, after a good one, and the tool must neither skip it nor
        // write a palette from the others.
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // With four pictures on the command line, the message has to say which one is at fault.
        EXPECT_NE(r.err.find(c.shot.filename().string()), std::string::npos) << r.err;
        EXPECT_TRUE(has_chinese(r.err)) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(ExtractTool, BadArgumentsExitWithTwo) {
    const fs::path out = fresh_out("bad-args.json");
    const QString o = q(out);
    const QString shot = q(top());
    // An option's value may be neither missing nor empty, and --force after --out is read as an
    // option and not as a file name. A repeated --out is refused instead of the last one winning,
    // and a lone dash is no way to name a screenshot.
    const std::vector<QStringList> cases = {
        {},
        {"--out", o},
        {shot, "--out"},
        {shot, "--out", "--force"},
        {shot, "--out="},
        {shot, "--out", o, "--out", o},
        {shot, "--names"},
        {shot, "--bogus", "--out", o},
        {shot, "-x", "--out", o},
        {"-", "--out", o},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const ToolRun r = run_tool(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(has_chinese(r.err)) << r.err;
        // Each of these messages has to point to --help.
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out));
    }
}

TEST_F(ExtractTool, HelpAndOptionForms) {
    const ToolRun help = run_tool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("用法"), std::string::npos);
    EXPECT_NE(help.out.find("--force"), std::string::npos);
    const ToolRun version = run_tool({"--version"});
    EXPECT_EQ(version.status, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix without
    // searching the rest.
    EXPECT_EQ(version.out.rfind("morvane-extract-palette ", 0), 0u) << version.out;

    // --out=FILE, and after "--" a screenshot whose name starts with a dash.
    const fs::path dashed = dir() / "-top.png";
    fs::copy_file(top(), dashed, fs::copy_options::overwrite_existing);
    const fs::path out = fresh_out("forms.json");
    // The dashed name is given bare, as a path with a folder in front would not start with a dash.
    // That works only with the suite's folder as the working directory.
    const ToolRun ok = run_tool({"--out=" + q(out), "--", "-top.png", q(middle()), q(bottom())},
                                MORVANE_EXTRACT_PALETTE_PATH, dir());
    ASSERT_EQ(ok.status, 0) << ok.err;
    const std::optional<KnownPalette> got = KnownPalette::load(out);
    ASSERT_TRUE(got.has_value());
    expect_shipped_palette(*got);
}

}  // namespace
