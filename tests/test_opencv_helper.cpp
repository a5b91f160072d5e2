#include "utils/opencv_helper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "game_model.h"
#include "scene_support.h"

namespace {

const SceneRgb GREY = {128, 128, 128};
const SceneRgb RED = {200, 40, 40};
const SceneRgb BLUE = {30, 60, 200};

std::string describe(const std::vector<SwatchBox>& boxes) {
    std::string out;
    for (const SwatchBox& b : boxes) {
        out += "(" + std::to_string(b.cx) + "," + std::to_string(b.cy) + " " + std::to_string(b.w) +
               "x" + std::to_string(b.h) + " rgb " + std::to_string(b.rgb[0]) + "," +
               std::to_string(b.rgb[1]) + "," + std::to_string(b.rgb[2]) + ") ";
    }
    return out;
}

std::vector<SwatchBox> swatches(const BgrImage& img, int min_side = 10, int max_side = 300,
                                int top_colors = 80) {
    return find_swatch_boxes(img, min_side, max_side, top_colors);
}

TEST(FindSwatchBoxes, FlatImageIsOneSwatch) {
    const BgrImage img = flat_image(100, 100, {30, 140, 200});
    const std::vector<SwatchBox> expected = {{49, 49, 100, 100, {30, 140, 200}}};
    EXPECT_EQ(swatches(img), expected);
}

TEST(FindSwatchBoxes, SizeAspectAndSolidityRules) {
    struct Case {
        const char* what;
        int w, h;
        int notch_w, notch_h;  // a corner of another colour cut out of the shape
        bool found;
    };
    const Case cases[] = {
        {"9 x 9 is too small", 9, 9, 0, 0, false},
        {"10 x 10 is the smallest", 10, 10, 0, 0, true},
        {"300 x 300 is the largest", 300, 300, 0, 0, true},
        {"301 x 301 is too large", 301, 301, 0, 0, false},
        {"40 x 20 is too long", 40, 20, 0, 0, false},
        {"40 x 31 is square enough", 40, 31, 0, 0, true},
        {"40 x 30 is not (1.333)", 40, 30, 0, 0, false},
        {"30 x 40 is square enough (0.75)", 30, 40, 0, 0, true},
        {"29 x 40 is not", 29, 40, 0, 0, false},
        {"a notch leaving 80 % is solid", 20, 20, 8, 10, true},
        {"a notch leaving 77.5 % is not", 20, 20, 9, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BgrImage img = flat_image(400, 400, GREY);
        fill_rect(img, 37, 45, c.w, c.h, RED);
        // The notch is another exact colour too small to be a swatch itself.
        fill_rect(img, 37, 45, c.notch_w, c.notch_h, {0, 0, 0});
        const auto boxes = swatches(img);
        if (c.found) {
            ASSERT_EQ(boxes.size(), 1u) << describe(boxes);
            EXPECT_EQ(boxes[0].w, c.w);
            EXPECT_EQ(boxes[0].h, c.h);
        } else {
            EXPECT_TRUE(boxes.empty()) << describe(boxes);
        }
    }
}

// Scenes are wider than max_side, so that their background is never a swatch itself.

TEST(FindSwatchBoxes, SquareWithAHoleIsNotASwatchButTheHoleIs) {
    BgrImage img = flat_image(320, 200, GREY);
    fill_rect(img, 50, 50, 20, 20, RED);
    fill_rect(img, 55, 55, 10, 10, BLUE);  // solidity of the red: 300 / 400
    const auto boxes = swatches(img);
    ASSERT_EQ(boxes.size(), 1u) << describe(boxes);
    EXPECT_EQ(boxes[0].rgb, BLUE);
    EXPECT_EQ(boxes[0].w, 10);
}

TEST(FindSwatchBoxes, DiagonalNeighboursAreOneComponent) {
    // 8-connected: the two squares touch at a corner and form one 20 x 20 component that is
    // only half solid. Labelling 4-connected would report two swatches.
    BgrImage img = flat_image(320, 200, GREY);
    fill_rect(img, 40, 40, 10, 10, RED);
    fill_rect(img, 50, 50, 10, 10, RED);
    EXPECT_TRUE(swatches(img).empty()) << describe(swatches(img));
}

TEST(FindSwatchBoxes, ReportsTheMeanOfThePatchMarkIncluded) {
    BgrImage img = flat_image(320, 120, GREY);
    const SceneRgb colour = {200, 100, 50};
    fill_rect(img, 20, 20, 30, 30, colour);
    fill_rect(img, 34, 34, 2, 2, {0, 0, 0});  // centred: the centroid stays at 34.5
    const auto boxes = swatches(img);
    ASSERT_EQ(boxes.size(), 1u) << describe(boxes);
    EXPECT_EQ(boxes[0].cx, 34);
    EXPECT_EQ(boxes[0].cy, 34);
    // Patch radius 30 / 6 = 5: 11 x 11 pixels, 4 of them black; means truncated.
    const SceneRgb expected = {200 * 117 / 121, 100 * 117 / 121, 50 * 117 / 121};
    EXPECT_EQ(boxes[0].rgb, expected);
}

TEST(FindSwatchBoxes, ColoursComeByCountThenByValue) {
    BgrImage img = flat_image(300, 200, GREY);
    const SceneRgb big = {250, 250, 0};
    const SceneRgb higher = {10, 20, 30};    // 0x0A141E
    const SceneRgb lower = {10, 20, 29};     // 0x0A141D: same count, comes first
    fill_rect(img, 10, 10, 20, 20, higher);  // top left, labelled first were it one colour
    fill_rect(img, 200, 150, 20, 20, lower);
    fill_rect(img, 100, 100, 30, 30, big);
    const auto boxes = swatches(img);
    ASSERT_EQ(boxes.size(), 3u) << describe(boxes);
    EXPECT_EQ(boxes[0].rgb, big);
    EXPECT_EQ(boxes[1].rgb, lower);
    EXPECT_EQ(boxes[2].rgb, higher);
}

TEST(FindSwatchBoxes, BoxesOfOneColourComeInOpenCvLabelOrder) {
    // OpenCV numbers components by the first 2 x 2 block (rows 2k, 2k+1) they touch, in
    // raster order of blocks, not by their first pixel.
    struct Case {
        const char* what;
        int ax, ay, bx, by;  // A is expected first
        int bar_y;           // a thin bar of the same colour between them, or -1
    };
    const Case cases[] = {
        {"A on an earlier block row", 150, 10, 10, 30, -1},
        {"same block row, A further left though B's top row is earlier", 10, 11, 150, 10, -1},
        {"B a row lower on the next block row", 150, 11, 10, 12, -1},
        // The bar, touching neither, keeps all three in one labelled region whose top row is
        // odd; A and B share block row 6 (rows 12 and 13).
        {"one region starting on an odd row", 10, 13, 150, 12, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BgrImage img = flat_image(200, 100, GREY);
        fill_rect(img, c.ax, c.ay, 12, 12, RED);
        fill_rect(img, c.bx, c.by, 12, 12, RED);
        if (c.bar_y >= 0) {
            fill_rect(img, 23, c.bar_y, 126, 3, RED);
        }
        const auto boxes = swatches(img);
        ASSERT_EQ(boxes.size(), 2u) << describe(boxes);
        EXPECT_EQ(boxes[0].cx, c.ax + 5);
        EXPECT_EQ(boxes[1].cx, c.bx + 5);
        EXPECT_EQ(boxes, detail::find_swatch_boxes_whole_mask(as_mat(img), 10, 300));
    }
}

TEST(FindSwatchBoxes, TakesOnlyTheMostFrequentColours) {
    BgrImage img = flat_image(300, 200, GREY);  // the background is the most frequent colour
    fill_rect(img, 10, 10, 40, 40, RED);
    fill_rect(img, 100, 10, 30, 30, BLUE);
    fill_rect(img, 200, 10, 20, 20, {0, 160, 0});
    struct Case {
        int top_colors;
        std::vector<SceneRgb> colours;
    };
    const Case cases[] = {
        {80, {RED, BLUE, {0, 160, 0}}},
        {3, {RED, BLUE}},
        {2, {RED}},
        {1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.top_colors);
        std::vector<SceneRgb> got;
        for (const SwatchBox& b : swatches(img, 10, 300, c.top_colors)) {
            got.push_back(b.rgb);
        }
        EXPECT_EQ(got, c.colours);
    }
}

TEST(FindSwatchBoxes, MinSideSetsTheSmallestArea) {
    BgrImage img = flat_image(200, 100, GREY);
    fill_rect(img, 10, 10, 19, 19, RED);
    fill_rect(img, 100, 10, 20, 20, BLUE);
    const auto boxes = swatches(img, 20, 300);
    ASSERT_EQ(boxes.size(), 1u) << describe(boxes);
    EXPECT_EQ(boxes[0].rgb, BLUE);
}

// Scenes full of what makes labelling order-sensitive: few colours, so that shapes of one
// colour touch, overlap, meet at corners and share block rows; odd sizes and positions, so
// that crops and blocks fall on both parities.
BgrImage random_scene(std::mt19937& rng) {
    std::uniform_int_distribution<int> size(61, 421);
    const int w = size(rng), h = size(rng);
    const SceneRgb colours[] = {{250, 250, 250}, {200, 40, 40}, {30, 60, 200},
                                {10, 10, 10},    {90, 200, 90}, {200, 200, 0}};
    std::uniform_int_distribution<int> pick(0, 5);
    BgrImage img = flat_image(w, h, colours[pick(rng)]);
    std::uniform_int_distribution<int> items(10, 120);
    std::uniform_int_distribution<int> side(3, 48);
    std::uniform_int_distribution<int> xs(-20, w), ys(-20, h);
    const int n = items(rng);
    for (int i = 0; i < n; ++i) {
        const int sw = side(rng);
        // Mostly squares, some near-squares and bars.
        const int sh = (rng() % 3 == 0) ? side(rng) : sw + int(rng() % 3);
        fill_rect(img, xs(rng), ys(rng), sw, sh, colours[pick(rng)]);
    }
    return img;
}

TEST(FindSwatchBoxes, LabellingBoundingBoxesGivesWhatLabellingTheWholeImageGives) {
    std::mt19937 rng(20240607);
    for (int scene = 0; scene < 60; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const BgrImage img = random_scene(rng);
        const int min_side = 5 + int(rng() % 8);
        const int max_side = 20 + int(rng() % 200);
        const int top = scene % 4 == 0 ? 3 : 80;
        const auto fast = find_swatch_boxes(img, min_side, max_side, top);
        const auto whole =
            detail::find_swatch_boxes_whole_mask(as_mat(img), min_side, max_side, top);
        ASSERT_EQ(fast, whole) << "fast:  " << describe(fast) << "\nwhole: " << describe(whole);
    }
    // And a rendered game screen: big flat areas, many colours, hundreds of canvas cells.
    GameModel game(shipped_palette());
    game.set_scroll_px(100);
    game.select_color(3);
    for (int i = 0; i < 100; ++i) {
        game.set_cell(i % 24, (i * 7) % 24, (i * 11) % shipped_palette().size());
    }
    const BgrImage screen = game.render(0);
    const auto fast = find_swatch_boxes(screen, 10, 300);
    EXPECT_GT(fast.size(), 36u);
    EXPECT_EQ(fast, detail::find_swatch_boxes_whole_mask(as_mat(screen), 10, 300));
}

TEST(FindSwatchBoxes, WorksOnARegionOfALargerImage) {
    BgrImage img = flat_image(400, 200, GREY);
    fill_rect(img, 60, 70, 20, 20, RED);
    const cv::Mat region = as_mat(img)(cv::Rect(51, 47, 310, 100));  // not continuous
    const auto boxes = find_swatch_boxes(region, 10, 300);
    ASSERT_EQ(boxes.size(), 1u) << describe(boxes);
    EXPECT_EQ(boxes[0].cx, 60 + 9 - 51);
    EXPECT_EQ(boxes[0].cy, 70 + 9 - 47);
    EXPECT_EQ(to_bgr_image(region).data, crop(img, 51, 47, 310, 100).data);
}

// ---- swatches of colours that vary a little ----

std::uint32_t key_of(SceneRgb c) {
    return std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | std::uint32_t(c[2]);
}

std::set<std::uint32_t> distinct_colours(const BgrImage& img) {
    std::set<std::uint32_t> out;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            out.insert(key_of(rgb_at(img, x, y)));
        }
    }
    return out;
}

// A square whose rows run from `levels` lighter at the top to as many darker at the bottom.
void shaded_rect(BgrImage& img, int x, int y, int side, SceneRgb c, int levels) {
    for (int row = 0; row < side; ++row) {
        const int d = levels - (2 * levels * row) / (side - 1);
        fill_rect(img, x, y + row, side, 1, {c[0] + d, c[1] + d, c[2] + d});
    }
}

// A square whose every channel of every pixel is off by up to `levels` either way.
void textured_rect(BgrImage& img, int x, int y, int side, SceneRgb c, int levels,
                   std::mt19937& rng) {
    std::uniform_int_distribution<int> d(-levels, levels);
    for (int yy = y; yy < y + side; ++yy) {
        for (int xx = x; xx < x + side; ++xx) {
            fill_rect(img, xx, yy, 1, 1, {c[0] + d(rng), c[1] + d(rng), c[2] + d(rng)});
        }
    }
}

// Label 0 for colours near RED, 1 near BLUE: at most `reach` levels off in every channel.
ColorLabeller near_red_or_blue(int reach, int* calls = nullptr) {
    return [reach, calls](std::uint32_t rgb) {
        if (calls) {
            ++*calls;
        }
        const int r = int(rgb >> 16), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
        const SceneRgb refs[] = {RED, BLUE};
        for (int label = 0; label < 2; ++label) {
            const SceneRgb& c = refs[label];
            if (std::abs(r - c[0]) <= reach && std::abs(g - c[1]) <= reach &&
                std::abs(b - c[2]) <= reach) {
                return label;
            }
        }
        return -1;
    };
}

TEST(FindLabelledSwatchBoxes, FindsShadedAndTexturedSquaresTheExactSearchMisses) {
    std::mt19937 rng(5);
    BgrImage img = flat_image(400, 200, GREY);
    shaded_rect(img, 20, 30, 40, RED, 8);
    textured_rect(img, 200, 50, 31, BLUE, 2, rng);
    EXPECT_TRUE(swatches(img).empty()) << describe(swatches(img));

    int calls = 0;
    const auto boxes =
        find_labelled_swatch_boxes(as_mat(img), near_red_or_blue(8, &calls), 10, 300);
    ASSERT_EQ(boxes.size(), 2u) << describe(boxes);
    // By label pixel count: the 40 x 40 red first.
    EXPECT_EQ(boxes[0].cx, 20 + 19);
    EXPECT_EQ(boxes[0].cy, 30 + 19);
    EXPECT_EQ(boxes[0].w, 40);
    EXPECT_EQ(boxes[0].h, 40);
    EXPECT_EQ(boxes[1].cx, 200 + 15);
    EXPECT_EQ(boxes[1].cy, 50 + 15);
    EXPECT_EQ(boxes[1].w, 31);
    // The centre patch's mean: rows 13 to 25 of the red, shaded symmetrically round row 19.5.
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(boxes[0].rgb[c], RED[c], 1) << c;
        EXPECT_NEAR(boxes[1].rgb[c], BLUE[c], 1) << c;
    }
    // The labeller is asked once per distinct colour of the image.
    EXPECT_EQ(std::size_t(calls), distinct_colours(img).size());

