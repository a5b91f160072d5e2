#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>

#include "core/run/list/list_navigator.h"
#include "core/run/pace/press_pace.h"
#include "core/run/paint_run.h"
#include "core/run/painter.h"
#include "core/screen/grid_locator.h"
#include "core/screen/palette_scanner.h"
#include "painter_support.h"
#include "sim_desktop.h"
#include "utils/sanitizer_annotations.h"

namespace {

// What a run reported, in arrival order, as the GUI thread sees it.
struct Report {
    QStringList logs;
    std::vector<std::array<int, 3>> cells;  // row, col, index per cell_done
    std::vector<std::array<int, 3>> kept;   // per cell_kept
    std::vector<std::pair<int, int>> undone;
    std::vector<std::pair<int, int>> progress;
    QStringList ends;   // "all", "partial N", "failed: msg", in order
    QStringList order;  // every signal's name

    std::optional<int> partial() const {
        if (ends.size() == 1 && ends[0].startsWith("partial ")) {
            return ends[0].mid(8).toInt();
        }
        return std::nullopt;
    }
    bool logged(const QString& text) const { return logs.contains(text); }
};

class PainterTest : public ::testing::Test {
  protected:
    GameLayout layout;
    std::unique_ptr<GameModel> model;
    SimDesktop::Shared sim;
    AppConfig cfg;
    Region roi;
    std::unique_ptr<PaintWorker> worker;
    DesktopFactory factory;              // the simulated desktop unless a test sets another
    std::optional<Region> pause_region;  // given to the worker before it starts
    int extra_off_plan = 0;              // paints off the plan allowed beyond off_plan_allowed()

    void SetUp() override {
        cfg.start_delay_s = 0;
        make_model();
    }

    void make_model() {
        model = std::make_unique<GameModel>(shipped(), layout);
        sim.model = model.get();
        sim.window_origin = {100, 50};
        roi = Region{100, 50, layout.window_w, layout.window_h};
    }

    // Runs the worker to its end and delivers its queued signals.
    Report run(const PaintPlan& plan, const KnownPalette& palette = shipped()) {
        Report r;
        QObject context;
        worker = std::make_unique<PaintWorker>(plan, palette, roi, cfg, nullptr,
                                               factory ? factory : SimDesktop::factory(sim));
        QObject::connect(worker.get(), &PaintWorker::log, &context, [&](const QString& t) {
            r.logs << t;
            r.order << "log";
        });
        QObject::connect(worker.get(), &PaintWorker::cell_done, &context,
                         [&](int row, int col, int idx) {
                             r.cells.push_back({row, col, idx});
                             r.order << "cell_done";
                         });
        QObject::connect(worker.get(), &PaintWorker::cell_kept, &context,
                         [&](int row, int col, int idx) {
                             r.kept.push_back({row, col, idx});
                         });
        QObject::connect(worker.get(), &PaintWorker::cell_undone, &context,
                         [&](int row, int col) { r.undone.emplace_back(row, col); });
        QObject::connect(worker.get(), &PaintWorker::progress, &context, [&](int d, int t) {
            r.progress.emplace_back(d, t);
            r.order << "progress";
        });
        QObject::connect(worker.get(), &PaintWorker::finished_all, &context, [&] {
            r.ends << "all";
            r.order << "end";
        });
        QObject::connect(worker.get(), &PaintWorker::finished_partial, &context, [&](int n) {
            r.ends << QStringLiteral("partial %1").arg(n);
            r.order << "end";
        });
        QObject::connect(worker.get(), &PaintWorker::failed, &context, [&](const QString& m) {
            r.ends << QStringLiteral("failed: ") + m;
            r.order << "end";
        });
        if (pause_region) {
            worker->set_pause_region(*pause_region);
        }
        worker->start();
        EXPECT_TRUE(worker->wait());         // ctest's time limit ends a run that hangs
        MORVANE_TSAN_ACQUIRE(worker.get());  // the run's end is ordered before what follows
        QCoreApplication::processEvents();
        EXPECT_EQ(r.ends.size(), 1) << r.ends.join(" | ").toStdString();
        EXPECT_EQ(r.order.count("end"), 1);
        if (!r.order.isEmpty()) {
            EXPECT_EQ(r.order.back(), "end");
        }
        return r;
    }

    // Every cell of the canvas takes index_of(row, col).
    template <typename F>
    static PaintPlan plan_of(F index_of) {
        PaintPlan plan;
        for (int r = 0; r < 24; ++r) {
            for (int c = 0; c < 24; ++c) {
                plan[index_of(r, c)].push_back({r, c});
            }
        }
        return plan;
    }

    // Notch counts of each scroll, in order: runs of wheel events in one direction.
    std::vector<int> scrolls(int direction) const {
        std::vector<int> out;
        bool in_run = false;
        for (const auto& e : sim.events) {
            if (e.kind == SimDesktop::Event::WHEEL && e.notches * direction > 0) {
                if (!in_run) {
                    out.push_back(0);
                }
                out.back() += 1;
                in_run = true;
            } else if (e.kind != SimDesktop::Event::SLEEP) {
                in_run = false;
            }
        }
        return out;
    }

    // The planned cells the game shows in their planned colour.
    int right_in_game(const PaintPlan& plan) const {
        int right = 0;
        for (const auto& [idx, cells] : plan) {
            for (const Cell& c : cells) {
                right += model->cell(c.row, c.col) == idx ? 1 : 0;
            }
        }
        return right;
    }

    // The events from index `from` on that move or press the pointer or turn the wheel.
    int input_events_from(std::size_t from) const {
        int n = 0;
        for (std::size_t i = from; i < sim.events.size(); ++i) {
            const auto k = sim.events[i].kind;
            n += k == SimDesktop::Event::MOVE || k == SimDesktop::Event::PRESS ||
                         k == SimDesktop::Event::RELEASE || k == SimDesktop::Event::WHEEL
                     ? 1
                     : 0;
        }
        return n;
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
            EXPECT_LE(model->off_plan_paints(), off_plan_allowed(*model) + extra_off_plan)
                << model->lost_swatch_presses() << " swatch presses lost";
        }
    }
};

QString canvas_line(int right, int total) {
    return QString::fromUtf8("画布核对：%1 / %2 格与计划一致").arg(right).arg(total);
}

TEST_F(PainterTest, FirstScreenColoursPaintInOneRoundInIndexThenRowOrder) {
    // Indices 2, 9 and 30 all sit in the list's first rows.
    const PaintPlan plan = plan_of([](int r, int c) {
        return (r + c) % 3 == 0 ? 30 : r < 12 ? 9 : 2;
    });
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"});
    expect_painted_as(plan);
    EXPECT_TRUE(scrolls(-1).empty()) << "no scroll down";
    EXPECT_TRUE(scrolls(+1).empty()) << "already at the top";
    EXPECT_TRUE(rep.logged(QString::fromUtf8("色板已回到顶部")));
    EXPECT_TRUE(rep.logged(QString::fromUtf8("落格计划：576 格 / 3 种颜色")));
    EXPECT_EQ(rep.logs.filter(QString::fromUtf8("轮：")).size(), 1);

    ASSERT_EQ(rep.cells.size(), 576u);
    std::vector<std::array<int, 3>> expected;
    for (const auto& [idx, cells] : plan) {
        for (const Cell& c : cells) {
            expected.push_back({c.row, c.col, idx});
        }
    }
    EXPECT_EQ(rep.cells, expected);
    ASSERT_EQ(rep.progress.size(), 576u);
    EXPECT_EQ(rep.progress.back(), std::make_pair(576, 576));
    // cell_done comes before its progress.
    EXPECT_EQ(rep.order.indexOf("cell_done"), rep.order.indexOf("progress") - 1);
}

TEST_F(PainterTest, PlanNeedingTheWholeListIsPaintedExactly) {
    const int n = shipped().size();
    const PaintPlan plan = plan_of([n](int r, int c) { return (r * 24 + c) * 7 % n; });
    ASSERT_EQ(int(plan.size()), n);
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
    expect_painted_as(plan);
    EXPECT_FALSE(scrolls(-1).empty());
    for (int s : scrolls(-1)) {
        EXPECT_EQ(s, cfg.scroll_step);
    }
}

TEST_F(PainterTest, WheelGoesFastOnlyOnceAFastScrollMovedTheListAsFar) {
    // The first scroll down goes at the settings' pause after each notch, the second at a
    // frame; a game that takes notches that fast gets every later scroll at a frame, one that
    // loses notches coming sooner than 30 ms apart gets the settings' pause again for good.
    struct Case {
        int min_notch_gap_ms;
        const char* logged;
        int later_pulse_ms;
    };
    const Case cases[] = {
        {0, "滚轮跟得上：之后每下滚轮间隔 17 ms", ListNavigator::FAST_PULSE_MS},
        {30, "⚠ 滚轮转快了色板少走了", cfg.scroll_pulse_ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.min_notch_gap_ms);
        layout.min_notch_gap_ms = c.min_notch_gap_ms;
        make_model();
        sim.events.clear();
        const PaintPlan plan = whole_list_plan();
        const Report rep = run(plan);
        ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
        expect_painted_as(plan);
        EXPECT_EQ(rep.logs.filter(QString::fromUtf8(c.logged)).size(), 1)
            << rep.logs.join("\n").toStdString();
        // The pause after each notch, scroll by scroll.
        std::vector<std::vector<std::int64_t>> pulses;
        std::optional<std::int64_t> last_wheel;
        for (const auto& e : sim.events) {
            if (e.kind == SimDesktop::Event::WHEEL) {
                if (!last_wheel) {
                    pulses.emplace_back();
                } else {
                    pulses.back().push_back(e.t_ms - *last_wheel);
                }
                last_wheel = e.t_ms;
            } else if (e.kind != SimDesktop::Event::SLEEP) {
                last_wheel.reset();
            }
        }
        ASSERT_GE(pulses.size(), 3u);
        for (std::int64_t p : pulses[0]) {
            EXPECT_EQ(p, cfg.scroll_pulse_ms);
        }
        for (std::int64_t p : pulses[1]) {
            EXPECT_EQ(p, ListNavigator::FAST_PULSE_MS);
        }
        for (std::size_t i = 2; i < pulses.size(); ++i) {
            for (std::int64_t p : pulses[i]) {
                EXPECT_EQ(p, c.later_pulse_ms) << "scroll " << i;
            }
        }
        // Only the trial scroll lost notches.
        EXPECT_EQ(model->lost_notches() > 0, c.min_notch_gap_ms > 0);
    }
}

