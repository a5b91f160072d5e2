/*
 * Compares the colour-difference, Lab conversion and nearest-colour functions with reference
 * values, with their own single-item forms and with a plain search over all distances. Two tests
 * share one loader for the reference pairs. Comparisons are exact where both sides should do the
 * same arithmetic, and have a tolerance where the expected value is a rounded decimal or is worked
 * out separately.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/colour/color_math.h"

namespace {

struct SharmaPair {
    int id;
    Lab lab1;
    Lab lab2;
    double expected;
};

// A file that cannot be opened gives an empty vector, not an error, because every getline then
// fails at once. Both callers therefore assert on the size before using the pairs.
std::vector<SharmaPair> load_sharma() {
    std::ifstream in(MORVANE_TEST_DATA_DIR "/ciede2000_sharma.tsv");
    std::vector<SharmaPair> pairs;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream row(line);
        SharmaPair p{};
        row >> p.id >> p.lab1.L >> p.lab1.a >> p.lab1.b >> p.lab2.L >> p.lab2.a >> p.lab2.b >>
            p.expected;
        // The stream turns false when one of the eight fields is missing or is not a number, so a
        // blank or cut-off row is dropped whole.
        if (row) {
            pairs.push_back(p);
        }
    }
    return pairs;
}

TEST(DeltaE2000, ReproducesPublishedPairsToFourDecimalsBothWays) {
    const auto pairs = load_sharma();
    ASSERT_EQ(pairs.size(), 34u);
    for (const auto& p : pairs) {
        SCOPED_TRACE("pair " + std::to_string(p.id));
        const double forward = delta_e_2000(p.lab1, p.lab2);
        const double backward = delta_e_2000(p.lab2, p.lab1);
        // Half a unit in the fourth decimal, the most that rounding the reference can account for.
        EXPECT_NEAR(forward, p.expected, 5e-5);
        // Swapping the arguments must give the same double bit for bit, not merely a close one.
        EXPECT_EQ(forward, backward);
    }
}

TEST(DeltaE2000, ArrayFormMatchesPairFormInOrder) {
    const auto pairs = load_sharma();
    ASSERT_FALSE(pairs.empty());
    std::vector<Lab> others;
    for (const auto& p : pairs) {
        others.push_back(p.lab2);
    }
    const Lab probe = pairs[0].lab1;
    const auto all = delta_e_2000(probe, others);
    ASSERT_EQ(all.size(), others.size());
    for (std::size_t i = 0; i < others.size(); ++i) {
        EXPECT_EQ(all[i], delta_e_2000(probe, others[i])) << i;
    }
}

TEST(DeltaE2000, IdenticalColoursDifferByExactlyZero) {
    for (const Lab& c : {Lab{50, 2.5, -80}, Lab{0, 0, 0}, Lab{100, 0, 0}, Lab{35, -40, 60}}) {
        EXPECT_EQ(delta_e_2000(c, c), 0.0);
    }
}

TEST(DeltaE2000, GreysDifferOnlyInLightness) {
    // Both chromas are zero, so the hue terms vanish and only the weighted lightness remains.
    const Lab g1{30, 0, 0};
    const Lab g2{50, 0, 0};
    const double l_bar = 40.0;
    // With l_bar at 40 the squared offset is 100, so s_l is 1 + 1.5 / sqrt(120), about 1.137, and
    // the expected difference is about 17.59.
    const double s_l =
        1.0 + 0.015 * (l_bar - 50) * (l_bar - 50) / std::sqrt(20.0 + (l_bar - 50) * (l_bar - 50));
    EXPECT_NEAR(delta_e_2000(g1, g2), 20.0 / s_l, 1e-12);
    // One grey against a chromatic colour stays finite and positive.
    EXPECT_GT(delta_e_2000(g1, Lab{40, 10, 0}), 0.0);
}

struct LabCase {
    Rgb rgb;
    Lab lab;
};

TEST(RgbToLab, KnownColours) {
    const LabCase cases[] = {
        {{255, 255, 255}, {100.0, 0.0, 0.0}},
        {{0, 0, 0}, {0.0, 0.0, 0.0}},
        {{255, 0, 0}, {53.2408, 80.0925, 67.2032}},
        {{0, 0, 255}, {32.2970, 79.1875, -107.8602}},
    };
    for (const auto& c : cases) {
        const Lab lab = rgb_to_lab(c.rgb);
        EXPECT_NEAR(lab.L, c.lab.L, 1e-3);
        EXPECT_NEAR(lab.a, c.lab.a, 1e-3);
        EXPECT_NEAR(lab.b, c.lab.b, 1e-3);
    }
    const Lab grey = rgb_to_lab(Rgb{128, 128, 128});
    EXPECT_NEAR(grey.a, 0.0, 1e-3);
    EXPECT_NEAR(grey.b, 0.0, 1e-3);
    EXPECT_NEAR(grey.L, 53.585, 1e-2);
}

TEST(RgbToLab, ArrayFormKeepsOrder) {
    const std::vector<Rgb> in = {{255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
    const auto out = rgb_to_lab(in);
    ASSERT_EQ(out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Lab one = rgb_to_lab(in[i]);
        EXPECT_EQ(out[i].L, one.L);
        EXPECT_EQ(out[i].a, one.a);
        EXPECT_EQ(out[i].b, one.b);
    }
}

}  // namespace

namespace {

TEST(NearestColor, AgreesWithTheFullComparisonOnRandomColours) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> ch(0, 255);
    std::vector<Rgb> pal_rgb;
    for (int i = 0; i < 60; ++i) {
        pal_rgb.push_back({ch(rng), ch(rng), ch(rng)});
    }
    pal_rgb.push_back(pal_rgb[17]);  // a duplicate: ties go to the lower index
    const auto palette = rgb_to_lab(pal_rgb);
    for (int k = 0; k < 3000; ++k) {
        // The first 61 probes are the palette entries themselves, at distance 0. Probe 60 is the
        // copy of entry 17, so index 17 must win there.
        const Lab probe = k < 61 ? palette[k] : rgb_to_lab(Rgb{ch(rng), ch(rng), ch(rng)});
        const auto all = delta_e_2000(probe, palette);
        // min_element returns the first of equal minima, which is the tie rule asked of
        // nearest_color.
        const auto first_min = std::min_element(all.begin(), all.end());
        const NearestColor got = nearest_color(probe, palette);
        ASSERT_EQ(got.index, first_min - all.begin()) << k;
        ASSERT_EQ(got.distance, *first_min) << k;
    }
    EXPECT_EQ(nearest_color(Lab{}, {}).index, -1);
}

}  // namespace
