// What a run concludes from readings of the canvas about the cells it is responsible for.
#include "core/run/look/canvas_check.h"

#include <gtest/gtest.h>

#include "scene_support.h"

namespace {

// Readings are laid out row by row, N to a row, so each cell used with them needs a row and column
// from 0 to 3.
constexpr int N = 4;  // a small grid is enough

// Sets only the colour index and the blank flag; the reading's other fields keep their defaults.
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
        // Replaces the whole reading, so a painted cell also loses its blank flag. Cell {2, 2}
        // lands at 2 * 4 + 2 = 10; the index is not range-checked.
        readings[std::size_t(cell.row * N + cell.col)] = showing(index);
    }
    return readings;
}

TEST(CanvasCheck, CellsNotShowingTheirColourInTheirOrder) {
    const KnownPalette& palette = shipped_palette();
    const auto readings = canvas({{{0, 1}, 9}, {{2, 2}, 9}, {{3, 0}, 57}});
    const std::vector<Cell> asked = {{3, 0}, {2, 2}, {0, 0}, {0, 1}};
    // Of the asked cells, {3, 0} shows 57 and {0, 0} is blank, while the other two show 9. The
    // result keeps the order of asking, which here is not row-major.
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
    // One missing cell comes from each colour: {1, 2} from 57 and {2, 0} from 9. The sort
    // therefore has to span the whole plan, not each colour's list.
    EXPECT_EQ(plan_cells_not_showing(readings, N, palette, plan, 10.0),
              (std::vector<Cell>{{1, 2}, {2, 0}}));
}

TEST(CanvasCheck, AlreadyRightLeavesOutWhatReadsBlank) {
    const KnownPalette& palette = shipped_palette();
    const auto readings = canvas({{{0, 1}, 9}, {{3, 3}, 9}});
    PaintPlan plan;
    plan[9] = {{3, 3}, {0, 1}, {2, 2}};
    plan[0] = {{1, 1}};  // white on a blank cell: cannot be told from unpainted
    // {2, 2} is planned but still blank, so it is left out, and the two painted cells come back
    // sorted although the plan lists {3, 3} first.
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
    // Twelve cells with the default limit: column 11 staying out shows that the default names at
    // most ten.
    EXPECT_FALSE(describe_cells(many).contains(QString::fromUtf8("第 1 行第 11 列")));
}

TEST(PartialEndReasons, ColoursNeverShownAndCellsPressedOftenNeverTaken) {
    const KnownPalette& palette = shipped_palette();
    PaintPlan plan;
    plan[9] = {{0, 0}, {0, 1}, {0, 2}};
    plan[57] = {{1, 0}, {1, 1}};
    plan[3] = {{2, 0}};
    // `seen` holds the palette indices the swatches have shown, and `pressed_often` the cells
    // pressed more than once. `lines` is the exact text expected, with the colours never shown
    // before the pressed cells.
    struct Case {
        const char* what;
        std::vector<Cell> wrong;
        std::set<int> seen;
        std::set<Cell> pressed_often;
        QStringList lines;
    };
    const QString red = QString::fromStdString(palette.name(9));
    const QString blue = QString::fromStdString(palette.name(57));
    // In "both", only 57 was seen. The two wrong cells of colour 9 give one colour and 2 cells,
    // and {1, 1}, of colour 57 and pressed often, is named as row 2, column 2. Colour 3 was not
    // seen either, but none of its cells is wrong, so it is not counted.
    const Case cases[] = {
        {"nothing wrong", {}, {}, {}, {}},
        {"a colour never shown",
         {{1, 0}, {1, 1}},
         {3, 9},
         {},
         {QString::fromUtf8("⚠ 色板中一直没有出现这些颜色（1 种，共 2 格）：「%1」").arg(blue)}},
        {"cells of a shown colour, pressed again and again",
         {{0, 2}, {2, 0}},
         {3, 9, 57},
         {{0, 2}, {2, 0}},
         {QString::fromUtf8("⚠ 这些格子点了多次，游戏仍没有画上：第 1 行第 3 列、第 3 行第 1 列")}},
        {"cells of a shown colour never pressed, or pressed once, are not named",
         {{0, 1}, {0, 2}, {2, 0}},
         {3, 9, 57},
         {{2, 0}},
         {QString::fromUtf8("⚠ 这些格子点了多次，游戏仍没有画上：第 3 行第 1 列")}},
        {"none of the wrong cells pressed more than once", {{0, 2}}, {9}, {{1, 1}}, {}},
        {"both",
         {{0, 0}, {0, 1}, {1, 1}},
         {57},
         {{1, 1}},
         {QString::fromUtf8("⚠ 色板中一直没有出现这些颜色（1 种，共 2 格）：「%1」").arg(red),
          QString::fromUtf8("⚠ 这些格子点了多次，游戏仍没有画上：第 2 行第 2 列")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(partial_end_reasons(c.wrong, plan, palette, c.seen, c.pressed_often), c.lines);
    }
}

TEST(CanvasCutByArea, OnlyACanvasTheAreaEdgeCutsHasLeft) {
    // A 624 px canvas (26 px cells) in a 1280 x 800 area at (100, 50).
    const Region roi{100, 50, 1280, 800};
    // Left, top, cell width and cell height of the grid as first located; 24 cells of 26 px make
    // the 624.
    const GridGeometry was(254, 139, 26, 26);
    struct Case {
        const char* what;
        Region area;
        GridGeometry found;
        bool cut;
    };
    // A cut axis has smaller cells and ends near an area edge; the other axis must be cut too or
    // keep its size. Cut on the right, the canvas ends at 1016 + 24 * 15 = 1376, 4 px short of the
    // area's edge at 1380, with the cell height still 26. The 10 x 20 case fails because its
    // height shrank while lying clear of the top and bottom edges.
    const Case cases[] = {
        {"cut by the right edge", roi, {1016, 139, 15.0, 26}, true},
        {"cut by the left edge", roi, {101, 139, 10.0, 26}, true},
        {"cut by the bottom edge", roi, {254, 606, 26, 10.0}, true},
        {"cut at a corner", roi, {1016, 606, 15.0, 10.0}, true},
        {"located against the area's left edge, cut by it",
         {254, 50, 1126, 800},
         {255, 139, 20.0, 26},
         true},
        {"a bright window over the whole area", roi, {104, 54, 1272.0 / 24, 792.0 / 24}, false},
        {"a bright window as tall as the area", roi, {400, 54, 20, 792.0 / 24}, false},
        {"against an edge, at the located size (a move, not a cut)",
         roi,
         {101, 139, 26, 26},
         false},
        {"smaller, inside the area", roi, {400, 300, 15, 15}, false},
        {"against an edge, but larger", roi, {101, 139, 30, 26}, false},
        {"against an edge, the other axis another size", roi, {101, 139, 10, 20}, false},
        {"nothing found", roi, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(canvas_cut_by_area(was, c.found, c.area), c.cut);
    }
}

}  // namespace