TEST_F(PainterTest, ListLeftAtTheBottomIsBroughtBackToTheTopFirst) {
    model->set_scroll_px(model->max_scroll_px());
    const PaintPlan plan = plan_of([](int r, int) { return r % 4; });
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
    expect_painted_as(plan);
    EXPECT_FALSE(scrolls(+1).empty());
    for (int s : scrolls(+1)) {
        EXPECT_EQ(s, cfg.scroll_step);
    }
    EXPECT_TRUE(rep.logged(QString::fromUtf8("色板已回到顶部")));
    EXPECT_FALSE(rep.logged(QString::fromUtf8("⚠ 回滚多次仍未见色板首行，从当前位置继续")));
}

TEST_F(PainterTest, NoRecognisableSwatchScrollsFurtherEachRoundThenGivesUp) {
    // A palette the game does not show: nothing on screen matches it.
    const KnownPalette foreign({{Rgb{255, 0, 255}, "品"}, {Rgb{0, 255, 160}, "青"}}, 4);
    const auto lab = rgb_to_lab(shipped().rgb);
    for (const Rgb& c : foreign.rgb) {
        ASSERT_GT(nearest_color(rgb_to_lab(c), lab).distance, cfg.swatch_threshold);
    }
    const PaintPlan plan = plan_of([](int r, int) { return r % 2; });
    const Report rep = run(plan, foreign);
    EXPECT_EQ(rep.partial(), 576);
    EXPECT_EQ(scrolls(-1), (std::vector<int>{19, 23, 27, 31}));
    EXPECT_EQ(scrolls(+1).size(), std::size_t(ListNavigator::MAX_SCROLL_UP));
    EXPECT_TRUE(rep.logged(QString::fromUtf8("⚠ 回滚多次仍未见色板首行，从当前位置继续")));
    EXPECT_TRUE(rep.logged(QString::fromUtf8("连续多轮滚动无新增颜色，判定已到色板底部")));
    EXPECT_EQ(rep.logs.filter(QString::fromUtf8("轮：")).size(), 5);
    EXPECT_EQ(model->cell_clicks() + model->swatch_clicks() + model->missed_clicks(), 0);
}

TEST_F(PainterTest, RoundWithANewColourResetsTheScrollDistance) {
    layout.notch_px = 2;  // 15 notches move less than a row: some rounds show nothing new
    make_model();
    const int n = shipped().size();
    const PaintPlan plan = plan_of([n](int r, int c) { return (r * 24 + c) % n; });
    const Report rep = run(plan);
    // The first rounds: the first screen, then scrolls of 30 px that bring no whole new row
    // until the third, so the distance grows by the bonus twice and starts again after it.
    const std::vector<int> downs = scrolls(-1);
    const int step = cfg.scroll_step, bonus = PaintRun::STALE_BONUS;
    ASSERT_GE(downs.size(), 4u);
    EXPECT_EQ(std::vector<int>(downs.begin(), downs.begin() + 4),
              (std::vector<int>{step, step + bonus, step, step + bonus}))
        << ::testing::PrintToString(downs);
    const QStringList rounds = rep.logs.filter(QString::fromUtf8("轮："));
    ASSERT_GE(rounds.size(), 4);
    EXPECT_TRUE(rounds[1].contains(QString::fromUtf8("新增 0，")));
    EXPECT_FALSE(rounds[2].contains(QString::fromUtf8("新增 0，")));
    // So slow a list is not through by the last round: the run ends partly, saying so and
    // naming the colours it never showed.
    EXPECT_EQ(rounds.size(), PaintRun::MAX_ROUNDS);
    EXPECT_TRUE(rep.logged(QString::fromUtf8("⚠ 已达最大轮数 30，强制结束")));
    ASSERT_TRUE(rep.partial().has_value()) << rep.ends.join("|").toStdString();
    const QStringList unseen = rep.logs.filter(QString::fromUtf8("⚠ 色板中一直没有出现这些颜色"));
    ASSERT_EQ(unseen.size(), 1);
    EXPECT_TRUE(unseen[0].contains(QString::fromUtf8("共 %1 格").arg(*rep.partial())))
        << unseen[0].toStdString();
    EXPECT_TRUE(unseen[0].contains(
        QString::fromUtf8("「%1」").arg(QString::fromStdString(shipped().name(n - 1)))));
}

TEST_F(PainterTest, SeeingTheLastRowEndsTheRunAfterThatScreen) {
    // The worker's last colour is one the game does not offer there: its cells can never be
    // painted, yet the run ends once the list's last row has been on screen.
    std::vector<PaletteColor> colors;
    for (int i = 0; i < shipped().size(); ++i) {
        colors.push_back({shipped().rgb[i], shipped().names[i]});
    }
    colors.back() = {Rgb{255, 0, 255}, "不存在"};
    const KnownPalette extended(colors, 4);
    const int missing = extended.size() - 1;
    const int n = shipped().size() - 1;
    const PaintPlan plan =
        plan_of([=](int r, int c) { return r == 0 ? missing : (r * 24 + c) * 7 % n; });
    const Report rep = run(plan, extended);
    EXPECT_EQ(rep.partial(), 24);
    EXPECT_TRUE(rep.logged(QString::fromUtf8("已识别到色板最后一排颜色，本屏处理完毕即到底")));
    EXPECT_EQ(model->painted_cells(), 576 - 24);
    // The screen that showed the last row was painted and then nothing was scrolled.
    const auto rounds = rep.logs.filter(QString::fromUtf8("轮："));
    EXPECT_EQ(scrolls(-1).size() + 1, std::size_t(rounds.size()));
    // Only the last look follows that screen: the missing colour's row, counted as still to
    // paint (never pressed, so never painted wrong), and its colour named.
    const int at =
        int(rep.logs.indexOf(QString::fromUtf8("已识别到色板最后一排颜色，本屏处理完毕即到底")));
    EXPECT_EQ(rep.logs.mid(at + 1),
              (QStringList{QString::fromUtf8("画布核对：552 / 576 格与计划一致"),
                           QString::fromUtf8("还没画的格子：24 格"),
                           QString::fromUtf8(
                               "⚠ 色板中一直没有出现这些颜色（1 种，共 24 格）：「不存在」")}));
}

TEST_F(PainterTest, ColourNameWithAPlaceholderIsLoggedAsItIs) {
    std::vector<PaletteColor> colors;
    for (int i = 0; i < shipped().size(); ++i) {
        colors.push_back({shipped().rgb[i], i == 9 ? std::string("%1红") : shipped().names[i]});
    }
    const KnownPalette renamed(colors, 4);
    PaintPlan plan;
    for (int c = 0; c < 24; ++c) {
        plan[9].push_back({0, c});
    }
    const Report rep = run(plan, renamed);
    EXPECT_TRUE(rep.logged(QString::fromUtf8("选用「%1红」，填充 24 格")))
        << rep.logs.join("\n").toStdString();
}

TEST_F(PainterTest, StopDuringTheCountdownClicksNothing) {
    cfg.start_delay_s = 3;
    sim.on_event = [this](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::SLEEP && e.x == 1000) {
            worker->stop();
        }
    };
    const Report rep = run(plan_of([](int, int) { return 5; }));
    EXPECT_EQ(rep.partial(), 576);
    EXPECT_EQ(rep.logs.filter(QString::fromUtf8("秒后开始")),
              QStringList{QString::fromUtf8("3 秒后开始…请确保游戏窗口完整可见、未被遮挡")});
    for (const auto& e : sim.events) {
        EXPECT_NE(e.kind, SimDesktop::Event::PRESS);
        EXPECT_NE(e.kind, SimDesktop::Event::GRAB);
    }
}

TEST_F(PainterTest, PointerInACornerDuringTheCountdownStopsTheRunThere) {
    cfg.start_delay_s = 3;
    sim.on_event = [this](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::SLEEP && e.x == 1000) {
            sim.pointer = {0, 1079};
        }
    };
    const Report rep = run(plan_of([](int, int) { return 5; }));
    ASSERT_EQ(rep.ends.size(), 1);
    EXPECT_TRUE(rep.ends[0].startsWith(QString::fromUtf8("failed: 鼠标指针被甩到了屏幕角落")))
        << rep.ends[0].toStdString();
    // At the next second of the countdown, before the canvas is even looked for.
    EXPECT_EQ(rep.logs.filter(QString::fromUtf8("秒后开始")).size(), 1);
    EXPECT_EQ(input_events_from(0), 0);
    for (const auto& e : sim.events) {
        EXPECT_NE(e.kind, SimDesktop::Event::GRAB);
    }
}