    // Too narrow a reach leaves the shaded square's ends out, and it is no longer square;
    // the textured one has holes and fails solidity.
    EXPECT_TRUE(find_labelled_swatch_boxes(as_mat(img), near_red_or_blue(1), 10, 300).empty());
}

// Each exact colour its own label, numbered by ascending value: the labelled search must give
// exactly what the exact search gives, order included, as it applies the same rules.
ColorLabeller every_colour_its_own(const BgrImage& img) {
    const std::set<std::uint32_t> colours = distinct_colours(img);
    std::vector<std::uint32_t> sorted(colours.begin(), colours.end());
    return [sorted](std::uint32_t rgb) {
        return static_cast<int>(std::lower_bound(sorted.begin(), sorted.end(), rgb) -
                                sorted.begin());
    };
}

TEST(FindLabelledSwatchBoxes, ExactLabelsGiveWhatTheExactSearchGives) {
    std::mt19937 rng(99);
    for (int scene = 0; scene < 40; ++scene) {
        SCOPED_TRACE("scene " + std::to_string(scene));
        const BgrImage img = random_scene(rng);
        const int min_side = 5 + int(rng() % 8);
        const int max_side = 20 + int(rng() % 200);
        const auto exact = find_swatch_boxes(img, min_side, max_side, 1 << 30);
        const auto labelled =
            find_labelled_swatch_boxes(as_mat(img), every_colour_its_own(img), min_side, max_side);
        ASSERT_EQ(labelled, exact)
            << "labelled: " << describe(labelled) << "\nexact:    " << describe(exact);
    }
    GameModel game(shipped_palette());
    game.set_scroll_px(100);
    for (int i = 0; i < 100; ++i) {
        game.set_cell(i % 24, (i * 7) % 24, (i * 11) % shipped_palette().size());
    }
    const BgrImage screen = game.render(0);
    const auto exact = find_swatch_boxes(screen, 10, 300, 1 << 30);
    EXPECT_GT(exact.size(), 36u);
    EXPECT_EQ(find_labelled_swatch_boxes(as_mat(screen), every_colour_its_own(screen), 10, 300),
              exact);
}

