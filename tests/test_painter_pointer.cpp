// A painting run and the user's hand on the mouse: the run holds still while the user has the
// pointer, goes on when it has rested, and is never held by its own moves read back a pixel off.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <optional>

#include "core/run/paint_run.h"
#include "core/run/painter.h"
#include "core/run/pointer_watch.h"
#include "painter_support.h"
#include "sim_desktop.h"

namespace {

const QString TAKEN_LINE = QString::fromUtf8("⚠ 鼠标被移动：暂停点击，鼠标静止 1 秒后继续");
const QString ON_BAR_LINE = QString::fromUtf8("鼠标停在运行条上：暂停点击，移开后继续");
const QString GOING_ON_LINE = QString::fromUtf8("鼠标已移开，继续填充");

// The README's numbers: a taken pointer must have lain still for a second, and a waiting run
// looks at the pointer four times a second.
constexpr int REST_MS = 1000;
constexpr int LOOK_MS = 250;

// Beside the game window (x 100..1250, y 50..850), where a run bar sits.
const Region RUN_BAR{1500, 900, 300, 150};

struct Report {
    QStringList logs;
    QStringList ends;  // "all", "partial N", "failed: msg"

    int count(const QString& line) const { return int(logs.count(line)); }
    std::string text() const { return logs.join("\n").toStdString(); }
};

bool run_input(const SimDesktop::Event& e) {
    using E = SimDesktop::Event;
    return e.kind == E::MOVE || e.kind == E::PRESS || e.kind == E::RELEASE || e.kind == E::WHEEL;
}

class PointerTest : public ::testing::Test {
  protected:
    GameLayout layout;
    std::unique_ptr<GameModel> model;
    SimDesktop::Shared sim;
    AppConfig cfg;
    Region roi;
    std::unique_ptr<PaintWorker> worker;
    std::optional<Region> pause_region;
    std::function<void(const SimDesktop::Event&)> on_event;

    void SetUp() override {
        cfg.start_delay_s = 0;
        model = std::make_unique<GameModel>(shipped(), layout);
        sim.model = model.get();
        sim.window_origin = {100, 50};
        roi = Region{100, 50, layout.window_w, layout.window_h};
    }

    // A fresh game whose drags do as `drag` says, on a fresh desktop.
    void game_with(DragMode drag) {
        layout.drag = drag;
        model = std::make_unique<GameModel>(shipped(), layout);
        sim = SimDesktop::Shared{};
        sim.model = model.get();
        sim.window_origin = {100, 50};
    }

    Report run(const PaintPlan& plan) {
        Report r;
        QObject context;
        worker = std::make_unique<PaintWorker>(plan, shipped(), roi, cfg, nullptr,
                                               SimDesktop::factory(sim));
        QObject::connect(worker.get(), &PaintWorker::log, &context,
                         [&](const QString& t) { r.logs << t; });
        QObject::connect(worker.get(), &PaintWorker::finished_all, &context,
                         [&] { r.ends << "all"; });
        QObject::connect(worker.get(), &PaintWorker::finished_partial, &context,
                         [&](int n) { r.ends << QStringLiteral("partial %1").arg(n); });
        QObject::connect(worker.get(), &PaintWorker::failed, &context,
                         [&](const QString& m) { r.ends << QStringLiteral("failed: ") + m; });
        sim.on_event = [this](const SimDesktop::Event& e) {
            if (on_event) {
                on_event(e);
            }
            // A run held for ever ends here rather than at the test's time limit.
            if (sim.now_ms > 3'600'000) {
                worker->stop();
            }
        };
        if (pause_region) {
            worker->set_pause_region(*pause_region);
        }
        worker->start();
        EXPECT_TRUE(worker->wait());
        QCoreApplication::processEvents();
        EXPECT_EQ(r.ends.size(), 1) << r.ends.join(" | ").toStdString();
        return r;
    }

    // The user's hand moving the pointer from `from` to `to` in `steps` motions `step_ms`
    // apart, the first at `t_ms`.
    void hand_path(std::int64_t t_ms, ScreenPoint from, ScreenPoint to, int steps,
                   int step_ms = 40) {
        for (int i = 1; i <= steps; ++i) {
            const ScreenPoint p{from.x + (to.x - from.x) * i / steps,
                                from.y + (to.y - from.y) * i / steps};
            sim.hand.push_back({SimDesktop::Shared::Hand::MOVE, t_ms + (i - 1) * step_ms, p});
        }
    }

