#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The state file of the stand-in game: what its canvas shows and how it was handled, for a
// script or a test to check a painting against. One JSON object:
//
//   "window"               {"x", "y", "w", "h"}: where the game's picture lies on screen, or
//                          null before the window is shown
//   "canvas"               24 rows of 24 palette indices, null for an unpainted cell
//   "painted_cells"        cells not null
//   "missed_clicks"        clicks that hit neither a swatch nor a cell
//   "canvas_wheel_notches" wheel notches sent over the canvas (the game would zoom)
//   "swatch_clicks", "cell_clicks", "short_presses"
//   "click_times_ms"       the time of every click counted above (swatch, cell or miss), in
//                          the input events' own clock (the X server's milliseconds on X11)
//   "cover_presses"        presses and wheel turns into a covering window while it showed
//   "early_presses"        presses too soon after a release for the game to see them
//   "stray_presses"        presses outside both the canvas and the palette panel
//   "window_moved"         whether the window has moved on screen by itself
//   "off_plan_paints"      with a plan file: paints of a cell in a colour other than its
//                          planned one, or of a cell the plan leaves blank; null without one
//   "off_plan_paints_after_move"  of those, the ones after the window moved or the board was
//                          panned; null without a plan
//   "toast_presses"        presses and wheel turns into the toast while it showed
//   "drag_strokes"         drags from the canvas that painted along the way (--drag paints or
//                          lines), "drag_paints" the cells they painted
//   "pans", "board_shift"  drags that moved the board (--drag pans), and how far the board is
//                          from its place now, {"x", "y"} in pixels
//   "hover_changes"        times what the game draws under the pointer changed (--hover)
// The keys from "cover_presses" on are read as 0, false, null and (0, 0) from a file without
// them.
struct GameState {
    static constexpr int SIZE = 24;
    static constexpr int UNPAINTED = -1;

    struct Rect {
        int x = 0, y = 0, w = 0, h = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    std::optional<Rect> window;
    std::array<int, SIZE * SIZE> canvas{};
    int painted_cells = 0;
    int missed_clicks = 0;
    int canvas_wheel_notches = 0;
    int swatch_clicks = 0;
    int cell_clicks = 0;
    int short_presses = 0;
    std::vector<std::int64_t> click_times_ms;
    int cover_presses = 0;
    int early_presses = 0;
    int stray_presses = 0;
    bool window_moved = false;
    std::optional<int> off_plan_paints;
    std::optional<int> off_plan_paints_after_move;
    int toast_presses = 0;
    int drag_strokes = 0;
    int drag_paints = 0;
    int pans = 0;
    std::pair<int, int> board_shift{0, 0};
    int hover_changes = 0;

    GameState() { canvas.fill(UNPAINTED); }

    int cell(int row, int col) const { return canvas[std::size_t(row) * SIZE + col]; }

    std::string to_json_text() const;
    // Throws std::runtime_error, in Chinese, for text that is not such a state.
    static GameState from_json_text(const std::string& text);
    // Absent when the file is missing, unreadable or not (yet) a whole state.
    static std::optional<GameState> read(const std::filesystem::path& path);
};

// A plan for the stand-in game to count paints against: a palette index per cell, row-major,
// GameState::UNPAINTED for a cell that should stay blank. The file is a JSON object whose
// "canvas" holds 24 rows of 24 indices or null, as in the state file (so a state file is a
// plan too), or such an array of rows by itself.
using GamePlan = std::array<int, GameState::SIZE * GameState::SIZE>;
// Throws std::runtime_error, in Chinese, for a file that cannot be read or is not a plan.
GamePlan read_plan_file(const std::filesystem::path& path);
std::string plan_json_text(const GamePlan& plan);