TEST(FindLabelledSwatchBoxes, ColoursOfOneLabelAreOneShapeAndLabelsComeByCount) {
    BgrImage img = flat_image(400, 200, GREY);
    // Two halves of different colours, one label: a single 40 x 40 square.
    fill_rect(img, 20, 20, 20, 40, {200, 40, 40});
    fill_rect(img, 40, 20, 20, 40, {204, 44, 36});
    // Two blue squares of equal count, and a larger red one further right.
    fill_rect(img, 100, 20, 20, 20, BLUE);
    fill_rect(img, 100, 120, 20, 20, BLUE);
    const auto boxes = find_labelled_swatch_boxes(as_mat(img), near_red_or_blue(5), 10, 300);
    ASSERT_EQ(boxes.size(), 3u) << describe(boxes);
    EXPECT_EQ(boxes[0].w, 40);
    EXPECT_EQ(boxes[0].h, 40);
    EXPECT_EQ(boxes[1].cy, 20 + 9);
    EXPECT_EQ(boxes[2].cy, 120 + 9);
    // Equal counts: the lower label first.
    BgrImage tie = flat_image(400, 200, GREY);
    fill_rect(tie, 20, 20, 20, 20, BLUE);
    fill_rect(tie, 200, 100, 20, 20, RED);
    const auto tied = find_labelled_swatch_boxes(as_mat(tie), near_red_or_blue(5), 10, 300);
    ASSERT_EQ(tied.size(), 2u) << describe(tied);
    EXPECT_EQ(tied[0].rgb, RED);
    EXPECT_EQ(tied[1].rgb, BLUE);
}