TEST_F(PainterTest, CountdownCountsDownInWholeSeconds) {
    cfg.start_delay_s = 3;
    const Report rep = run(plan_of([](int, int) { return 5; }));
    EXPECT_EQ(rep.logs.filter(QString::fromUtf8("秒后开始")).size(), 3);
    EXPECT_TRUE(rep.logs.at(1).startsWith(QString::fromUtf8("3 秒后开始")));
    EXPECT_TRUE(rep.logs.at(3).startsWith(QString::fromUtf8("1 秒后开始")));
    // The first capture comes after three seconds of waiting.
    const auto grab = std::find_if(sim.events.begin(), sim.events.end(),
                                   [](const auto& e) { return e.kind == SimDesktop::Event::GRAB; });
    ASSERT_NE(grab, sim.events.end());
    EXPECT_EQ(grab->t_ms, 3000);
    EXPECT_EQ(rep.ends, QStringList{"all"});
}

TEST_F(PainterTest, NoDelayGoesStraightToTheCanvas) {
    cfg.start_delay_s = 0;
    const Report rep = run(plan_of([](int, int) { return 5; }));
    EXPECT_TRUE(rep.logs.filter(QString::fromUtf8("秒后开始")).isEmpty());
    ASSERT_FALSE(sim.events.empty());
    EXPECT_EQ(sim.events.front().kind, SimDesktop::Event::GRAB);
    EXPECT_EQ(sim.events.front().t_ms, 0);
    EXPECT_TRUE(rep.logs.at(1).startsWith(QString::fromUtf8("画布定位完成：格子 ")));
}

TEST_F(PainterTest, StopMidColourFinishesTheClickAndDoesNothingMore) {
    cfg.strokes = "never";  // what a click does; strokes: test_painter_strokes
    std::size_t stop_at = 0;
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::RELEASE && model->cell_clicks() == 5 && stop_at == 0) {
            worker->stop();
            stop_at = sim.events.size();
        }
    };
    const Report rep = run(plan_of([](int r, int) { return r < 12 ? 3 : 4; }));
    EXPECT_EQ(rep.partial(), 576 - 5);
    EXPECT_EQ(model->painted_cells(), 5);
    ASSERT_GT(stop_at, 0u);
    // After the stop: the wait after the click and one look at the canvas, no input.
    int looks = 0;
    for (std::size_t i = stop_at; i < sim.events.size(); ++i) {
        const auto kind = sim.events[i].kind;
        EXPECT_TRUE(kind == SimDesktop::Event::SLEEP || kind == SimDesktop::Event::GRAB)
            << "action after the stop";
        looks += kind == SimDesktop::Event::GRAB;
    }
    EXPECT_EQ(looks, 1);
    EXPECT_EQ(rep.cells.size(), 5u);
    EXPECT_TRUE(rep.logged(canvas_line(5, 576)));
    // The cells not reached are counted as still to paint, not listed as wrong.
    EXPECT_TRUE(rep.logged(QString::fromUtf8("还没画的格子：571 格")))
        << rep.logs.join("\n").toStdString();
    EXPECT_TRUE(rep.logs.filter(QString::fromUtf8("与计划不符的格子")).isEmpty())
        << rep.logs.join("\n").toStdString();
    EXPECT_TRUE(rep.logged(QString::fromUtf8(
        "已按要求停止：再次点击「④ 开始填充」会从画布现状接着画，只补还没画好的格子")));
}

TEST_F(PainterTest, StopEndsWithTheCanvasCountedNotTheClicks) {
    cfg.strokes = "never";  // what a click does; strokes: test_painter_strokes
    // Every third cell press is lost; the stop comes before the colour's check.
    layout.lose_every_nth_cell_press = 3;
    make_model();
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::RELEASE && model->cell_clicks() == 5) {
            worker->stop();
        }
    };
    const Report rep = run(plan_of([](int r, int) { return r < 12 ? 3 : 4; }));
    ASSERT_EQ(model->painted_cells(), 4);
    EXPECT_EQ(rep.partial(), 576 - 4);
    EXPECT_EQ(rep.progress.back(), std::make_pair(4, 576));
    EXPECT_EQ(rep.undone.size(), 1u);
    EXPECT_TRUE(rep.logged(canvas_line(4, 576)));
    // The lost press is a cell painted wrong; the cells not reached are still to paint.
    EXPECT_TRUE(rep.logged(QString::fromUtf8("⚠ 与计划不符的格子：第 1 行第 3 列")))
        << rep.logs.join("\n").toStdString();
    EXPECT_TRUE(rep.logged(QString::fromUtf8("还没画的格子：571 格")));
}

TEST_F(PainterTest, StopDuringARepairPassReportsTheCanvasAsItIsThen) {
    // Once the first pass is done, three cells are wiped before the last look; the stop comes
    // after the repair pass has painted one of them.
    const PaintPlan plan = whole_list_plan();
    bool wiped = false;
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (!wiped && e.kind == SimDesktop::Event::GRAB && model->cell_clicks() == 576) {
            model->set_cell(20, 1, GameModel::UNPAINTED);
            model->set_cell(20, 2, GameModel::UNPAINTED);
            model->set_cell(20, 3, GameModel::UNPAINTED);
            wiped = true;
        }
        if (e.kind == SimDesktop::Event::RELEASE && model->cell_clicks() == 577) {
            worker->stop();
        }
    };
    const Report rep = run(plan);
    ASSERT_TRUE(wiped);
    ASSERT_TRUE(
        rep.logged(QString::fromUtf8("画布上还有 3 格与计划不符，回到色板顶部补画（第 1 遍）")));
    EXPECT_EQ(rep.partial(), 2);
    const QStringList looks = rep.logs.filter(QString::fromUtf8("画布核对："));
    EXPECT_EQ(looks, QStringList{canvas_line(574, 576)});
    EXPECT_EQ(rep.progress.back(), std::make_pair(574, 576));
}

TEST_F(PainterTest, AnErrorEndsWithTheCanvasCounted) {
    // Every third cell press is lost and the user throws the pointer into a corner before the
    // colour is checked: the last progress is what the canvas shows.
    layout.lose_every_nth_cell_press = 3;
    make_model();
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::RELEASE && model->cell_clicks() == 5) {
            sim.pointer = {0, 0};
        }
    };
    const Report rep = run(plan_of([](int r, int) { return r < 12 ? 3 : 4; }));
    ASSERT_EQ(rep.ends.size(), 1);
    EXPECT_TRUE(rep.ends[0].startsWith(QString::fromUtf8("failed: 鼠标指针被甩到了屏幕角落")));
    ASSERT_EQ(model->painted_cells(), 4);
    EXPECT_EQ(rep.progress.back(), std::make_pair(4, 576));
}

TEST_F(PainterTest, EmptyPlanFailsBeforeAnything) {
    cfg.start_delay_s = 3;
    // Not even a desktop is made: one that cannot be made does not hide the plan's message.
    bool made = false;
    factory = [&]() -> std::unique_ptr<Desktop> {
        made = true;
        throw std::runtime_error("截图失败：没有显示器");
    };
    const Report rep = run(PaintPlan{});
    EXPECT_EQ(rep.ends,
              QStringList{QString::fromUtf8("failed: 落格计划为空（可能所有格子都被跳过了）")});
    EXPECT_FALSE(made);
    EXPECT_TRUE(sim.events.empty());
}

TEST_F(PainterTest, AreaWithoutTheCanvasFails) {
    // Only the palette side of the window.
    const GameRect panel = model->panel_rect();
    roi = Region{100 + panel.x - 20, 50 + panel.y - 20, panel.w + 40, panel.h + 40};
    const Report rep = run(plan_of([](int, int) { return 5; }));
    EXPECT_EQ(rep.ends, QStringList{QString::fromUtf8(
                            "failed: 未能在框选区域内找到 24×24 画布，请调整框选范围后重试")});
    EXPECT_EQ(model->cell_clicks() + model->swatch_clicks() + model->missed_clicks(), 0);
}

