// A picture file of any bytes through decoding, the reduction to the grid and the match to the
// palette: an ImageLoadError, or a whole grid of palette indices. Qt's decoders keep to the
// allocation limit decode_picture sets.
#include "core/colour/color_matcher.h"
#include "core/colour/image_processor.h"
#include "fuzz_support.h"

#include <QImage>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ensure_qt();
    if (size < 1)
        return 0;
    // The first byte picks the grid size, so that reductions to other sizes are met too.
    const int grid = data[0] % 4 == 0 ? 1 + data[0] / 4 % 48 : GRID_SIZE;
    const std::filesystem::path path = fuzz::as_file(data + 1, size - 1);
    // Larger pictures only take longer to reduce; the unit tests meet them.
    if (fuzz::declared_pixels(path) > 4096 * 4096) {
        return 0;
    }
    PixelGrid pixels;
    try {
        pixels = load_and_downsample(path, grid);
    } catch (const ImageLoadError&) {
        return 0;
    }
    if (pixels.size != grid || pixels.cells.size() != std::size_t(grid) * grid) {
        fuzz::fail("the grid has the size asked for");
    }
    const KnownPalette& palette = fuzz::shipped_palette();
    const PaletteMatcher matcher(palette.rgb);
    const MatchResult match = matcher.match(pixels);
    for (const std::int64_t i : match.indices) {
        if (i < 0 || i >= palette.size())
            fuzz::fail("every cell matches a palette colour");
    }
    int counted = 0;
    for (const auto& [index, count] : PaletteMatcher::needed_colors(match))
        counted += count;
    if (counted != grid * grid)
        fuzz::fail("the needed colours count every cell");
    return 0;
}
