/*
 * Groups the cells of a match by palette index and counts the cells in such a grouping.
 */
#include "core/run/plan/paint_plan.h"

PaintPlan build_paint_plan(const MatchResult& match, std::optional<int> skip_index) {
    PaintPlan plan;
    for (int r = 0; r < match.size; ++r) {
        for (int c = 0; c < match.size; ++c) {
            const int idx = static_cast<int>(match.index_at(r, c));
            if (skip_index && idx == *skip_index) {
                continue;
            }
            // The first cell of a colour creates its list, so no list built here is empty.
            plan[idx].push_back(Cell{r, c});
        }
    }
    return plan;
}

int plan_cell_count(const PaintPlan& plan) {
    std::size_t n = 0;
    for (const auto& [idx, cells] : plan) {
        n += cells.size();
    }
    return static_cast<int>(n);
}
