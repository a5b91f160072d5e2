// A painting run and the user's hand during a stroke or a scroll: the button is let go, no notch
// goes where the hand has put the pointer, the run waits as for clicks, and what the hand drew
// outside the plan is painted back. And what a run checks outside its plan: the cell of the
// click test, the palette's last row when it is not full.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <optional>

#include "core/run/painter.h"
#include "core/run/run_token.h"
#include "painter_support.h"
#include "sim_desktop.h"

namespace {

const QString TAKEN_LINE = QString::fromUtf8("⚠ 鼠标被移动：暂停点击，鼠标静止 1 秒后继续");
const QString STRAY_LINE = QString::fromUtf8("⚠ 计划外的格子被改动：");

struct Report {
    QStringList logs;
    QStringList ends;  // "all", "partial N", "failed: msg"

    int count(const QString& line) const { return int(logs.count(line)); }
    bool any_starts(const QString& start) const {
        return std::any_of(logs.begin(), logs.end(),
                           [&](const QString& l) { return l.startsWith(start); });
    }
    std::string text() const { return logs.join("\n").toStdString(); }
};

using E = SimDesktop::Event;
using Hand = SimDesktop::Shared::Hand;

class HandTest : public ::testing::Test {
  protected:
    GameLayout layout;
    std::optional<KnownPalette> palette;
    std::unique_ptr<GameModel> model;
    SimDesktop::Shared sim;
    AppConfig cfg;
    Region roi;
    std::unique_ptr<PaintWorker> worker;
    std::function<void(const E&)> on_event;
    std::optional<ScreenPoint> test_click;
    bool held = false;  // the button is down (the run's or the hand's)

    void make(const GameLayout& l, const KnownPalette& p = shipped()) {
        layout = l;
        palette = p;
        cfg.start_delay_s = 0;
        model = std::make_unique<GameModel>(*palette, layout);
        sim.model = model.get();
        sim.window_origin = {100, 50};
        roi = Region{100, 50, layout.window_w, layout.window_h};
    }

    Report run(const PaintPlan& plan) {
        Report r;
        QObject context;
        worker = std::make_unique<PaintWorker>(plan, *palette, roi, cfg, nullptr,
                                               SimDesktop::factory(sim));
        if (test_click) {
            worker->set_test_click(*test_click);
        }
        QObject::connect(worker.get(), &PaintWorker::log, &context,
                         [&](const QString& t) { r.logs << t; });
        QObject::connect(worker.get(), &PaintWorker::finished_all, &context,
                         [&] { r.ends << "all"; });
        QObject::connect(worker.get(), &PaintWorker::finished_partial, &context,
                         [&](int n) { r.ends << QStringLiteral("partial %1").arg(n); });
        QObject::connect(worker.get(), &PaintWorker::failed, &context,
                         [&](const QString& m) { r.ends << QStringLiteral("failed: ") + m; });
        sim.on_event = [this](const E& e) {
            if (e.kind == E::PRESS) {
                held = true;
            } else if (e.kind == E::RELEASE) {
                held = false;
            }
            if (on_event) {
                on_event(e);
            }
            if (sim.now_ms > 3'600'000) {
                worker->stop();
            }
        };
        worker->start();
        EXPECT_TRUE(worker->wait());
        QCoreApplication::processEvents();
        EXPECT_EQ(r.ends.size(), 1) << r.ends.join(" | ").toStdString();
        return r;
    }

    // The hand sweeping the pointer `dx` pixels sideways in `steps` motions 5 ms apart.
    void sweep(std::int64_t t_ms, ScreenPoint from, int dx, int steps = 10) {
        for (int i = 1; i <= steps; ++i) {
            sim.hand.push_back({Hand::MOVE, t_ms + (i - 1) * 5, {from.x + dx * i / steps, from.y}});
        }
    }

    bool hand_done() const { return sim.hand_done == sim.hand.size(); }

