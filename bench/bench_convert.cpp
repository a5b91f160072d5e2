// Picture conversion, stage by stage: decode (QImageReader), Lanczos reduction to 24 x 24 and
// palette matching, for a 12-megapixel JPEG photo, a 1000 x 1000 PNG and a 24 x 24 PNG written
// into a temporary folder at start. BM_Import times a whole import (decode, reduction, match)
// of a 12-megapixel picture under each conversion option: the JPEG photo, and a PNG of the same
// photo with an alpha channel for the transparency option to work on. BM_PeakMemory measures the
// resident-memory high-water mark of one whole load_and_downsample + match of the photo, and
// of the PNG laid over white.
//
// Pixel art: BM_PixelArtCheck times pixel_art_block on its own, and BM_Reduce the whole
// reduction, for the photo (not square: refused by its size), a 2400 x 2400 photo (24 * 100:
// the scan stops at the first pixel that differs) and a 24 x 24 design enlarged 100 times (every
// pixel scanned, then each cell read from its block). BM_Lanczos gives the filter's own time
// on the same pixels, which is what the enlarged design cost before it was read as pixel art.
//
// Peak memory: Linux lets a process reset its own high-water mark (writing "5" to
// /proc/self/clear_refs sets VmHWM back to the current VmRSS). The step resets it, notes VmRSS,
// converts the photo once and reads VmHWM; the difference is the extra memory the conversion
// held at its peak, reported beside the size of the decoded picture (width x height x 4 bytes).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "config.h"
#include "core/colour/color_matcher.h"
#include "core/colour/image_processor.h"
#include "core/colour/palette_data.h"
#include "photo_like.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
    const char* name;
    int width;
    int height;
    const char* file;
    fs::path path;
};

std::vector<Picture> g_pictures = {
    {"jpeg_4000x3000", 4000, 3000, "photo.jpg", {}},
    {"png_1000x1000", 1000, 1000, "medium.png", {}},
    {"png_24x24", 24, 24, "small.png", {}},
    {"png_alpha_4000x3000", 4000, 3000, "alpha.png", {}},
    {"jpeg_2400x2400", 2400, 2400, "square.jpg", {}},
    {"png_pixel_art_2400x2400", 2400, 2400, "pixel_art.png", {}},
};
constexpr std::size_t ALPHA_PICTURE = 3;
constexpr std::size_t SQUARE_PHOTO = 4;
constexpr std::size_t PIXEL_ART = 5;
std::optional<PaletteMatcher> g_matcher;

long status_kib(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return -1;
}

bool reset_peak_rss() {
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return static_cast<bool>(out);
}

void BM_Decode(benchmark::State& state, const Picture* pic) {
    for (auto _ : state) {
        QImage image = decode_picture(pic->path);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * pic->width * pic->height);
    state.counters["file_KiB"] = static_cast<double>(fs::file_size(pic->path)) / 1024;
}

void BM_Reduce(benchmark::State& state, const Picture* pic) {
    const QImage image = decode_picture(pic->path);
    for (auto _ : state) {
        PixelGrid grid = downsample_picture(image);
        benchmark::DoNotOptimize(grid.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * pic->width * pic->height);
}

void BM_PixelArtCheck(benchmark::State& state, const Picture* pic) {
    const QImage image = decode_picture(pic->path);
    int block = 0;
    for (auto _ : state) {
        block = pixel_art_block(image, AlphaMode::KEEP);
        benchmark::DoNotOptimize(block);
    }
    state.SetItemsProcessed(state.iterations() * pic->width * pic->height);
    state.counters["block"] = block;
}

// The filter alone, as downsample_picture ran it on an opaque 32-bit picture.
void BM_Lanczos(benchmark::State& state, const Picture* pic) {
    const QImage image = decode_picture(pic->path).convertToFormat(QImage::Format_RGB32);
    for (auto _ : state) {
        PixelGrid grid =
            lanczos_downsample(image.constBits(), image.width(), image.height(),
                               static_cast<std::size_t>(image.bytesPerLine()), 4, {2, 1, 0});
        benchmark::DoNotOptimize(grid.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * pic->width * pic->height);
}

// A 24 x 24 design of photo colours, each pixel repeated k x k.
bool write_pixel_art(const fs::path& path, int side) {
    const QImage design = photo_like(GRID_SIZE, GRID_SIZE).convertToFormat(QImage::Format_RGB32);
    const int k = side / GRID_SIZE;
    QImage img(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < side; ++x) {
            line[x] = design.pixel(x / k, y / k);
        }
    }
    return img.save(QString::fromStdU16String(path.u16string()), "PNG");
}

void BM_Match(benchmark::State& state, const Picture* pic, DitherMode dither) {
    const PixelGrid grid = load_and_downsample(pic->path);
    for (auto _ : state) {
        MatchResult result = g_matcher->match(grid, dither);
        benchmark::DoNotOptimize(result.indices.data());
    }
    state.counters["palette_colours"] = static_cast<double>(g_matcher->palette_rgb.size());
}

void BM_Import(benchmark::State& state, const Picture* pic, ConversionOptions options) {
    for (auto _ : state) {
        MatchResult result =
            g_matcher->match(load_and_downsample(pic->path, options), options.dither);
        benchmark::DoNotOptimize(result.indices.data());
    }
    state.SetItemsProcessed(state.iterations() * pic->width * pic->height);
}

void BM_ReduceWithOptions(benchmark::State& state, const Picture* pic, ConversionOptions options) {
    const QImage image = decode_picture(pic->path);
    for (auto _ : state) {
        PixelGrid grid = downsample_picture(image, options);
        benchmark::DoNotOptimize(grid.cells.data());
    }
    state.SetItemsProcessed(state.iterations() * pic->width * pic->height);
}

// The photo with an alpha channel: opaque in the middle, fading to clear towards the edges,
// with black stored under the clear part as most tools store it.
bool write_alpha_photo(const fs::path& path, int w, int h) {
    QImage img = photo_like(w, h).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        const double fy = std::abs(2.0 * y / h - 1.0);
        for (int x = 0; x < w; ++x) {
            const double fx = std::abs(2.0 * x / w - 1.0);
            const int a =
                static_cast<int>(std::clamp(255.0 * (1.5 - 1.5 * std::max(fx, fy)), 0.0, 255.0));
            line[x] = a == 0 ? qRgba(0, 0, 0, 0)
                             : qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), a);
        }
    }
    return img.save(QString::fromStdU16String(path.u16string()), "PNG");
}

