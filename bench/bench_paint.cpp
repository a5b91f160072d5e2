// A whole 576-cell painting run at default settings on the simulated desktop: the virtual
// time it takes against the sum of every wait the settings imply for the same presses and
// scrolls, and the real CPU time the worker spends per cell besides those waits. With a fault
// of the stand-in game on, the run repeats what the game lost; its time is set against the
// faultless run's bound plus the waits of the presses it repeats.
//
// BM_PacedRun is the run on a game that sees presses held one 60 Hz frame and released one
// frame: the learnt pace against the settings' waits (fixed_pace: adaptive_pace false), and
// what its looks before every press cost: how many, and the time one takes (the captures of
// the cells round a target and of two canvas corners on the real display when there is one,
// copies out of a rendered window when there is none, and the judgement).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <array>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <random>

#include "core/run/list/list_navigator.h"
#include "core/run/look/press_look.h"
#include "core/run/pace/run_clock.h"
#include "core/run/painter.h"
#include "run_pictures.h"
#include "sim_desktop.h"
#include "utils/screenshot.h"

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
    int cell_looks = 0;       // captures of the cells round a target, one per look
    int off_plan_paints = 0;  // cells the game painted in a colour the plan does not have there
    int presses = 0;          // every press, of a click or of a stroke
    double held_ms = 0;       // the button down, strokes and clicks
    double scroll_ms = 0;     // the settings' waits of the scrolls
    int drag_strokes = 0;     // strokes the game saw
    int held_moves = 0;       // moves of the pointer with the button down: a stroke's stops
    bool all = false;
    RunTimes times;  // the run's own accounts of where its time went
};

// Where the run's time went, on the simulated desktop's clock: each share's seconds.
void count_shares(benchmark::State& state, const RunTimes& times) {
    for (std::size_t i = 0; i < RUN_SHARES; ++i) {
        const auto s = static_cast<RunShare>(i);
        state.counters[std::string(RunTimes::name(s)) + "_s"] = times.ms(s, false) / 1000.0;
    }
}

// A run of one-frame clicks against the default waits' sum of the same presses and scrolls: right
// (every planned cell, none off the plan), its presses and its virtual time.
void count_paced_run(benchmark::State& state, const RunFigures& f) {
    state.counters["all_right"] = f.all && f.off_plan_paints == 0 ? 1 : 0;
    state.counters["cells"] = f.cell_clicks;
    state.counters["swatches"] = f.swatch_clicks;
    state.counters["virtual_s"] = f.virtual_ms / 1000.0;
    state.counters["default_waits_s"] = f.bound_ms / 1000.0;
    state.counters["virtual_over_default_waits"] = f.virtual_ms / f.bound_ms;
}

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

