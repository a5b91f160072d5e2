// Painting runs on the simulated desktop against games that paint along a drag, draw lines,
// pan the board, or do nothing with a drag: the probe decides, strokes never cross another
// colour's cell, and stops and the fail-safe let go of the button.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/run/painter.h"
#include "core/run/stroke/stroke_painter.h"
#include "painter_support.h"
#include "sim_desktop.h"

namespace {

const QString SUPPORTED = QString::fromUtf8("✓ 游戏支持拖动涂色：同色相连的格子一笔画完");
const QString NOT_SUPPORTED = QString::fromUtf8("游戏不支持拖动涂色：之后逐格点击");
const QString SEGMENTS = QString::fromUtf8("游戏把拖动经过的一段直线都涂上：笔画只在拐角停留");
const QString SOMETHING_ELSE = QString::fromUtf8(
    "⚠ 在游戏里拖动会做别的事（画面在拖动的格子之外也变了）：重新定位画布，之后逐格点击");

struct Report {
    QStringList logs;
    QStringList ends;
    int count(const QString& line) const { return static_cast<int>(logs.count(line)); }
};

// Every cell takes index_of(row, col).
template <typename F>
PaintPlan plan_of(F index_of) {
    PaintPlan plan;
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            plan[index_of(r, c)].push_back({r, c});
        }
    }
    return plan;
}

// Flat regions, as a logo: blocks of four colours from the list's first rows, a stripe
// through them and a few lone cells.
PaintPlan logo_plan() {
    return plan_of([](int r, int c) {
        if ((r * 7 + c * 3) % 29 == 0) {
            return 30;
        }
        if (r == 11 || r == 12) {
            return 9;
        }
        return (r / 6 + c / 8) % 2 == 0 ? 2 : 5;
    });
}

// Staircases of one colour on a ground of another, steps one cell high and two wide: every
// stroke turns at every cell, and a corner cut is a cell of the ground.
PaintPlan staircase_plan() {
    return plan_of([](int r, int c) { return (c - r + 24) % 8 < 2 ? 9 : 2; });
}

// U shapes of one colour round cells of a second, on a ground of a third: a stroke down one
// arm, along the bottom and up the other, with the second colour between the arms.
PaintPlan u_plan() {
    return plan_of([](int r, int c) {
        const int y = r % 6, x = c % 6;
        if ((x == 0 || x == 4) && y < 5) {
            return 9;
        }
        if (y == 4 && x < 5) {
            return 9;
        }
        return x < 4 && y < 4 ? 5 : 2;
    });
}

// A logo of twelve flat regions of colours from the list's first rows, with a stripe through
// them: a colour a region, a swatch press a colour.
PaintPlan twelve_region_logo() {
    return plan_of([](int r, int c) { return r == 11 ? 9 : 2 + 3 * ((r / 6) * 3 + c / 8); });
}

class StrokeRunTest : public ::testing::Test {
  protected:
    GameLayout layout;
    std::unique_ptr<GameModel> model;
    SimDesktop::Shared sim;
    AppConfig cfg;
    Region roi;
    std::unique_ptr<PaintWorker> worker;
    // Cells the game showed at any moment in a colour their plan does not give them.
    std::set<std::pair<int, int>> painted_off_plan;
    std::function<void(const SimDesktop::Event&)> also;
    // Moves on (or releases) with the button down sooner than a frame after the last stop,
    // with the game not yet showing that stop's cell painted.
    int left_unshown = 0;
    int left_early = 0;  // all moves on sooner than a frame

    void SetUp() override { cfg.start_delay_s = 0; }

    void make_model(DragMode drag) {
        layout.drag = drag;
        model = std::make_unique<GameModel>(shipped(), layout);
        sim = SimDesktop::Shared{};
        sim.model = model.get();
        sim.window_origin = {100, 50};
        roi = Region{100, 50, layout.window_w, layout.window_h};
    }

