// Screen analysis on rendered game screens of 1920 x 1080 and 1280 x 800 (the stand-in game
// with the shipped palette, the list scrolled part-way), and on the 1920 x 1080 screen with a
// noisy background, as a textured game backdrop or a lossy capture would give: the swatch
// search over the whole capture, a whole-area palette scan (a fresh scanner each time), a
// scan with the panel remembered, the canvas locator and the reading of every canvas cell
// (also on a 1920 x 1080 screen whose canvas is painted all over and blurred by a pixel). A
// painting run scans up to 40 times in a row while it returns the list to its top, so the
// remembered-panel scan is the one that adds up; it reads the canvas after every colour.
// The palette scans also run on the 1920 x 1080 screen with shaded swatches (3 and 8 levels)
// and with textured ones, which the exact-colour pass cannot see and the tolerant pass must.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "config.h"
#include "core/colour/color_math.h"
#include "core/colour/palette_data.h"
#include "core/screen/canvas_reader.h"
#include "core/screen/grid_locator.h"
#include "core/screen/palette_scanner.h"
#include "game_model.h"
#include "utils/opencv_helper.h"

namespace {

struct Screen {
    BgrImage image;
    Region roi;
};

const KnownPalette& palette() {
    static const KnownPalette p = [] {
        std::optional<KnownPalette> loaded = KnownPalette::load(PALETTE_PATH);
        if (!loaded) {
            std::fprintf(stderr, "no palette at %s\n", path_to_utf8(PALETTE_PATH).c_str());
            std::exit(1);
        }
        return *loaded;
    }();
    return p;
}

GameLayout styled(GameLayout layout, SwatchStyle style, int levels) {
    layout.swatch_style = style;
    layout.shade_levels = levels;
    layout.texture_levels = levels;
    return layout;
}

Screen render(const GameLayout& layout) {
    GameModel game(palette(), layout);
    game.set_scroll_px(game.max_scroll_px() / 3);
    game.select_color(9);
    // A few painted cells, as mid-run.
    for (int i = 0; i < 60; ++i) {
        game.set_cell((i * 7) % 24, (i * 5) % 24, (i * 13) % palette().size());
    }
    return {game.render(0), Region{0, 0, layout.window_w, layout.window_h}};
}

// Every pixel of the background colour (that of the top-left corner) shifted by a little
// noise: hundreds of thousands of distinct colours, none frequent.
Screen with_noisy_background(Screen s) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-3, 3);
    std::uint8_t background[3];
    std::copy_n(s.image.pixel(0, s.image.height - 1), 3, background);
    for (int y = 0; y < s.image.height; ++y) {
        for (int x = 0; x < s.image.width; ++x) {
            std::uint8_t* p = s.image.pixel(x, y);
            if (std::equal(p, p + 3, background)) {
                for (int c = 0; c < 3; ++c) {
                    p[c] = static_cast<std::uint8_t>(p[c] + noise(rng));
                }
            }
        }
    }
    return s;
}

// Every cell painted, every palette colour used, then a 3 x 3 Gaussian blur.
Screen painted_and_blurred(const GameLayout& layout) {
    GameModel game(palette(), layout);
    for (int k = 0; k < 24 * 24; ++k) {
        game.set_cell(k / 24, k % 24, (k * 37) % palette().size());
    }
    Screen s{game.render(0), Region{0, 0, layout.window_w, layout.window_h}};
    cv::GaussianBlur(as_mat(s.image), as_mat(s.image), cv::Size(3, 3), 0);
    return s;
}