TEST_F(PainterTest, ErrorsMidRunEndAsFailedWithTheirText) {
    struct Case {
        const char* what;
        std::function<void(SimDesktop::Shared&, const SimDesktop::Event&)> inject;
        std::string message;
    };
    int grabs = 0;
    const Case cases[] = {
        {"capture",
         [&](SimDesktop::Shared&, const SimDesktop::Event& e) {
             if (e.kind == SimDesktop::Event::GRAB && ++grabs == 3) {
                 throw std::runtime_error("截图失败：测试");
             }
         },
         "截图失败：测试"},
        {"fail-safe",
         [](SimDesktop::Shared& s, const SimDesktop::Event& e) {
             if (e.kind == SimDesktop::Event::RELEASE) {
                 s.pointer = {0, 0};  // thrown into the top-left corner
             }
         },
         "鼠标指针被甩到了屏幕角落 (0, 0)，已紧急停止本次运行。把鼠标移离角落后可以重新开始。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_model();
        sim.events.clear();
        sim.pointer = {960, 540};
        sim.on_event = [&](const SimDesktop::Event& e) { c.inject(sim, e); };
        const Report rep = run(plan_of([](int r, int) { return r % 3; }));
        ASSERT_EQ(rep.ends.size(), 1);
        EXPECT_TRUE(rep.ends[0].startsWith("failed: ")) << rep.ends[0].toStdString();
        EXPECT_EQ(rep.ends[0].mid(8).toStdString(), c.message);
        EXPECT_LE(model->painted_cells(), 1);
        // The button was let go of after the refused release.
        const auto presses = std::count_if(sim.events.begin(), sim.events.end(), [](const auto& e) {
            return e.kind == SimDesktop::Event::PRESS;
        });
        const auto releases =
            std::count_if(sim.events.begin(), sim.events.end(),
                          [](const auto& e) { return e.kind == SimDesktop::Event::RELEASE; });
        EXPECT_EQ(presses, releases);
    }
}

// A RunReport that keeps what it is told, for a run made without a worker.
struct RecordingReport final : RunReport {
    QStringList logs;
    std::vector<std::pair<int, int>> counts;  // per progress
    int cells_done = 0;
    QStringList ends;

    void log(const QString& text) override { logs << text; }
    void progress(int done, int total) override { counts.emplace_back(done, total); }
    void cell_done(int, int, int) override { ++cells_done; }
    void cell_kept(int, int, int) override {}
    void cell_undone(int, int) override {}
    void finished_all() override { ends << "all"; }
    void finished_partial(int remaining) override {
        ends << QStringLiteral("partial %1").arg(remaining);
    }
    void failed(const QString& message) override { ends << QStringLiteral("failed: ") + message; }
};

TEST_F(PainterTest, RunNeedsNoWorkerItsInputsAReportAndAToken) {
    // On the test's own thread: no QThread, no signals.
    const PaintPlan plan = plan_of([](int r, int c) { return (r + c) % 2 == 0 ? 9 : 30; });
    const RunInputs in{plan, shipped(), roi, cfg};
    RecordingReport report;
    RunToken token;
    SimDesktop desktop(sim);
    PaintRun(in, report, token, desktop).execute();
    ASSERT_EQ(report.ends, QStringList{"all"}) << report.logs.join("\n").toStdString();
    expect_painted_as(plan);
    EXPECT_EQ(report.cells_done, 576);
    EXPECT_EQ(report.counts.back(), std::make_pair(576, 576));

    // A token stopped before the run begins: nothing is pressed, every cell is left.
    make_model();
    sim.events.clear();
    RecordingReport stopped;
    RunToken stop;
    stop.stop();
    PaintRun(in, stopped, stop, desktop).execute();
    EXPECT_EQ(stopped.ends, QStringList{"partial 576"});
    EXPECT_EQ(input_events_from(0), 0);
    EXPECT_EQ(stopped.counts, (std::vector<std::pair<int, int>>{{0, 576}}));
}

TEST_F(PainterTest, ListNavigatorBringsTheListBackToTheTopAndNoFurther) {
    // The navigator alone, on a list left at its bottom, with a host that scans the area.
    struct Host final : ListNavigator::Host {
        Desktop& d;
        PaletteScanner& scanner;
        const Region roi;
        QStringList logs;
        Host(Desktop& d_, PaletteScanner& s_, Region r) : d(d_), scanner(s_), roi(r) {}
        bool stopped() const override { return false; }
        void log(const QString& text) override { logs << text; }
        VisibleSwatches scan() override { return scanner.scan(d.grab(roi)); }
        VisibleSwatches scan_round() override { return scan(); }
        void look_wheel(SwatchPoint&) override {}
        bool pointer_moved_by_hand() override { return false; }
    };
    model->set_scroll_px(model->max_scroll_px());
    const RunInputs in{PaintPlan{}, shipped(), roi, cfg};
    SimDesktop desktop(sim);
    PaletteScanner scanner(shipped(), roi, cfg.swatch_threshold);
    const PressPace pace(cfg);
    Host host(desktop, scanner, roi);
    ListNavigator nav(host, desktop, scanner, pace, in);
    nav.back_to_top();
    EXPECT_EQ(host.logs.back(), QString::fromUtf8("色板已回到顶部"));
    EXPECT_EQ(model->target_scroll_px(), 0);
    EXPECT_TRUE(nav.has_moved());
    const auto up = scrolls(+1);
    ASSERT_FALSE(up.empty());
    EXPECT_LT(up.size(), std::size_t(ListNavigator::MAX_SCROLL_UP));
    EXPECT_TRUE(scrolls(-1).empty());
    EXPECT_EQ(model->canvas_wheel_notches(), 0);
}

TEST(PaintPlan, RowMajorPerColourWithOptionalSkip) {
    MatchResult m{24, std::vector<std::int64_t>(576, 7), std::vector<double>(576, 0.0)};
    for (int i = 0; i < 100; ++i) {
        m.indices[i * 5] = 0;  // 100 white cells
    }
    m.indices[575] = 3;
    const PaintPlan all = build_paint_plan(m, std::nullopt);
    EXPECT_EQ(plan_cell_count(all), 576);
    const PaintPlan skipped = build_paint_plan(m, 0);
    EXPECT_EQ(plan_cell_count(skipped), 476);
    EXPECT_EQ(skipped.count(0), 0u);
    EXPECT_EQ(skipped.at(3), (std::vector<Cell>{{23, 23}}));
    const auto& sevens = skipped.at(7);
    EXPECT_TRUE(std::is_sorted(sevens.begin(), sevens.end()));
    EXPECT_EQ(sevens.front(), (Cell{0, 1}));
}

// ---- a run that sees its own work ----

TEST_F(PainterTest, LateSelectionIsNoticedAndTheWaitAfterASwatchDoubled) {
    // The fixed pace keeps its own rule for a game that applies colours late: twice the wait
    // after a swatch once two colours came out late.
    layout.select_latency_ms = 250;
    make_model();
    cfg.adaptive_pace = false;
    const Report rep = run(whole_list_plan());
    ASSERT_EQ(rep.ends, QStringList{"all"});
    const QStringList slow = rep.logs.filter(QString::fromUtf8("⚠ 游戏选色较慢"));
    ASSERT_FALSE(slow.isEmpty()) << rep.logs.join("\n").toStdString();
    // Each line names a wait twice the one before, the first twice the settings' wait.
    int wait = cfg.swatch_click_settle_ms;
    for (const QString& line : slow) {
        const int now = line.section(QString::fromUtf8("等待 "), 1).section(' ', 0, 0).toInt();
        EXPECT_EQ(now, 2 * wait) << line.toStdString();
        wait = now;
    }
    // Once the wait covers the game's latency, every swatch press takes before the cell after
    // it: no cell comes out in the colour chosen before (past the retry of the colour that
    // made the wait longer, logged after it).
    const int last = int(rep.logs.lastIndexOf(slow.back()));
    EXPECT_TRUE(rep.logs.mid(last + 2).filter(QString::fromUtf8("没画上，重选颜色补点")).isEmpty())
        << rep.logs.mid(last).join("\n").toStdString();
    EXPECT_LE(rep.undone.size(), 4u) << "retries before the wait was doubled";
}

TEST_F(PainterTest, LateSelectionLengthensALearntWaitAfterASwatchAtOnce) {
    layout.select_latency_ms = 250;
    make_model();
    const Report rep = run(whole_list_plan());
    ASSERT_EQ(rep.ends, QStringList{"all"});
    const QStringList slow = rep.logs.filter(QString::fromUtf8("⚠ 游戏选色较慢"));
    const QStringList retries = rep.logs.filter(QString::fromUtf8("没画上，重选颜色补点"));
    ASSERT_FALSE(slow.isEmpty()) << rep.logs.join("\n").toStdString();
    // Every late colour slows the run at once (the wait after a swatch; all waits when the
    // colour chosen before reads as the blank canvas): a retry each, then no more. The first
    // colour's late cell has no colour before it to be told by: a retry without a slow-down.
    const QStringList slower = rep.logs.filter(QString::fromUtf8("⚠ 有点击游戏没接住，放慢点击"));
    EXPECT_GE(retries.size(), slow.size() + slower.size()) << rep.logs.join("\n").toStdString();
    EXPECT_LE(retries.size(), 4);
    const int last = int(rep.logs.lastIndexOf(slow.back()));
    EXPECT_TRUE(rep.logs.mid(last + 2).filter(QString::fromUtf8("没画上，重选颜色补点")).isEmpty())
        << rep.logs.mid(last).join("\n").toStdString();
}

TEST_F(PainterTest, ListThatIgnoresTheWheelEndsTheRunWithItsOwnMessage) {
    sim.wheel_ignored = true;
    const Report rep = run(whole_list_plan());
    ASSERT_EQ(rep.ends.size(), 1);
    EXPECT_TRUE(rep.ends[0].startsWith(QString::fromUtf8("failed: 色板列表不随滚轮移动")))
        << rep.ends[0].toStdString();
    EXPECT_FALSE(rep.logged(QString::fromUtf8("连续多轮滚动无新增颜色，判定已到色板底部")));
    EXPECT_FALSE(rep.logged(QString::fromUtf8("已识别到色板最后一排颜色，本屏处理完毕即到底")));
    // The first screen was painted, then one scroll at the usual point and one over the
    // panel's centre.
    EXPECT_GT(model->painted_cells(), 0);
    EXPECT_EQ(scrolls(-1), (std::vector<int>{cfg.scroll_step, cfg.scroll_step}));
}

TEST_F(PainterTest, CellPaintedOverIsRepaintedAfterTheLastLook) {
    // Once the first colour is checked, something (the user, the game) paints over one of its
    // cells.
    const PaintPlan plan = whole_list_plan();
    const auto& [first_idx, first_cells] = *plan.begin();
    const Cell victim = first_cells.front();
    bool done_it = false;
    sim.on_event = [&, first_idx = first_idx](const SimDesktop::Event& e) {
        if (!done_it && e.kind == SimDesktop::Event::GRAB && model->cell_clicks() > 100) {
            model->set_cell(victim.row, victim.col, (first_idx + 1) % shipped().size());
            done_it = true;
        }
    };
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
    expect_painted_as(plan);
    EXPECT_TRUE(
        rep.logged(QString::fromUtf8("画布上还有 1 格与计划不符，回到色板顶部补画（第 1 遍）")));
    EXPECT_EQ(rep.undone, (std::vector<std::pair<int, int>>{{victim.row, victim.col}}));
}

TEST_F(PainterTest, StoppedRunResumedPaintsOnlyWhatIsMissing) {
    const PaintPlan plan = whole_list_plan();
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::RELEASE && model->cell_clicks() == 300) {
            worker->stop();
        }
    };
    const Report first = run(plan);
    ASSERT_EQ(first.partial(), 276);
    sim.on_event = nullptr;
    const int clicks_before = model->cell_clicks();
    const Report second = run(plan);
    ASSERT_EQ(second.ends, QStringList{"all"});
    expect_painted_as(plan);
    EXPECT_TRUE(second.logged(QString::fromUtf8("画布上已有 300 格与计划一致，不再点击")));
    EXPECT_EQ(model->cell_clicks() - clicks_before, 276);
    EXPECT_EQ(second.kept.size(), 300u);
    EXPECT_EQ(second.progress.front(), std::make_pair(300, 576));
}

