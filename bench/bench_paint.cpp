// A whole 576-cell painting run at default settings on the simulated desktop: the virtual
// time it takes against the sum of every wait the settings imply, and the real CPU time the
// worker spends per cell besides those waits.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <ctime>

#include "core/painter.h"
#include "sim_desktop.h"

namespace {

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void BM_PaintRun(benchmark::State& state) {
    const KnownPalette palette = *KnownPalette::load(PALETTE_PATH);
    const int n = palette.size();
    PaintPlan plan;
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            plan[(r * 24 + c) * 7 % n].push_back({r, c});  // the whole list is needed
        }
    }
    AppConfig cfg;  // defaults, a 3 s countdown included
    double virtual_ms = 0, bound_ms = 0, cpu_per_cell_ms = 0;
    for (auto _ : state) {
        GameModel model(palette);
        SimDesktop::Shared sim;
        sim.model = &model;
        sim.window_origin = {0, 0};
        const Region roi{0, 0, model.layout().window_w, model.layout().window_h};
        PaintWorker worker(plan, palette, roi, cfg, nullptr, SimDesktop::factory(sim));
        const double cpu0 = thread_cpu_ms();
        worker.start();
        worker.wait();
        const double cpu = thread_cpu_ms() - cpu0;
        QCoreApplication::processEvents();  // drop the queued reports

        // The bound: every wait the run's actions imply at these settings.
        int presses = 0, moves = 0, wheels = 0, grabs = 0;
        for (const auto& e : sim.events) {
            presses += e.kind == SimDesktop::Event::PRESS;
            moves += e.kind == SimDesktop::Event::MOVE;
            wheels += e.kind == SimDesktop::Event::WHEEL;
            grabs += e.kind == SimDesktop::Event::GRAB;
        }
        const int swatch_clicks = model.swatch_clicks();
        const int cell_clicks = model.cell_clicks();
        const int scrolls = moves - presses;  // every click and every scroll moves once
        double bound = cfg.start_delay_s * 1000.0;
        bound += presses * (3 * INPUT_PAUSE_MS + DEFAULT_HOLD_MS);
        bound += swatch_clicks * cfg.swatch_click_settle_ms + cell_clicks * cfg.click_interval_ms;
        bound += scrolls * (INPUT_PAUSE_MS + PaintWorker::SCROLL_HOVER_MS + cfg.scroll_settle_ms);
        bound += wheels * cfg.scroll_pulse_ms;
        virtual_ms = double(sim.now_ms);
        bound_ms = bound;
        cpu_per_cell_ms = cpu / cell_clicks;
        state.counters["cells"] = cell_clicks;
        state.counters["grabs"] = grabs;
    }
    state.counters["virtual_s"] = virtual_ms / 1000.0;
    state.counters["bound_s"] = bound_ms / 1000.0;
    state.counters["virtual_over_bound"] = virtual_ms / bound_ms;
    state.counters["cpu_ms_per_cell"] = cpu_per_cell_ms;
}

BENCHMARK(BM_PaintRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