void BM_PeakMemory(benchmark::State& state, const Picture* pic, ConversionOptions options) {
    const double mib = 1024.0;
    double extra_mib = 0;
    for (auto _ : state) {
        if (!reset_peak_rss()) {
            state.SkipWithError("cannot reset VmHWM through /proc/self/clear_refs");
            return;
        }
        const long before = status_kib("VmRSS");
        MatchResult result =
            g_matcher->match(load_and_downsample(pic->path, options), options.dither);
        benchmark::DoNotOptimize(result.indices.data());
        extra_mib = static_cast<double>(status_kib("VmHWM") - before) / mib;
    }
    const double decoded_mib = pic->width * pic->height * 4.0 / (mib * mib);
    state.counters["peak_extra_MiB"] = extra_mib;
    state.counters["decoded_MiB"] = decoded_mib;
    state.counters["peak_over_decoded"] = extra_mib / decoded_mib;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // so Qt finds its image plugins as the program does
    benchmark::Initialize(&argc, argv);

    const auto palette = KnownPalette::load(resource_path("known_palette.json"));
    if (!palette) {
        std::fprintf(stderr, "known_palette.json is missing beside the executable\n");
        return 1;
    }
    g_matcher.emplace(palette->rgb);

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    for (Picture& pic : g_pictures) {
        pic.path = fs::path(dir.path().toStdString()) / pic.file;
        const bool written =
            &pic == &g_pictures[ALPHA_PICTURE] ? write_alpha_photo(pic.path, pic.width, pic.height)
            : &pic == &g_pictures[PIXEL_ART]   ? write_pixel_art(pic.path, pic.width)
                                               : write_photo_like(pic.path, pic.width, pic.height);
        if (!written) {
            std::fprintf(stderr, "cannot write %s\n", pic.path.string().c_str());
            return 1;
        }
        // Decoding each picture once here also loads Qt's plugins before anything is measured.
        load_and_downsample(pic.path);
    }

    for (std::size_t i = 0; i < ALPHA_PICTURE; ++i) {
        const Picture& pic = g_pictures[i];
        const std::string n = pic.name;
        const auto unit =
            pic.width * pic.height > 1'000'000 ? benchmark::kMillisecond : benchmark::kMicrosecond;
        benchmark::RegisterBenchmark(("BM_Decode/" + n).c_str(), BM_Decode, &pic)->Unit(unit);
        benchmark::RegisterBenchmark(("BM_Reduce/" + n).c_str(), BM_Reduce, &pic)->Unit(unit);
        benchmark::RegisterBenchmark(("BM_Match/" + n).c_str(), BM_Match, &pic, DitherMode::NONE)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_Match/" + n + "/dither_fs").c_str(), BM_Match, &pic,
                                     DitherMode::FLOYD_STEINBERG)
            ->Unit(benchmark::kMicrosecond);
    }
    const struct {
        const char* name;
        ConversionOptions options;
    } option_sets[] = {
        {"default", {}},
        {"fit_crop", {FitMode::CROP, AlphaMode::KEEP, DitherMode::NONE}},
        {"fit_pad", {FitMode::PAD, AlphaMode::KEEP, DitherMode::NONE}},
        {"transparent_white", {FitMode::STRETCH, AlphaMode::WHITE, DitherMode::NONE}},
        {"dither_fs", {FitMode::STRETCH, AlphaMode::KEEP, DitherMode::FLOYD_STEINBERG}},
    };
    for (const Picture* pic : {&g_pictures[0], &g_pictures[ALPHA_PICTURE]}) {
        for (const auto& set : option_sets) {
            const std::string n = std::string(pic->name) + "/" + set.name;
            benchmark::RegisterBenchmark(("BM_Import/" + n).c_str(), BM_Import, pic, set.options)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("BM_ReduceWithOptions/" + n).c_str(),
                                         BM_ReduceWithOptions, pic, set.options)
                ->Unit(benchmark::kMillisecond);
        }
    }
    for (const Picture* pic : {&g_pictures[0], &g_pictures[SQUARE_PHOTO], &g_pictures[PIXEL_ART]}) {
        const std::string n = pic->name;
        benchmark::RegisterBenchmark(("BM_PixelArtCheck/" + n).c_str(), BM_PixelArtCheck, pic)
            ->Unit(benchmark::kMicrosecond);
        if (pic != &g_pictures[0]) {
            benchmark::RegisterBenchmark(("BM_Reduce/" + n).c_str(), BM_Reduce, pic)
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("BM_Lanczos/" + n).c_str(), BM_Lanczos, pic)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("BM_PeakMemory/jpeg_4000x3000", BM_PeakMemory, &g_pictures[0],
                                 ConversionOptions{})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(
        "BM_PeakMemory/png_alpha_4000x3000/transparent_white", BM_PeakMemory,
        &g_pictures[ALPHA_PICTURE],
        ConversionOptions{FitMode::STRETCH, AlphaMode::WHITE, DitherMode::NONE})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
