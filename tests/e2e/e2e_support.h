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

#include "core/colour/palette_data.h"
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
// Colours taken every `step` indices from `first` on, with one of the palette's last row and
// without white, so that painting them needs the list from top to bottom.
std::vector<int> colours_down_the_list(int first, int step);
void write_picture(const std::filesystem::path& path, const Picture& picture);
// The palette index of every cell as an import of the file converts it.
std::vector<int> converted(const std::filesystem::path& picture);
int count_not(const std::vector<int>& v, int value);
// Every cell the game shows painted has the colour the conversion gave it; white cells and
// cells the run never reached are unpainted. Reports through GoogleTest.
void expect_painted_as_converted(const GameState& s, const std::vector<int>& expected);

// The stand-in game's plan for a conversion: its white cells stay blank.
void write_plan(const std::filesystem::path& path, const std::vector<int>& expected);

// How a test starts one of the programs: directly, or through a launcher such as Wine, in
// which case file arguments are spelt as the program sees them.
struct Launch {
    QString program;
    QStringList args_before;  // the launcher's own arguments, the program's path last
    QStringList env;          // NAME=value added to the test's environment
    bool windows_paths = false;

    QString file(const std::filesystem::path& path) const;
    void start(QProcess& process, const QStringList& args) const;
};

// The programs the test executable runs unless told otherwise; each test executable that
// uses these defines them.
Launch demo_game_launch();
Launch autopilot_launch();

// morvane-demo-game in its own process, writing its state into `dir`.
class DemoGame {
  public:
    DemoGame(const std::filesystem::path& dir, int x, int y, const QStringList& layout_args = {},
             const Launch& launch = demo_game_launch());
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
    explicit AutopilotRun(const QStringList& args, const Launch& launch = autopilot_launch());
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

// A run that painted its whole plan: exit status 0; the game shows every planned cell in its
// converted colour and nothing else, with no missed click, short press or wheel over the
// canvas; the run's log and result line say so. Reports through GoogleTest. With
// `short_presses_repaired` a press the game took as too short is allowed: the run reads the
// canvas back and repaints what such a press missed.
void expect_whole_painting(int code, const AutopilotRun& run, const GameState& s,
                           const std::vector<int>& expected, bool short_presses_repaired = false);

// A run on a game that misbehaved round it (moved, covered, strict about its input) that still
// painted its whole plan, looking before it pressed: exit status 0; every planned cell in its
// converted colour and nothing else; no press outside the canvas or the palette panel and no
// wheel over the canvas; at most one press into a covering window; after a move of the window
// at most one press at an old place (the one in flight: a paint off the plan or a stray press).
// The game must have been given the plan.
// Reports through GoogleTest.
void expect_painted_round_the_fault(int code, const AutopilotRun& run, const GameState& s,
                                    const std::vector<int>& expected);

// A run stopped by Esc or the stop button before the end of its plan of `planned` cells: exit
// status 1 after the stopping line; the game shows as many cells painted, each in its
// converted colour, as the run's end line says it left undone. Reports through GoogleTest.
void expect_stopped_part_way(int code, const AutopilotRun& run, const GameState& s,
                             const std::vector<int>& expected, int planned);

}  // namespace e2e
