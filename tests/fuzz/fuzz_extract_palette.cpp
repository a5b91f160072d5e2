// The palette extraction on any set of screenshots: each one's panel and swatches, the list
// joined from all of them, the names and the palette file's text; plus the names file and the
// lossy-format check on any bytes.
#include "fuzz_support.h"
#include "palette_extraction.h"

// Draws up to four scenes from the input, takes the rows of colours wherever a panel is found, and
// joins those lists into one. The joined rows, flattened in order, are paired with names and
// written as palette text, which must parse back with as many colours. What the scenes leave of
// the input serves as both the names file and the format check's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const int shots = in.in(1, 4);
    std::vector<std::vector<ColorRow>> lists;
    // Past its end the input yields only zeros, so further scenes would all be the same.
    for (int i = 0; i < shots && in.left() > 0; ++i) {
        const BgrImage shot = fuzz::scene_from(in, 320);
        if (const auto panel = read_palette_panel(shot)) {
            for (const auto& row : panel->rows) {
                for (const SwatchBox& b : row) {
                    const SwatchColor c = exact_color(shot, b);
                    for (const int v : c) {
                        if (v < 0 || v > 255)
                            fuzz::fail("a swatch's colour is a pixel's");
                    }
                }
            }
            lists.push_back(colors_of(panel->rows));
        }
    }
    const JoinedList joined = join_screenshots(lists);
    const int columns = column_count(joined.rows);
    (void)narrow_rows(joined.rows, columns);
    std::vector<SwatchColor> colors;
    for (const ColorRow& row : joined.rows)
        colors.insert(colors.end(), row.begin(), row.end());
    // Empties the input, so it has to follow the last scene.
    const std::string rest = in.rest();
    std::vector<std::string> names = generated_names(colors);
    try {
        const std::vector<std::string> given = parse_names(rest);
        // Parsed names replace the generated ones only when there is one per colour; three names
        // for four colours are dropped.
        if (given.size() == colors.size())
            names = given;
    } catch (const NamesFileError&) {
    }
    if (names.size() != colors.size())
        fuzz::fail("a generated name per colour");
    if (!colors.empty()) {
        try {
            const std::string text = palette_file_text(colors, names, std::max(columns, 1));
            const KnownPalette back = KnownPalette::from_json_text(text);
            if (back.size() != static_cast<int>(colors.size())) {
                fuzz::fail("the palette file holds every colour");
            }
        } catch (const PaletteFileError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            fuzz::fail("the palette file written reads back");
        }
    }
    (void)lossy_format(rest.substr(0, 64));
    return 0;
}