RunFigures paint_once(const GameLayout& layout, const AppConfig& cfg,
                      const PaintPlan& plan = whole_list_plan()) {
    GameModel model(palette(), layout);
    SimDesktop::Shared sim;
    sim.model = &model;
    sim.window_origin = {0, 0};
    const Region roi{0, 0, model.layout().window_w, model.layout().window_h};
    GameModel::Plan planned;
    planned.fill(GameModel::UNPAINTED);
    for (const auto& [idx, cells] : plan) {
        for (const Cell& c : cells) {
            planned[std::size_t(c.row) * GameModel::CANVAS_SIZE + std::size_t(c.col)] = idx;
        }
    }
    model.set_plan(planned);
    // A cell look's first capture starts at the top-left of the cells round its target.
    const GameRect canvas = model.canvas_rect();
    const auto is_cell_look = [&](const SimDesktop::Event& e) {
        return e.kind == SimDesktop::Event::GRAB && e.x >= canvas.x &&
               e.x < canvas.x + canvas.w - layout.cell_w && e.y >= canvas.y &&
               e.y < canvas.y + canvas.h - layout.cell_h && !(e.x == roi.x && e.y == roi.y);
    };
    PaintWorker worker(plan, palette(), roi, cfg, nullptr, SimDesktop::factory(sim));
    RunFigures f;
    QObject::connect(&worker, &PaintWorker::finished_all, [&] { f.all = true; });
    RunClock::set_listener([&f](const RunTimes& t) { f.times = t; });
    const double cpu0 = process_cpu_ms();
    worker.start();
    worker.wait();
    f.cpu_ms = process_cpu_ms() - cpu0;
    RunClock::set_listener({});
    QCoreApplication::processEvents();

    int presses = 0, wheels = 0;
    std::int64_t down_at = 0;
    bool down = false;
    for (const auto& e : sim.events) {
        if (e.kind == SimDesktop::Event::PRESS) {
            down_at = e.t_ms;
            down = true;
        } else if (e.kind == SimDesktop::Event::RELEASE) {
            f.held_ms += double(e.t_ms - down_at);
            down = false;
        }
        f.held_moves += down && e.kind == SimDesktop::Event::MOVE;
        presses += e.kind == SimDesktop::Event::PRESS;
        wheels += e.kind == SimDesktop::Event::WHEEL;
        f.grabs += e.kind == SimDesktop::Event::GRAB;
        f.cell_looks += is_cell_look(e);
    }
    f.swatch_clicks = model.swatch_clicks();
    f.off_plan_paints = model.off_plan_paints();
    f.cell_clicks = model.cell_clicks();
    f.presses = presses;
    f.drag_strokes = model.drag_strokes();
    // Every scroll is one run of wheel notches (strokes move many times per press).
    int scrolls = 0;
    bool in_wheel = false;
    for (const auto& e : sim.events) {
        if (e.kind == SimDesktop::Event::WHEEL) {
            scrolls += in_wheel ? 0 : 1;
            in_wheel = true;
        } else if (e.kind != SimDesktop::Event::SLEEP) {
            in_wheel = false;
        }
    }
    double bound = cfg.start_delay_s * 1000.0;
    bound += presses * click_ms();
    bound += f.swatch_clicks * cfg.swatch_click_settle_ms + f.cell_clicks * cfg.click_interval_ms;
    bound += scrolls * (INPUT_PAUSE_MS + ListNavigator::SCROLL_HOVER_MS + cfg.scroll_settle_ms);
    bound += wheels * cfg.scroll_pulse_ms;
    f.scroll_ms =
        scrolls * (INPUT_PAUSE_MS + ListNavigator::SCROLL_HOVER_MS + cfg.scroll_settle_ms) +
        wheels * cfg.scroll_pulse_ms;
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
    state.counters["off_plan_paints"] = f.off_plan_paints;
    state.counters["virtual_s"] = f.virtual_ms / 1000.0;
    state.counters["bound_s"] = f.bound_ms / 1000.0;
    state.counters["virtual_over_bound"] = f.virtual_ms / f.bound_ms;
    state.counters["faultless_bound_plus_repeats_s"] = (faultless.bound_ms + repeats_ms) / 1000.0;
    state.counters["cpu_ms_per_cell"] = f.cpu_ms / f.cell_clicks;
    count_shares(state, f.times);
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

// The time of one look before a cell press, in ms: its three captures and its judgement.
struct LookCost {
    double capture_ms = 0;
    double judge_ms = 0;
    bool real_display = false;
};

LookCost look_cost() {
    GameModel game(palette());
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 12; ++c) {
            game.set_cell(r, c, (r * 24 + c) * 7 % palette().size());
        }
    }
    const BgrImage window = game.render(0);
    const Region roi{0, 0, window.width, window.height};
    PressLook look(palette(), roi, AppConfig{}.swatch_threshold);
    look.set_canvas(*locate_grid(window, roi), window);
    const auto cut = [&](const Region& r) {
        BgrImage out(r.w, r.h);
        for (int y = 0; y < r.h; ++y) {
            std::memcpy(out.pixel(0, y), window.pixel(r.x, r.y + y), std::size_t(r.w) * 3);
        }
        return out;
    };
    std::unique_ptr<ScreenCapturer> screen;
    try {
        screen = std::make_unique<ScreenCapturer>();
    } catch (const CaptureError&) {
    }
    LookCost cost;
    cost.real_display = screen != nullptr;
    constexpr int LOOKS = 300;
    const auto anchors = look.anchor_areas();
    double capture = 0, judge = 0;
    for (int i = 0; i < LOOKS; ++i) {
        const Cell target{(i * 5) % 24, (i * 7) % 24};
        const Region area = look.cells_area(target);
        auto t0 = std::chrono::steady_clock::now();
        BgrImage cells, a0, a1;
        if (screen) {
            cells = screen->grab_region(area);
            a0 = screen->grab_region(anchors[0]);
            a1 = screen->grab_region(anchors[1]);
        }
        auto t1 = std::chrono::steady_clock::now();
        // The judgement reads the game's own pixels.
        cells = cut(area);
        a0 = cut(anchors[0]);
        a1 = cut(anchors[1]);
        if (!screen) {
            t1 = std::chrono::steady_clock::now();
        }
        benchmark::DoNotOptimize(look.judge_cell(target, cells, {a0, a1}));
        const auto t2 = std::chrono::steady_clock::now();
        capture += std::chrono::duration<double, std::milli>(t1 - t0).count();
        judge += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    cost.capture_ms = capture / LOOKS;
    cost.judge_ms = judge / LOOKS;
    return cost;
}

// A game that sees a press held one 60 Hz frame and a release one frame long.
GameLayout one_frame_game() {
    GameLayout l;
    l.min_press_ms = 17;
    l.min_release_ms = 17;
    return l;
}

void BM_PacedRun(benchmark::State& state, bool adaptive) {
    AppConfig cfg;  // defaults, a 3 s countdown included
    cfg.adaptive_pace = adaptive;
    RunFigures f;
    for (auto _ : state) {
        f = paint_once(one_frame_game(), cfg);
    }
    const LookCost look = look_cost();
    const double look_ms = look.capture_ms + look.judge_ms;
    count_paced_run(state, f);
    state.counters["cell_looks"] = f.cell_looks;
    state.counters["look_capture_ms"] = look.capture_ms;
    state.counters["look_judge_ms"] = look.judge_ms;
    state.counters["real_display"] = look.real_display ? 1 : 0;
    // The looks' real time against the whole run on a real desktop: its waits and the looks.
    const double looks_ms = f.cell_looks * look_ms;
    state.counters["looks_share"] = looks_ms / (f.virtual_ms + looks_ms);
    count_shares(state, f.times);
}