    Report run(const PaintPlan& plan) {
        std::array<int, 576> planned{};
        planned.fill(-1);
        for (const auto& [idx, cells] : plan) {
            for (const Cell& c : cells) {
                planned[std::size_t(c.row * 24 + c.col)] = idx;
            }
        }
        left_unshown = left_early = 0;
        struct Stop {
            int cell = -1;
            std::int64_t t_ms = 0;
            bool shown = false;
        };
        auto stop = std::make_shared<std::optional<Stop>>();
        sim.on_event = [this, planned, stop](const SimDesktop::Event& e) {
            using K = SimDesktop::Event;
            if (*stop && (e.kind == K::MOVE || e.kind == K::RELEASE)) {
                if (e.t_ms - (*stop)->t_ms < StrokePace::FRAME_MS) {
                    ++left_early;
                    left_unshown += (*stop)->shown ? 0 : 1;
                }
            } else if (*stop && (*stop)->cell >= 0) {
                (*stop)->shown |=
                    model->cells()[std::size_t((*stop)->cell)] != GameModel::UNPAINTED;
            }
            if (e.kind == K::RELEASE) {
                stop->reset();
            } else if (e.kind == K::PRESS || (*stop && e.kind == K::MOVE)) {
                *stop = Stop{cell_under({e.x, e.y}), e.t_ms, false};
            }
            for (int i = 0; i < 576; ++i) {
                const int now = model->cells()[std::size_t(i)];
                if (now != GameModel::UNPAINTED && now != planned[std::size_t(i)]) {
                    painted_off_plan.insert({i / 24, i % 24});
                }
            }
            if (also) {
                also(e);
            }
        };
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
        worker->start();
        EXPECT_TRUE(worker->wait());
        QCoreApplication::processEvents();
        return r;
    }

    // The cell under a screen point, row-major; -1 off the canvas.
    int cell_under(ScreenPoint p) const {
        const ScreenPoint o = sim.window_at();
        for (int i = 0; i < 576; ++i) {
            const GameRect r = model->cell_rect(i / 24, i % 24);
            if (p.x - o.x >= r.x && p.x - o.x < r.x + r.w && p.y - o.y >= r.y &&
                p.y - o.y < r.y + r.h) {
                return i;
            }
        }
        return -1;
    }

    // Presses whose button went up somewhere else than it went down: drags.
    int drags() const {
        int n = 0;
        std::optional<ScreenPoint> down;
        for (const auto& e : sim.events) {
            if (e.kind == SimDesktop::Event::PRESS) {
                down = ScreenPoint{e.x, e.y};
            } else if (e.kind == SimDesktop::Event::RELEASE && down) {
                n += ScreenPoint{e.x, e.y} == *down ? 0 : 1;
                down.reset();
            }
        }
        return n;
    }

    // Moves of the pointer with the button down: where strokes stop.
    int held_moves() const {
        int n = 0;
        bool down = false;
        for (const auto& e : sim.events) {
            down = e.kind == SimDesktop::Event::PRESS     ? true
                   : e.kind == SimDesktop::Event::RELEASE ? false
                                                          : down;
            n += down && e.kind == SimDesktop::Event::MOVE;
        }
        return n;
    }

    // The shortest time the pointer rested at a point with the button down before it moved
    // on or let go; none without such a point.
    std::optional<std::int64_t> shortest_held_rest() const {
        std::optional<std::int64_t> shortest;
        std::optional<std::int64_t> moved_at;
        bool down = false;
        for (const auto& e : sim.events) {
            const bool next =
                e.kind == SimDesktop::Event::MOVE || e.kind == SimDesktop::Event::RELEASE;
            if (down && next && moved_at) {
                const std::int64_t rest = e.t_ms - *moved_at;
                shortest = shortest ? std::min(*shortest, rest) : rest;
            }
            if (e.kind == SimDesktop::Event::PRESS || e.kind == SimDesktop::Event::RELEASE) {
                down = e.kind == SimDesktop::Event::PRESS;
                moved_at.reset();
            } else if (down && e.kind == SimDesktop::Event::MOVE) {
                moved_at = e.t_ms;
            }
        }
        return shortest;
    }