    // The times of the first and the last action of the hand.
    std::pair<std::int64_t, std::int64_t> hand_span() const {
        std::optional<std::int64_t> first, last;
        for (const auto& e : sim.events) {
            if (e.kind == SimDesktop::Event::HAND) {
                first = first ? first : e.t_ms;
                last = e.t_ms;
            }
        }
        EXPECT_TRUE(first) << "the hand never moved";
        return {first.value_or(0), last.value_or(0)};
    }

    // The run's moves, presses, releases and notches at times in [from, to).
    int run_input_between(std::int64_t from, std::int64_t to) const {
        int n = 0;
        for (const auto& e : sim.events) {
            n += run_input(e) && e.t_ms >= from && e.t_ms < to ? 1 : 0;
        }
        return n;
    }

    std::optional<SimDesktop::Event> first_run_input_from(std::int64_t from) const {
        for (const auto& e : sim.events) {
            if (run_input(e) && e.t_ms >= from) {
                return e;
            }
        }
        return std::nullopt;
    }

    void expect_painted_as(const PaintPlan& plan) const {
        for (const auto& [idx, cells] : plan) {
            for (const Cell& c : cells) {
                ASSERT_EQ(model->cell(c.row, c.col), idx) << c.row << "," << c.col;
            }
        }
        EXPECT_EQ(model->missed_clicks(), 0);
        EXPECT_EQ(model->canvas_wheel_notches(), 0);
        if (model->has_plan()) {
            EXPECT_LE(model->off_plan_paints(), off_plan_allowed(*model));
        }
    }
};

TEST_F(PointerTest, PointerTakenMidRunHoldsEveryPressUntilItHasRested) {
    // At the 50th cell the user takes the mouse, sweeps it out of the game and back over the
    // canvas in 1.6 s, and lets it rest there.
    const PaintPlan plan = whole_list_plan();
    model->set_plan(model_plan(plan));
    on_event = [&](const SimDesktop::Event& e) {
        if (sim.hand.empty() && e.kind == SimDesktop::Event::RELEASE &&
            model->cell_clicks() == 50) {
            hand_path(sim.now_ms + 3, sim.pointer, {1700, 300}, 20);
            hand_path(sim.now_ms + 3 + 20 * 40, {1700, 300}, {500, 600}, 20);
        }
    };
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.text();
    expect_painted_as(plan);
    EXPECT_EQ(model->off_plan_paints(), 0);

    const auto [first, last] = hand_span();
    EXPECT_EQ(last - first, 39 * 40);
    // Nothing while the hand moves and for a second after it stops; then the run goes on
    // within a look.
    EXPECT_EQ(run_input_between(first, last + REST_MS), 0);
    const std::optional<SimDesktop::Event> next = first_run_input_from(first);
    ASSERT_TRUE(next);
    EXPECT_LE(next->t_ms, last + REST_MS + LOOK_MS);
    int looks = 0;
    for (const auto& e : sim.events) {
        looks += e.kind == SimDesktop::Event::SLEEP && e.t_ms > first && e.t_ms <= next->t_ms &&
                         e.x == LOOK_MS
                     ? 1
                     : 0;
    }
    EXPECT_GE(looks, (last + REST_MS - first) / LOOK_MS - 1);
    EXPECT_EQ(rep.count(TAKEN_LINE), 1) << rep.text();
    EXPECT_EQ(rep.count(GOING_ON_LINE), 1) << rep.text();
    EXPECT_EQ(rep.count(ON_BAR_LINE), 0);
}

TEST_F(PointerTest, InStrokesPointerTakenMidRunHoldsEveryPressUntilItHasRested) {
    // Once 50 cells show painted the user takes the mouse at the next release, sweeps it out
    // of the game and back over the canvas in 1.6 s, and lets it rest there.
    for (const DragMode drag : {DragMode::PAINTS, DragMode::LINES}) {
        SCOPED_TRACE(drag == DragMode::PAINTS ? "paints" : "lines");
        game_with(drag);
        const PaintPlan plan = regions_plan();
        model->set_plan(model_plan(plan));
        on_event = [&](const SimDesktop::Event& e) {
            if (sim.hand.empty() && e.kind == SimDesktop::Event::RELEASE &&
                model->painted_cells() >= 50) {
                hand_path(sim.now_ms + 3, sim.pointer, {1700, 300}, 20);
                hand_path(sim.now_ms + 3 + 20 * 40, {1700, 300}, {500, 600}, 20);
            }
        };
        const Report rep = run(plan);
        ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.text();
        expect_painted_as(plan);
        EXPECT_GT(model->drag_strokes(), 20);
        const auto [first, last] = hand_span();
        EXPECT_EQ(run_input_between(first, last + REST_MS), 0);
        const std::optional<SimDesktop::Event> next = first_run_input_from(first);
        ASSERT_TRUE(next);
        EXPECT_LE(next->t_ms, last + REST_MS + LOOK_MS);
        EXPECT_EQ(rep.count(TAKEN_LINE), 1) << rep.text();
        EXPECT_EQ(rep.count(GOING_ON_LINE), 1) << rep.text();
    }
}

TEST_F(PointerTest, ColourChosenByHandWhileTheRunWaitsIsChosenBackBeforeTheNextCell) {
    // Two colours of the first screen; mid-way through the first the user clicks a third
    // colour's swatch, then moves off the game and lets go of the mouse.
    const PaintPlan plan = [] {
        PaintPlan p;
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 24; ++c) {
                p[r < 12 ? 3 : 4].push_back({r, c});
            }
        }
        return p;
    }();
    model->set_plan(model_plan(plan));
    std::optional<int> chosen_by_hand;
    on_event = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::HAND && sim.hand_done == 12) {
            chosen_by_hand = model->selected_color(sim.now_ms + layout.select_latency_ms);
        }
        if (sim.hand.empty() && e.kind == SimDesktop::Event::RELEASE &&
            model->cell_clicks() == 100) {
            const GameRect s = model->swatch_rect(10, sim.now_ms);
            const ScreenPoint swatch{100 + s.x + s.w / 2, 50 + s.y + s.h / 2};
            using Hand = SimDesktop::Shared::Hand;
            hand_path(sim.now_ms + 3, sim.pointer, swatch, 10);
            const std::int64_t t = sim.hand.back().t_ms;
            sim.hand.push_back({Hand::PRESS, t + 100, swatch});
            sim.hand.push_back({Hand::RELEASE, t + 180, swatch});
            hand_path(t + 260, swatch, {1700, 300}, 10);
        }
    };
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.text();
    expect_painted_as(plan);
    // The hand's click chose colour 10; not a cell took it.
    ASSERT_EQ(chosen_by_hand, 10);
    EXPECT_EQ(model->off_plan_paints(), 0);
    EXPECT_EQ(model->cell_clicks(), 576);
    EXPECT_EQ(rep.count(TAKEN_LINE), 1) << rep.text();
}