TEST(FindSmoothSwatchBoxes, RegionsGrowWhileNeighboursStayWithinTheStep) {
    struct Case {
        const char* what;
        int levels_per_row;  // a vertical ramp of this many levels from row to row
        bool found;
    };
    const Case cases[] = {
        {"flat", 0, true},
        {"a ramp of 4 levels a row", 4, true},
        {"a ramp of 5 levels a row is cut at every row", 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BgrImage img = flat_image(400, 200, GREY);
        for (int row = 0; row < 30; ++row) {
            const int v = 30 + row * c.levels_per_row;
            fill_rect(img, 50, 40 + row, 30, 1, {v, v + 10, 200});
        }
        const auto boxes = find_smooth_swatch_boxes(as_mat(img), 4, 10, 300);
        if (c.found) {
            ASSERT_EQ(boxes.size(), 1u) << describe(boxes);
            EXPECT_EQ(boxes[0].cx, 50 + 14);
            EXPECT_EQ(boxes[0].cy, 40 + 14);
            EXPECT_EQ(boxes[0].w, 30);
            EXPECT_EQ(boxes[0].h, 30);
        } else {
            EXPECT_TRUE(boxes.empty()) << describe(boxes);
        }
    }
}

TEST(FindSmoothSwatchBoxes, TexturedSquaresInRasterOrderAndTheSameRules) {
    std::mt19937 rng(11);
    BgrImage img = flat_image(500, 300, GREY);
    textured_rect(img, 300, 20, 30, BLUE, 2, rng);
    textured_rect(img, 20, 100, 40, RED, 2, rng);
    textured_rect(img, 150, 150, 60, RED, 2, rng);
    fill_rect(img, 165, 165, 30, 30, {0, 0, 0});  // a hole: solidity 75 %
    textured_rect(img, 300, 150, 40, BLUE, 2, rng);
    textured_rect(img, 340, 150, 40, BLUE, 2, rng);  // joined: 80 x 40 is too long
    const auto boxes = find_smooth_swatch_boxes(as_mat(img), 4, 10, 300);
    ASSERT_EQ(boxes.size(), 3u) << describe(boxes);  // the black hole is a swatch itself
    EXPECT_EQ(boxes[0].cx, 300 + 14);
    EXPECT_EQ(boxes[1].cx, 20 + 19);
    EXPECT_EQ(boxes[2].rgb, (SceneRgb{0, 0, 0}));
}

TEST(FindDarkPanels, SizeAndGreyLimits) {
    struct Case {
        const char* what;
        int w, h, grey;
        bool found;
    };
    const Case cases[] = {
        {"60 x 80", 60, 80, 50, true},
        {"59 pixels wide", 59, 100, 50, false},
        {"79 pixels high", 100, 79, 50, false},
        {"grey 25 is dark", 100, 100, 25, true},
        {"grey 115 is dark", 100, 100, 115, true},
        {"grey 24 is too dark", 100, 100, 24, false},
        {"grey 116 is too light", 100, 100, 116, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BgrImage img = flat_image(300, 300, {200, 200, 200});
        fill_rect(img, 31, 17, c.w, c.h, {c.grey, c.grey, c.grey});
        const auto panels = find_dark_panels(img);
        if (c.found) {
            const std::vector<PanelRect> expected = {{31, 17, c.w, c.h, c.w * c.h}};
            EXPECT_EQ(panels, expected);
        } else {
            EXPECT_TRUE(panels.empty());
        }
    }
}

TEST(FindDarkPanels, AreaRatioIsInclusive) {
    BgrImage img = flat_image(200, 200, {200, 200, 200});
    fill_rect(img, 10, 10, 60, 80, {40, 40, 40});  // 4800 of 40000 pixels: 12 %
    EXPECT_EQ(find_dark_panels(img, 0.12).size(), 1u);
    EXPECT_TRUE(find_dark_panels(img, 0.1201).empty());
}

TEST(FindDarkPanels, LargestFirstAndClosingJoinsNarrowGaps) {
    BgrImage img = flat_image(600, 400, {200, 200, 200});
    const SceneRgb dark = {40, 44, 50};
    fill_rect(img, 10, 10, 100, 100, dark);   // small, found first
    fill_rect(img, 300, 10, 150, 200, dark);  // large
    // Two halves 8 pixels apart become one after the 9 x 9 closing, holes inside filled.
    fill_rect(img, 10, 200, 60, 150, dark);
    fill_rect(img, 78, 200, 60, 150, dark);
    fill_rect(img, 20, 220, 5, 5, {250, 250, 250});
    const auto panels = find_dark_panels(img);
    ASSERT_EQ(panels.size(), 3u);
    EXPECT_EQ(panels[0], (PanelRect{300, 10, 150, 200, 30000}));
    EXPECT_EQ(panels[1], (PanelRect{10, 200, 128, 150, 128 * 150}));
    EXPECT_EQ(panels[2], (PanelRect{10, 10, 100, 100, 10000}));

    // Nine pixels apart they stay two panels.
    BgrImage apart = flat_image(600, 400, {200, 200, 200});
    fill_rect(apart, 10, 200, 60, 150, dark);
    fill_rect(apart, 79, 200, 60, 150, dark);
    EXPECT_EQ(find_dark_panels(apart, 0.01).size(), 2u);
}

TEST(FindDarkPanels, EqualAreasKeepLabelOrder) {
    BgrImage img = flat_image(400, 300, {200, 200, 200});
    fill_rect(img, 250, 20, 100, 100, {40, 40, 40});
    fill_rect(img, 20, 150, 100, 100, {40, 40, 40});
    const auto panels = find_dark_panels(img);
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].x, 250);
    EXPECT_EQ(panels[1].x, 20);
}