    int presses() const {
        return static_cast<int>(std::count_if(sim.events.begin(), sim.events.end(), [](auto& e) {
            return e.kind == SimDesktop::Event::PRESS;
        }));
    }

    void expect_painted_as(const PaintPlan& plan) const {
        for (const auto& [idx, cells] : plan) {
            for (const Cell& c : cells) {
                ASSERT_EQ(model->cell(c.row, c.col), idx) << c.row << "," << c.col;
            }
        }
        EXPECT_TRUE(painted_off_plan.empty())
            << painted_off_plan.size() << " cells shown in a colour not theirs, first ("
            << painted_off_plan.begin()->first << ", " << painted_off_plan.begin()->second << ")";
        EXPECT_EQ(model->canvas_wheel_notches(), 0);
        EXPECT_EQ(model->stray_presses(), 0);
    }
};

TEST_F(StrokeRunTest, EachDragModeEndsWithEveryPlannedCellRightAndNoneOffThePlan) {
    struct Case {
        const char* name;
        DragMode drag;
        QString decision;  // logged once
        bool strokes;      // the run paints in strokes after the probe
        bool segments;     // strokes stop only where they turn
    };
    const Case cases[] = {
        {"paints", DragMode::PAINTS, SUPPORTED, true, false},
        {"lines", DragMode::LINES, SUPPORTED, true, true},
        {"none", DragMode::NONE, NOT_SUPPORTED, false, false},
        {"pans", DragMode::PANS, SOMETHING_ELSE, false, false},
    };
    const PaintPlan plan = logo_plan();
    std::map<DragMode, std::pair<int, int>> presses_and_stops;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        painted_off_plan.clear();
        make_model(c.drag);
        const Report rep = run(plan);
        presses_and_stops[c.drag] = {presses(), held_moves()};
        if (c.drag == DragMode::LINES) {
            // A game that draws lines sees the pointer move on sooner than a frame only from a
            // cell it has shown painted, and the run does leave such cells at once.
            EXPECT_EQ(left_unshown, 0);
            EXPECT_GT(left_early, 20);
        } else if (c.drag == DragMode::PAINTS) {
            // Where it paints only the cell under the pointer the pace learnt to go faster.
            ASSERT_TRUE(shortest_held_rest());
            EXPECT_LT(*shortest_held_rest(), StrokePace::FRAME_MS);
        }
        ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
        expect_painted_as(plan);
        EXPECT_EQ(rep.count(c.decision), 1) << rep.logs.join("\n").toStdString();
        EXPECT_EQ(rep.count(SEGMENTS), c.segments ? 1 : 0);
        if (c.strokes) {
            // Far fewer presses than cells: the regions went in strokes.
            EXPECT_GT(model->drag_strokes(), 10);
            EXPECT_LT(presses(), 576 / 4);
        } else {
            // One probe, clicks for the rest.
            EXPECT_EQ(drags(), 1);
            EXPECT_GE(presses(), 576);
        }
        if (c.drag == DragMode::PANS) {
            EXPECT_EQ(model->pans(), 1);
            EXPECT_TRUE(rep.logs.filter(QString::fromUtf8("⚠ 游戏画面移动了")).size() == 1)
                << rep.logs.join("\n").toStdString();
        }
    }
    // Where the game draws lines a region is still one stroke, turns round the lone cells
    // and all, and the pointer stops only where a stroke turns: no more presses than where
    // the drag paints the cell under each motion, and far fewer stops.
    const auto [lines_presses, lines_stops] = presses_and_stops[DragMode::LINES];
    const auto [paints_presses, paints_stops] = presses_and_stops[DragMode::PAINTS];
    EXPECT_LE(lines_presses, paints_presses);
    EXPECT_LT(lines_stops, paints_stops * 2 / 3);
}

