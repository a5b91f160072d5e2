#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "game_model.h"

// The command line of morvane-demo-game and the layout it asks for.

// A command line or layout that cannot be used; what() says why, in Chinese, for the user.
using DemoGameArgsError = CommandLineError;

// The parts of the layout a user may choose; the rest follows from them.
struct LayoutRequest {
    bool full_hd = false;  // start from the 1920 x 1080 layout
    std::optional<int> cell_px;
    std::optional<int> swatch_px;
    std::optional<double> visible_rows;
    std::optional<int> notch_px;
    std::optional<int> settle_ms;

    // Faults of real games, as GameLayout has them; none unless asked for.
    std::optional<int> select_latency_ms;
    int lose_every_nth_cell_press = 0;
    int lose_every_nth_swatch_press = 0;
    bool selected_ring = false;
    bool short_panel = false;  // a list shorter than the canvas, the scroll point below it
    std::vector<std::pair<int, int>> dead_cells;  // (row, col)

    // Events of a busy desktop and stricter input, as GameLayout has them.
    std::optional<int> min_press_ms;
    int min_release_ms = 0;
    int min_notch_gap_ms = 0;
    int move_after_paints = 0;
    std::optional<std::pair<int, int>> move_by;
    int cover_after_paints = 0;
    std::optional<int> cover_ms;  // 4000 when a cover is asked for without it
    std::optional<CoverPlace> cover_place;
    std::optional<CoverStyle> cover_style;
    std::optional<std::array<std::uint8_t, 3>> cover_rgb;  // a dialog's title bar
    bool cover_at_start = false;
    int toast_after_paints = 0;
    std::optional<int> toast_ms;  // 5000 when a toast is asked for without it

    // Behaviours of real games, as GameLayout has them; none unless asked for.
    HoverStyle hover = HoverStyle::NONE;
    std::optional<int> hover_pct;
    std::optional<int> hover_px;
    std::optional<std::array<std::uint8_t, 3>> hover_rgb;
    int fill_anim_ms = 0;
    std::optional<FillStyle> fill_style;
    DragMode drag = DragMode::NONE;
    int lose_one_in = 0;
    std::optional<std::uint32_t> lose_seed;
    // A personality's styles in place of the ones above (make_personality); not with them.
    std::optional<std::uint32_t> personality;

    // How the swatches are drawn, and the levels of their shading or texture (the model's
    // default when absent; only with shaded or textured).
    SwatchStyle swatch_style = SwatchStyle::FLAT;
    std::optional<int> swatch_levels;
};

struct DemoGameOptions {
    LayoutRequest layout;
    std::optional<std::pair<int, int>> pos;  // the window's top-left corner on screen
    std::optional<std::filesystem::path> state_path;
    std::optional<std::filesystem::path> palette_path;
    std::optional<std::filesystem::path> plan_path;  // read by read_plan_file
    bool help = false;
    bool version = false;
};

// The arguments after the program name, UTF-8 encoded. Throws DemoGameArgsError.
DemoGameOptions parse_demo_game_args(const std::vector<std::string>& args);

// The layout for a request. Without a change of cell size, swatch size or visible rows it is
// the base layout itself; otherwise canvas, palette panel and window are placed anew around
// the chosen sizes, so that a game area of the whole window still meets what Morvane needs:
// the canvas frame thin enough, the scroll point (80 % across, 60 % down) over the list. A
// short panel then shortens the list so that the scroll point falls below it, and the faults
// asked for are switched on. Throws DemoGameArgsError for a layout that cannot be made.
GameLayout make_layout(const LayoutRequest& request);

extern const char* const DEMO_GAME_USAGE;
