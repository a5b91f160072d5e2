#pragma once

#include <set>
#include <vector>

#include "core/run/plan/paint_plan.h"

// How a game paints along a held drag, as far as the choice of strokes needs it.
enum class StrokeShape {
    // Only straight drags along a row or a column are known to paint their cells.
    STRAIGHT,
    // The drag paints the cells under a path that turns, from cell centre to cell centre.
    TURNING,
};

// Where the pointer stops along a stroke, as far as the choice of strokes needs it.
enum class StrokeStops {
    // At every cell centre it passes.
    EVERY_CELL,
    // Only at its ends, where it turns and where it goes back (stroke_stops): the game paints
    // every cell of the segment between two stops.
    TURNS,
};

// The cell centres a stroke passes, in order: press on the first, move through each one to
// the last, release. A stroke of one cell is a click.
using Stroke = std::vector<Cell>;

// Strokes that paint every one of `pending` with the fewest presses. A stroke crosses only
// pending cells and cells of `crossable` (cells that take the same colour, already right);
// every step goes to a 4-adjacent cell, so a turn passes through cell centres and never
// cuts the corner of a cell another colour holds. With STRAIGHT every stroke lies in one row
// or one column; with TURNING a region of connected cells is one stroke. Among the choices
// with the fewest presses the strokes stay short, or with StrokeStops::TURNS stop the fewest
// times. Strokes come in the row-major order of their first cell.
std::vector<Stroke> plan_strokes(const std::vector<Cell>& pending, const std::set<Cell>& crossable,
                                 StrokeShape shape, StrokeStops stops = StrokeStops::EVERY_CELL);

// The indices of the cells a stroke stops at when the game paints the segment between two
// stops: its first and last cell, every cell where it turns and every one where it goes back.
std::vector<std::size_t> stroke_stops(const Stroke& stroke);

// Which of a stroke's `stops` (indices into it, in order) the pointer must rest at long enough
// for the game to see it there: the stops where a game that missed the pointer, there and at
// any stops since the last one it saw, would draw a straight segment across a cell not in
// `own`. The pointer may pass the others quickly: a game that misses it there draws a segment
// through `own` cells only, and what it leaves out is painted later. The first stop is the
// press and the last the release: neither needs it.
std::vector<bool> stops_to_rest_at(const Stroke& stroke, const std::vector<std::size_t>& stops,
                                   const std::set<Cell>& own);

// `cells` with the lone ones first: those no stroke joins to another cell, with no 4-adjacent
// cell among `cells` or `also_own` (the other cells of their colour). A press of one is a
// click whatever the strokes. The others follow in their order.
std::vector<Cell> lone_cells_first(const std::vector<Cell>& cells,
                                   const std::vector<Cell>& also_own);

// The number of cell centres all strokes pass, each pass counted.
int stroke_cell_count(const std::vector<Stroke>& strokes);

// A game that draws the segment between the points of a drag it sees cuts a turn across its
// corner when it misses the pointer at the turn. Splits strokes at every turn whose cell
// across the corner is not one of `own` (the cells of the strokes' colour), the next stroke
// starting on the turn's cell again, so that a point missed there paints no other colour.
std::vector<Stroke> split_at_open_corners(const std::vector<Stroke>& strokes,
                                          const std::set<Cell>& own);