struct StopCase {
    const char* name;
    ScreenPoint rest;  // where the hand lets the pointer lie when 停止 is pressed
    bool on_bar;
};

void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class PointerStop : public PointerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(PointerStop, StopWhileTheUserHasTheMouseEndsTheRunBeforeAnyPress) {
    // The user takes the mouse at the 50th cell, moves it in 0.4 s, and 0.6 s later the stop
    // comes: 停止 pressed on the run bar, or Esc with the pointer elsewhere.
    const StopCase& c = GetParam();
    pause_region = RUN_BAR;
    std::optional<std::int64_t> stopped_at;
    int clicks_then = -1;
    on_event = [&](const SimDesktop::Event& e) {
        if (sim.hand.empty() && e.kind == SimDesktop::Event::RELEASE &&
            model->cell_clicks() == 50) {
            clicks_then = model->cell_clicks();
            hand_path(sim.now_ms + 3, sim.pointer, c.rest, 10);
        } else if (!stopped_at && !sim.hand.empty() && e.kind == SimDesktop::Event::SLEEP &&
                   sim.now_ms >= sim.hand.back().t_ms + 600) {
            worker->stop();
            stopped_at = sim.now_ms;
        }
    };
    const Report rep = run(whole_list_plan());
    ASSERT_TRUE(stopped_at);
    ASSERT_EQ(rep.ends.size(), 1);
    EXPECT_EQ(rep.ends[0], QStringLiteral("partial %1").arg(576 - model->painted_cells()));
    EXPECT_EQ(model->cell_clicks(), clicks_then);
    const auto [first, last] = hand_span();
    EXPECT_EQ(run_input_between(first, sim.now_ms + 1), 0);
    EXPECT_LE(sim.now_ms, *stopped_at + LOOK_MS);
    EXPECT_EQ(rep.count(TAKEN_LINE), 1) << rep.text();
    EXPECT_EQ(rep.count(ON_BAR_LINE), c.on_bar ? 1 : 0) << rep.text();
    EXPECT_EQ(rep.count(GOING_ON_LINE), 0);
}