TEST(FindBrightCanvas, ShapeAndThresholdRules) {
    struct Case {
        const char* what;
        int w, h, grey;
        bool found;
    };
    const Case cases[] = {
        {"a white square", 200, 200, 255, true},
        {"grey 236 is bright", 200, 200, 236, true},
        {"grey 235 is not", 200, 200, 235, false},
        {"a strip three times wider than high", 300, 100, 255, false},
        {"aspect 1.6", 160, 100, 255, true},
        {"aspect 1.61", 161, 100, 255, false},
        {"aspect 0.6", 120, 200, 255, true},
        {"5 % of the area", 80, 100, 255, true},  // 8000 of 160000
        {"below 5 %", 79, 100, 255, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BgrImage img = flat_image(400, 400, {120, 130, 140});
        fill_rect(img, 50, 60, c.w, c.h, {c.grey, c.grey, c.grey});
        const auto canvas = find_bright_canvas(img);
        if (c.found) {
            ASSERT_TRUE(canvas.has_value());
            EXPECT_EQ(*canvas, (ImageRect{50, 60, c.w, c.h}));
        } else {
            EXPECT_FALSE(canvas.has_value());
        }
    }
}

TEST(FindBrightCanvas, LargerWinsAndTiesGoToTheFirstContour) {
    BgrImage img = flat_image(600, 400, {120, 130, 140});
    fill_rect(img, 20, 20, 150, 150, {255, 255, 255});
    fill_rect(img, 300, 100, 180, 180, {255, 255, 255});
    EXPECT_EQ(find_bright_canvas(img), (ImageRect{300, 100, 180, 180}));

    BgrImage tie = flat_image(600, 400, {120, 130, 140});
    fill_rect(tie, 20, 20, 150, 150, {255, 255, 255});
    fill_rect(tie, 300, 200, 150, 150, {255, 255, 255});
    cv::Mat grey, mask;
    cv::cvtColor(as_mat(tie), grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, mask, 235, 255, cv::THRESH_BINARY);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    ASSERT_EQ(contours.size(), 2u);
    const cv::Rect first = cv::boundingRect(contours[0]);
    EXPECT_EQ(find_bright_canvas(tie), (ImageRect{first.x, first.y, first.width, first.height}));
}

TEST(FindBrightCanvas, ClosingBridgesThinDarkLines) {
    // White cells 20 pixels apart along a 14-pixel dark line still make one canvas.
    BgrImage img = flat_image(400, 400, {120, 130, 140});
    fill_rect(img, 50, 50, 120, 250, {255, 255, 255});
    fill_rect(img, 184, 50, 120, 250, {255, 255, 255});
    EXPECT_EQ(find_bright_canvas(img), (ImageRect{50, 50, 254, 250}));
}

TEST(Primitives, EmptyImageFindsNothing) {
    const BgrImage empty;
    EXPECT_TRUE(find_swatch_boxes(empty, 10, 300).empty());
    EXPECT_TRUE(find_labelled_swatch_boxes(as_mat(empty), near_red_or_blue(5), 10, 300).empty());
    EXPECT_TRUE(find_smooth_swatch_boxes(as_mat(empty), 4, 10, 300).empty());
    EXPECT_TRUE(find_dark_panels(empty).empty());
    EXPECT_FALSE(find_bright_canvas(empty).has_value());
}

}  // namespace
