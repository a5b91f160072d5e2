// The practice game's state file on any text: a state, or std::runtime_error; a state read
// writes out as text that reads back the same.
#include "fuzz_support.h"
#include "game_state_file.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    GameState state;
    try {
        state = GameState::from_json_text(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string out = state.to_json_text();
    try {
        if (GameState::from_json_text(out).to_json_text() != out) {
            fuzz::fail("the state written reads back the same");
        }
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
        fuzz::fail("the state written reads back");
    }
    return 0;
}