const Screen& screen(int which) {
    static const Screen full_hd = render(GameLayout::full_hd());
    static const Screen laptop = render(GameLayout{});
    static const Screen busy = with_noisy_background(full_hd);
    static const Screen painted = painted_and_blurred(GameLayout::full_hd());
    static const Screen shaded = render(styled(GameLayout::full_hd(), SwatchStyle::SHADED, 3));
    static const Screen shaded8 = render(styled(GameLayout::full_hd(), SwatchStyle::SHADED, 8));
    static const Screen textured = render(styled(GameLayout::full_hd(), SwatchStyle::TEXTURED, 2));
    switch (which) {
        case 0:
            return full_hd;
        case 1:
            return laptop;
        case 2:
            return busy;
        case 3:
            return painted;
        case 4:
            return shaded;
        case 5:
            return shaded8;
        default:
            return textured;
    }
}

void label(benchmark::State& state) {
    const int which = static_cast<int>(state.range(0));
    const Screen& s = screen(which);
    const char* what[] = {"",          "",          " noisy background", " painted, blurred",
                          " shaded 3", " shaded 8", " textured 2"};
    state.SetLabel(std::to_string(s.image.width) + "x" + std::to_string(s.image.height) +
                   what[which]);
}

void BM_FindSwatchBoxes(benchmark::State& state) {
    const Screen& s = screen(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_swatch_boxes(s.image, 10, 300));
    }
    label(state);
}

// The tolerant pass alone over the whole capture: every pixel labelled by the shipped
// palette colour within 4.5 CIEDE2000 of it, as the scanner does.
void BM_FindLabelledSwatchBoxes(benchmark::State& state) {
    const Screen& s = screen(static_cast<int>(state.range(0)));
    const std::vector<Lab> lab = rgb_to_lab(palette().rgb);
    const ColorLabeller nearest = [&lab](std::uint32_t rgb) {
        const NearestColor best = nearest_color(
            rgb_to_lab(Rgb{double(rgb >> 16), double((rgb >> 8) & 0xFF), double(rgb & 0xFF)}), lab);
        return best.distance <= 4.5 ? best.index : -1;
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_labelled_swatch_boxes(as_mat(s.image), nearest, 10, 300));
    }
    label(state);
}

void BM_FindDarkPanels(benchmark::State& state) {
    const Screen& s = screen(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_dark_panels(s.image));
    }
    label(state);
}

void BM_ScanWholeArea(benchmark::State& state) {
    const Screen& s = screen(static_cast<int>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        PaletteScanner scanner(palette(), s.roi);
        found = scanner.scan(s.image).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["visible"] = double(found);
    label(state);
}

void BM_ScanRememberedPanel(benchmark::State& state) {
    const Screen& s = screen(static_cast<int>(state.range(0)));
    PaletteScanner scanner(palette(), s.roi);
    scanner.scan(s.image);
    if (!scanner.panel_rect()) {
        state.SkipWithError("the panel was not remembered");
        return;
    }
    std::size_t found = 0;
    for (auto _ : state) {
        found = scanner.scan(s.image).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["visible"] = double(found);
    label(state);
}

void BM_LocateGrid(benchmark::State& state) {
    const Screen& s = screen(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(locate_grid(s.image, s.roi));
    }
    label(state);
}

void BM_ReadCanvas(benchmark::State& state) {
    const Screen& s = screen(static_cast<int>(state.range(0)));
    const std::optional<GridGeometry> grid = locate_grid(s.image, s.roi);
    if (!grid) {
        state.SkipWithError("no canvas");
        return;
    }
    int blank = 0;
    for (auto _ : state) {
        const std::vector<CellReading> cells = read_canvas(s.image, s.roi, *grid, palette());
        blank = static_cast<int>(std::count_if(cells.begin(), cells.end(),
                                               [](const CellReading& r) { return r.blank; }));
        benchmark::DoNotOptimize(blank);
    }
    state.counters["blank"] = blank;
    label(state);
}

BENCHMARK(BM_FindSwatchBoxes)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindLabelledSwatchBoxes)->Arg(0)->DenseRange(4, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindDarkPanels)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanWholeArea)->DenseRange(0, 2)->DenseRange(4, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanRememberedPanel)
    ->DenseRange(0, 2)
    ->DenseRange(4, 6)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocateGrid)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCanvas)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
