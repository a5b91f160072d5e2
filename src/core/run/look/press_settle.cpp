#include "core/run/look/press_settle.h"

#include <algorithm>
#include <cmath>

namespace press_settle {

std::array<std::uint8_t, 3> bgr_of(const KnownPalette& palette, int index) {
    if (index < 0 || index >= palette.size()) {
        return {255, 255, 255};
    }
    const Rgb& c = palette.rgb[std::size_t(index)];
    return {static_cast<std::uint8_t>(std::lround(c.b)),
            static_cast<std::uint8_t>(std::lround(c.g)),
            static_cast<std::uint8_t>(std::lround(c.r))};
}

Way way_of(const std::array<std::uint8_t, 3>& from, const std::array<std::uint8_t, 3>& to,
           const std::array<std::uint8_t, 3>& reading) {
    double dd = 0, dr = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const double d = double(to[c]) - from[c];
        dd += d * d;
        dr += d * (double(reading[c]) - from[c]);
    }
    Way w;
    w.along = dd > 0 ? dr / dd : 0;
    w.length = std::sqrt(dd);
    const double t = std::clamp(w.along, 0.0, 1.0);
    double off = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const double p = from[c] + t * (double(to[c]) - from[c]);
        off += (reading[c] - p) * (reading[c] - p);
    }
    w.off = std::sqrt(off);
    return w;
}

bool on_the_way(const std::array<std::uint8_t, 3>& from, const std::array<std::uint8_t, 3>& to,
                const std::array<std::uint8_t, 3>& reading) {
    return way_of(from, to, reading).off <= OFF_WAY_LEVELS;
}

bool settling(const std::array<std::uint8_t, 3>& from, const std::array<std::uint8_t, 3>& to,
              const std::array<std::uint8_t, 3>& earlier,
              const std::array<std::uint8_t, 3>& later) {
    if (from == to) {
        return false;
    }
    const Way a = way_of(from, to, earlier), b = way_of(from, to, later);
    if (a.off > OFF_WAY_LEVELS || b.off > OFF_WAY_LEVELS) {
        return false;
    }
    // One level of the largest channel step, so that rounding alone is not progress.
    double span = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        span = std::max(span, std::abs(double(to[c]) - from[c]));
    }
    const double level = 1.0 / span;
    // The later reading still short of the colour: a cell that went from what it showed
    // straight to the colour was drawn late (a frame the screen had not shown yet), not faded.
    return b.along > a.along + level && b.along < 1 - level;
}

}  // namespace press_settle
