// The conversion options on any picture: every fit, transparency and dithering over pictures
// of any size and pixel format Qt decodes into (alpha, premultiplied, palette with transparent
// entries, grey, 1-bit), reduced to grids of any size and matched to the shipped palette.
//
// Input: format, width, height, grid size, options (with whether the picture is one flat
// colour), the size of a large picture whose framing alone is checked, a colour table for the
// palette formats or the flat colour, then the pixel bytes (repeated to fill the rows).
#include "core/colour/color_matcher.h"
#include "core/colour/image_processor.h"
#include "fuzz_support.h"

#include <QImage>

#include <array>
#include <cmath>

namespace {

constexpr std::array<QImage::Format, 12> FORMATS = {
    QImage::Format_RGB32,    QImage::Format_ARGB32,     QImage::Format_ARGB32_Premultiplied,
    QImage::Format_RGB888,   QImage::Format_BGR888,     QImage::Format_RGBA8888,
    QImage::Format_RGBX8888, QImage::Format_Grayscale8, QImage::Format_Indexed8,
    QImage::Format_Mono,     QImage::Format_RGB16,      QImage::Format_RGBA64,
};

bool opaque(const QImage& image) {
    if (!image.hasAlphaChannel()) {
        return true;
    }
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(row[x]) != 255) {
                return false;
            }
        }
    }
    return true;
}

