#include "core/screen/canvas_reader.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "core/screen/grid_locator.h"
#include "game_model.h"
#include "scene_support.h"
#include "utils/opencv_helper.h"

namespace {

constexpr int WHITE = 0;         // the shipped palette's pure white
constexpr int SILVER_WHITE = 1;  // its light grey neighbour, within 10 of white

// A game with a spread of colours painted and the rest left blank: every colour of the
// palette somewhere, white among them, and neighbouring cells of different colours.
GameModel painted_game(const KnownPalette& palette, const GameLayout& layout) {
    GameModel game(palette, layout);
    for (int row = 0; row < GameModel::CANVAS_SIZE; ++row) {
        for (int col = 0; col < GameModel::CANVAS_SIZE; ++col) {
            const int k = row * GameModel::CANVAS_SIZE + col;
            if ((row + 2 * col) % 5 != 0) {  // a fifth stays blank
                game.set_cell(row, col, (k * 37) % palette.size());
            }
        }
    }
    return game;
}

// The reading expected of a cell the game shows as `painted`.
void expect_reads(const CellReading& r, int painted, const KnownPalette& palette,
                  const std::string& where) {
    SCOPED_TRACE(where);
    if (painted == GameModel::UNPAINTED || painted == WHITE) {
        // Painted white and unpainted look the same: both read blank, both show white.
        EXPECT_TRUE(r.blank);
        EXPECT_EQ(r.index, WHITE);
        EXPECT_TRUE(shows_color(r, palette, WHITE, 10.0));
        EXPECT_FALSE(shows_color(r, palette, SILVER_WHITE, 10.0));
        return;
    }
    EXPECT_FALSE(r.blank);
    EXPECT_EQ(r.index, painted);
    EXPECT_LT(r.delta_e, 1.0);
    EXPECT_TRUE(shows_color(r, palette, painted, 10.0));
}

struct RenderCase {
    const char* name;
    GameLayout layout;
    int blur;  // 0 none, 1 a 3 x 3 Gaussian, 2 a 3 x 3 box
};

void PrintTo(const RenderCase& c, std::ostream* os) {
    *os << c.name;
}

GameLayout sized(int cell, int frame, int grid_line) {
    GameLayout l = cell > 30 ? GameLayout::full_hd() : GameLayout{};
    l.cell_w = l.cell_h = cell;
    l.frame_px = frame;
    l.grid_line_px = grid_line;
    return l;
}

class ReadRenderedCanvas : public ::testing::TestWithParam<RenderCase> {};

TEST_P(ReadRenderedCanvas, EveryCellReadsWhatTheGameShows) {
    const KnownPalette& palette = shipped_palette();
    const RenderCase& c = GetParam();
    const GameModel game = painted_game(palette, c.layout);
    BgrImage window = game.render(0);
    if (c.blur == 1) {
        cv::GaussianBlur(as_mat(window), as_mat(window), cv::Size(3, 3), 0);
    } else if (c.blur == 2) {
        cv::blur(as_mat(window), as_mat(window), cv::Size(3, 3));
    }
    // The window sits at (400, 250) on screen; the area starts 100, 50 pixels into it.
    const int wx = 400, wy = 250, ax = 100, ay = 50;
    const BgrImage capture = crop(window, ax, ay, window.width - ax, window.height - ay);
    const Region roi{wx + ax, wy + ay, capture.width, capture.height};
    // A run locates the grid once, on the canvas as it found it, and reads it later.
    const BgrImage blank_window = GameModel(palette, c.layout).render(0);
    const auto grid = locate_grid(
        crop(blank_window, ax, ay, blank_window.width - ax, blank_window.height - ay), roi);
    ASSERT_TRUE(grid.has_value());

    const std::vector<CellReading> readings = read_canvas(capture, roi, *grid, palette);
    ASSERT_EQ(readings.size(), std::size_t(24 * 24));
    for (int row = 0; row < 24; ++row) {
        for (int col = 0; col < 24; ++col) {
            expect_reads(readings[std::size_t(row * 24 + col)], game.cell(row, col), palette,
                         std::to_string(row) + "," + std::to_string(col));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(CellSizesLinesAndBlur, ReadRenderedCanvas,
                         ::testing::Values(RenderCase{"cells12_lines", sized(12, 1, 1), 0},
                                           RenderCase{"cells12_no_lines_gauss", sized(12, 1, 0), 1},
                                           RenderCase{"cells20_lines_box", sized(20, 2, 1), 2},
                                           RenderCase{"cells26_lines", GameLayout{}, 0},
                                           RenderCase{"cells26_lines_gauss", GameLayout{}, 1},
                                           RenderCase{"cells26_thick_lines_gauss", sized(26, 3, 3),
                                                      1},
                                           RenderCase{"cells36_no_lines", sized(36, 4, 0), 0},
                                           RenderCase{"cells36_lines_box", sized(36, 4, 1), 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadCanvas, PointerOverACellEdgeDoesNotChangeTheReading) {
    const KnownPalette& palette = shipped_palette();
    GameModel game(palette);
    game.set_cell(5, 5, 57);  // blue; (5, 6) stays blank
    BgrImage img = game.render(0);
    const Region roi{0, 0, img.width, img.height};
    const auto grid = locate_grid(img, roi);
    ASSERT_TRUE(grid.has_value());
    const std::vector<CellReading> before = read_canvas(img, roi, *grid, palette);

    // An arrow pointer, black with a white outline, its tip a third into the blue cell and
    // its body over the edge into the blank one.
    const GameRect blue = game.cell_rect(5, 5);
    const int tip_x = blue.x + blue.w * 2 / 3, tip_y = blue.y + blue.h / 3;
    std::vector<cv::Point> arrow = {{tip_x, tip_y},          {tip_x, tip_y + 17},
                                    {tip_x + 4, tip_y + 13}, {tip_x + 7, tip_y + 19},
                                    {tip_x + 9, tip_y + 18}, {tip_x + 6, tip_y + 12},
                                    {tip_x + 11, tip_y + 12}};
    cv::fillPoly(as_mat(img), std::vector<std::vector<cv::Point>>{arrow}, cv::Scalar(0, 0, 0));
    cv::polylines(as_mat(img), std::vector<std::vector<cv::Point>>{arrow}, true,
                  cv::Scalar(255, 255, 255), 1);
    ASSERT_EQ(rgb_at(img, tip_x + 1, tip_y + 8), (SceneRgb{0, 0, 0}));  // it is drawn

    const std::vector<CellReading> after = read_canvas(img, roi, *grid, palette);
    // The colour read stays; only the share of the patch near it drops where the arrow lies.
    const auto same_colour = [](CellReading a, const CellReading& b) {
        a.uniform = b.uniform;
        return a == b;
    };
    EXPECT_TRUE(same_colour(after[5 * 24 + 5], before[5 * 24 + 5]));
    EXPECT_EQ(after[5 * 24 + 5].index, 57);
    EXPECT_TRUE(same_colour(after[5 * 24 + 6], before[5 * 24 + 6]));
    EXPECT_TRUE(after[5 * 24 + 6].blank);
    EXPECT_EQ(after[6 * 24 + 5], before[6 * 24 + 5]);
}

TEST(ReadCanvas, CellsOutsideTheCaptureHaveNoReading) {
    const KnownPalette& palette = shipped_palette();
    const BgrImage img = flat_image(100, 100, {255, 255, 255});
    // A grid of 10-pixel cells whose right half lies past the capture.
    const GridGeometry grid(50.0, 0.0, 10.0, 10.0, 10);
    const std::vector<CellReading> r = read_canvas(img, Region{0, 0, 100, 100}, grid, palette);
    ASSERT_EQ(r.size(), 100u);
    EXPECT_TRUE(r[4].blank);
    EXPECT_EQ(r[4].index, WHITE);
    EXPECT_EQ(r[5].index, -1);
    EXPECT_FALSE(r[5].blank);
    EXPECT_FALSE(shows_color(r[5], palette, WHITE, 100.0));
    EXPECT_TRUE(read_canvas(BgrImage(), Region{0, 0, 100, 100}, grid, palette)[0].index < 0);
}

// The reading of a capture that shows one flat colour, as one cell.
CellReading reading_of(SceneRgb rgb, const KnownPalette& palette) {
    return read_canvas(flat_image(20, 20, rgb), Region{0, 0, 20, 20},
                       GridGeometry(0.0, 0.0, 20.0, 20.0, 1), palette)[0];
}

SceneRgb mix(SceneRgb a, SceneRgb b, double t) {
    SceneRgb out;
    for (int i = 0; i < 3; ++i) {
        out[std::size_t(i)] =
            static_cast<int>(std::lround(a[std::size_t(i)] * (1 - t) + b[std::size_t(i)] * t));
    }
    return out;
}

TEST(ShowsColor, CleanMatchesNearWhitesAndTheThreshold) {
    const KnownPalette& palette = shipped_palette();
    struct Case {
        const char* what;
        SceneRgb shown;
        int index;
        double threshold;
        bool shows;
    };
    const Case cases[] = {
        {"the colour itself", palette_rgb8(palette, 57), 57, 10.0, true},
        {"another colour", palette_rgb8(palette, 9), 57, 10.0, false},
        // Silver white is within 10 of white, but a cell that plainly shows silver white
        // is not white: a press that left the previous colour.
        {"a clean neighbour within the threshold", palette_rgb8(palette, SILVER_WHITE), WHITE, 10.0,
         false},
        {"blank as white", {255, 255, 255}, WHITE, 10.0, true},
        {"blank as silver white", {255, 255, 255}, SILVER_WHITE, 10.0, false},
        {"a capture's near white as white", {250, 251, 250}, WHITE, 10.0, true},
        {"not a palette index", palette_rgb8(palette, 57), palette.size(), 10.0, false},
        {"no index", palette_rgb8(palette, 57), -1, 10.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shows_color(reading_of(c.shown, palette), palette, c.index, c.threshold),
                  c.shows);
    }
    EXPECT_TRUE(reading_of({250, 251, 250}, palette).blank);
    EXPECT_FALSE(reading_of(palette_rgb8(palette, SILVER_WHITE), palette).blank);

    // A colour shifted off red toward dark red, matching neither cleanly: which of the two
    // it shows depends on the threshold.
    const SceneRgb between = mix(palette_rgb8(palette, 9), palette_rgb8(palette, 10), 0.45);
    const CellReading r = reading_of(between, palette);
    ASSERT_TRUE(r.index == 9 || r.index == 10) << r.index;
    ASSERT_GT(r.delta_e, 2.0);
    const int other = r.index == 9 ? 10 : 9;
    // Being the nearest colour is not enough: the threshold holds for it too.
    EXPECT_FALSE(shows_color(r, palette, r.index, 0.5));
    EXPECT_FALSE(shows_color(r, palette, other, 0.5));
    EXPECT_TRUE(shows_color(r, palette, r.index, 30.0));
    EXPECT_TRUE(shows_color(r, palette, other, 30.0));
}

TEST(ShowsColor, ADimmedOrVeiledCellDoesNotPassForPainted) {
    // Painted cells seen through a dark veil (a dialog's shade) or a light one (a fading
    // overlay): with a palette of few colours still nearest to their own colour, but far
    // from it.
    const KnownPalette few({{Rgb{255, 255, 255}, "white"},
                            {Rgb{230, 40, 40}, "red"},
                            {Rgb{40, 80, 230}, "blue"},
                            {Rgb{20, 20, 20}, "black"}});
    struct Case {
        const char* what;
        int index;
        SceneRgb veil;
        double strength;
    };
    const Case cases[] = {
        {"red under a dark veil", 1, {0, 0, 0}, 0.35},
        {"blue under a dark veil", 2, {0, 0, 0}, 0.35},
        {"red under a light veil", 1, {255, 255, 255}, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CellReading r = reading_of(mix(palette_rgb8(few, c.index), c.veil, c.strength), few);
        ASSERT_EQ(r.index, c.index) << "the veil must leave the colour the nearest";
        EXPECT_GT(r.delta_e, 10.0);
        EXPECT_FALSE(shows_color(r, few, c.index, 10.0));
        EXPECT_TRUE(shows_color(r, few, c.index, r.delta_e + 0.1));
    }
    EXPECT_TRUE(shows_color(reading_of(palette_rgb8(few, 1), few), few, 1, 10.0));
}

TEST(ReadCanvas, UniformityDropsWhereSomethingCrossesTheCell) {
    const KnownPalette& palette = shipped_palette();
    BgrImage img = flat_image(40, 20, {255, 255, 255});
    // The right cell: its left half blank, its right half a window's grey.
    fill_rect(img, 30, 0, 10, 20, {90, 90, 110});
    const std::vector<CellReading> r =
        read_canvas(img, Region{0, 0, 40, 20}, GridGeometry(0.0, 0.0, 20.0, 20.0, 2), palette);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_DOUBLE_EQ(r[0].uniform, 1.0);
    EXPECT_LT(r[1].uniform, 0.7);
    EXPECT_GT(r[1].uniform, 0.3);
}

TEST(ShowsColor, APaletteWithoutPureWhiteTellsBlankFromItsLightestColour) {
    const KnownPalette cream_palette({{Rgb{247, 242, 232}, "cream"},
                                      {Rgb{242, 86, 78}, "red"},
                                      {Rgb{3, 145, 232}, "blue"},
                                      {Rgb{0, 0, 0}, "black"}});
    const CellReading blank = reading_of({255, 255, 255}, cream_palette);
    EXPECT_TRUE(blank.blank);
    EXPECT_EQ(blank.index, 0);
    EXPECT_FALSE(shows_color(blank, cream_palette, 0, 10.0));

    const CellReading cream = reading_of({247, 242, 232}, cream_palette);
    EXPECT_FALSE(cream.blank);
    EXPECT_TRUE(shows_color(cream, cream_palette, 0, 10.0));
}

}  // namespace
