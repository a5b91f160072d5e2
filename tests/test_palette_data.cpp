/*
 * Checks how KnownPalette is built from a file, from JSON text or from a plain list of colours,
 * and what its lookups then answer. A missing file gives an empty optional, while content that is
 * present but unusable throws PaletteFileError with a reason. Tests that read files put them in a
 * TempDir of their own, so they share no state and can run in any order. The last test loads the
 * default palette and checks the properties that colour matching relies on.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/colour/palette_data.h"
#include "test_support.h"

namespace {

// Builds a JSON array of n distinct colours; the red channel is the index, so n must stay at 256
// or below for the channels to be valid.
std::string colors_json(int n) {
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        // The std::string wrapper is needed because two C strings cannot be joined with +. The
        // comma goes before each entry but the first.
        s += (i ? "," : "") + std::string("{\"rgb\": [") + std::to_string(i) + ", 0, 0], " +
             "\"name\": \"色" + std::to_string(i) + "\"}";
    }
    return s + "]";
}

TEST(KnownPalette, LoadsColoursNamesAndColumns) {
    TempDir dir;
    const auto path = dir.path() / "known_palette.json";
    // The unknown key "extra" must not make the load fail.
    write_file(path, R"({"grid_columns": 5, "colors": [
        {"rgb": [255, 255, 255], "name": "白", "extra": 1},
        {"rgb": [10, 20, 30], "name": "深蓝"}]})");
    const auto pal = KnownPalette::load(path);
    ASSERT_TRUE(pal.has_value());
    EXPECT_EQ(pal->size(), 2);
    EXPECT_EQ(pal->columns, 5);
    EXPECT_EQ(pal->name(1), "深蓝");
    EXPECT_EQ(pal->rgb[1].r, 10);
    EXPECT_EQ(pal->rgb[1].g, 20);
    EXPECT_EQ(pal->rgb[1].b, 30);
    EXPECT_EQ(pal->whitest_index(), 0);
}

TEST(KnownPalette, MissingFileIsAbsent) {
    TempDir dir;
    EXPECT_FALSE(KnownPalette::load(dir.path() / "known_palette.json").has_value());
}

// Three colours still give 4 columns, so the default does not follow from the number of colours.
TEST(KnownPalette, ColumnsDefaultToFour) {
    EXPECT_EQ(KnownPalette::from_json_text("{\"colors\": " + colors_json(3) + "}").columns, 4);
}

// Indices 3 and 9 are both pure white and 3 must win; index 5 is one step short in blue.
TEST(KnownPalette, WhitestTakesTheLowestIndexOnATie) {
    std::vector<PaletteColor> colors(12, PaletteColor{Rgb{10, 10, 10}, "x"});
    colors[3].rgb = Rgb{255, 255, 255};
    colors[9].rgb = Rgb{255, 255, 255};
    colors[5].rgb = Rgb{255, 255, 254};
    EXPECT_EQ(KnownPalette(colors).whitest_index(), 3);
}

// With 70 colours in rows of 7 the last index is 69, and 69 / 7 = 9 full rows precede it, so the
// row starts at 63. An empty palette gives an empty row.
TEST(KnownPalette, BottomRowIsTheRowOfTheLastIndex) {
    struct Case {
        int size, columns;
        std::vector<int> row;
    };
    const Case cases[] = {
        {48, 4, {44, 45, 46, 47}},  // full rows
        {50, 4, {48, 49}},          // rows of 4: 48 and 49 are the last row's only colours
        {70, 4, {68, 69}},
        {69, 4, {68}},
        {3, 4, {0, 1, 2}},
        {70, 7, {63, 64, 65, 66, 67, 68, 69}},
        {0, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " in rows of " << c.columns);
        // Size 0 is allowed here, though JSON text with an empty "colors" array is rejected.
        std::vector<PaletteColor> colors(std::size_t(c.size), PaletteColor{Rgb{1, 2, 3}, "x"});
        EXPECT_EQ(KnownPalette(colors, c.columns).bottom_row_indices(), c.row);
    }
}

TEST(KnownPalette, BrokenFilesSayWhy) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // Each reason is a fragment that the message must contain. Colours are counted from 1 in
    // messages, so a bad second entry is reported as 2.
    const Case cases[] = {
        {"{not json", "JSON"},
        {"[1, 2]", "顶层"},
        {"{\"grid_columns\": 4}", "\"colors\""},
        {"{\"colors\": []}", "为空"},
        {"{\"colors\": [{\"name\": \"红\"}]}", "第 1 个颜色"},
        {"{\"colors\": [{\"rgb\": [1, 2], \"name\": \"红\"}]}", "\"rgb\""},
        {"{\"colors\": [{\"rgb\": [1, 2, 256], \"name\": \"红\"}]}", "0–255"},
        {"{\"colors\": [{\"rgb\": [1, 2, -1], \"name\": \"红\"}]}", "0–255"},
        {"{\"colors\": [{\"rgb\": [1, 2, 3.5], \"name\": \"红\"}]}", "0–255"},
        {"{\"colors\": [{\"rgb\": [1, 2, 3], \"name\": 7}]}", "\"name\""},
        {"{\"colors\": [{\"rgb\": [1, 2, 3], \"name\": \"a\"}, 5]}", "第 2 个颜色"},
        {"{\"grid_columns\": 0, \"colors\": " + colors_json(2) + "}", "grid_columns"},
        {"{\"grid_columns\": \"4\", \"colors\": " + colors_json(2) + "}", "grid_columns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            KnownPalette::from_json_text(c.text);
            ADD_FAILURE() << "accepted a broken palette";
        } catch (const PaletteFileError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(KnownPalette, UnreadableFileIsBrokenNotMissing) {
    TempDir dir;
    const auto path = dir.path() / "known_palette.json";
    // A directory at the path exists but cannot be read as a file, so load must throw instead of
    // returning an empty optional.
    std::filesystem::create_directory(path);
    EXPECT_THROW(KnownPalette::load(path), PaletteFileError);
}

TEST(ShippedPalette, IsAUsableGamePalette) {
    const auto pal = KnownPalette::load();
    ASSERT_TRUE(pal.has_value());
    EXPECT_GE(pal->size(), 80);
    EXPECT_EQ(pal->columns, 4);
    std::set<std::string> names(pal->names.begin(), pal->names.end());
    EXPECT_EQ(names.size(), pal->names.size()) << "names must be distinct";
    // Exactly one pure white means whitest_index has no tie to settle.
    int whites = 0;
    for (const Rgb& c : pal->rgb) {
        whites += (c.r == 255 && c.g == 255 && c.b == 255);
    }
    EXPECT_EQ(whites, 1);
    const Rgb& w = pal->rgb[pal->whitest_index()];
    EXPECT_EQ(w.r + w.g + w.b, 765);
    // Every colour must be recognisable on its own: no two so close that a swatch or a cell
    // could be taken for its neighbour.
    const auto lab = rgb_to_lab(pal->rgb);
    // Starting j at i + 1 compares each pair once and never a colour with itself, whose distance
    // of 0 would fail.
    for (std::size_t i = 0; i < lab.size(); ++i) {
        for (std::size_t j = i + 1; j < lab.size(); ++j) {
            EXPECT_GT(delta_e_2000(lab[i], lab[j]), 3.0) << pal->name(i) << " / " << pal->name(j);
        }
    }
}

}  // namespace