bool inside(const PixelRect& r, int width, int height) {
    return r.left >= 0 && r.top >= 0 && r.width >= 1 && r.height >= 1 &&
           r.left + r.width <= width && r.top + r.height <= height;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ensure_qt();
    fuzz::Bytes in(data, size);
    const QImage::Format format = FORMATS[in.u8() % FORMATS.size()];
    // Small pictures: the options' work is the same on large ones, only slower (the unit
    // tests meet them); the framing is also checked on sizes up to 16 million pixels a side.
    const int w = in.in(1, 64);
    const int h = in.in(1, 64);
    const int grid = in.u8() % 2 == 0 ? GRID_SIZE : in.in(1, 48);
    const std::uint8_t option_bits = in.u8();
    ConversionOptions options;
    options.fit = static_cast<FitMode>(option_bits % 3);
    options.transparent = option_bits & 4 ? AlphaMode::WHITE : AlphaMode::KEEP;
    options.dither = option_bits & 8 ? DitherMode::FLOYD_STEINBERG : DitherMode::NONE;
    const bool flat = option_bits & 16;
    const int big_w = in.in(1, 65535) * (1 + in.u8());
    const int big_h = in.in(1, 65535) * (1 + in.u8());
    const KnownPalette& palette = fuzz::shipped_palette();

    QImage image(w, h, format);
    if (image.isNull()) {
        return 0;
    }
    int flat_index = -1;
    if (flat) {
        // One opaque palette colour over the whole picture.
        flat_index = in.u8() % palette.size();
        const Rgb& c = palette.rgb[std::size_t(flat_index)];
        image = QImage(w, h, QImage::Format_RGB32);
        image.fill(QColor(int(c.r), int(c.g), int(c.b)));
        if (format != QImage::Format_Indexed8 && format != QImage::Format_Mono &&
            format != QImage::Format_RGB16 && format != QImage::Format_Grayscale8) {
            image = image.convertToFormat(format);  // formats that hold the colour exactly
        }
    } else {
        if (format == QImage::Format_Indexed8 || format == QImage::Format_Mono) {
            QList<QRgb> table(format == QImage::Format_Mono ? 2 : in.in(1, 256));
            for (QRgb& entry : table) {
                entry = qRgba(in.u8(), in.u8(), in.u8(), in.u8());
            }
            image.setColorTable(table);
        }
        const std::string pixels = in.rest();
        std::size_t at = 0;
        for (int y = 0; y < h; ++y) {
            std::uint8_t* row = image.scanLine(y);
            for (qsizetype i = 0; i < image.bytesPerLine(); ++i) {
                row[i] = pixels.empty() ? 0 : std::uint8_t(pixels[at++ % pixels.size()]);
            }
            if (format == QImage::Format_Indexed8) {
                for (int x = 0; x < w; ++x) {
                    row[x] = std::uint8_t(row[x] % image.colorCount());
                }
            }
        }
    }

    {
        const FitBox big = fit_box(big_w, big_h, options.fit, grid);
        if (!inside(big.source, big_w, big_h) || !inside(big.cells, grid, grid)) {
            fuzz::fail("the fit box of a large picture lies in the picture and in the grid");
        }
    }
    const FitBox box = fit_box(w, h, options.fit, grid);
    if (!inside(box.source, w, h) || !inside(box.cells, grid, grid)) {
        fuzz::fail("the fit box lies in the picture and in the grid");
    }
    if (options.fit == FitMode::CROP &&
        (box.source.width != box.source.height || box.source.width != std::min(w, h))) {
        fuzz::fail("a crop takes the largest centred square");
    }
    if (options.fit == FitMode::PAD && box.cells.width != grid && box.cells.height != grid) {
        fuzz::fail("a padded picture spans the grid on its longer side");
    }

    const PixelGrid pixels = downsample_picture(image, options, grid);
    if (pixels.size != grid || pixels.cells.size() != std::size_t(grid) * std::size_t(grid)) {
        fuzz::fail("the grid has the size asked for");
    }
    for (int r = 0; r < grid; ++r) {
        for (int c = 0; c < grid; ++c) {
            const bool in_box = r >= box.cells.top && r < box.cells.top + box.cells.height &&
                                c >= box.cells.left && c < box.cells.left + box.cells.width;
            if (!in_box && pixels.at(r, c) != Rgb8{255, 255, 255}) {
                fuzz::fail("the cells outside the picture's box are white");
            }
        }
    }
    if (opaque(image)) {
        ConversionOptions other = options;
        other.transparent =
            options.transparent == AlphaMode::WHITE ? AlphaMode::KEEP : AlphaMode::WHITE;
        if (downsample_picture(image, other, grid).cells != pixels.cells) {
            fuzz::fail("an opaque picture is the same laid over white or not");
        }
    }

    static const PaletteMatcher matcher(palette.rgb);
    const MatchResult match = matcher.match(pixels, options.dither);
    if (match.size != grid || match.indices.size() != pixels.cells.size() ||
        match.distances.size() != pixels.cells.size()) {
        fuzz::fail("the match has a result per cell");
    }
    for (std::size_t i = 0; i < match.indices.size(); ++i) {
        if (match.indices[i] < 0 || match.indices[i] >= palette.size()) {
            fuzz::fail("every cell matches a palette colour");
        }
        if (!std::isfinite(match.distances[i]) || match.distances[i] < 0) {
            fuzz::fail("every difference is a finite, non-negative number");
        }
    }
    if (options.dither == DitherMode::NONE && matcher.match(pixels).indices != match.indices) {
        fuzz::fail("matching without dithering is the plain match");
    }
    if (flat_index >= 0) {
        // A flat palette colour stays itself in every cell of its box, dithered or not: the
        // reduction of a flat picture is flat and leaves no error to carry.
        const Rgb& c = palette.rgb[std::size_t(flat_index)];
        const Rgb8 want{std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)};
        const std::int64_t want_index = nearest_color(rgb_to_lab(c), matcher.palette_lab).index;
        for (int r = box.cells.top; r < box.cells.top + box.cells.height; ++r) {
            for (int col = box.cells.left; col < box.cells.left + box.cells.width; ++col) {
                if (pixels.at(r, col) != want) {
                    fuzz::fail("a flat picture reduces to its own colour");
                }
                if (match.index_at(r, col) != want_index) {
                    fuzz::fail("a flat palette colour matches its own palette entry");
                }
            }
        }
    }
    return 0;
}
