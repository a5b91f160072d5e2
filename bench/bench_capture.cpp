// Screen captures as a painting run makes them: 40 grabs of one area in a row, the most a
// return to the top of the palette list takes. Run on a display at least 1920×1080, e.g.
//   source scripts/xvfb.sh && start_xvfb 3840x1200x24 2 && build/bin/bench_capture
#include <benchmark/benchmark.h>

#include <exception>
#include <string>

#include "utils/screenshot.h"

namespace {

constexpr int GRABS_PER_RUN = 40;

void BM_Grab40(benchmark::State& state) {
    const auto preferred =
        state.range(0) == 0 ? CaptureTransport::shared_memory : CaptureTransport::plain;
    const int w = static_cast<int>(state.range(1));
    const int h = static_cast<int>(state.range(2));
    try {
        ScreenCapturer capturer(preferred);
        for (auto _ : state) {
            for (int i = 0; i < GRABS_PER_RUN; ++i) {
                BgrImage image = capturer.grab(0, 0, w, h);
                benchmark::DoNotOptimize(image.data.data());
            }
        }
        // The transport really used: shared memory falls back to plain copies where it cannot
        // be had, and the figures would then say nothing about it.
        const bool shm = capturer.transport() == CaptureTransport::shared_memory;
        state.SetLabel(std::string(shm ? "XShm" : "XGetImage") + " " + std::to_string(w) + "x" +
                       std::to_string(h) + ", 40 grabs per iteration");
        state.counters["grabs/s"] = benchmark::Counter(
            static_cast<double>(state.iterations() * GRABS_PER_RUN), benchmark::Counter::kIsRate);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

BENCHMARK(BM_Grab40)
    ->ArgNames({"plain", "w", "h"})
    ->Args({0, 1200, 800})
    ->Args({1, 1200, 800})
    ->Args({0, 1920, 1080})
    ->Args({1, 1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