TEST_F(PainterTest, SecondRunOfAFinishedPictureEndsAtOnce) {
    const PaintPlan plan = whole_list_plan();
    ASSERT_EQ(run(plan).ends, QStringList{"all"});
    sim.events.clear();
    const std::int64_t t0 = sim.now_ms;
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"});
    EXPECT_TRUE(rep.logged(QString::fromUtf8("画布上已有 576 格与计划一致，不再点击")));
    EXPECT_TRUE(rep.logged(canvas_line(576, 576)));
    EXPECT_TRUE(rep.cells.empty());
    // Looks, and at most the pointer moved off the canvas it rested on: no press, no wheel.
    int waited = 0;
    for (const auto& e : sim.events) {
        EXPECT_TRUE(e.kind == SimDesktop::Event::GRAB || e.kind == SimDesktop::Event::MOVE ||
                    e.kind == SimDesktop::Event::SLEEP)
            << "only looks, no press or wheel";
        waited += e.kind == SimDesktop::Event::SLEEP ? e.x : 0;
    }
    // A move's own input pause and a frame for the game to redraw.
    EXPECT_LE(sim.now_ms - t0, INPUT_PAUSE_MS + PressPace::FRAME_MS);
    EXPECT_EQ(sim.now_ms - t0, waited);
}

TEST_F(PainterTest, WhiteCellsPlannedOnPurposeAreClickedEvenOnABlankCanvas) {
    const int white = shipped().whitest_index();
    const PaintPlan plan = plan_of([&](int r, int) { return r < 2 ? white : 9; });
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"});
    EXPECT_FALSE(rep.logged(QString::fromUtf8("画布上已有 48 格与计划一致，不再点击")));
    EXPECT_EQ(model->cell(0, 0), white);
    EXPECT_EQ(model->cell_clicks(), 576);
}

