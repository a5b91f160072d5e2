#pragma once

// What the fuzz targets share: reading values off the input, the palette shipped with the
// program, a file holding the input for the readers that take a path, and a Qt application
// for the image plugins.

#include "core/colour/palette_data.h"
#include "utils/bgr_image.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QString>

#include <unistd.h>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzz {

// Values taken from the front of the input; zeros once it runs out.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t u8() { return pos_ < size_ ? data_[pos_++] : 0; }
    int u16() { return u8() | (u8() << 8); }
    // In [lo, hi].
    int in(int lo, int hi) { return lo + static_cast<int>(u16() % (hi - lo + 1)); }
    std::size_t left() const { return size_ - pos_; }
    std::string rest() {
        std::string out(reinterpret_cast<const char*>(data_ + pos_), size_ - pos_);
        pos_ = size_;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Once per process: a core application, so that Qt finds its image format plugins as the
// program does.
inline void ensure_qt() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

inline const KnownPalette& shipped_palette() {
    static const KnownPalette palette = [] {
        std::ifstream in(MORVANE_SHIPPED_PALETTE, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        return KnownPalette::from_json_text(text);
    }();
    return palette;
}

// The input as a file of this process's own, rewritten for every input; `suffix` lets a
// reader that looks at the name see one.
inline std::filesystem::path as_file(const std::uint8_t* data, std::size_t size,
                                     const std::string& suffix = "") {
    const std::filesystem::path dir =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::filesystem::path path = dir / ("morvane-fuzz-" + std::to_string(getpid()) + suffix);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

// The pixel count a picture file's header declares; 0 when it declares none.
inline std::int64_t declared_pixels(const std::filesystem::path& path) {
    const QSize size = QImageReader(QString::fromStdString(path.string())).size();
    return size.isValid() ? std::int64_t{size.width()} * size.height() : 0;
}

// An image of w x h pixels drawn from the input: a background, then rectangles of colours
// that are either the palette's own or any, so that swatch-like squares, dark panels and a
// bright canvas come up often.
inline BgrImage scene_from(Bytes& in, int max_side) {
    const int w = in.in(1, max_side);
    const int h = in.in(1, max_side);
    BgrImage img(w, h);
    const KnownPalette& palette = shipped_palette();
    auto colour = [&]() -> std::array<std::uint8_t, 3> {
        const std::uint8_t kind = in.u8();
        if (kind < 96 && palette.size() > 0) {
            const Rgb& c = palette.rgb[kind % palette.size()];
            return {static_cast<std::uint8_t>(c.b), static_cast<std::uint8_t>(c.g),
                    static_cast<std::uint8_t>(c.r)};
        }
        if (kind < 128) {
            const std::uint8_t grey = kind < 112 ? 50 : 250;  // a panel's dark, a canvas's white
            return {grey, grey, grey};
        }
        return {in.u8(), in.u8(), in.u8()};
    };
    const auto bg = colour();
    for (std::size_t i = 0; i < img.data.size(); i += 3) {
        std::copy(bg.begin(), bg.end(), img.data.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const int rects = in.in(0, 40);
    for (int r = 0; r < rects && in.left() > 0; ++r) {
        const int x0 = in.in(0, w - 1);
        const int y0 = in.in(0, h - 1);
        const int x1 = std::min(w, x0 + in.in(1, w));
        const int y1 = std::min(h, y0 + in.in(1, h));
        const auto c = colour();
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                std::copy(c.begin(), c.end(), img.pixel(x, y));
            }
        }
    }
    return img;
}

// A broken promise of the code under test: ends the run so that libFuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
