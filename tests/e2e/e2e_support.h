#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/palette_data.h"
#include "game_state_file.h"

// What the end-to-end tests share: the stand-in game and the autopilot as real processes on
// the test display, pictures made of exact palette colours, and the conversion to check the
// game's canvas against.
namespace e2e {

// Bounds on waits for an outcome; reaching one means the outcome never came.
constexpr int SHOWN_BOUND_MS = 20000;
constexpr int RUN_BOUND_MS = 240000;
constexpr int SETTLE_BOUND_MS = 15000;

// Short waits everywhere but in the scroll's settling, which must outlast the game's own
// scroll animation with room for a busy machine; no countdown. The click's hold stays as is.
inline constexpr const char* SHORT_WAITS =
    R"({"scroll_pulse_ms": 20, "click_interval_ms": 20, "swatch_click_settle_ms": 50,
        "start_delay_s": 0})";

const KnownPalette& shipped_palette();

using Picture = std::array<int, 576>;  // palette index per cell, row-major

// White everywhere but `cells_per_colour` scattered cells of each of `colours`.
Picture scattered_picture(const std::vector<int>& colours, int cells_per_colour, unsigned seed);
void write_picture(const std::filesystem::path& path, const Picture& picture);
// The palette index of every cell as an import of the file converts it.
std::vector<int> converted(const std::filesystem::path& picture);

// morvane-demo-game in its own process, writing its state into `dir`.
class DemoGame {
  public:
    DemoGame(const std::filesystem::path& dir, int x, int y, const QStringList& layout_args = {});
    ~DemoGame();

    // Waits until the window is on screen; its place there, or absent when it never showed.
    std::optional<GameState::Rect> wait_shown();
    std::optional<GameState> state() const;
    // Waits until `done` holds for the state or the bound passes; the last state read.
    std::optional<GameState> wait_for(const std::function<bool(const GameState&)>& done,
                                      int bound_ms = SETTLE_BOUND_MS);
    // The state once it has stopped changing for `quiet_ms`.
    std::optional<GameState> settled(int quiet_ms = 1500);
    const std::filesystem::path& state_path() const { return state_path_; }
    QString output();

  private:
    std::filesystem::path state_path_;
    QProcess process_;
};

// One run of morvane-autopilot.
class AutopilotRun {
  public:
    explicit AutopilotRun(const QStringList& args);
    ~AutopilotRun();

    // Waits a moment for the end; true while the run goes on.
    bool running();
    // Waits up to `bound_ms` for the end; the exit status, or -1 if it did not end.
    int wait(int bound_ms = RUN_BOUND_MS);
    const QString& out() const { return out_; }
    const QString& err() const { return err_; }
    QStringList out_lines() const { return out_.split('\n', Qt::SkipEmptyParts); }

  private:
    QProcess process_;
    QString out_;
    QString err_;
};

QString roi_arg(const GameState::Rect& r);

}  // namespace e2e
