#include <gtest/gtest.h>

#include <random>

#include "core/color_matcher.h"

namespace {

PixelGrid flat_grid(Rgb8 colour, int size = 24) {
    return PixelGrid{size, std::vector<Rgb8>(static_cast<std::size_t>(size) * size, colour)};
}

const std::vector<Rgb> PALETTE = {
    {255, 255, 255}, {0, 0, 0}, {220, 40, 40}, {40, 160, 60}, {40, 70, 200}, {240, 220, 60},
};

TEST(PaletteMatcher, OnePaletteColourEverywhere) {
    const PaletteMatcher m(PALETTE);
    const MatchResult r = m.match(flat_grid({40, 160, 60}));
    ASSERT_EQ(r.size, 24);
    ASSERT_EQ(r.indices.size(), 576u);
    for (std::size_t i = 0; i < r.indices.size(); ++i) {
        EXPECT_EQ(r.indices[i], 3);
        EXPECT_EQ(r.distances[i], 0.0);
    }
    EXPECT_EQ(m.needed_colors(r), (std::vector<std::pair<int, int>>{{3, 576}}));
}

TEST(PaletteMatcher, EachCellTakesTheNearestColourByCiede2000) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> ch(0, 255);
    PixelGrid grid = flat_grid({0, 0, 0});
    for (auto& c : grid.cells) {
        c = {std::uint8_t(ch(rng)), std::uint8_t(ch(rng)), std::uint8_t(ch(rng))};
    }
    const PaletteMatcher m(PALETTE);
    const MatchResult r = m.match(grid);
    const auto lab = rgb_to_lab(PALETTE);
    for (int row = 0; row < 24; ++row) {
        for (int col = 0; col < 24; ++col) {
            const Rgb8& c = grid.at(row, col);
            const auto d =
                delta_e_2000(rgb_to_lab(Rgb{double(c[0]), double(c[1]), double(c[2])}), lab);
            const auto idx = r.index_at(row, col);
            EXPECT_EQ(r.distance_at(row, col), d[idx]);
            for (std::size_t k = 0; k < d.size(); ++k) {
                EXPECT_LE(d[idx], d[k]);
            }
        }
    }
}

TEST(PaletteMatcher, EqualDifferencesTakeTheLowerIndex) {
    const std::vector<Rgb> twice = {{0, 0, 0}, {200, 30, 30}, {10, 200, 10}, {200, 30, 30}};
    const PaletteMatcher m(twice);
    const MatchResult r = m.match(flat_grid({190, 40, 40}));
    EXPECT_EQ(r.indices.front(), 1);
    EXPECT_GT(r.distances.front(), 0.0);
}

TEST(PaletteMatcher, FarColoursStillGetTheNearestPaletteColour) {
    const PaletteMatcher m(std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}});
    const MatchResult r = m.match(flat_grid({255, 0, 255}));
    EXPECT_GT(r.distances.front(), 12.0);
    EXPECT_TRUE(r.indices.front() == 0 || r.indices.front() == 1);
}

TEST(PaletteMatcher, NeededColorsByDecreasingCountThenIndex) {
    MatchResult r{24, std::vector<std::int64_t>(576, 0), std::vector<double>(576, 0.0)};
    // 5 x index 4, 5 x index 2, 1 x index 7, the rest index 0.
    for (int i = 0; i < 5; ++i) {
        r.indices[i] = 4;
        r.indices[100 + i] = 2;
    }
    r.indices[300] = 7;
    EXPECT_EQ(PaletteMatcher::needed_colors(r),
              (std::vector<std::pair<int, int>>{{0, 565}, {2, 5}, {4, 5}, {7, 1}}));
}

}  // namespace