// Presses lost at the same rate whatever the pace (every 37th cell press and every 11th swatch
// press), on the one-frame game with a learnt pace: the run's time against the same run on
// the same game without the losses.
void BM_PacedRunLosingPresses(benchmark::State& state) {
    const AppConfig cfg;
    const RunFigures clean = paint_once(one_frame_game(), cfg);
    GameLayout lossy = one_frame_game();
    lossy.lose_every_nth_cell_press = 37;
    lossy.lose_every_nth_swatch_press = 11;
    RunFigures f;
    for (auto _ : state) {
        f = paint_once(lossy, cfg);
    }
    // A lost swatch press paints its cells in the colour chosen before, until they are mended.
    state.counters["all_right"] = f.all ? 1 : 0;
    state.counters["off_plan_paints"] = f.off_plan_paints;
    state.counters["cells"] = f.cell_clicks;
    state.counters["swatches"] = f.swatch_clicks;
    state.counters["virtual_s"] = f.virtual_ms / 1000.0;
    state.counters["clean_virtual_s"] = clean.virtual_ms / 1000.0;
    state.counters["virtual_over_clean"] = f.virtual_ms / clean.virtual_ms;
}

BENCHMARK(BM_PacedRunLosingPresses)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_CAPTURE(BM_PacedRun, one_frame_learnt_pace, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_PacedRun, one_frame_fixed_pace, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The mean length of the picture's runs of one colour along its rows.
double cells_per_run(const PaintPlan& plan) {
    std::array<int, 576> grid{};
    for (const auto& [idx, cells] : plan) {
        for (const Cell& c : cells) {
            grid[std::size_t(c.row * 24 + c.col)] = idx;
        }
    }
    int runs = 0;
    for (int i = 0; i < 576; ++i) {
        runs += i % 24 == 0 || grid[std::size_t(i)] != grid[std::size_t(i - 1)] ? 1 : 0;
    }
    return 576.0 / runs;
}

// Strokes on a one-frame game whose drags paint the cell under each motion, draw lines, or do
// nothing, at the default settings: the run's virtual time against the default waits' sum of
// the same picture painted by clicks (each wait as the settings give it, for every press and
// scroll of a run with strokes "never"), and the clicks' own learnt run for comparison.
void BM_StrokeRun(benchmark::State& state, DragMode drag, bool photo) {
    const PaintPlan plan = photo ? photo_picture(palette()) : logo_picture(palette());
    AppConfig clicks;
    clicks.strokes = "never";
    const RunFigures by_clicks = paint_once(one_frame_game(), clicks, plan);
    GameLayout layout = one_frame_game();
    layout.drag = drag;
    const AppConfig cfg;  // defaults: strokes "auto", a learnt pace, a 3 s countdown
    RunFigures f;
    for (auto _ : state) {
        f = paint_once(layout, cfg, plan);
    }
    state.counters["cells_per_run"] = cells_per_run(plan);
    state.counters["colours"] = double(plan.size());
    state.counters["all_right"] = f.all && f.off_plan_paints == 0 ? 1 : 0;
    state.counters["presses"] = f.presses;
    state.counters["strokes"] = f.drag_strokes;
    state.counters["stops"] = f.held_moves;
    state.counters["held_s"] = f.held_ms / 1000.0;
    state.counters["scroll_waits_s"] = f.scroll_ms / 1000.0;
    state.counters["virtual_s"] = f.virtual_ms / 1000.0;
    state.counters["default_waits_s"] = by_clicks.bound_ms / 1000.0;
    state.counters["virtual_over_default_waits"] = f.virtual_ms / by_clicks.bound_ms;
    state.counters["clicks_over_default_waits"] = by_clicks.virtual_ms / by_clicks.bound_ms;
    count_shares(state, f.times);
}

BENCHMARK_CAPTURE(BM_StrokeRun, logo_lines, DragMode::LINES, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_StrokeRun, logo_paints, DragMode::PAINTS, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_StrokeRun, logo_none, DragMode::NONE, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_StrokeRun, photo_lines, DragMode::LINES, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_StrokeRun, photo_paints, DragMode::PAINTS, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_StrokeRun, photo_none, DragMode::NONE, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The seeded pictures by clicks alone (strokes "never") on the one-frame game at otherwise
// default settings: the run's virtual time against the default waits' sum of the same presses
// and scrolls, and where the time went.
void BM_ClickRun(benchmark::State& state, bool photo) {
    const PaintPlan plan = photo ? photo_picture(palette()) : logo_picture(palette());
    AppConfig cfg;
    cfg.strokes = "never";
    RunFigures f;
    for (auto _ : state) {
        f = paint_once(one_frame_game(), cfg, plan);
    }
    state.counters["colours"] = double(plan.size());
    count_paced_run(state, f);
    count_shares(state, f.times);
}

BENCHMARK_CAPTURE(BM_ClickRun, logo, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_ClickRun, photo, true)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