TEST_F(StrokeRunTest, StrokesInABusyGameEndRightWithNoPressIntoACover) {
    struct Case {
        const char* name;
        std::function<void(GameLayout&)> fault;
        const char* logged;
    };
    const Case cases[] = {
        {"window moved after 200 cells",
         [](GameLayout& l) {
             l.move_after_paints = 200;
             l.move_dx = 40;
             l.move_dy = 20;
         },
         "⚠ 游戏画面移动了 (40, 20) 像素"},
        {"canvas covered for 4 s",
         [](GameLayout& l) {
             l.cover_after_paints = 100;
             l.cover_ms = 4000;
             l.cover_place = CoverPlace::CANVAS;
         },
         "⚠ 画布被遮挡"},
        {"panel covered for 4 s",
         [](GameLayout& l) {
             l.cover_after_paints = 100;
             l.cover_ms = 4000;
             l.cover_place = CoverPlace::PANEL;
         },
         nullptr},  // strokes may be done before the panel is looked at again
        {"a press must be held 60 ms", [](GameLayout& l) { l.min_press_ms = 60; },
         "✓ 游戏支持拖动涂色"},
        {"one frame down, one up",
         [](GameLayout& l) {
             l.min_press_ms = 17;
             l.min_release_ms = 17;
         },
         "拖动跟得上，划快一些"},
    };
    const PaintPlan plan = logo_plan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layout = GameLayout{};
        painted_off_plan.clear();
        c.fault(layout);
        make_model(DragMode::PAINTS);
        // Room round the window, so that a moved window stays inside the area.
        roi = Region{60, 20, layout.window_w + 100, layout.window_h + 70};
        const Report rep = run(plan);
        ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
        for (const auto& [idx, cells] : plan) {
            for (const Cell& cell : cells) {
                ASSERT_EQ(model->cell(cell.row, cell.col), idx) << cell.row << "," << cell.col;
            }
        }
        EXPECT_EQ(model->stray_presses(), 0);
        EXPECT_EQ(sim.presses_off_window, 0);
        EXPECT_LE(model->cover_presses(), 1);
        EXPECT_GT(model->drag_strokes(), 10);
        if (c.logged != nullptr) {
            EXPECT_FALSE(rep.logs.filter(QString::fromUtf8(c.logged)).isEmpty())
                << rep.logs.join("\n").toStdString();
        }
        EXPECT_EQ(model->off_plan_paints_after_move(), 0);
        if (layout.move_after_paints == 0) {
            EXPECT_TRUE(painted_off_plan.empty());
        }
    }
}

TEST_F(StrokeRunTest, AGameSeenDrawingLinesGetsPointsFasterThanAFrameOnlyFromAShownCell) {
    // A cell that never takes paint in the middle of a block: a stroke over it comes out with
    // a cell skipped between two stops, and strokes stop at every cell again, but the game
    // still draws lines.
    layout.dead_cells = {{3, 3}, {15, 20}};
    make_model(DragMode::LINES);
    const Report rep = run(logo_plan());
    EXPECT_EQ(rep.count(SEGMENTS), 1) << rep.logs.join("\n").toStdString();
    EXPECT_TRUE(painted_off_plan.empty());
    EXPECT_EQ(left_unshown, 0);
}

TEST_F(StrokeRunTest, AStrokeLeavesAStopAsSoonAsTheGameShowsItsCellAndNoSooner) {
    // At a fixed pace of a frame at every cell the game that shows each cell at once is not
    // kept waiting for it: the pointer moves on sooner than a frame, each time from a cell the
    // game has shown painted, and the stops it cannot watch still rest the pace's wait.
    cfg.adaptive_pace = false;
    for (const DragMode drag : {DragMode::PAINTS, DragMode::LINES}) {
        SCOPED_TRACE(drag == DragMode::PAINTS ? "paints" : "lines");
        painted_off_plan.clear();
        make_model(drag);
        const Report rep = run(logo_plan());
        ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
        expect_painted_as(logo_plan());
        EXPECT_EQ(left_unshown, 0);
        EXPECT_GT(left_early, held_moves() / 4) << held_moves() << " stops";
    }
}