    // Every planned cell in its colour, and every other cell blank (unpainted or white).
    void expect_plan_only(const PaintPlan& plan) const {
        const GameModel::Plan want = model_plan(plan);
        const int white = palette->whitest_index();
        int off = 0, wrong = 0;
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 24; ++c) {
                const int want_here = want[std::size_t(r) * 24 + std::size_t(c)];
                const int is = model->cell(r, c);
                if (want_here == GameModel::UNPAINTED) {
                    off += is == GameModel::UNPAINTED || is == white ? 0 : 1;
                } else {
                    wrong += is == want_here ? 0 : 1;
                }
            }
        }
        EXPECT_EQ(off, 0) << "cells painted off the plan";
        EXPECT_EQ(wrong, 0) << "planned cells not right";
        EXPECT_EQ(model->canvas_wheel_notches(), 0);
    }
};

// Runs of a few colours in the middle rows, white round them: strokes, and blank cells for a
// hand to draw on.
PaintPlan banded_plan() {
    PaintPlan plan;
    for (int r = 6; r < 18; ++r) {
        for (int c = 8; c < 20; ++c) {
            plan[3 + (r / 3) % 4].push_back({r, c});
        }
    }
    return plan;
}

class HandMidStroke : public HandTest, public ::testing::WithParamInterface<DragMode> {};

TEST_P(HandMidStroke, LetsGoWaitsAndPaintsBackWhatTheHandDrew) {
    GameLayout l;
    l.drag = GetParam();
    make(l);
    // Twice, a few motions into a held stroke, the hand sweeps the pointer 350 px left over
    // the canvas, the button still down.
    int motions_held = 0;
    int sweeps = 0;
    std::int64_t swept_at = -10'000;
    on_event = [&](const E& e) {
        if (e.kind == E::MOVE && held && hand_done() && sweeps < 2 &&
            sim.now_ms > swept_at + 3000 && ++motions_held == 3) {
            sweep(sim.now_ms + 1, sim.pointer, -350);
            ++sweeps;
            swept_at = sim.now_ms;
            motions_held = 0;
        } else if (e.kind == E::RELEASE) {
            motions_held = 0;
        }
    };
    const PaintPlan plan = banded_plan();
    const Report r = run(plan);
    ASSERT_EQ(sweeps, 2) << "no stroke to take the mouse from\n" << r.text();
    EXPECT_EQ(r.ends, QStringList{"all"}) << r.text();
    EXPECT_GE(r.count(TAKEN_LINE), 2) << r.text();
    expect_plan_only(plan);
    // The run let go at once: the button is up before the hand's fifth motion, 20 ms on.
    for (std::size_t h = 0; h < sim.hand.size(); h += 10) {
        const std::int64_t from = sim.hand[h].t_ms;
        std::optional<std::int64_t> released;
        for (const auto& e : sim.events) {
            if (e.kind == E::RELEASE && e.t_ms >= from) {
                released = e.t_ms;
                break;
            }
        }
        ASSERT_TRUE(released);
        EXPECT_LT(*released, from + 20) << "held on while the hand moved";
    }
}

INSTANTIATE_TEST_SUITE_P(DragModes, HandMidStroke,
                         ::testing::Values(DragMode::LINES, DragMode::PAINTS),
                         [](const auto& info) {
                             return info.param == DragMode::LINES ? "Lines" : "Paints";
                         });

TEST_F(HandTest, NoNotchGoesWhereTheHandHasPutThePointer) {
    make(GameLayout{});
    // Twice, after a scroll's second notch, the hand sweeps the pointer onto the canvas and
    // lets it rest there.
    int notches = 0;
    int sweeps = 0;
    on_event = [&](const E& e) {
        if (e.kind == E::WHEEL && e.notches < 0 && hand_done() && sweeps < 2 && ++notches == 2) {
            sweep(sim.now_ms + 1, sim.pointer, -350, 5);
            ++sweeps;
            notches = -20;
        }
    };
    const PaintPlan plan = whole_list_plan();
    const Report r = run(plan);
    ASSERT_EQ(sweeps, 2) << r.text();
    EXPECT_EQ(r.ends, QStringList{"all"}) << r.text();
    EXPECT_GE(r.count(TAKEN_LINE), 2) << r.text();
    expect_plan_only(plan);
    EXPECT_EQ(model->canvas_wheel_notches(), 0);
    // From the hand's first motion on, no notch before the run has moved the pointer back.
    for (std::size_t h = 0; h < sim.hand.size(); h += 5) {
        bool back = false;
        for (const auto& e : sim.events) {
            if (e.t_ms < sim.hand[h].t_ms || e.kind == E::HAND) {
                continue;
            }
            back = back || e.kind == E::MOVE;
            EXPECT_FALSE(!back && e.kind == E::WHEEL) << "a notch at " << e.x << "," << e.y;
        }
    }
}

