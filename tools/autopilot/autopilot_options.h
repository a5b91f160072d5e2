#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "utils/region.h"

// The command line of morvane-autopilot.

// A command line that cannot be used; what() says why, in Chinese, for the user.
using AutopilotArgsError = CommandLineError;

struct AutopilotOptions {
    std::filesystem::path picture;
    Region roi;
    std::optional<std::filesystem::path> config;  // the settings file beside the program if absent
    bool skip_white = true;
    bool detect = false;
    // Select the area by a drag on the area overlay with the system pointer, as a hand would.
    bool drag_area = false;
    double timeout_s = 600;
    // The stand-in game's state file, to check the painting against the plan after the run.
    std::optional<std::filesystem::path> verify_state;
    // A PNG of the whole desktop taken once the run has ended, the main window included.
    std::optional<std::filesystem::path> screenshot;
    bool help = false;
    bool version = false;
};

// The arguments after the program name, UTF-8 encoded. --picture and --roi are required unless
// --help or --version is given. Throws AutopilotArgsError.
AutopilotOptions parse_autopilot_args(const std::vector<std::string>& args);

extern const char* const AUTOPILOT_USAGE;
