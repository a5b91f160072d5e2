#pragma once

#include <cstdint>
#include <string>

#include "game_model.h"

// A game personality: for each behaviour of the stand-in game (what it draws under the pointer,
// a window that covers part of it, how a painted cell takes its colour, what a drag paints,
// clicks it loses) one of several styles with parameters drawn from a seed. The draw uses its
// own generator and integer arithmetic only, so a seed gives the same personality on every
// platform and standard library.
struct Personality {
    std::uint32_t seed = 0;
    GameLayout layout;  // the base layout with the seed's styles
    // The same styles as the practice game's options, e.g. "--hover ghost --hover-pct 45 ...":
    // printed, so that a run that fails on a seed can be read and replayed.
    std::string options;
};

// The styles of `seed` over `base`, whose geometry and other settings stay as they are.
Personality make_personality(std::uint32_t seed, const GameLayout& base = {});

// The options that give a layout's styles (hover, cover, fill, drag, lost clicks), as
// make_personality sets them; empty for a layout with none.
std::string style_options(const GameLayout& layout);
