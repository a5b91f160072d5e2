#pragma once
// The seeded pictures the painting benchmarks paint on the simulated desktop and on the
// practice window alike.
#include <array>
#include <random>

#include "core/colour/palette_data.h"
#include "core/run/plan/paint_plan.h"

// A picture of same-colour runs: each cell goes on with its left neighbour's colour with
// probability `go_on`, else takes the colour of the cell above with probability `up`, else one
// of `colours` colours spread over the whole list. Seeded, so every run paints the same.
inline PaintPlan runs_plan(const KnownPalette& palette, double go_on, double up, int colours,
                           unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> roll(0.0, 1.0);
    const int n = palette.size();
    const int white = palette.whitest_index();
    std::array<int, 576> grid{};
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            int idx = 0;
            if (c > 0 && roll(rng) < go_on) {
                idx = grid[std::size_t(r * 24 + c - 1)];
            } else if (r > 0 && roll(rng) < up) {
                idx = grid[std::size_t((r - 1) * 24 + c)];
            } else {
                idx = int(rng() % unsigned(colours)) * (n / colours);
                idx = idx == white ? idx + 1 : idx;
            }
            grid[std::size_t(r * 24 + c)] = idx;
        }
    }
    PaintPlan plan;
    for (int i = 0; i < 576; ++i) {
        plan[grid[std::size_t(i)]].push_back({i / 24, i % 24});
    }
    return plan;
}

// A design with flat regions (a logo, about 2.5 cells a run) and a detailed photo (about 1.6).
inline PaintPlan logo_picture(const KnownPalette& palette) {
    return runs_plan(palette, 0.45, 0.8, 8, 7);
}
inline PaintPlan photo_picture(const KnownPalette& palette) {
    return runs_plan(palette, 0.38, 0.35, 40, 11);
}
