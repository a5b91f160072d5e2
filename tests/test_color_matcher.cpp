#include <gtest/gtest.h>

#include <random>

#include "core/colour/color_matcher.h"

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
    // Distances are those of the plain match, from each cell's own colour to its nearest
    // colour: (1,1) went white on purpose and is no farther from the palette for that.
    const MatchResult plain = m.match(grid);
    EXPECT_EQ(plain.indices, (std::vector<std::int64_t>{0, 0, 0, 0}));
    EXPECT_EQ(r.distances, plain.distances);
    EXPECT_EQ(r.distances[3], distance(grid.cells[3], BLACK_WHITE[0]));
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
    // 254 at (0,1) of a black 3 x 3 grid takes grey 154, leaving +100: 43.75 right, 18.75
    // down-left, 31.25 down and 6.25 down-right. The palette holds each share exactly, so the
    // cell that received it picks it and carries nothing further; every other cell stays black.
    const std::vector<Rgb> palette = {{0, 0, 0},
                                      {154, 154, 154},
                                      {43.75, 43.75, 43.75},
                                      {31.25, 31.25, 31.25},
                                      {18.75, 18.75, 18.75},
                                      {6.25, 6.25, 6.25}};
    const PaletteMatcher m(palette);
    const MatchResult r =
        m.match(grid_of(3, {0, 254, 0, 0, 0, 0, 0, 0, 0}), DitherMode::FLOYD_STEINBERG);
    EXPECT_EQ(r.indices, (std::vector<std::int64_t>{0, 1, 2, 4, 3, 5, 0, 0, 0}));
}

// White is left alone: a cell of pure white takes its plain nearest colour, takes no error and
// passes none on, and a share headed for it is lost rather than given to another cell. Each
// palette holds the colours the shares would make exactly, so a cell that wrongly received or
// passed error would pick one of them.
TEST(FloydSteinberg, WhiteCellsAreLeftAlone) {
    const struct {
        const char* name;
        std::vector<Rgb> palette;
        std::vector<int> greys;  // 3 x 3
        std::vector<std::int64_t> dithered;
    } cases[] = {
        {// 150 at (0,1) takes 200, leaving -50: -21.875 right, -9.375 down-left, -15.625 down,
         // -3.125 down-right. The white cells right of it and below-left keep white where they
         // would have wanted 233.125 (a dot in a white margin) and 245.625; 254 below it, not
         // white, takes its share: 238.375. Were the lost shares moved to it, it would want
         // 204 and take 200.
         "white takes no error, its share is dropped",
         {{0, 0, 0},
          {255, 255, 255},
          {200, 200, 200},
          {233.125, 233.125, 233.125},
          {238.375, 238.375, 238.375}},
         {255, 150, 255, 255, 254, 255, 255, 255, 255},
         {1, 2, 1, 1, 4, 1, 1, 1, 1}},
        {// Without pure white in the palette, white at (0,0) takes the light grey 240. Its
         // difference of +15 would have carried 6.5625 right, 4.6875 down and 0.9375
         // down-right; it passes nothing, and the black cells stay black.
         "white passes no error",
         {{0, 0, 0},
          {240, 240, 240},
          {6.5625, 6.5625, 6.5625},
          {4.6875, 4.6875, 4.6875},
          {0.9375, 0.9375, 0.9375}},
         {255, 0, 0, 0, 0, 0, 0, 0, 0},
         {1, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PaletteMatcher m(c.palette);
        const PixelGrid grid = grid_of(3, c.greys);
        const MatchResult plain = m.match(grid);
        const MatchResult r = m.match(grid, DitherMode::FLOYD_STEINBERG);
        EXPECT_EQ(r.indices, c.dithered);
        for (std::size_t i = 0; i < grid.cells.size(); ++i) {
            if (c.greys[i] == 255) {
                EXPECT_EQ(r.indices[i], plain.indices[i]) << "cell " << i;
            }
        }
        EXPECT_EQ(r.distances, plain.distances);
    }
}

// The far cells of a dithered picture are those of the plain match: a grey band between two
// palette colours is mixed on purpose, white margins stay white, and the distances, so the
// cells over any threshold, are the plain ones.
TEST(FloydSteinberg, FarCellsAreThoseOfThePlainMatch) {
    PixelGrid grid = flat_grid({255, 255, 255});
    for (int row = 6; row < 18; ++row) {
        for (int col = 0; col < 24; ++col) {
            grid.cells[static_cast<std::size_t>(row) * 24 + col] = {
                std::uint8_t(40 + 8 * col), std::uint8_t(90 + 3 * row), std::uint8_t(200 - col)};
        }
    }
    const PaletteMatcher m(PALETTE);
    const MatchResult plain = m.match(grid);
    const MatchResult r = m.match(grid, DitherMode::FLOYD_STEINBERG);
    EXPECT_NE(r.indices, plain.indices);  // the band is dithered
    EXPECT_EQ(r.distances, plain.distances);
    for (int row = 0; row < 24; ++row) {
        if (row < 6 || row >= 18) {
            for (int col = 0; col < 24; ++col) {
                ASSERT_EQ(r.index_at(row, col), 0) << row << ", " << col;
            }
        }
    }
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
