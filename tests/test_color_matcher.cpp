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

// ---- Floyd-Steinberg ----

PixelGrid grid_of(int size, std::vector<int> greys) {
    PixelGrid g{size, {}};
    for (int v : greys) {
        g.cells.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    }
    return g;
}

double distance(Rgb8 c, const Rgb& p) {
    return delta_e_2000(rgb_to_lab(Rgb{double(c[0]), double(c[1]), double(c[2])}), rgb_to_lab(p));
}

// Black against white for greys decides at about 118.5 (CIEDE2000 of the lightness alone);
// every wanted value below stays well clear of it. White is listed twice: ties take index 1.
const std::vector<Rgb> BLACK_WHITE = {{0, 0, 0}, {255, 255, 255}, {255, 255, 255}};

TEST(FloydSteinberg, WorkedTwoByTwo) {
    // 64 everywhere. (0,0): 64 -> black, error 64: +28 right, +20 down, +4 down-right.
    // (0,1): 92 -> black, error 92: +17.25 down-left, +28.75 down.
    // (1,0): 64 + 20 + 17.25 = 101.25 -> black, error 101.25: +44.296875 right.
    // (1,1): 64 + 4 + 28.75 + 44.296875 = 141.046875 -> white.
    const PaletteMatcher m(BLACK_WHITE);
    const PixelGrid grid = grid_of(2, {64, 64, 64, 64});
    const MatchResult r = m.match(grid, DitherMode::FLOYD_STEINBERG);
    EXPECT_EQ(r.indices, (std::vector<std::int64_t>{0, 0, 0, 1}));
    // Distances are between each cell's own colour and the chosen one.
    EXPECT_EQ(r.distances[0], distance(grid.cells[0], BLACK_WHITE[0]));
    EXPECT_EQ(r.distances[3], distance(grid.cells[3], BLACK_WHITE[1]));
    EXPECT_EQ(m.match(grid).indices, (std::vector<std::int64_t>{0, 0, 0, 0}));
}

TEST(FloydSteinberg, WantedColourIsClampedBeforeItsErrorIsTaken) {
    // Row 0 of 3 x 3: 160 -> white, error -95, so (0,1) wants 0 - 41.5625, clamped to 0:
    // black with no error, and (0,2) keeps its 127 -> white. Without the clamp (0,2) would
    // want 127 - 18.18 = 108.8 and turn black.
    const PaletteMatcher m(BLACK_WHITE);
    const MatchResult r =
        m.match(grid_of(3, {160, 0, 127, 0, 0, 0, 0, 0, 0}), DitherMode::FLOYD_STEINBERG);
    EXPECT_EQ(r.indices[0], 1);
    EXPECT_EQ(r.indices[1], 0);
    EXPECT_EQ(r.indices[2], 1);
}

TEST(FloydSteinberg, ErrorGoesToTheFourNeighboursByItsShares) {
    // 255 at (0,1) of a black 3 x 3 grid takes grey 155, leaving +100: 43.75 right, 18.75
    // down-left, 31.25 down and 6.25 down-right. The palette holds each share exactly, so the
    // cell that received it picks it and carries nothing further; every other cell stays black.
    const std::vector<Rgb> palette = {{0, 0, 0},
                                      {155, 155, 155},
                                      {43.75, 43.75, 43.75},
                                      {31.25, 31.25, 31.25},
                                      {18.75, 18.75, 18.75},
                                      {6.25, 6.25, 6.25}};
    const PaletteMatcher m(palette);
    const MatchResult r =
        m.match(grid_of(3, {0, 255, 0, 0, 0, 0, 0, 0, 0}), DitherMode::FLOYD_STEINBERG);
    EXPECT_EQ(r.indices, (std::vector<std::int64_t>{0, 1, 2, 4, 3, 5, 0, 0, 0}));
}

TEST(FloydSteinberg, FlatGreyBecomesAMixInProportion) {
    // 64 / 255 of a flat grey's cells turn white (about 145 of 576), spread over the grid;
    // without dithering every cell is black.
    const PaletteMatcher m(BLACK_WHITE);
    const PixelGrid grid = grid_of(24, std::vector<int>(576, 64));
    const MatchResult r = m.match(grid, DitherMode::FLOYD_STEINBERG);
    int white = 0;
    int white_top_half = 0;
    for (int i = 0; i < 576; ++i) {
        white += r.indices[i] == 1;
        white_top_half += i < 288 && r.indices[i] == 1;
        EXPECT_NE(r.indices[i], 2);
    }
    EXPECT_NEAR(white, 576.0 * 64 / 255, 12);
    EXPECT_NEAR(white_top_half, 288.0 * 64 / 255, 12);
    for (const auto idx : m.match(grid).indices) {
        EXPECT_EQ(idx, 0);
    }
}

TEST(FloydSteinberg, NoneIsThePlainMatch) {
    std::mt19937 rng(9);
    PixelGrid grid = flat_grid({0, 0, 0});
    for (auto& c : grid.cells) {
        c = {std::uint8_t(rng() % 256), std::uint8_t(rng() % 256), std::uint8_t(rng() % 256)};
    }
    const PaletteMatcher m(PALETTE);
    const MatchResult plain = m.match(grid);
    const MatchResult none = m.match(grid, DitherMode::NONE);
    EXPECT_EQ(none.indices, plain.indices);
    EXPECT_EQ(none.distances, plain.distances);
    // A grid of palette colours has no error to carry: dithering changes nothing.
    PixelGrid exact = flat_grid({0, 0, 0});
    for (auto& c : exact.cells) {
        const Rgb& p = PALETTE[rng() % PALETTE.size()];
        c = {std::uint8_t(p.r), std::uint8_t(p.g), std::uint8_t(p.b)};
    }
    EXPECT_EQ(m.match(exact, DitherMode::FLOYD_STEINBERG).indices, m.match(exact).indices);
}

}  // namespace
