// What a run concludes from readings of the canvas about the cells it is responsible for.
#include "core/canvas_check.h"

#include <gtest/gtest.h>

#include "scene_support.h"

namespace {

constexpr int N = 4;  // a small grid is enough

CellReading showing(int index, bool blank = false) {
    CellReading r;
    r.index = index;
    r.blank = blank;
    return r;
}

// Readings of an N x N canvas: blank, with the given cells showing the given colours.
std::vector<CellReading> canvas(std::initializer_list<std::pair<Cell, int>> painted) {
    std::vector<CellReading> readings(N * N, showing(0, true));
    for (const auto& [cell, index] : painted) {
        readings[std::size_t(cell.row * N + cell.col)] = showing(index);
    }
    return readings;
}

TEST(CanvasCheck, CellsNotShowingTheirColourInTheirOrder) {
    const KnownPalette& palette = shipped_palette();
    const auto readings = canvas({{{0, 1}, 9}, {{2, 2}, 9}, {{3, 0}, 57}});
    const std::vector<Cell> asked = {{3, 0}, {2, 2}, {0, 0}, {0, 1}};
    EXPECT_EQ(cells_not_showing(readings, N, palette, 9, asked, 10.0),
              (std::vector<Cell>{{3, 0}, {0, 0}}));
    EXPECT_TRUE(cells_not_showing(readings, N, palette, 9, {}, 10.0).empty());
    // White shows on a blank cell: the palette's white is the canvas's.
    EXPECT_TRUE(cells_not_showing(readings, N, palette, 0, {{1, 1}}, 10.0).empty());
}

TEST(CanvasCheck, PlanCellsNotShowingAreSortedRowMajor) {
    const KnownPalette& palette = shipped_palette();
    const auto readings = canvas({{{0, 1}, 9}, {{3, 3}, 57}});
    PaintPlan plan;
    plan[57] = {{3, 3}, {1, 2}};
    plan[9] = {{2, 0}, {0, 1}};
    EXPECT_EQ(plan_cells_not_showing(readings, N, palette, plan, 10.0),
              (std::vector<Cell>{{1, 2}, {2, 0}}));
}

TEST(CanvasCheck, AlreadyRightLeavesOutWhatReadsBlank) {
    const KnownPalette& palette = shipped_palette();
    const auto readings = canvas({{{0, 1}, 9}, {{3, 3}, 9}});
    PaintPlan plan;
    plan[9] = {{3, 3}, {0, 1}, {2, 2}};
    plan[0] = {{1, 1}};  // white on a blank cell: cannot be told from unpainted
    EXPECT_EQ(plan_cells_already_right(readings, N, palette, plan, 10.0),
              (std::vector<Cell>{{0, 1}, {3, 3}}));
}

TEST(DescribeCells, CountedFromOneUpToTheLimit) {
    EXPECT_EQ(describe_cells({}), QString());
    EXPECT_EQ(describe_cells({{0, 0}, {5, 17}}),
              QString::fromUtf8("第 1 行第 1 列、第 6 行第 18 列"));
    std::vector<Cell> many;
    for (int i = 0; i < 12; ++i) {
        many.push_back({0, i});
    }
    const QString text = describe_cells(many, 3);
    EXPECT_EQ(text, QString::fromUtf8("第 1 行第 1 列、第 1 行第 2 列、第 1 行第 3 列 等"));
    EXPECT_FALSE(describe_cells(many).contains(QString::fromUtf8("第 1 行第 11 列")));
}

}  // namespace
