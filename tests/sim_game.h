// A game of the simulated desktop and a whole run on it, as the eyes' worker tests drive them:
// the run's log and end, and the game's canvas checked against the plan.
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <string>

#include "core/run/painter.h"
#include "painter_support.h"
#include "sim_desktop.h"

struct Outcome {
    // Lines in the order they were delivered. logged_part looks within one line at a time, so a
    // part that spans two lines is found only in text().
    QStringList logs;
    // One entry for each end signal, so a test can tell a run that ended twice, or never, from one
    // that ended once.
    QStringList ends;
    std::int64_t ms = 0;  // the simulated clock at the end
    bool logged_part(const char* part) const {
        return std::any_of(logs.begin(), logs.end(),
                           [&](const QString& l) { return l.contains(QString::fromUtf8(part)); });
    }
    std::string text() const { return logs.join("\n").toStdString(); }
};

struct Game {
    GameLayout layout;
    std::unique_ptr<GameModel> model;
    SimDesktop::Shared sim;

    explicit Game(const GameLayout& l)
        : layout(l), model(std::make_unique<GameModel>(shipped(), l)) {
        sim.model = model.get();
        // The same point as the corner of the area in run(); change both together, or the worker
        // looks beside the window.
        sim.window_origin = {100, 50};
    }

    // The clock in sim is not reset between runs, so after a second run on the same Game, ms also
    // includes the first.
    Outcome run(const PaintPlan& plan, int start_delay_s = 0) {
        AppConfig cfg;
        cfg.start_delay_s = start_delay_s;
        model->set_plan(model_plan(plan));
        const Region roi{100, 50, layout.window_w, layout.window_h};
        Outcome out;
        // Lives in the calling thread, so signals sent from the worker's thread are queued for
        // this one and the lambdas never touch `out` from two threads.
        QObject context;
        PaintWorker worker(plan, shipped(), roi, cfg, nullptr, SimDesktop::factory(sim));
        QObject::connect(&worker, &PaintWorker::log, &context,
                         [&](const QString& t) { out.logs << t; });
        QObject::connect(&worker, &PaintWorker::finished_all, &context, [&] { out.ends << "all"; });
        QObject::connect(&worker, &PaintWorker::finished_partial, &context,
                         [&](int n) { out.ends << QStringLiteral("partial %1").arg(n); });
        QObject::connect(&worker, &PaintWorker::failed, &context,
                         [&](const QString& m) { out.ends << QStringLiteral("failed: ") + m; });
        worker.start();
        EXPECT_TRUE(worker.wait());
        // wait() blocks this thread without delivering the queued signals; without this call logs
        // and ends would come back empty.
        QCoreApplication::processEvents();
        out.ms = sim.now_ms;
        return out;
    }

    // Looks only at the planned cells, so paint on a cell outside the plan does not fail here.
    void expect_painted_as(const PaintPlan& plan) const {
        for (const auto& [idx, cells] : plan) {
            for (const Cell& c : cells) {
                EXPECT_EQ(model->cell(c.row, c.col), idx) << c.row << "," << c.col;
            }
        }
        EXPECT_EQ(model->stray_presses(), 0);
        EXPECT_EQ(sim.presses_off_window, 0);
    }
};
