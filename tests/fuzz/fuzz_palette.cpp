// The palette loader on any text: a palette, or PaletteFileError, and a palette that holds
// together.
#include "fuzz_support.h"

#include <cmath>

// Parses the whole input as palette text. A rejection ends the run quietly, while an accepted
// palette has its sizes, index and channels checked before its bottom row is asked for.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const KnownPalette palette = KnownPalette::from_json_text(text);
        if (palette.names.size() != palette.rgb.size())
            fuzz::fail("a name per colour");
        if (palette.columns < 1)
            fuzz::fail("at least one column");
        // An empty palette has no index that could be in range.
        if (palette.size() > 0 &&
            (palette.whitest_index() < 0 || palette.whitest_index() >= palette.size())) {
            fuzz::fail("the whitest colour is one of the palette's");
        }
        for (const Rgb& c : palette.rgb) {
            for (const double v : {c.r, c.g, c.b}) {
                // Negated so that NaN fails too: v < 0 || v > 255 would be false for it.
                if (!(v >= 0 && v <= 255))
                    fuzz::fail("channels on the 0-255 scale");
            }
        }
        (void)palette.bottom_row_indices();
    } catch (const PaletteFileError&) {
    }
    return 0;
}
