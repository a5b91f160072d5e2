// The practice game's command line on any arguments (NUL-separated in the input): options, or
// DemoGameArgsError; and a layout for every request it accepts, or DemoGameArgsError.
#include "demo_game_options.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string arg;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    if (!arg.empty())
        args.push_back(arg);
    try {
        const DemoGameOptions options = parse_demo_game_args(args);
        (void)make_layout(options.layout);
    } catch (const DemoGameArgsError&) {
    }
    return 0;
}