struct CornerCase {
    const char* name;
    bool mid_scroll;
};

class CornerMidAction : public HandTest, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(CornerMidAction, StopsTheRunBeforeTheNextStep) {
    GameLayout l;
    l.drag = DragMode::PAINTS;
    make(l);
    std::optional<std::int64_t> thrown;
    int count = 0;
    on_event = [&](const E& e) {
        const bool moment =
            GetParam().mid_scroll ? e.kind == E::WHEEL && e.notches < 0 : e.kind == E::MOVE && held;
        if (!thrown && moment && ++count == 2) {
            sim.hand.push_back({Hand::MOVE, sim.now_ms + 1, {0, 0}});
            thrown = sim.now_ms + 1;
        }
    };
    const Report r = run(GetParam().mid_scroll ? whole_list_plan() : banded_plan());
    ASSERT_TRUE(thrown) << r.text();
    ASSERT_EQ(r.ends.size(), 1);
    EXPECT_TRUE(r.ends[0].startsWith("failed: ")) << r.ends[0].toStdString();
    EXPECT_TRUE(r.ends[0].contains(QString::fromUtf8("角落"))) << r.ends[0].toStdString();
    // After the corner, nothing but the release of a button held.
    for (const auto& e : sim.events) {
        if (e.t_ms > *thrown) {
            EXPECT_NE(e.kind, E::WHEEL);
            EXPECT_NE(e.kind, E::PRESS);
            EXPECT_NE(e.kind, E::MOVE);
        }
    }
    EXPECT_FALSE(held) << "the button stayed down";
}