TEST_F(StrokeRunTest, CellsTheFirstLongStrokeLeftOutGoInTheColourStillChosen) {
    // The stroke that finds out whether the game draws lines stops only where it turns; a
    // game that paints only the cell under each motion leaves the cells between, and they go
    // in the strokes of the same colour, not back to a repair after the check.
    make_model(DragMode::PAINTS);
    const Report rep = run(logo_plan());
    ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
    expect_painted_as(logo_plan());
    EXPECT_EQ(rep.count(SEGMENTS), 0);
    EXPECT_EQ(rep.logs.filter(QStringLiteral("重选颜色补点")).size(), 0)
        << rep.logs.join("\n").toStdString();
}

TEST_F(StrokeRunTest, NeverMeansClicksOnlyAndNoProbe) {
    cfg.strokes = "never";
    make_model(DragMode::PAINTS);
    const PaintPlan plan = logo_plan();
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"});
    expect_painted_as(plan);
    EXPECT_EQ(drags(), 0);
    EXPECT_EQ(model->drag_strokes(), 0);
    EXPECT_EQ(rep.count(SUPPORTED) + rep.count(NOT_SUPPORTED), 0);
}

TEST_F(StrokeRunTest, ColoursWithoutARunAreClickedUntilOneHasARunToProbe) {
    // A checkerboard of two colours has no run of three; the third colour's rows do.
    make_model(DragMode::PAINTS);
    const PaintPlan plan = plan_of([](int r, int c) { return r < 4 ? ((r + c) % 2 ? 2 : 5) : 9; });
    const Report rep = run(plan);
    ASSERT_EQ(rep.ends, QStringList{"all"});
    expect_painted_as(plan);
    EXPECT_EQ(rep.count(SUPPORTED), 1);
    // Index 9's 480 cells: one region, one stroke (and the probe before it).
    EXPECT_LE(model->drag_strokes(), 3);
}

TEST_F(StrokeRunTest, AStopInTheMiddleOfAStrokeReleasesFirstAndPressesNothingMore) {
    make_model(DragMode::LINES);
    bool down = false;
    int moves_held = 0;
    std::size_t stop_at = 0;
    also = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::PRESS) {
            down = true;
        } else if (e.kind == SimDesktop::Event::RELEASE) {
            down = false;
        } else if (e.kind == SimDesktop::Event::MOVE && down && ++moves_held == 40 &&
                   stop_at == 0) {
            worker->stop();
            stop_at = sim.events.size();
        }
    };
    const PaintPlan plan = logo_plan();
    const Report rep = run(plan);
    ASSERT_GT(stop_at, 0u);
    ASSERT_EQ(rep.ends.size(), 1);
    EXPECT_TRUE(rep.ends[0].startsWith("partial")) << rep.ends[0].toStdString();
    // After the stop: the waits at the point reached, the release, no move and no press.
    bool released = false;
    for (std::size_t i = stop_at; i < sim.events.size(); ++i) {
        const auto kind = sim.events[i].kind;
        if (kind == SimDesktop::Event::RELEASE) {
            EXPECT_FALSE(released) << "a second release";
            released = true;
            continue;
        }
        EXPECT_TRUE(kind == SimDesktop::Event::SLEEP || kind == SimDesktop::Event::GRAB)
            << "action after the stop at event " << i;
        if (kind == SimDesktop::Event::GRAB) {
            EXPECT_TRUE(released) << "looked before letting go";
        }
    }
    EXPECT_TRUE(released);
    EXPECT_TRUE(painted_off_plan.empty());
}

