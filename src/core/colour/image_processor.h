#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "config.h"
#include "core/colour/conversion_options.h"

class QImage;

using Rgb8 = std::array<std::uint8_t, 3>;

// The converted picture: size x size RGB cells, row-major.
struct PixelGrid {
    int size = 0;
    std::vector<Rgb8> cells;
    // k when the picture was read as pixel art, each cell the colour of its k x k block of
    // pixels (see pixel_art_block); 0 when it was reduced by the filter.
    int pixel_art_block = 0;

    const Rgb8& at(int row, int col) const {
        return cells[static_cast<std::size_t>(row) * size + col];
    }
};

// A picture that cannot be opened or decoded; what() names the file and the reason in Chinese.
class ImageLoadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Decodes the picture at `path` (first frame, pixels as stored: no rotation, no colour
// profile, alpha dropped without compositing) and reduces it to size x size with a Lanczos-3
// filter widened by the reduction factor. The aspect ratio is not kept. Pixel art (see
// pixel_art_block) is read block by block instead.
PixelGrid load_and_downsample(const std::filesystem::path& path, int size = GRID_SIZE);
// The same with framing and transparency chosen by `options` (see downsample_picture);
// options.dither is left to PaletteMatcher::match.
PixelGrid load_and_downsample(const std::filesystem::path& path, const ConversionOptions& options,
                              int size = GRID_SIZE);

// The two halves of load_and_downsample, for callers that time or reuse them separately.
// decode_picture throws ImageLoadError, naming the file by `kind` ("图片", "截图"); the image
// comes back in the decoder's own format. Screen captures read from files go through it too,
// so that they meet the same decoders and the same allocation limit.
QImage decode_picture(const std::filesystem::path& path, const char* kind = "图片");
// Reads RGB32, ARGB32, RGB(X/A)8888, RGB888, BGR888 and Grayscale8 in place; other formats
// are converted to ARGB32 first (non-premultiplied, so transparent pixels keep their colour).
PixelGrid downsample_picture(const QImage& image, int size = GRID_SIZE);
// With options: a picture of pixel art (pixel_art_block > 0) gives each cell its block's
// colour exactly, under every fit, and records the block in the grid. Otherwise, under
// AlphaMode::WHITE a picture with an alpha channel (or a transparent palette entry) is first
// laid over white, per channel floor((c * a + 255 * (255 - a)) / 255 + 1/2) of the stored
// values; then the part of the picture given by fit_box is reduced to its box of cells, each
// axis by its own factor, on a size x size grid of white. Default options give exactly the
// overload above.
PixelGrid downsample_picture(const QImage& image, const ConversionOptions& options,
                             int size = GRID_SIZE);

// Whether the picture is a design of size x size cells scaled up by a whole factor k >= 2, as
// sprites are enlarged by repeating pixels: both sides are size * k pixels and every k x k
// block, starting at the top left, is of one colour. The colour is the one the conversion
// sees: under AlphaMode::KEEP the stored RGB (alpha ignored), under AlphaMode::WHITE the pixel
// laid over white, so clear pixels that hide different colours are one white there. Returns k,
// or 0 when the picture is not pixel art (k = 1, the picture already at the grid size, is the
// ordinary path). The scan stops at the first pixel that differs from its block's first one,
// so a photo costs next to nothing.
int pixel_art_block(const QImage& image, AlphaMode transparent, int size = GRID_SIZE);

// The log line of a picture read as pixel art of k x k blocks: "按像素画导入：每 k×k 像素一格".
std::string pixel_art_note(int block);

// Where a width x height picture goes under `fit`: the source rectangle (whole pixels) that is
// reduced, and the box of grid cells it is reduced to.
//   STRETCH: the whole picture to the whole grid.
//   CROP:    the centred square of side s = min(w, h) at (floor((w - s) / 2), floor((h - s) / 2))
//            to the whole grid.
//   PAD:     the whole picture to a box whose longer side is `size` and shorter side
//            max(1, floor(size * short / long + 1/2)), at floor((size - box) / 2) on each axis.
// Throws std::invalid_argument on an empty picture or size < 1.
struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};
struct FitBox {
    PixelRect source;
    PixelRect cells;
};
FitBox fit_box(int width, int height, FitMode fit, int size = GRID_SIZE);

// The resampler on its own: `src` holds src_h rows of src_w pixels with `channels` interleaved
// 8-bit channels, rows `stride` bytes apart; of each pixel the first three channels are taken
// as R, G, B at offsets given by `order` (for example {0, 1, 2} or, for BGRA, {2, 1, 0}).
// Throws std::invalid_argument on an empty picture, size < 1 or offsets outside the pixel.
PixelGrid lanczos_downsample(const std::uint8_t* src, int src_w, int src_h, std::size_t stride,
                             int channels, std::array<int, 3> order, int size = GRID_SIZE);