INSTANTIATE_TEST_SUITE_P(Corners, CornerMidAction,
                         ::testing::Values(CornerCase{"MidScroll", true},
                                           CornerCase{"MidStroke", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The shipped palette's first 70 colours in rows of 4: the last row holds 68 and 69 only.
KnownPalette seventy() {
    std::vector<PaletteColor> colors;
    for (int i = 0; i < 70; ++i) {
        colors.push_back({shipped().rgb[std::size_t(i)], shipped().name(i)});
    }
    return KnownPalette(colors, 4);
}

class PartialLastRow : public HandTest, public ::testing::WithParamInterface<int> {};

TEST_P(PartialLastRow, EveryPlannedCellOfTheLastRowsIsPainted) {
    GameLayout l;
    l.visible_rows = GetParam() + 0.1;
    make(l, seventy());
    PaintPlan plan;
    const int colours[] = {5, 30, 62, 66, 67, 68, 69};
    int k = 0;
    for (int r = 0; r < 24; r += 2) {
        for (int c = 0; c < 24; c += 3) {
            plan[colours[k++ % 7]].push_back({r, c});
        }
    }
    const Report r = run(plan);
    EXPECT_EQ(r.ends, QStringList{"all"}) << r.text();
    expect_plan_only(plan);
}

INSTANTIATE_TEST_SUITE_P(PanelRows, PartialLastRow, ::testing::Range(3, 10));

// An area drawn tightly round the canvas and the panel, on a game that draws a preview under
// the pointer: the pointer rests outside the area while the run reads the canvas, never on the
// frame or a cell, and the run ends complete.
TEST_F(HandTest, ATightAreaRestsThePointerOutsideIt) {
    GameLayout l;
    l.hover = HoverStyle::GHOST;
    make(l);
    const GameRect canvas = model->canvas_rect();
    const GameRect panel = model->panel_rect();
    const int x0 = std::min(canvas.x, panel.x) - 1, y0 = std::min(canvas.y, panel.y) - 1;
    const int x1 = std::max(canvas.x + canvas.w, panel.x + panel.w) + 1;
    const int y1 = std::max(canvas.y + canvas.h, panel.y + panel.h) + 1;
    roi = Region{sim.window_origin.x + x0, sim.window_origin.y + y0, x1 - x0, y1 - y0};
    const PaintPlan plan = banded_plan();
    const Report r = run(plan);
    EXPECT_EQ(r.ends, QStringList{"all"}) << r.text();
    expect_plan_only(plan);
    // Every move that no press follows is a rest or a look: none on the frame.
    const Region frame{sim.window_origin.x + canvas.x, sim.window_origin.y + canvas.y, canvas.w,
                       canvas.h};
    int rests_outside = 0;
    for (std::size_t i = 0; i + 1 < sim.events.size(); ++i) {
        const E& e = sim.events[i];
        if (e.kind != E::MOVE) {
            continue;
        }
        const bool on_frame =
            e.x >= frame.x && e.x < frame.x + frame.w && e.y >= frame.y &&
            e.y < frame.y + frame.h &&
            (e.x < frame.x + l.frame_px || e.x >= frame.x + frame.w - l.frame_px ||
             e.y < frame.y + l.frame_px || e.y >= frame.y + frame.h - l.frame_px);
        EXPECT_FALSE(on_frame) << "a move onto the frame at " << e.x << "," << e.y;
        rests_outside += region_contains(roi, e.x, e.y) ? 0 : 1;
    }
    EXPECT_GT(rests_outside, 0) << "the pointer never rested outside the area";
}

// The click test as run_controller makes it: a swatch chosen in the game, then one click at
// the area's centre, which paints that cell.
TEST_F(HandTest, TheClickTestsCellIsPaintedBackByTheNextRun) {
    make(GameLayout{});
    const ScreenPoint centre{roi.x + roi.w / 2, roi.y + roi.h / 2};
    std::optional<Cell> hit;
    {
        SimDesktop desktop(sim);
        const auto visible_swatch = [&]() -> ScreenPoint {
            // The list's first row: the second colour, not white.
            const GameLayout& g = model->layout();
            const int x = g.panel_x + g.panel_pad + g.swatch_px + g.swatch_gap + g.swatch_px / 2;
            const int y = g.panel_y + g.panel_pad + g.swatch_px / 2;
            return {sim.window_origin.x + x, sim.window_origin.y + y};
        };
        const ScreenPoint s = visible_swatch();
        desktop.click(s.x, s.y, 150);
        desktop.sleep_ms(200);
        desktop.click(centre.x, centre.y, 150);
        desktop.sleep_ms(300);
        for (int r = 0; r < 24 && !hit; ++r) {
            for (int c = 0; c < 24; ++c) {
                if (model->cell(r, c) != GameModel::UNPAINTED) {
                    hit = Cell{r, c};
                    break;
                }
            }
        }
    }
    ASSERT_TRUE(hit) << "the click test painted nothing";
    // A plan that leaves that cell white (跳过纯白格), round it a few colours.
    PaintPlan plan;
    for (int c = 0; c < 24; ++c) {
        plan[7].push_back({2, c});
        plan[9].push_back({21, c});
    }
    ASSERT_GT(hit->row, 2);
    ASSERT_LT(hit->row, 21);

    // Without the remembered cell the run cannot tell the test's dot from a picture's own.
    test_click = centre;
    const Report r = run(plan);
    EXPECT_EQ(r.ends, QStringList{"all"}) << r.text();
    EXPECT_TRUE(r.any_starts(QString::fromUtf8("点击测试点过的格子"))) << r.text();
    const int is = model->cell(hit->row, hit->col);
    EXPECT_TRUE(is == GameModel::UNPAINTED || is == palette->whitest_index()) << is;
    expect_plan_only(plan);
}

TEST_F(HandTest, ACellChangedOffThePlanThatCannotBePaintedBackIsNamed) {
    make(GameLayout{});
    // The cell was another colour when the run began; the game changes it during the run.
    PaintPlan plan;
    for (int c = 0; c < 24; ++c) {
        plan[7].push_back({2, c});
    }
    model->set_cell(12, 12, 20);
    bool changed = false;
    on_event = [&](const E& e) {
        if (!changed && e.kind == E::RELEASE && model->painted_cells() >= 3) {
            model->set_cell(12, 12, 40);
            changed = true;
        }
    };
    const Report r = run(plan);
    ASSERT_TRUE(changed);
    EXPECT_EQ(r.ends, QStringList{"partial 1"}) << r.text();
    EXPECT_TRUE(r.any_starts(STRAY_LINE)) << r.text();
}

}  // namespace
