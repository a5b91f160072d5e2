#pragma once

#include <map>
#include <optional>
#include <vector>

#include "core/colour/color_matcher.h"

struct Cell {
    int row = 0;
    int col = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
    friend auto operator<=>(const Cell&, const Cell&) = default;
};

// Palette index -> the cells that take that colour, each list in row-major order. Every cell
// is in at most one list; iteration runs in ascending palette index.
using PaintPlan = std::map<int, std::vector<Cell>>;

// Every cell of `match`, row-major, appended to the list of its palette index, leaving out
// the cells whose index is `skip_index` (the canvas's own white).
PaintPlan build_paint_plan(const MatchResult& match, std::optional<int> skip_index);

// The number of cells in a plan.
int plan_cell_count(const PaintPlan& plan);
