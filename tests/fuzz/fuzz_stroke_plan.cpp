// The strokes planned for one colour on a full 24 x 24 board of any make-up: every cell to
// paint is painted, no stroke crosses a cell of another colour or steps other than to a
// 4-adjacent cell, and the stops, the rests and the splits at open corners keep to the same.
//
// Input: a flags byte (bit 0: strokes may turn, bit 1: the game draws the segment between two
// stops), then one byte a cell in row-major order: its value modulo 4 is 0 for a cell to paint,
// 1 for a cell of the colour already right and 2 or 3 for a cell of another colour. Cells past
// the input's end are to paint: a short input is a board with one large region.
#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "core/run/stroke/stroke_plan.h"
#include "fuzz_support.h"

namespace {

constexpr int SIZE = 24;

void check(bool ok, const char* what) {
    if (!ok) {
        fuzz::fail(what);
    }
}

bool adjacent(const Cell& a, const Cell& b) {
    return std::abs(a.row - b.row) + std::abs(a.col - b.col) == 1;
}

// Every step of every stroke to a 4-adjacent cell, and every cell one the colour may cross.
void check_paths(const std::vector<Stroke>& strokes, const std::set<Cell>& own) {
    for (const Stroke& s : strokes) {
        check(!s.empty(), "an empty stroke");
        for (std::size_t i = 0; i < s.size(); ++i) {
            check(own.count(s[i]) != 0, "a stroke crosses a cell of another colour");
            check(i == 0 || adjacent(s[i - 1], s[i]), "a step to a cell not beside the last");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes in(data, size);
    const int flags = in.u8();
    const StrokeShape shape = (flags & 1) != 0 ? StrokeShape::TURNING : StrokeShape::STRAIGHT;
    const StrokeStops stops = (flags & 2) != 0 ? StrokeStops::TURNS : StrokeStops::EVERY_CELL;
    std::vector<Cell> pending;
    std::set<Cell> crossable;
    for (int r = 0; r < SIZE; ++r) {
        for (int c = 0; c < SIZE; ++c) {
            const int kind = in.u8() % 4;
            if (kind == 0) {
                pending.push_back({r, c});
            } else if (kind == 1) {
                crossable.insert({r, c});
            }
        }
    }
    std::set<Cell> own(crossable);
    own.insert(pending.begin(), pending.end());

    const std::vector<Stroke> strokes = plan_strokes(pending, crossable, shape, stops);
    check_paths(strokes, own);
    std::set<Cell> painted;
    for (const Stroke& s : strokes) {
        painted.insert(s.begin(), s.end());
        if (shape == StrokeShape::STRAIGHT) {
            const bool row = std::all_of(s.begin(), s.end(),
                                         [&](const Cell& c) { return c.row == s.front().row; });
            const bool col = std::all_of(s.begin(), s.end(),
                                         [&](const Cell& c) { return c.col == s.front().col; });
            check(row || col, "a straight stroke that turns");
        }
    }
    for (const Cell& c : pending) {
        check(painted.count(c) != 0, "a cell to paint that no stroke crosses");
    }
    for (std::size_t i = 1; i < strokes.size(); ++i) {
        check(!(strokes[i].front() < strokes[i - 1].front()),
              "strokes out of the row-major order of their first cells");
    }
    check(stroke_cell_count(strokes) >= static_cast<int>(pending.size()),
          "fewer cell centres passed than cells to paint");

    for (const Stroke& s : strokes) {
        const std::vector<std::size_t> at = stroke_stops(s);
        check(!at.empty() && at.front() == 0 && at.back() == s.size() - 1,
              "a stroke's stops miss its ends");
        for (std::size_t k = 1; k < at.size(); ++k) {
            check(at[k - 1] < at[k], "stops out of order");
        }
        const std::vector<bool> rest = stops_to_rest_at(s, at, own);
        check(rest.size() == at.size(), "a rest for each stop");
        check(!rest.front() && !rest.back(), "a rest at the press or the release");
    }

    const std::vector<Stroke> split = split_at_open_corners(strokes, own);
    check_paths(split, own);
    std::set<Cell> after;
    for (const Stroke& s : split) {
        after.insert(s.begin(), s.end());
    }
    check(after == painted, "splitting at open corners changed the cells crossed");
    return 0;
}
