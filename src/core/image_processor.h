#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "config.h"

class QImage;

using Rgb8 = std::array<std::uint8_t, 3>;

// The converted picture: size x size RGB cells, row-major.
struct PixelGrid {
    int size = 0;
    std::vector<Rgb8> cells;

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
// filter widened by the reduction factor. The aspect ratio is not kept.
PixelGrid load_and_downsample(const std::filesystem::path& path, int size = GRID_SIZE);

// The two halves of load_and_downsample, for callers that time or reuse them separately.
// decode_picture throws ImageLoadError, naming the file by `kind` ("图片", "截图"); the image
// comes back in the decoder's own format. Screen captures read from files go through it too,
// so that they meet the same decoders and the same allocation limit.
QImage decode_picture(const std::filesystem::path& path, const char* kind = "图片");
// Reads RGB32, ARGB32, RGB(X/A)8888, RGB888, BGR888 and Grayscale8 in place; other formats
// are converted to ARGB32 first (non-premultiplied, so transparent pixels keep their colour).
PixelGrid downsample_picture(const QImage& image, int size = GRID_SIZE);

// The resampler on its own: `src` holds src_h rows of src_w pixels with `channels` interleaved
// 8-bit channels, rows `stride` bytes apart; of each pixel the first three channels are taken
// as R, G, B at offsets given by `order` (for example {0, 1, 2} or, for BGRA, {2, 1, 0}).
// Throws std::invalid_argument on an empty picture, size < 1 or offsets outside the pixel.
PixelGrid lanczos_downsample(const std::uint8_t* src, int src_w, int src_h, std::size_t stride,
                             int channels, std::array<int, 3> order, int size = GRID_SIZE);