INSTANTIATE_TEST_SUITE_P(Stops, PointerStop,
                         ::testing::Values(StopCase{"OnTheRunBar", {1600, 950}, true},
                                           StopCase{"AwayFromTheGame", {1700, 300}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PointerTest, PointerLeavingTheRunBarMustRestBeforeTheRunGoesOn) {
    // From the bar the hand goes back over the game; resting there a second lets the run go on.
    pause_region = RUN_BAR;
    const PaintPlan plan = whole_list_plan();
    on_event = [&](const SimDesktop::Event& e) {
        if (sim.hand.empty() && e.kind == SimDesktop::Event::RELEASE &&
            model->cell_clicks() == 50) {
            hand_path(sim.now_ms + 3, sim.pointer, {1600, 950}, 10);
            hand_path(sim.now_ms + 3 + 10 * 40 + 2000, {1600, 950}, {700, 500}, 10);
        }
    };
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.text();
    expect_painted_as(plan);
    const auto [first, last] = hand_span();
    EXPECT_EQ(run_input_between(first, last + REST_MS), 0);
    EXPECT_EQ(rep.count(ON_BAR_LINE), 1) << rep.text();
    EXPECT_EQ(rep.count(GOING_ON_LINE), 1);
}

struct OffCase {
    const char* name;
    std::function<ScreenPoint(ScreenPoint)> landing;
    bool wavering_reads;
};

void PrintTo(const OffCase& c, std::ostream* os) {
    *os << c.name;
}

class PointerOff : public PointerTest, public ::testing::WithParamInterface<OffCase> {};

TEST_P(PointerOff, OwnMovesReadBackOffTheirTargetHoldNothing) {
    const OffCase& c = GetParam();
    sim.landing = c.landing;
    int reads = 0;
    if (c.wavering_reads) {
        // A reading that wavers by a pixel each way, read to read.
        sim.reading = [&reads](ScreenPoint p) {
            static constexpr int D[] = {0, 1, -1, 1, 0, -1};
            ++reads;
            return ScreenPoint{p.x + D[reads % 6], p.y + D[(reads + 2) % 6]};
        };
    }
    const PaintPlan plan = whole_list_plan();
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.text();
    expect_painted_as(plan);
    EXPECT_EQ(rep.count(TAKEN_LINE), 0) << rep.text();
    EXPECT_EQ(rep.count(GOING_ON_LINE), 0);
    if (c.wavering_reads) {
        EXPECT_GT(reads, 1000);
    }
}

TEST_P(PointerOff, InStrokesOwnMovesReadBackOffTheirTargetHoldNothing) {
    const OffCase& c = GetParam();
    for (const DragMode drag : {DragMode::PAINTS, DragMode::LINES}) {
        SCOPED_TRACE(drag == DragMode::PAINTS ? "paints" : "lines");
        game_with(drag);
        sim.landing = c.landing;
        int reads = 0;
        if (c.wavering_reads) {
            sim.reading = [&reads](ScreenPoint p) {
                static constexpr int D[] = {0, 1, -1, 1, 0, -1};
                ++reads;
                return ScreenPoint{p.x + D[reads % 6], p.y + D[(reads + 2) % 6]};
            };
        }
        const PaintPlan plan = regions_plan();
        model->set_plan(model_plan(plan));
        const Report rep = run(plan);
        ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.text();
        expect_painted_as(plan);
        EXPECT_GT(model->drag_strokes(), 20);
        EXPECT_EQ(rep.count(TAKEN_LINE), 0) << rep.text();
        EXPECT_EQ(rep.count(GOING_ON_LINE), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rounding, PointerOff,
    ::testing::Values(
        // Each move lands 1 or 2 px off its target, a different way at each point.
        OffCase{"MovesLandUpTo2pxOff",
                [](ScreenPoint p) {
                    return ScreenPoint{p.x + 1 + (p.x + p.y) % 2, p.y - 1 - (p.x / 3) % 2};
                },
                false},
        OffCase{"ReadsWaver", nullptr, true},
        OffCase{"MovesLandUpTo2pxOffAndReadsWaver",
                [](ScreenPoint p) {
                    return ScreenPoint{p.x - 2, p.y + 1 + p.x % 2};
                },
                true},
        // Far more than any rounding, the same way every time: where the system put the
        // pointer is what the run compares with.
        OffCase{"MovesLand6pxOff",
                [](ScreenPoint p) {
                    return ScreenPoint{p.x + 6, p.y - 6};
                },
                false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PointerTest, PointerMovedDuringTheCountdownDoesNotHoldTheFirstMove) {
    // Before its first move the run has put the pointer nowhere: only the bar holds it.
    cfg.start_delay_s = 2;
    pause_region = RUN_BAR;
    hand_path(500, sim.pointer, {1700, 300}, 10);
    const Report rep = run(whole_list_plan());
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.text();
    const std::optional<SimDesktop::Event> first = first_run_input_from(0);
    ASSERT_TRUE(first);
    EXPECT_LT(first->t_ms, 2000 + REST_MS);
    EXPECT_EQ(rep.count(TAKEN_LINE), 0) << rep.text();
}

// The pointer read back beside where the run put it, and resting on the run bar's edges, as
// the README puts them: more than 3 px off in either direction is the user's hand; the bar
// holds the run from its first pixel to its last.
TEST(PointerWatchEdges, TheHandIsMoreThan3pxOffAndTheBarEndsAtItsLastPixel) {
    struct Case {
        const char* name;
        bool after_a_move;  // the run has put the pointer at (500, 400)
        ScreenPoint at;     // where the pointer is read
        bool holds;
    };
    const Case cases[] = {
        {"where it was put", true, {500, 400}, false},
        {"3 px right and up", true, {503, 397}, false},
        {"3 px left and down", true, {497, 403}, false},
        {"4 px right", true, {504, 400}, true},
        {"4 px up", true, {500, 396}, true},
        {"4 px left", true, {496, 400}, true},
        {"bar's top-left pixel", false, {1500, 900}, true},
        {"bar's bottom-right pixel", false, {1799, 1049}, true},
        {"left of the bar", false, {1499, 900}, false},
        {"above the bar", false, {1500, 899}, false},
        {"right of the bar", false, {1800, 1049}, false},
        {"below the bar", false, {1799, 1050}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameModel model(shipped());
        SimDesktop::Shared sim;
        sim.model = &model;
        sim.window_origin = {100, 50};
        SimDesktop desktop(sim);
        RunToken token;
        token.set_pause_region(RUN_BAR);
        QStringList logs;
        PointerWatch watch(token, desktop, [&logs](const QString& t) { logs << t; });
        if (c.after_a_move) {
            desktop.move_to(500, 400);
        }
        sim.pointer = c.at;
        // The hand leaves after 2 s.
        sim.hand.push_back({SimDesktop::Shared::Hand::MOVE, sim.now_ms + 2000, {700, 500}});
        const std::int64_t from = sim.now_ms;
        const PointerWatch::Result result = watch.wait();
        EXPECT_EQ(result == PointerWatch::Result::GO && sim.now_ms == from, !c.holds)
            << logs.join("\n").toStdString();
        EXPECT_EQ(logs.isEmpty(), !c.holds) << logs.join("\n").toStdString();
        if (c.holds) {
            // A moved pointer rests its second where it lies; the bar holds until the hand leaves.
            EXPECT_GE(sim.now_ms - from, c.after_a_move ? 1000 : 2000);
            EXPECT_EQ(logs.count(c.after_a_move ? TAKEN_LINE : ON_BAR_LINE), 1);
        }
    }
}

}  // namespace
