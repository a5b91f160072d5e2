#pragma once

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>

#include "painter_support.h"
#include "sim_desktop.h"
#include "test_support.h"
#include "ui/main_window.h"

// A whole run on the simulated desktop takes seconds, many times that in the sanitizer builds;
// ctest's time limit ends one that hangs.
constexpr int RUN_WAIT_MS = 240000;

// The main window on the practice game through a simulated desktop: its warnings and notices
// are collected instead of shown.
class WindowOnSim : public ::testing::Test {
  protected:
    TempDir dir;
    std::filesystem::path config = dir.path() / "config.json";
    std::unique_ptr<GameModel> model;
    SimDesktop::Shared sim;
    std::unique_ptr<MainWindow> w;
    QStringList warnings;
    QStringList infos;

    // Makes the window on `cfg_json`; `before_show` sets further hooks.
    template <typename BeforeShow>
    void open_window_with(const std::string& cfg_json, BeforeShow before_show) {
        write_file(config, cfg_json);
        model = std::make_unique<GameModel>(shipped());
        sim.model = model.get();
        sim.window_origin = {100, 50};
        w = std::make_unique<MainWindow>(config, PALETTE_PATH);
        w->desktop_factory = SimDesktop::factory(sim);
        w->warn = [this](QWidget*, const QString& t, const QString& m) { warnings << t + "|" + m; };
        w->inform = [this](QWidget*, const QString& t, const QString& m) { infos << t + "|" + m; };
        before_show();
        w->show();
    }

    static constexpr const char* GAME_AREA =
        R"({"roi": {"x": 100, "y": 50, "w": 1280, "h": 800}, "start_delay_s": 0})";

    QStringList lines() const { return w->log_view->toPlainText().split('\n', Qt::SkipEmptyParts); }
};
