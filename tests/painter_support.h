#pragma once

#include <algorithm>
#include <cstddef>

#include "core/colour/palette_data.h"
#include "core/run/plan/paint_plan.h"
#include "game_model.h"

// What the worker tests share: the shipped palette and the plans they paint.

inline const KnownPalette& shipped() {
    static const KnownPalette p = *KnownPalette::load(PALETTE_PATH);
    return p;
}

// Scattered colours from the whole list, with the palette's white left out as a run that
// skips white cells plans it: the run scrolls and chooses many colours.
inline PaintPlan whole_list_plan() {
    const int n = shipped().size();
    const int white = shipped().whitest_index();
    PaintPlan plan;
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            int idx = (r * 24 + c) * 7 % n;
            idx = idx == white ? (idx + 1) % n : idx;
            plan[idx].push_back({r, c});
        }
    }
    return plan;
}

// Blocks of one colour three cells wide and two high, the colours from the whole list and
// the palette's white left out: a run scrolls and chooses many colours, and a colour has
// regions to paint in strokes, most of them apart from each other.
inline PaintPlan regions_plan() {
    const int n = shipped().size();
    const int white = shipped().whitest_index();
    PaintPlan plan;
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 24; ++c) {
            int idx = ((r / 2) * 8 + c / 3) * 5 % n;
            idx = idx == white ? (idx + 1) % n : idx;
            plan[idx].push_back({r, c});
        }
    }
    return plan;
}

// The most paints off the plan a run may make in `game`: two for each swatch press the game
// lost (the cells that tell it), else one.
inline int off_plan_allowed(const GameModel& game) {
    return std::max(1, 2 * game.lost_swatch_presses());
}

// The plan as the practice game counts paints against it.
inline GameModel::Plan model_plan(const PaintPlan& plan) {
    GameModel::Plan out;
    out.fill(GameModel::UNPAINTED);
    for (const auto& [index, cells] : plan) {
        for (const Cell& c : cells) {
            out[std::size_t(c.row) * GameModel::CANVAS_SIZE + std::size_t(c.col)] = index;
        }
    }
    return out;
}
