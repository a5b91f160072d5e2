/*
 * Checks the geometry that maps a row and column to a click point, and the search that finds the
 * 24 x 24 grid in an image. The early tests use hand-picked numbers and flat rectangles, so
 * origins and cell sizes can be worked out exactly. The later ones render a game model, locate its
 * canvas and ask the same model whether the computed centres fall inside its cells. Grids come
 * back in screen coordinates, while images and model cells count from their own corner, so offsets
 * are added or removed in between.
 */
#include "core/screen/grid_locator.h"

#include <gtest/gtest.h>

#include <string>

#include "game_model.h"
#include "scene_support.h"

namespace {

const SceneRgb BACKDROP = {120, 130, 140};

TEST(GridGeometry, CellCentres) {
    const GridGeometry g(100.0, 50.0, 10.0, 20.0);
    // The constructor call above leaves the size out, so this pins the default of 24.
    EXPECT_EQ(g.size, 24);
    const GridPoint first = g.cell_center(0, 0);
    EXPECT_DOUBLE_EQ(first.x, 105.0);
    EXPECT_DOUBLE_EQ(first.y, 60.0);
    // Unequal cell sides expose a swapped axis: x = 100 + 5.5 * 10 = 155 and y = 50 + 2.5 * 20 =
    // 100.
    const GridPoint p = g.cell_center(2, 5);  // row moves y, column moves x
    EXPECT_DOUBLE_EQ(p.x, 155.0);
    EXPECT_DOUBLE_EQ(p.y, 100.0);
}

TEST(GridGeometry, OnGridFromTheOriginUpToTheFarEdge) {
    const GridGeometry g(100.0, 50.0, 10.0, 10.0, 24);  // cells over 100..340 x 50..290
    // The range is half-open: the origin itself counts as on the grid, while x = 340 or y = 290 is
    // already past the last cell.
    const struct {
        double x, y;
        bool on;
    } points[] = {{100, 50, true},    {339.9, 289.9, true}, {340, 100, false},
                  {99.9, 100, false}, {200, 290, false},    {200, 49.9, false}};
    for (const auto& p : points) {
        EXPECT_EQ(on_grid(g, p.x, p.y), p.on) << p.x << "," << p.y;
    }
}

TEST(LocateGrid, InsetsTheCanvasAndAddsTheAreaOrigin) {
    BgrImage img = flat_image(700, 700, BACKDROP);
    fill_rect(img, 10, 30, 600, 600, {255, 255, 255});
    const auto grid = locate_grid(img, Region{50, 40, 700, 700});
    ASSERT_TRUE(grid.has_value());
    // The inset is 0.6 % of the canvas side, 600 * 0.006 = 3.6 on each edge, so x starts at 50 +
    // 10 + 3.6 and a cell is (600 - 7.2) / 24 = 24.7 wide.
    EXPECT_NEAR(grid->origin_x, 63.6, 1e-9);
    EXPECT_NEAR(grid->origin_y, 73.6, 1e-9);
    EXPECT_NEAR(grid->cell_w, 24.7, 1e-9);
    EXPECT_NEAR(grid->cell_h, 24.7, 1e-9);
    EXPECT_EQ(grid->size, 24);
    const GridPoint first = grid->cell_center(0, 0);
    const GridPoint last = grid->cell_center(23, 23);
    // The centre is 63.6 + 12.35 = 75.95; the cast drops the fraction, where rounding would give
    // 76.
    EXPECT_EQ(int(first.x), 75);
    EXPECT_EQ(int(first.y), 85);
    EXPECT_EQ(int(last.x), 644);
    EXPECT_EQ(int(last.y), 654);
}

TEST(LocateGrid, NonSquareCanvasHasUnequalCells) {
    BgrImage img = flat_image(700, 600, BACKDROP);
    fill_rect(img, 100, 100, 480, 400, {255, 255, 255});
    const auto grid = locate_grid(img, Region{0, 0, 700, 600}, 24);
    ASSERT_TRUE(grid.has_value());
    // Each axis takes its inset from its own side, giving cells about 19.76 wide and 16.47 high.
    EXPECT_NEAR(grid->cell_w, 480 * (1 - 2 * 0.006) / 24, 1e-9);
    EXPECT_NEAR(grid->cell_h, 400 * (1 - 2 * 0.006) / 24, 1e-9);
    EXPECT_NEAR(grid->origin_x, 100 + 480 * 0.006, 1e-9);
    EXPECT_NEAR(grid->origin_y, 100 + 400 * 0.006, 1e-9);
}

TEST(LocateGrid, NoCanvasNoGrid) {
    BgrImage img = flat_image(400, 400, BACKDROP);
    fill_rect(img, 10, 10, 80, 80, {255, 255, 255});  // 4 % of the area
    EXPECT_FALSE(locate_grid(img, Region{0, 0, 400, 400}).has_value());
    // An empty image must yield no grid even though the region claims 400 x 400 pixels.
    EXPECT_FALSE(locate_grid(BgrImage(), Region{0, 0, 400, 400}).has_value());
}

// Every cell centre, truncated as a click truncates it, lies inside that cell's own pixels.
void expect_clicks_land_in_cells(const GameModel& game, const GridGeometry& grid,
                                 const Region& roi) {
    for (int row = 0; row < 24; ++row) {
        for (int col = 0; col < 24; ++col) {
            const GridPoint c = grid.cell_center(row, col);
            const GameRect cell = game.cell_interior(row, col);
            // Truncate first, then subtract the area's origin, because the click is made at whole
            // screen pixels.
            const int x = int(c.x) - roi.x, y = int(c.y) - roi.y;
            // The game window sits at the area's origin in these scenes.
            ASSERT_TRUE(cell.contains(x, y))
                << "cell " << row << "," << col << " clicked at " << x << "," << y;
        }
    }
}

TEST(LocateGrid, FindsTheGameCanvasInRenderedScreens) {
    struct Case {
        const char* what;
        GameLayout layout;
        bool paint_dark;
    };
    std::vector<Case> cases;
    cases.push_back({"default 1150 x 800", GameLayout{}, false});
    cases.push_back({"1920 x 1080", GameLayout::full_hd(), false});
    {
        GameLayout l;
        l.cell_w = 20;
        l.cell_h = 16;
        l.frame_px = 2;
        cases.push_back({"non-square cells", l, false});
    }
    {
        GameLayout l;
        l.cell_w = l.cell_h = 14;
        l.frame_px = 2;
        l.grid_line_px = 0;
        l.canvas_x = 300;
        l.canvas_y = 200;
        cases.push_back({"small canvas without grid lines", l, false});
    }
    // Finding the canvas must not depend on its cells being light.
    cases.push_back({"canvas painted dark all over", GameLayout{}, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameModel game(shipped_palette(), c.layout);
        if (c.paint_dark) {
            for (int row = 0; row < 24; ++row) {
                for (int col = 0; col < 24; ++col) {
                    game.set_cell(row, col, (row + col) % 2 ? 7 : 63);  // black, dark indigo
                }
            }
        }
        const BgrImage screen = game.render(0);
        const Region roi{0, 0, screen.width, screen.height};
        const auto grid = locate_grid(screen, roi);
        ASSERT_TRUE(grid.has_value());
        // A failed assertion in the helper ends only that call, so the remaining layouts still
        // run.
        expect_clicks_land_in_cells(game, *grid, roi);
    }
}

TEST(LocateGrid, WorksInAnAreaAnywhereOnScreen) {
    GameModel game(shipped_palette());
    const BgrImage window = game.render(0);
    // The user's area cuts the window's margins; the window itself sits at (300, 200) on
    // screen.
    const GameRect canvas = game.canvas_rect();
    // Places the canvas corner at (40, 30) within the capture.
    const int ax = canvas.x - 40, ay = canvas.y - 30;
    const BgrImage capture = crop(window, ax, ay, 1000, 700);
    const Region roi{300 + ax, 200 + ay, 1000, 700};
    const auto grid = locate_grid(capture, roi);
    ASSERT_TRUE(grid.has_value());
    // Two opposite corners show errors in origin or scale; (5, 17) also shows a swap of row and
    // column, which the diagonal cells cannot.
    for (auto [row, col] : {std::pair{0, 0}, std::pair{23, 23}, std::pair{5, 17}}) {
        const GridPoint c = grid->cell_center(row, col);
        // Subtracting the window's position, not the area's, returns the point to the model's
        // coordinates.
        EXPECT_TRUE(game.cell_interior(row, col).contains(int(c.x) - 300, int(c.y) - 200))
            << row << "," << col;
    }
}

}  // namespace
