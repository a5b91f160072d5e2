// A whole 576-cell painting run at default settings on the simulated desktop: the virtual
// time it takes against the sum of every wait the settings imply, and the real CPU time the
// worker spends per cell besides those waits. With a fault of the stand-in game on, the run
// repeats what the game lost; its time is set against the faultless run's bound plus the
// waits of the presses it repeats.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <ctime>
#include <functional>

#include "core/painter.h"
#include "sim_desktop.h"

namespace {

double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct RunFigures {
    double virtual_ms = 0;
    double bound_ms = 0;  // every wait of the run's own actions
    double cpu_ms = 0;
    int swatch_clicks = 0;
    int cell_clicks = 0;
    int grabs = 0;
    bool all = false;
};

const KnownPalette& palette() {
    static const KnownPalette p = *KnownPalette::load(PALETTE_PATH);
    return p;
}

// Every colour of the list is needed.
PaintPlan whole_list_plan() {
    const int n = palette().size();
    PaintPlan plan;
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            plan[(r * 24 + c) * 7 % n].push_back({r, c});
        }
    }
    return plan;
}

double click_ms() {
    return 3 * INPUT_PAUSE_MS + DEFAULT_HOLD_MS;
}

RunFigures paint_once(const GameLayout& layout, const AppConfig& cfg) {
    GameModel model(palette(), layout);
    SimDesktop::Shared sim;
    sim.model = &model;
    sim.window_origin = {0, 0};
    const Region roi{0, 0, model.layout().window_w, model.layout().window_h};
    PaintWorker worker(whole_list_plan(), palette(), roi, cfg, nullptr, SimDesktop::factory(sim));
    RunFigures f;
    QObject::connect(&worker, &PaintWorker::finished_all, [&] { f.all = true; });
    const double cpu0 = process_cpu_ms();
    worker.start();
    worker.wait();
    f.cpu_ms = process_cpu_ms() - cpu0;
    QCoreApplication::processEvents();

    int presses = 0, moves = 0, wheels = 0;
    for (const auto& e : sim.events) {
        presses += e.kind == SimDesktop::Event::PRESS;
        moves += e.kind == SimDesktop::Event::MOVE;
        wheels += e.kind == SimDesktop::Event::WHEEL;
        f.grabs += e.kind == SimDesktop::Event::GRAB;
    }
    f.swatch_clicks = model.swatch_clicks();
    f.cell_clicks = model.cell_clicks();
    const int scrolls = moves - presses;  // every click and every scroll moves once
    double bound = cfg.start_delay_s * 1000.0;
    bound += presses * click_ms();
    bound += f.swatch_clicks * cfg.swatch_click_settle_ms + f.cell_clicks * cfg.click_interval_ms;
    bound += scrolls * (INPUT_PAUSE_MS + PaintWorker::SCROLL_HOVER_MS + cfg.scroll_settle_ms);
    bound += wheels * cfg.scroll_pulse_ms;
    f.virtual_ms = double(sim.now_ms);
    f.bound_ms = bound;
    return f;
}

void BM_PaintRun(benchmark::State& state, std::function<void(GameLayout&)> fault) {
    const AppConfig cfg;  // defaults, a 3 s countdown included
    const RunFigures faultless = paint_once(GameLayout{}, cfg);
    GameLayout layout;
    fault(layout);
    RunFigures f;
    for (auto _ : state) {
        f = paint_once(layout, cfg);
    }
    // The faultless bound and the waits of every press the run made beyond the faultless one.
    const double repeats_ms =
        std::max(0, f.swatch_clicks - faultless.swatch_clicks) *
            (click_ms() + cfg.swatch_click_settle_ms) +
        std::max(0, f.cell_clicks - faultless.cell_clicks) * (click_ms() + cfg.click_interval_ms);
    state.counters["all_right"] = f.all ? 1 : 0;
    state.counters["cells"] = f.cell_clicks;
    state.counters["swatches"] = f.swatch_clicks;
    state.counters["grabs"] = f.grabs;
    state.counters["virtual_s"] = f.virtual_ms / 1000.0;
    state.counters["bound_s"] = f.bound_ms / 1000.0;
    state.counters["virtual_over_bound"] = f.virtual_ms / f.bound_ms;
    state.counters["faultless_bound_plus_repeats_s"] = (faultless.bound_ms + repeats_ms) / 1000.0;
    state.counters["cpu_ms_per_cell"] = f.cpu_ms / f.cell_clicks;
}

BENCHMARK_CAPTURE(BM_PaintRun, faultless, [](GameLayout&) {})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_PaintRun, lose_cell_press_40,
                  [](GameLayout& l) { l.lose_every_nth_cell_press = 40; })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PaintRun, lose_swatch_press_10,
                  [](GameLayout& l) { l.lose_every_nth_swatch_press = 10; })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PaintRun, select_latency_250, [](GameLayout& l) { l.select_latency_ms = 250; })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PaintRun, selected_ring, [](GameLayout& l) { l.selected_ring = true; })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PaintRun, short_panel, [](GameLayout& l) { l = GameLayout::short_panel(); })
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
