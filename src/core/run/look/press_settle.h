#pragma once

#include <array>
#include <cstdint>

#include "core/colour/palette_data.h"

// What a press looks like while the game draws it: a game that fades a painted cell in shows,
// for a while, blends of what the cell showed before and the pressed colour, each capture a
// little further on the way. The same blend is what a game's preview of the brush under the
// pointer shows.
namespace press_settle {

// A cell has had this long to settle after its press; what has not settled by then is not
// being drawn.
constexpr int MAX_SETTLE_MS = 500;
// A reading this many levels off the straight way between two colours is not a blend of them.
constexpr double OFF_WAY_LEVELS = 10.0;
// A quarter of the way between two colours: further than a reading's noise takes it.
constexpr double UNDER_WAY = 0.25;

// Palette colour `index` as B, G, R; the unpainted canvas's white for an index outside it.
std::array<std::uint8_t, 3> bgr_of(const KnownPalette& palette, int index);

// Where `reading` lies on the way from `from` to `to` (all B, G, R): `along` is 0 at `from` and
// 1 at `to`, `off` its distance from that way in levels, `length` the way's own in levels.
struct Way {
    double along = 0;
    double off = 0;
    double length = 0;
};
Way way_of(const std::array<std::uint8_t, 3>& from, const std::array<std::uint8_t, 3>& to,
           const std::array<std::uint8_t, 3>& reading);

// Whether `reading` is a blend of `from` and `to` (at either end included).
bool on_the_way(const std::array<std::uint8_t, 3>& from, const std::array<std::uint8_t, 3>& to,
                const std::array<std::uint8_t, 3>& reading);

// Whether a cell read `earlier` and then `later` a frame or so on is still being drawn: both
// blends on the way from `from` to `to`, the later one further on and still short of `to`. A
// cell that shows `from` and then `to` has not faded: its press was drawn after the first
// reading.
bool settling(const std::array<std::uint8_t, 3>& from, const std::array<std::uint8_t, 3>& to,
              const std::array<std::uint8_t, 3>& earlier, const std::array<std::uint8_t, 3>& later);

}  // namespace press_settle
