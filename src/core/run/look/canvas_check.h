#pragma once

#include <QString>
#include <QStringList>
#include <set>
#include <vector>

#include "core/colour/palette_data.h"
#include "core/run/plan/paint_plan.h"
#include "core/screen/canvas_reader.h"
#include "core/screen/grid_locator.h"

// What a painting run concludes from a reading of the canvas (read_canvas, one reading per
// cell, row-major) about the cells it is responsible for.

// The cells of `cells`, in their order, that the canvas does not show in palette colour
// `index`: their reading's difference to it exceeds `threshold` (see shows_color).
std::vector<Cell> cells_not_showing(const std::vector<CellReading>& readings, int grid_size,
                                    const KnownPalette& palette, int index,
                                    const std::vector<Cell>& cells, double threshold);

// The cells of `plan`, in row-major order, that the canvas does not show in their planned
// colour.
std::vector<Cell> plan_cells_not_showing(const std::vector<CellReading>& readings, int grid_size,
                                         const KnownPalette& palette, const PaintPlan& plan,
                                         double threshold);

// The cells of `plan` a run may leave alone when it starts: they show their planned colour
// and are not blank. A colour that reads blank cannot be told from the unpainted canvas, so
// its cells are always clicked.
std::vector<Cell> plan_cells_already_right(const std::vector<CellReading>& readings, int grid_size,
                                           const KnownPalette& palette, const PaintPlan& plan,
                                           double threshold);

// "第 r 行第 c 列" for up to `max_listed` cells, counted from 1, joined by "、", with "等" when
// more follow.
QString describe_cells(const std::vector<Cell>& cells, int max_listed = 10);

// Why a run left the cells of `wrong` (cells of `plan` the canvas does not show right): a "⚠"
// line naming the planned colours the palette list never showed (`seen` holds the indices it
// did), up to ten by name, with their number of cells; and one naming the cells of colours it
// did show that were pressed more than once (`pressed_often`) and never taken by the game.
// Empty when neither applies.
QStringList partial_end_reasons(const std::vector<Cell>& wrong, const PaintPlan& plan,
                                const KnownPalette& palette, const std::set<int>& seen,
                                const std::set<Cell>& pressed_often);

// Whether the canvas located as `was` and found again as `found` (both on the screen) has been
// cut by the edge of the game area `roi`: along one axis or both the found grid lies against
// one edge of the area and is shorter than the located one by at least half a cell, and along
// any other axis it keeps the located size. Wherever the located canvas lay, against an edge or
// not. A grid that lies against both edges of an axis is the area itself gone bright (a window
// over all of it), no cut canvas; so is any other size.
bool canvas_cut_by_area(const GridGeometry& was, const GridGeometry& found, const Region& roi);
