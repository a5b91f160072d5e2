#pragma once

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
};

struct DemoGameOptions {
    LayoutRequest layout;
    std::optional<std::pair<int, int>> pos;  // the window's top-left corner on screen
    std::optional<std::filesystem::path> state_path;
    std::optional<std::filesystem::path> palette_path;
    bool help = false;
    bool version = false;
};

// The arguments after the program name, UTF-8 encoded. Throws DemoGameArgsError.
DemoGameOptions parse_demo_game_args(const std::vector<std::string>& args);

// The layout for a request. Without a change of cell size, swatch size or visible rows it is
// the base layout itself; otherwise canvas, palette panel and window are placed anew around
// the chosen sizes, so that a game area of the whole window still meets what Morvane needs:
// the canvas frame thin enough, the scroll point (80 % across, 60 % down) over the list.
// Throws DemoGameArgsError for a layout that cannot be made.
GameLayout make_layout(const LayoutRequest& request);

extern const char* const DEMO_GAME_USAGE;