TEST_F(StrokeRunTest, ThePointerThrownIntoACornerDuringAStrokeFailsTheRunWithTheButtonUp) {
    make_model(DragMode::PAINTS);
    bool down = false;
    int moves_held = 0;
    also = [&](const SimDesktop::Event& e) {
        if (e.kind == SimDesktop::Event::PRESS) {
            down = true;
        } else if (e.kind == SimDesktop::Event::RELEASE) {
            down = false;
        } else if (e.kind == SimDesktop::Event::MOVE && down && ++moves_held == 30) {
            sim.pointer = {0, 0};  // the user's throw, after the run's move
        }
    };
    const Report rep = run(logo_plan());
    ASSERT_EQ(rep.ends.size(), 1);
    EXPECT_TRUE(rep.ends[0].startsWith(QString::fromUtf8("failed: 鼠标指针被甩到了屏幕角落")))
        << rep.ends[0].toStdString();
    EXPECT_FALSE(down) << "the button stayed down";
    // Nothing moved after the throw: the pointer rests where the user put it.
    EXPECT_EQ(sim.pointer, (ScreenPoint{0, 0}));
}

TEST_F(StrokeRunTest, ALostSwatchPressSendsAtMostTwoCellsIntoTheColourBefore) {
    // Every 4th swatch press lost: a stroke after one would paint a whole region in the colour
    // chosen before. The first cells after a swatch tell, as they do for clicks.
    for (const DragMode drag : {DragMode::PAINTS, DragMode::LINES}) {
        SCOPED_TRACE(drag == DragMode::PAINTS ? "paints" : "lines");
        layout = GameLayout{};
        layout.lose_every_nth_swatch_press = 4;
        painted_off_plan.clear();
        make_model(drag);
        const PaintPlan plan = twelve_region_logo();
        model->set_plan(model_plan(plan));
        const Report rep = run(plan);
        ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
        for (const auto& [idx, cells] : plan) {
            for (const Cell& cell : cells) {
                ASSERT_EQ(model->cell(cell.row, cell.col), idx) << cell.row << "," << cell.col;
            }
        }
        EXPECT_GT(model->drag_strokes(), 10);
        ASSERT_GE(model->lost_swatch_presses(), 2);
        EXPECT_LE(model->off_plan_paints(), 2 * model->lost_swatch_presses())
            << model->lost_swatch_presses() << " swatch presses lost, " << model->swatch_clicks()
            << " made";
    }
}

TEST_F(StrokeRunTest, AGameThatReadsThePointerOnceAFrameGetsNoCellOffThePlan) {
    // Motions between two of the game's frames merge into one: where the game draws lines it
    // draws the merged segment, where it paints the cell under the pointer it misses the
    // cells between. The run's rests at the stops that matter keep every stroke on its colour.
    const std::pair<const char*, PaintPlan> plans[] = {{"staircases", staircase_plan()},
                                                       {"U shapes", u_plan()}};
    for (const auto& [name, plan] : plans) {
        for (const DragMode drag : {DragMode::PAINTS, DragMode::LINES}) {
            SCOPED_TRACE(std::string(name) + (drag == DragMode::PAINTS ? ", paints" : ", lines"));
            layout = GameLayout{};
            painted_off_plan.clear();
            make_model(drag);
            sim.frame_ms = 17;  // a 60 Hz game's frame, rounded up
            model->set_plan(model_plan(plan));
            const Report rep = run(plan);
            ASSERT_EQ(rep.ends, QStringList{"all"}) << rep.logs.join("\n").toStdString();
            expect_painted_as(plan);
            EXPECT_GT(model->drag_strokes(), 10);
            // Where it paints only the cell under the pointer, the run's points come faster
            // than the game's frames; where it draws lines, only from a cell it has shown.
            if (drag == DragMode::PAINTS) {
                EXPECT_GT(sim.unread_moves, 0) << "no motion between two frames";
            }
        }
    }
}

}  // namespace