struct FaultCase {
    const char* name;
    std::function<void(GameLayout&)> fault;
    bool whole_window_short_panel = false;
    // Paints off the plan the fault costs beyond a lost swatch press's two.
    int off_plan = 0;
    // A fault of the run this case shows in clicks on a plan of regions and that is still to
    // mend: that case is skipped, saying so.
    const char* unmended_on_regions = nullptr;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

const FaultCase FAULTS[] = {
    {"None", [](GameLayout&) {}},
    {"LostCanvasPresses", [](GameLayout& l) { l.lose_every_nth_cell_press = 40; }},
    {"LostSwatchPresses", [](GameLayout& l) { l.lose_every_nth_swatch_press = 10; }},
    // A swatch applied late looks lost until the run has seen a colour come late: the first
    // time, two cells in the colour before.
    {"LateSelection", [](GameLayout& l) { l.select_latency_ms = 250; }, false, 2},
    {"RingRoundTheSelectedSwatch", [](GameLayout& l) { l.selected_ring = true; }},
    {"ShortPanelInTheWholeWindow", [](GameLayout& l) { l = GameLayout::short_panel(); }, true}};

class PainterFaults : public PainterTest, public ::testing::WithParamInterface<FaultCase> {
  protected:
    // A run of `plan` on a game with fault `c` whose drags do as `drag` says ends with every
    // planned cell right, few off the plan, and the end, the log and the bar agree.
    void paints_through(const FaultCase& c, DragMode drag, const PaintPlan& plan) {
        c.fault(layout);
        extra_off_plan = c.off_plan;
        layout.drag = drag;
        make_model();
        model->set_plan(model_plan(plan));
        const Report rep = run(plan);
        ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
        expect_painted_as(plan);
        EXPECT_TRUE(rep.logged(canvas_line(576, 576)));
        EXPECT_EQ(rep.progress.back(), std::make_pair(576, 576));
        // The bar never shows more than the canvas: every cell a check found wrong was taken
        // back before it was pressed again.
        std::map<std::pair<int, int>, int> shown;
        for (const auto& cell : rep.cells) {
            ++shown[{cell[0], cell[1]}];
        }
        int repeats = 0;
        for (const auto& [cell, clicks] : shown) {
            repeats += clicks - 1;
        }
        EXPECT_EQ(repeats, int(rep.undone.size()));
        if (drag == DragMode::NONE) {
            EXPECT_EQ(model->cell_clicks(), int(rep.cells.size()));
        } else {
            EXPECT_GT(model->drag_strokes(), 20) << "the regions went in strokes";
        }
    }
};

TEST_P(PainterFaults, EveryPlannedCellEndsRightAndTheEndSaysSo) {
    paints_through(GetParam(), DragMode::NONE, whole_list_plan());
}

// Clicks on a plan of regions, strokes off: a colour's many cells give the pace its first
// steps before the next swatch press is judged.
TEST_P(PainterFaults, EveryPlannedCellEndsRightInClicksOnRegions) {
    if (GetParam().unmended_on_regions != nullptr) {
        GTEST_SKIP() << GetParam().unmended_on_regions;
    }
    cfg.strokes = "never";
    paints_through(GetParam(), DragMode::NONE, regions_plan());
}

INSTANTIATE_TEST_SUITE_P(Faults, PainterFaults, ::testing::ValuesIn(FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

// The same faults where the game paints along a drag, on a plan of regions the run paints in
// strokes.
class PainterFaultsInStrokes : public PainterFaults {};

TEST_P(PainterFaultsInStrokes, EveryPlannedCellEndsRightAndTheEndSaysSo) {
    paints_through(GetParam(), DragMode::PAINTS, regions_plan());
}

TEST_P(PainterFaultsInStrokes, EveryPlannedCellEndsRightWhereTheGameDrawsLines) {
    paints_through(GetParam(), DragMode::LINES, regions_plan());
}

INSTANTIATE_TEST_SUITE_P(Faults, PainterFaultsInStrokes, ::testing::ValuesIn(FAULTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PainterTest, CanvasPaintedWithAnotherPictureEndsAsThePlanSays) {
    // Every cell already painted, from another picture: the cells the plan gives another
    // colour are painted over, where a fade starts from the old colour, not the blank canvas.
    const PaintPlan old_picture = regions_plan();
    const PaintPlan plan = whole_list_plan();
    int already_right = 0;
    for (const auto& [idx, cells] : old_picture) {
        for (const Cell& c : cells) {
            already_right += plan.count(idx) != 0 &&
                             std::count(plan.at(idx).begin(), plan.at(idx).end(), c) != 0;
        }
    }
    ASSERT_GT(already_right, 0);
    for (const int fade_ms : {0, 120}) {
        for (const DragMode drag : {DragMode::NONE, DragMode::PAINTS}) {
            SCOPED_TRACE(std::to_string(fade_ms) + " ms fade, " +
                         (drag == DragMode::NONE ? "clicks" : "strokes"));
            layout = GameLayout{};
            layout.fill_anim_ms = fade_ms;
            layout.drag = drag;
            sim = SimDesktop::Shared{};
            make_model();
            for (const auto& [idx, cells] : old_picture) {
                for (const Cell& c : cells) {
                    model->set_cell(c.row, c.col, idx);
                }
            }
            model->set_plan(model_plan(plan));
            const Report rep = run(plan);
            ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
            expect_painted_as(plan);
            EXPECT_TRUE(rep.logged(canvas_line(576, 576)));
            EXPECT_TRUE(rep.logged(
                QString::fromUtf8("画布上已有 %1 格与计划一致，不再点击").arg(already_right)))
                << rep.logs.join("\n").toStdString();
            EXPECT_EQ(model->stray_presses(), 0);
        }
    }
}

TEST_F(PainterTest, ShortPanelIsScrolledOverItselfNotBelowIt) {
    layout = GameLayout::short_panel();
    make_model();
    const PaintPlan plan = whole_list_plan();
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
    expect_painted_as(plan);
    const GameRect viewport = model->list_viewport();
    for (const auto& e : sim.events) {
        if (e.kind == SimDesktop::Event::WHEEL) {
            ASSERT_TRUE(viewport.contains(e.x - sim.window_origin.x, e.y - sim.window_origin.y))
                << e.x << "," << e.y;
        }
    }
}

TEST_F(PainterTest, CellTheGameNeverTakesEndsThePartialRunNamed) {
    layout.dead_cells = {{5, 17}};
    make_model();
    const PaintPlan plan = whole_list_plan();
    const Report rep = run(plan);
    EXPECT_EQ(rep.partial(), 1);
    EXPECT_TRUE(rep.logged(canvas_line(575, 576)));
    EXPECT_TRUE(rep.logged(QString::fromUtf8("⚠ 与计划不符的格子：第 6 行第 18 列")))
        << rep.logs.join("\n").toStdString();
    EXPECT_TRUE(
        rep.logged(QString::fromUtf8("⚠ 这些格子点了多次，游戏仍没有画上：第 6 行第 18 列")))
        << rep.logs.join("\n").toStdString();
    EXPECT_EQ(rep.logs.filter(QString::fromUtf8("回到色板顶部补画")).size(), 2);
    EXPECT_EQ(model->cell(5, 17), GameModel::UNPAINTED);
    EXPECT_EQ(rep.progress.back(), std::make_pair(575, 576));
}

// ---- every press looked at, a pace the game confirms ----

struct DesktopFault {
    const char* name;
    std::function<void(GameLayout&)> fault;
    const char* logged;  // a line the run must log about it, by its start
    // The same where the run paints in strokes; none where it may be done before it looks.
    const char* logged_in_strokes = nullptr;
    // A fault of the run this case shows in strokes and that is still to mend: the case is
    // skipped, saying so.
    const char* unmended_in_strokes = nullptr;
};

void PrintTo(const DesktopFault& c, std::ostream* os) {
    *os << c.name;
}

class PainterDesktopFaults : public PainterTest,
                             public ::testing::WithParamInterface<DesktopFault> {
  protected:
    void paints_through(const DesktopFault& c, DragMode drag, const PaintPlan& plan,
                        const char* logged) {
        c.fault(layout);
        layout.drag = drag;
        make_model();
        // A game area with room round the window, so that a moved window stays inside it.
        roi = Region{60, 20, layout.window_w + 100, layout.window_h + 70};
        model->set_plan(model_plan(plan));
        const Report rep = run(plan);
        ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
        expect_painted_as(plan);
        EXPECT_TRUE(rep.logged(canvas_line(576, 576)));
        EXPECT_EQ(model->stray_presses(), 0) << "presses outside the canvas and the panel";
        EXPECT_EQ(sim.presses_off_window, 0);
        EXPECT_LE(model->cover_presses(), 1) << "presses into the covering window";
        EXPECT_LE(model->off_plan_paints_after_move(), 1) << "cells painted at the old place";
        if (logged != nullptr) {
            EXPECT_FALSE(rep.logs.filter(QString::fromUtf8(logged)).isEmpty())
                << rep.logs.join("\n").toStdString();
        }
        if (drag != DragMode::NONE) {
            EXPECT_GT(model->drag_strokes(), 20) << "the regions went in strokes";
        }
    }
};

TEST_P(PainterDesktopFaults, EveryPlannedCellRightNoPressIntoWhatIsNotTheGame) {
    paints_through(GetParam(), DragMode::NONE, whole_list_plan(), GetParam().logged);
}

TEST_P(PainterDesktopFaults, InStrokesEveryPlannedCellRightNoPressIntoWhatIsNotTheGame) {
    if (GetParam().unmended_in_strokes != nullptr) {
        GTEST_SKIP() << GetParam().unmended_in_strokes;
    }
    for (const DragMode drag : {DragMode::PAINTS, DragMode::LINES}) {
        SCOPED_TRACE(drag == DragMode::PAINTS ? "paints" : "lines");
        layout = GameLayout{};
        sim = SimDesktop::Shared{};
        paints_through(GetParam(), drag, regions_plan(), GetParam().logged_in_strokes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PainterDesktopFaults,
    ::testing::Values(
        DesktopFault{"WindowMovedAfter200Cells",
                     [](GameLayout& l) {
                         l.move_after_paints = 200;
                         l.move_dx = 40;
                         l.move_dy = 20;
                     },
                     "⚠ 游戏画面移动了 (40, 20) 像素", "⚠ 游戏画面移动了 (40, 20) 像素"},
        DesktopFault{"WindowMovedUpAndLeft",
                     [](GameLayout& l) {
                         l.move_after_paints = 90;
                         l.move_dx = -35;
                         l.move_dy = -15;
                     },
                     "⚠ 游戏画面移动了 (-35, -15) 像素", "⚠ 游戏画面移动了 (-35, -15) 像素"},
        DesktopFault{"CanvasCoveredFor4s",
                     [](GameLayout& l) {
                         l.cover_after_paints = 100;
                         l.cover_ms = 4000;
                         l.cover_place = CoverPlace::CANVAS;
                     },
                     "⚠ 画布被遮挡", "⚠ 画布被遮挡"},
        DesktopFault{"PanelCoveredFor4s",
                     [](GameLayout& l) {
                         l.cover_after_paints = 100;
                         l.cover_ms = 4000;
                         l.cover_place = CoverPlace::PANEL;
                     },
                     "⚠ 色板被遮挡"},
        DesktopFault{"PressMustBeHeld60ms", [](GameLayout& l) { l.min_press_ms = 60; },
                     "⚠ 一连几次点击都没有生效，按住时间加长到", "✓ 游戏支持拖动涂色"},
        DesktopFault{"OneFrameDownOneFrameUp",
                     [](GameLayout& l) {
                         l.min_press_ms = 17;
                         l.min_release_ms = 17;
                     },
                     "游戏跟得上，点快一些", "拖动跟得上，划快一些"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PainterTest, OneFrameGameIsPaintedAtTheFloorWithNoPressLost) {
    layout.min_press_ms = 17;
    layout.min_release_ms = 17;
    make_model();
    const Report rep = run(whole_list_plan());
    ASSERT_EQ(rep.ends, QStringList{"all"});
    EXPECT_EQ(model->short_presses(), 0);
    EXPECT_EQ(model->early_presses(), 0);
    // The button is down for a frame and up for a frame at the least, and the run gets there.
    std::int64_t down_at = -1, up_at = -1, shortest_down = 1000, shortest_up = 1000;
    for (const auto& e : sim.events) {
        if (e.kind == SimDesktop::Event::PRESS) {
            if (up_at >= 0) {
                shortest_up = std::min(shortest_up, e.t_ms - up_at);
            }
            down_at = e.t_ms;
        } else if (e.kind == SimDesktop::Event::RELEASE) {
            shortest_down = std::min(shortest_down, e.t_ms - down_at);
            up_at = e.t_ms;
        }
    }
    // README: the button stays down at least 17 ms and up at least 17 ms.
    EXPECT_EQ(shortest_down, 17);
    EXPECT_GE(shortest_up, 17);
}

TEST_F(PainterTest, FixedPaceKeepsTheSettingsWaitsAndEveryLook) {
    cfg.strokes = "never";  // what a click does; strokes: test_painter_strokes
    cfg.adaptive_pace = false;
    const PaintPlan plan = plan_of([](int r, int) { return r % 3; });
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"});
    EXPECT_TRUE(rep.logs.filter(QString::fromUtf8("点快一些")).isEmpty());
    std::int64_t down_at = 0;
    int cell_presses = 0;
    for (std::size_t i = 0; i < sim.events.size(); ++i) {
        const auto& e = sim.events[i];
        if (e.kind == SimDesktop::Event::PRESS) {
            down_at = e.t_ms;
        } else if (e.kind == SimDesktop::Event::RELEASE) {
            EXPECT_EQ(e.t_ms - down_at, INPUT_PAUSE_MS + DEFAULT_HOLD_MS);
        }
        // Every cell press: a look (captures, no wait) right before its move. A move that no
        // press follows (the pointer resting on a cell to see what the game draws) is none.
        const bool pressed_next =
            i + 2 < sim.events.size() && sim.events[i + 2].kind == SimDesktop::Event::PRESS;
        if (e.kind == SimDesktop::Event::MOVE && i > 0 && pressed_next &&
            on_grid(*locate_grid(model->render(0), Region{100, 50, 1280, 800}), e.x, e.y)) {
            ++cell_presses;
            EXPECT_EQ(sim.events[i - 1].kind, SimDesktop::Event::GRAB);
        }
    }
    EXPECT_EQ(cell_presses, 576);
}

TEST_F(PainterTest, CoveredForAMinuteEndsPartlyWithTheReason) {
    struct Case {
        CoverPlace place;
        const char* waiting;  // the line logged once when the run starts waiting
        const char* end;      // the last line
    };
    const Case cases[] = {
        {CoverPlace::CANVAS, "⚠ 画布被遮挡，暂停点击", "⚠ 画布被遮挡超过 60 秒"},
        {CoverPlace::PANEL, "⚠ 色板被遮挡，暂停点击", "⚠ 色板被遮挡超过 60 秒"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.waiting);
        layout.cover_after_paints = 50;
        layout.cover_ms = 70000;
        layout.cover_place = c.place;
        make_model();
        sim.events.clear();
        const Report rep = run(whole_list_plan());
        ASSERT_TRUE(rep.partial().has_value()) << rep.ends.join("|").toStdString();
        // What the canvas shows: cells under a window over the canvas count as not right.
        EXPECT_GE(*rep.partial(), 576 - model->painted_cells());
        EXPECT_LE(model->cover_presses(), 1);
        EXPECT_EQ(model->stray_presses(), 0);
        EXPECT_EQ(rep.logs.filter(QString::fromUtf8(c.waiting)).size(), 1)
            << rep.logs.join("\n").toStdString();
        EXPECT_TRUE(rep.logs.back().startsWith(QString::fromUtf8(c.end)))
            << rep.logs.back().toStdString();
    }
}

// ---- a stop or a corner at any moment: no input after it, an end within a look ----

struct StopMoment {
    const char* name;
    std::function<void(GameLayout&)> game;
    DragMode drag = DragMode::NONE;
    bool list_at_the_bottom = false;
    // Makes the test that tells, event by event, whether the moment has come.
    std::function<std::function<bool(const GameModel&, const SimDesktop::Shared&,
                                     const SimDesktop::Event&)>()>
        moment;
    // A fault of the run at this moment that is still to mend: the case is skipped, saying so.
    const char* unmended = nullptr;
};

using Moment =
    std::function<bool(const GameModel&, const SimDesktop::Shared&, const SimDesktop::Event&)>;

const StopMoment STOP_MOMENTS[] = {
    {"MidClick", [](GameLayout&) {}, DragMode::NONE, false,
     [] {
         return Moment([presses = 0](const GameModel& m, const SimDesktop::Shared&,
                                     const SimDesktop::Event& e) mutable {
             return e.kind == SimDesktop::Event::PRESS && m.painted_cells() > 30 && ++presses > 1;
         });
     }},
    {"MidStroke", [](GameLayout&) {}, DragMode::PAINTS, false,
     [] {
         return Moment([down = false, held = 0](const GameModel& m, const SimDesktop::Shared&,
                                                const SimDesktop::Event& e) mutable {
             down = e.kind == SimDesktop::Event::PRESS     ? true
                    : e.kind == SimDesktop::Event::RELEASE ? false
                                                           : down;
             return down && e.kind == SimDesktop::Event::MOVE && m.drag_strokes() > 5 &&
                    ++held == 3;
         });
     }},
    {"MidScroll", [](GameLayout&) {}, DragMode::NONE, false,
     [] {
         return Moment([last = SimDesktop::Event::SLEEP](const GameModel& m,
                                                         const SimDesktop::Shared&,
                                                         const SimDesktop::Event& e) mutable {
             const bool second_notch = e.kind == SimDesktop::Event::WHEEL && e.notches < 0 &&
                                       last == SimDesktop::Event::WHEEL && m.painted_cells() > 0;
             if (e.kind != SimDesktop::Event::SLEEP && e.kind != SimDesktop::Event::GRAB) {
                 last = e.kind;
             }
             return second_notch;
         });
     },
     nullptr},
    {"InACoverWait",
     [](GameLayout& l) {
         l.cover_after_paints = 50;
         l.cover_ms = 30000;
     },
     DragMode::NONE, false,
     [] {
         return Moment([since = std::optional<std::int64_t>{}](const GameModel& m,
                                                               const SimDesktop::Shared& sim,
                                                               const SimDesktop::Event& e) mutable {
             if (!m.cover_rect(sim.now_ms)) {
                 return false;
             }
             since = since ? since : sim.now_ms;
             return e.kind == SimDesktop::Event::SLEEP && sim.now_ms >= *since + 2000;
         });
     }},
    {"ReturningToTheTop", [](GameLayout&) {}, DragMode::NONE, true,
     [] {
         return Moment([ups = 0](const GameModel& m, const SimDesktop::Shared&,
                                 const SimDesktop::Event& e) mutable {
             return e.kind == SimDesktop::Event::WHEEL && e.notches > 0 && m.painted_cells() == 0 &&
                    ++ups == 3;
         });
     },
     nullptr},
    {"AtAColoursFirstCell",
     // A game that applies a swatch late: the first cell after a swatch is read a while.
     [](GameLayout& l) { l.select_latency_ms = 250; }, DragMode::NONE, false,
     [] {
         return Moment([looks = 0](const GameModel&, const SimDesktop::Shared&,
                                   const SimDesktop::Event& e) mutable {
             // The waits between the looks at the first cell after a swatch.
             return e.kind == SimDesktop::Event::SLEEP && e.x == PaintRun::SELECTION_LOOK_MS &&
                    ++looks == 2;
         });
     }},
};

void PrintTo(const StopMoment& c, std::ostream* os) {
    *os << c.name;
}

class PainterStops : public PainterTest, public ::testing::WithParamInterface<StopMoment> {
  protected:
    // A run on the moment's game that `act` ends at the moment: no press, move or notch after
    // it (the release of a button it holds down then aside), and the end within one look
    // (the run looks at the pointer four times a second while it waits: 250 ms).
    void ends_there(const std::function<void()>& act, const QString& end_starts) {
        const StopMoment& c = GetParam();
        if (c.unmended != nullptr) {
            GTEST_SKIP() << c.unmended;
        }
        c.game(layout);
        layout.drag = c.drag;
        make_model();
        if (c.list_at_the_bottom) {
            model->set_scroll_px(model->max_scroll_px());
        }
        const PaintPlan plan = c.drag == DragMode::NONE ? whole_list_plan() : regions_plan();
        Moment moment = c.moment();
        std::optional<std::int64_t> at;
        std::size_t at_event = 0;
        bool down = false;
        bool down_then = false;
        sim.on_event = [&](const SimDesktop::Event& e) {
            down = e.kind == SimDesktop::Event::PRESS     ? true
                   : e.kind == SimDesktop::Event::RELEASE ? false
                                                          : down;
            if (!at && moment(*model, sim, e)) {
                at = sim.now_ms;
                at_event = sim.events.size();
                down_then = down;
                act();
            }
        };
        const Report rep = run(plan);
        ASSERT_TRUE(at) << "the moment never came";
        ASSERT_EQ(rep.ends.size(), 1);
        EXPECT_TRUE(rep.ends[0].startsWith(end_starts)) << rep.ends[0].toStdString();
        int releases = 0;
        for (std::size_t i = at_event; i < sim.events.size(); ++i) {
            const auto k = sim.events[i].kind;
            releases += k == SimDesktop::Event::RELEASE ? 1 : 0;
            EXPECT_TRUE(k == SimDesktop::Event::SLEEP || k == SimDesktop::Event::GRAB ||
                        k == SimDesktop::Event::RELEASE)
                << "input after the moment, event " << i << " of kind " << int(k) << " at "
                << sim.events[i].t_ms - *at << " ms";
        }
        EXPECT_EQ(releases, down_then ? 1 : 0);
        EXPECT_FALSE(down) << "the button stayed down";
        EXPECT_LE(sim.now_ms - *at, 250) << "ended " << sim.now_ms - *at << " ms on";
    }
};

TEST_P(PainterStops, StopEndsTheRunWithNoInputAfterIt) {
    ends_there([this] { worker->stop(); }, QStringLiteral("partial "));
}

TEST_P(PainterStops, PointerThrownIntoACornerFailsTheRunWithNoInputAfterIt) {
    ends_there(
        [this] {
            sim.pointer = {1919, 0};
        },
        QString::fromUtf8("failed: 鼠标指针被甩到了屏幕角落"));
    if (!IsSkipped()) {
        EXPECT_EQ(sim.pointer, (ScreenPoint{1919, 0})) << "the pointer was moved from the corner";
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, PainterStops, ::testing::ValuesIn(STOP_MOMENTS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PainterTest, PointerOnThePauseRegionHoldsEveryPressUntilItLeaves) {
    pause_region = Region{1500, 900, 300, 150};  // beside the game window, as a run bar is
    const PaintPlan plan = whole_list_plan();
    std::optional<std::int64_t> entered_at;
    std::size_t entered_event = 0, left_event = 0;
    std::vector<int> paused_sleeps;
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (!entered_at && e.kind == SimDesktop::Event::RELEASE && model->cell_clicks() == 50) {
            sim.pointer = {1600, 950};
            entered_at = sim.now_ms;
            entered_event = sim.events.size();
        } else if (entered_at && left_event == 0 && e.kind == SimDesktop::Event::SLEEP) {
            paused_sleeps.push_back(e.x);
            if (sim.now_ms >= *entered_at + 3000) {
                sim.pointer = {1000, 1000};  // off the region, off the game, not a corner
                left_event = sim.events.size();
            }
        }
    };
    const Report rep = run(plan);
    ASSERT_TRUE(entered_at);
    ASSERT_GT(left_event, 0u);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
    expect_painted_as(plan);
    // Three seconds with the pointer on the region: no move, press or notch, and a look at the
    // pointer four times a second (after the click's own short waits).
    int moves = 0;
    for (std::size_t i = entered_event; i < left_event; ++i) {
        const auto k = sim.events[i].kind;
        moves += k == SimDesktop::Event::MOVE || k == SimDesktop::Event::PRESS ||
                         k == SimDesktop::Event::RELEASE || k == SimDesktop::Event::WHEEL
                     ? 1
                     : 0;
    }
    EXPECT_EQ(moves, 0);
    // Four looks a second (README).
    EXPECT_GE(std::count(paused_sleeps.begin(), paused_sleeps.end(), 250), 11);
    EXPECT_EQ(rep.logs.filter(QString::fromUtf8("鼠标停在运行条上")).size(), 1)
        << rep.logs.join("\n").toStdString();
    EXPECT_EQ(rep.logs.filter(QString::fromUtf8("鼠标已移开，继续填充")).size(), 1);
}

TEST_F(PainterTest, StopPressedOnThePauseRegionEndsTheRunBeforeItsNextPress) {
    pause_region = Region{1500, 900, 300, 150};
    std::optional<std::int64_t> entered_at;
    std::size_t entered_event = 0;
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (!entered_at && e.kind == SimDesktop::Event::RELEASE && model->cell_clicks() == 50) {
            sim.pointer = {1600, 950};
            entered_at = sim.now_ms;
            entered_event = sim.events.size();
        } else if (entered_at && e.kind == SimDesktop::Event::SLEEP &&
                   sim.now_ms >= *entered_at + 1000) {
            worker->stop();  // 停止 pressed on the bar: the pointer stays there
        }
    };
    const Report rep = run(whole_list_plan());
    ASSERT_TRUE(entered_at);
    EXPECT_EQ(rep.partial(), 576 - model->painted_cells());
    EXPECT_EQ(model->cell_clicks(), 50);
    EXPECT_EQ(input_events_from(entered_event), 0);
    EXPECT_LE(sim.now_ms, *entered_at + 1000 + 250 + 100);
}

TEST_F(PainterTest, CornerInsideThePauseRegionStillStopsTheRun) {
    pause_region = Region{1800, 1000, 120, 80};  // a bar in the screen's bottom-right corner
    std::size_t cornered_event = 0;
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (cornered_event == 0 && e.kind == SimDesktop::Event::RELEASE &&
            model->cell_clicks() == 50) {
            sim.pointer = {1919, 1079};
            cornered_event = sim.events.size();
        }
    };
    const Report rep = run(whole_list_plan());
    ASSERT_GT(cornered_event, 0u);
    ASSERT_EQ(rep.ends.size(), 1);
    EXPECT_TRUE(rep.ends[0].startsWith(QString::fromUtf8("failed: 鼠标指针被甩到了屏幕角落")))
        << rep.ends[0].toStdString();
    EXPECT_EQ(input_events_from(cornered_event), 0);
}

TEST_F(PainterTest, PressesLostAtTheSameRateWhateverThePaceKeepTheFastPace) {
    // Every 37th cell press and every 11th swatch press lost, on a game that takes one-frame
    // presses: slowing down would lose as many, so the run never does; the checks mend them.
    layout.min_press_ms = 17;
    layout.min_release_ms = 17;
    layout.lose_every_nth_cell_press = 37;
    layout.lose_every_nth_swatch_press = 11;
    make_model();
    const Report rep = run(whole_list_plan());
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
    EXPECT_TRUE(rep.logs.filter(QString::fromUtf8("放慢点击")).isEmpty())
        << rep.logs.join("\n").toStdString();
    // Four steps down to one frame (README).
    EXPECT_EQ(rep.logs.filter(QString::fromUtf8("游戏跟得上，点快一些")).size(), 4);
    EXPECT_EQ(model->painted_cells(), 576);
}

TEST_F(PainterTest, ALostSwatchPressSendsAtMostTwoCellsIntoTheColourBefore) {
    // The first cell after a swatch is read before the next: one in the colour chosen before,
    // and a second one after a wait (which tells a late game), stop the colour for its check.
    layout.min_press_ms = 17;
    layout.min_release_ms = 17;
    layout.lose_every_nth_swatch_press = 11;
    make_model();
    const PaintPlan plan = whole_list_plan();
    model->set_plan(model_plan(plan));
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
    EXPECT_EQ(model->painted_cells(), 576);
    ASSERT_GE(model->lost_swatch_presses(), 8);
    EXPECT_LE(model->off_plan_paints(), 2 * model->lost_swatch_presses());
}

TEST_F(PainterTest, GameThatTakesNoPressFailsPointingToTheClickTest) {
    struct Case {
        const char* name;
        bool adaptive;
        int min_press_ms;  // longer than the longest hold the run uses
    };
    for (const Case& c : {Case{"learnt pace", true, 1000}, Case{"fixed pace", false, 60}}) {
        SCOPED_TRACE(c.name);
        layout.min_press_ms = c.min_press_ms;
        make_model();
        sim.events.clear();
        cfg.adaptive_pace = c.adaptive;
        const Report rep = run(whole_list_plan());
        ASSERT_EQ(rep.ends.size(), 1);
        EXPECT_TRUE(rep.ends[0].startsWith(QString::fromUtf8("failed: 游戏没有接受任何点击")))
            << rep.ends[0].toStdString();
        EXPECT_TRUE(rep.ends[0].contains(QString::fromUtf8("点击测试")));
        EXPECT_EQ(model->painted_cells(), 0);
        // It gives up within twelve presses, whatever the size of the first colour.
        EXPECT_LE(model->cell_clicks(), 12);  // README: 12 presses without one counting
    }
}

TEST_F(PainterTest, AreaWithoutThePaletteNeverTurnsTheWheelOverTheCanvas) {
    const GameRect canvas = model->canvas_rect();
    roi = Region{100 + canvas.x - 20, 50 + canvas.y - 20, canvas.w + 40, canvas.h + 40};
    const Report rep = run(whole_list_plan());
    ASSERT_EQ(rep.ends.size(), 1);
    EXPECT_TRUE(rep.ends[0].startsWith(QString::fromUtf8("failed: 框选区域里没有找到色板面板")))
        << rep.ends[0].toStdString();
    EXPECT_EQ(model->canvas_wheel_notches(), 0);
    for (const auto& e : sim.events) {
        EXPECT_NE(e.kind, SimDesktop::Event::WHEEL);
    }
}

TEST_F(PainterTest, CanvasMovedOutOfTheAreaEndsAtOnce) {
    layout.move_after_paints = 60;
    layout.move_dx = 600;  // the canvas's right part leaves the area: 434 pixels stay in it
    make_model();
    const Report rep = run(whole_list_plan());
    ASSERT_EQ(rep.ends.size(), 1);
    EXPECT_TRUE(rep.ends[0].startsWith(QString::fromUtf8("failed: 画布移出了框选区域")))
        << rep.ends[0].toStdString();
    EXPECT_LE(model->painted_cells(), 61);
    // The count is that of the last look that saw the canvas, not of a look at where it was:
    // at most the cells the game holds, less at most those pressed after that look.
    ASSERT_FALSE(rep.progress.empty());
    const int counted = rep.progress.back().first;
    EXPECT_LE(counted, right_in_game(whole_list_plan()));
    EXPECT_GE(counted, right_in_game(whole_list_plan()) - 12);
    EXPECT_TRUE(rep.logged(
        QString::fromUtf8("最后一次看到画布时：画布核对：%1 / 576 格与计划一致").arg(counted)))
        << rep.logs.join("\n").toStdString();
}

TEST_F(PainterTest, CanvasLocatedAgainstTheAreaEdgeIsSeenToLeaveThroughIt) {
    // The area begins at the canvas's left frame; the window then moves left, so that edge cuts
    // the canvas.
    roi = Region{100 + layout.canvas_x, 50, layout.window_w - layout.canvas_x, layout.window_h};
    layout.move_after_paints = 60;
    layout.move_dx = -150;
    make_model();
    roi = Region{100 + layout.canvas_x, 50, layout.window_w - layout.canvas_x, layout.window_h};
    const Report rep = run(whole_list_plan());
    ASSERT_EQ(rep.ends.size(), 1);
    EXPECT_TRUE(rep.ends[0].startsWith(QString::fromUtf8("failed: 画布移出了框选区域")))
        << rep.ends[0].toStdString() << "\n"
        << rep.logs.join("\n").toStdString();
    EXPECT_LE(model->painted_cells(), 61);
}

TEST_F(PainterTest, BrightWindowOverTheWholeAreaIsWaitedOut) {
    // A white window over the whole screen for 5 s: the area reads as one bright rectangle,
    // which is no canvas cut by the area's edge. (An area a little squarer than the window, so
    // that such a rectangle has a canvas's shape.)
    roi = Region{100, 50, 1200, 800};
    const PaintPlan plan = whole_list_plan();
    std::optional<std::int64_t> covered_at;
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (!covered_at && e.kind == SimDesktop::Event::RELEASE && model->cell_clicks() == 40) {
            sim.overlays = {{Region{0, 0, 1920, 1080}, {250, 250, 250}}};
            covered_at = sim.now_ms;
        } else if (covered_at && !sim.overlays.empty() && sim.now_ms >= *covered_at + 5000) {
            sim.overlays.clear();
        }
    };
    const Report rep = run(plan);
    ASSERT_TRUE(covered_at);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
    expect_painted_as(plan);
    EXPECT_EQ(sim.presses_into_overlays, 0);
    EXPECT_FALSE(rep.logs.filter(QString::fromUtf8("⚠ 画布被遮挡")).isEmpty())
        << rep.logs.join("\n").toStdString();
}

TEST_F(PainterTest, ListThatDriftsIsPressedWhereItIsNow) {
    // After the third swatch press the list slides by a row and a half (the game scrolled it):
    // the run's round scan is stale, its looks see it.
    const PaintPlan plan = whole_list_plan();
    model->set_plan(model_plan(plan));
    bool drifted = false;
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (!drifted && e.kind == SimDesktop::Event::RELEASE && model->swatch_clicks() == 3) {
            model->set_scroll_px(99);
            drifted = true;
        }
    };
    const Report rep = run(plan);
    ASSERT_TRUE(drifted);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
    EXPECT_EQ(model->off_plan_paints(), 0) << "a cell painted with a swatch pressed blind";
}

TEST_F(PainterTest, ScrollTriedTwiceCountsTheNotchesOfBoth) {
    // A game that lags: the first scroll's notches reach the list only when the second scroll,
    // over the panel's centre, begins, so the list moves by both. The turn back over the rows
    // that scroll went past counts both scrolls' notches, and every row comes on screen in the
    // first pass: no colour waits for a repair pass.
    sim.wheel_ignored = true;
    int notches = 0;
    sim.on_event = [&](const SimDesktop::Event& e) {
        if (e.kind != SimDesktop::Event::WHEEL || ++notches != cfg.scroll_step + 1) {
            return;
        }
        for (int i = 0; i < notches; ++i) {
            model->wheel(e.x - sim.window_origin.x, e.y - sim.window_origin.y, -1, sim.now_ms);
        }
        sim.wheel_ignored = false;
    };
    const PaintPlan plan = whole_list_plan();
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
    const QStringList back = rep.logs.filter(QString::fromUtf8("往回滚"));
    ASSERT_FALSE(back.isEmpty()) << rep.logs.join("\n").toStdString();
    EXPECT_TRUE(rep.logs.filter(QString::fromUtf8("回到色板顶部补画")).isEmpty())
        << rep.logs.join("\n").toStdString();
}

TEST_F(PainterTest, EmptyScanAfterAScrollIsNoProofTheListFollowsTheWheel) {
    // A list that ignores the wheel, and the two captures of the round after the first scroll
    // show nothing (the game redrew its window): still a list that does not scroll.
    sim.wheel_ignored = true;
    int blank_grabs = 0;
    bool scrolled = false;
    sim.on_event = [&](const SimDesktop::Event& e) {
        scrolled = scrolled || e.kind == SimDesktop::Event::WHEEL;
        const bool whole_area = e.kind == SimDesktop::Event::GRAB && e.x == roi.x && e.y == roi.y;
        if (scrolled && whole_area && blank_grabs < 2) {
            ++blank_grabs;
            sim.window_origin = {5000, 5000};
        } else {
            sim.window_origin = {100, 50};
        }
    };
    const Report rep = run(whole_list_plan());
    ASSERT_EQ(blank_grabs, 2);
    ASSERT_EQ(rep.ends.size(), 1);
    EXPECT_TRUE(rep.ends[0].startsWith(QString::fromUtf8("failed: 色板列表不随滚轮移动")))
        << rep.ends[0].toStdString() << "\n"
        << rep.logs.join("\n").toStdString();
}

}  // namespace
