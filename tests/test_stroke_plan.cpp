// The choice of strokes for a colour's cells: fewest presses, never across another colour.
#include "core/run/stroke/stroke_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

// Cells in failure messages as (row, col).
void PrintTo(const Cell& c, std::ostream* os) {
    *os << "(" << c.row << ", " << c.col << ")";
}

namespace {

// A board drawn as text: '#' a cell to paint, '+' a cell of the same colour already right,
// anything else another colour's cell.
struct Drawing {
    std::vector<Cell> pending;
    std::set<Cell> crossable;
};

Drawing parse(const std::vector<std::string>& rows) {
    Drawing d;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < static_cast<int>(rows[r].size()); ++c) {
            if (rows[r][c] == '#') {
                d.pending.push_back({r, c});
            } else if (rows[r][c] == '+') {
                d.crossable.insert({r, c});
            }
        }
    }
    return d;
}

bool adjacent(const Cell& a, const Cell& b) {
    return std::abs(a.row - b.row) + std::abs(a.col - b.col) == 1;
}

bool straight(const Stroke& s) {
    bool same_row = true, same_col = true;
    for (const Cell& c : s) {
        same_row = same_row && c.row == s.front().row;
        same_col = same_col && c.col == s.front().col;
    }
    return same_row || same_col;
}

// What every plan must hold, whatever the board.
void expect_sound(const Drawing& d, const std::vector<Stroke>& strokes, StrokeShape shape) {
    std::set<Cell> covered;
    for (const Stroke& s : strokes) {
        ASSERT_FALSE(s.empty());
        for (std::size_t i = 0; i < s.size(); ++i) {
            const Cell& c = s[i];
            const bool own = d.crossable.count(c) > 0 ||
                             std::find(d.pending.begin(), d.pending.end(), c) != d.pending.end();
            EXPECT_TRUE(own) << "crosses (" << c.row << ", " << c.col << ")";
            if (i > 0) {
                EXPECT_TRUE(adjacent(s[i - 1], c)) << "jump to (" << c.row << ", " << c.col << ")";
            }
            covered.insert(c);
        }
        if (shape == StrokeShape::STRAIGHT) {
            EXPECT_TRUE(straight(s));
        }
    }
    for (const Cell& c : d.pending) {
        EXPECT_TRUE(covered.count(c)) << "(" << c.row << ", " << c.col << ") not painted";
    }
}

struct Case {
    const char* name;
    std::vector<std::string> board;
    StrokeShape shape;
    int presses;
    int crossed;  // cell centres passed, each pass counted
    // The strokes themselves, where only one choice is best.
    std::vector<Stroke> exact;
};

TEST(StrokePlan, HandWorkedBoards) {
    using S = StrokeShape;
    const Case cases[] = {
        {"a lone cell is a click", {"..", ".#"}, S::TURNING, 1, 1, {{{1, 1}}}},
        {"a row is one stroke, left to right",
         {"###."},
         S::STRAIGHT,
         1,
         3,
         {{{0, 0}, {0, 1}, {0, 2}}}},
        {"a column is one stroke, top down",
         {"#.", "#.", "#."},
         S::STRAIGHT,
         1,
         3,
         {{{0, 0}, {1, 0}, {2, 0}}}},
        {"a cell already right is crossed, not pressed",
         {"#+#"},
         S::STRAIGHT,
         1,
         3,
         {{{0, 0}, {0, 1}, {0, 2}}}},
        {"a cell of another colour splits the row",
         {"#x#"},
         S::STRAIGHT,
         2,
         2,
         {{{0, 0}}, {{0, 2}}}},
        {"cells already right beyond the end are not crossed",
         {"##++"},
         S::STRAIGHT,
         1,
         2,
         {{{0, 0}, {0, 1}}}},
        {"a plus is its row and its column", {".#.", "###", ".#."}, S::STRAIGHT, 2, 6, {}},
        {"a plus with turns is one stroke that goes back over its middle",
         {".#.", "###", ".#."},
         S::TURNING,
         1,
         7,
         {}},
        {"an L turns through the corner cell",
         {"#.", "##"},
         S::TURNING,
         1,
         3,
         {{{1, 1}, {1, 0}, {0, 0}}}},
        {"an L without turns is a line and a click", {"#.", "##"}, S::STRAIGHT, 2, 3, {}},
        {"never diagonally across a corner another colour holds",
         {"#x", "x#"},
         S::TURNING,
         2,
         2,
         {{{0, 0}}, {{1, 1}}}},
        {"a diagonal pair joined through a cell already right", {"#+", "x#"}, S::TURNING, 1, 3, {}},
        {"a block is one stroke that snakes", {"##", "##"}, S::TURNING, 1, 4, {}},
        {"a block without turns is two lines", {"##", "##"}, S::STRAIGHT, 2, 4, {}},
        {"two regions are two strokes", {"##x##"}, S::TURNING, 2, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawing d = parse(c.board);
        const std::vector<Stroke> got = plan_strokes(d.pending, d.crossable, c.shape);
        expect_sound(d, got, c.shape);
        EXPECT_EQ(static_cast<int>(got.size()), c.presses);
        EXPECT_EQ(stroke_cell_count(got), c.crossed);
        if (!c.exact.empty()) {
            EXPECT_EQ(got, c.exact);
        }
    }
}

TEST(StrokePlan, ARegionWithTurnsIsOneStrokeAndWithoutTheFewestLines) {
    // A comb: a spine and three teeth. Turning, one stroke; straight, the spine and a stroke
    // per tooth below it.
    const Drawing d = parse({
        "#####",
        "#.#.#",
        "#.#.#",
    });
    const auto turning = plan_strokes(d.pending, d.crossable, StrokeShape::TURNING);
    expect_sound(d, turning, StrokeShape::TURNING);
    EXPECT_EQ(turning.size(), 1u);
    const auto straight_only = plan_strokes(d.pending, d.crossable, StrokeShape::STRAIGHT);
    expect_sound(d, straight_only, StrokeShape::STRAIGHT);
    EXPECT_EQ(straight_only.size(), 4u);
    EXPECT_EQ(stroke_cell_count(straight_only), 11);
}

TEST(StrokePlan, AStrokeStopsAtItsEndsItsTurnsAndWhereItGoesBack) {
    struct StopCase {
        const char* name;
        Stroke stroke;
        std::vector<std::size_t> stops;
    };
    const StopCase cases[] = {
        {"a click", {{3, 3}}, {0}},
        {"two cells", {{0, 0}, {0, 1}}, {0, 1}},
        {"a row stops at its ends only", {{0, 0}, {0, 1}, {0, 2}, {0, 3}}, {0, 3}},
        {"an L at its corner", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}, {0, 2, 4}},
        {"a U at both corners", {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {0, 2}}, {0, 1, 3, 4}},
        {"a walk back at the far cell", {{0, 0}, {0, 1}, {0, 2}, {0, 1}, {0, 0}}, {0, 2, 4}},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stroke_stops(c.stroke), c.stops);
    }
}

// Every stop of every stroke, as the pointer makes them where the game draws lines.
int stops_of(const std::vector<Stroke>& strokes) {
    int n = 0;
    for (const Stroke& s : strokes) {
        n += static_cast<int>(stroke_stops(s).size());
    }
    return n;
}

TEST(StrokePlan, WhereTheGameDrawsLinesARegionIsWalkedWithTheFewestStops) {
    struct StopsCase {
        const char* name;
        std::vector<std::string> board;
        int stops;
    };
    const StopsCase cases[] = {
        // Rows first, a snake of four rows stops eight times; down one column and up the
        // other, four.
        {"a tall block goes down and up its columns", {"##", "##", "##", "##"}, 4},
        {"a wide block goes along its rows", {"######", "######"}, 4},
        // Down the spine and along the arm, not row by row.
        {"an L is two legs", {"#...", "#...", "#...", "####"}, 3},
        {"a straight run is its two ends", {"#", "#", "#", "#", "#"}, 2},
    };
    for (const StopsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawing d = parse(c.board);
        const auto strokes =
            plan_strokes(d.pending, d.crossable, StrokeShape::TURNING, StrokeStops::TURNS);
        expect_sound(d, strokes, StrokeShape::TURNING);
        EXPECT_EQ(strokes.size(), 1u);
        EXPECT_EQ(stops_of(strokes), c.stops);
    }
}

TEST(StrokePlan, TheStopsToRestAtAreThoseAMissWouldJoinAcrossAnotherColour) {
    struct RestCase {
        const char* name;
        std::vector<std::string> board;
        Stroke stroke;
        bool every_cell;  // a stop at every cell, else at its turns (stroke_stops)
        std::vector<bool> rest;
    };
    const RestCase cases[] = {
        {"a straight run at every cell",
         {"####"},
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}},
         true,
         {false, false, false, false}},
        {"an L round another colour",
         {"#x", "##"},
         {{0, 0}, {1, 0}, {1, 1}},
         true,
         {false, true, false}},
        {"an L round a cell of its own colour",
         {"#+", "##"},
         {{0, 0}, {1, 0}, {1, 1}},
         true,
         {false, false, false}},
        // A miss at either turn joins two stops across the block's own cells only.
        {"a snake through a block",
         {"###", "###"},
         {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 1}, {1, 0}},
         false,
         {false, false, false, false}},
        {"a staircase at each turn",
         {"#xx", "##x", "x##"},
         {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}},
         false,
         {false, true, true, true, false}},
        // A miss at the first turn joins the start to the second turn, and one at the second
        // joins the first turn to the end: both across the notch.
        {"a U round a notch of another colour",
         {"#x#", "###"},
         {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {0, 2}},
         false,
         {false, true, true, false}},
        // A wide U: a miss at the first turn joins the start to the second turn across the
        // notch; once the first is seen, a miss at the second joins it to the end across
        // own cells only.
        {"a wide U round a notch in its first row",
         {"#x###", "#####"},
         {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {0, 4}},
         false,
         {false, true, false, false}},
    };
    for (const RestCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawing d = parse(c.board);
        std::set<Cell> own(d.crossable);
        own.insert(d.pending.begin(), d.pending.end());
        std::vector<std::size_t> stops;
        if (c.every_cell) {
            for (std::size_t i = 0; i < c.stroke.size(); ++i) {
                stops.push_back(i);
            }
        } else {
            stops = stroke_stops(c.stroke);
        }
        EXPECT_EQ(stops_to_rest_at(c.stroke, stops, own), c.rest);
    }
}

TEST(StrokePlan, NothingToPaintIsNoStroke) {
    EXPECT_TRUE(plan_strokes({}, {{0, 0}, {0, 1}}, StrokeShape::TURNING).empty());
    EXPECT_TRUE(plan_strokes({}, {}, StrokeShape::STRAIGHT).empty());
}

TEST(StrokePlan, ACellListedTwiceIsPaintedOnce) {
    const auto strokes = plan_strokes({{0, 0}, {0, 1}, {0, 0}}, {}, StrokeShape::STRAIGHT);
    EXPECT_EQ(strokes, (std::vector<Stroke>{{{0, 0}, {0, 1}}}));
}

// The fewest straight lines by trying every set of them, for boards small enough.
int fewest_lines(const Drawing& d) {
    std::set<Cell> own(d.crossable);
    own.insert(d.pending.begin(), d.pending.end());
    std::vector<std::set<Cell>> lines;
    for (const Cell& p : d.pending) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            std::set<Cell> line;
            for (int dir : {-1, 1}) {
                for (Cell c = p; own.count(c); horizontal ? c.col += dir : c.row += dir) {
                    line.insert(c);
                }
            }
            if (std::find(lines.begin(), lines.end(), line) == lines.end()) {
                lines.push_back(line);
            }
        }
    }
    int best = static_cast<int>(d.pending.size());
    const unsigned n = static_cast<unsigned>(lines.size());
    for (unsigned mask = 0; mask < (1u << n); ++mask) {
        const int count = __builtin_popcount(mask);
        if (count >= best) {
            continue;
        }
        bool all = true;
        for (const Cell& p : d.pending) {
            bool hit = false;
            for (unsigned i = 0; i < n && !hit; ++i) {
                hit = (mask >> i & 1u) && lines[i].count(p);
            }
            all = all && hit;
        }
        if (all) {
            best = count;
        }
    }
    return best;
}

// The regions of own cells that hold a pending cell: no stroke joins two of them.
int regions(const Drawing& d) {
    std::set<Cell> own(d.crossable);
    own.insert(d.pending.begin(), d.pending.end());
    std::set<Cell> seen;
    int n = 0;
    for (const Cell& p : d.pending) {
        if (seen.count(p)) {
            continue;
        }
        ++n;
        std::vector<Cell> stack{p};
        seen.insert(p);
        while (!stack.empty()) {
            const Cell c = stack.back();
            stack.pop_back();
            for (const Cell& next : {Cell{c.row + 1, c.col}, Cell{c.row - 1, c.col},
                                     Cell{c.row, c.col + 1}, Cell{c.row, c.col - 1}}) {
                if (own.count(next) && seen.insert(next).second) {
                    stack.push_back(next);
                }
            }
        }
    }
    return n;
}

TEST(StrokePlan, RandomBoardsAreCoveredWithinTheirColourWithTheFewestPresses) {
    std::mt19937 rng(24);
    for (int trial = 0; trial < 300; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const int size = trial < 200 ? 4 : 12;
        std::vector<std::string> rows(size, std::string(size, '.'));
        for (auto& row : rows) {
            for (char& ch : row) {
                const int roll = static_cast<int>(rng() % 6);
                ch = roll < 3 ? '#' : roll == 3 ? '+' : 'x';
            }
        }
        const Drawing d = parse(rows);
        for (StrokeShape shape : {StrokeShape::STRAIGHT, StrokeShape::TURNING}) {
            const auto strokes = plan_strokes(d.pending, d.crossable, shape);
            expect_sound(d, strokes, shape);
            if (shape == StrokeShape::TURNING) {
                EXPECT_EQ(static_cast<int>(strokes.size()), regions(d));
            } else if (size == 4) {
                EXPECT_EQ(static_cast<int>(strokes.size()), fewest_lines(d));
            }
        }
        // Where only the stops count, as few presses and never more stops.
        const auto fewest_stops =
            plan_strokes(d.pending, d.crossable, StrokeShape::TURNING, StrokeStops::TURNS);
        expect_sound(d, fewest_stops, StrokeShape::TURNING);
        EXPECT_EQ(static_cast<int>(fewest_stops.size()), regions(d));
        EXPECT_LE(stops_of(fewest_stops),
                  stops_of(plan_strokes(d.pending, d.crossable, StrokeShape::TURNING)));
    }
}

TEST(StrokePlan, TurnsRoundAnotherColoursCornerAreSplit) {
    // An L round a cell of another colour, a U whose turns all lie round own cells, a staircase.
    struct Case {
        const char* name;
        std::vector<std::string> board;
        Stroke stroke;
        std::vector<Stroke> expected;
    };
    const Case cases[] = {
        {"an L round another colour",
         {"#x", "##"},
         {{0, 0}, {1, 0}, {1, 1}},
         {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}}},
        {"an L round a cell already right",
         {"#+", "##"},
         {{0, 0}, {1, 0}, {1, 1}},
         {{{0, 0}, {1, 0}, {1, 1}}}},
        {"a block's snake turns round its own cells",
         {"##", "##"},
         {{1, 0}, {1, 1}, {0, 1}, {0, 0}},
         {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}}},
        {"a straight row and a walk back are never split",
         {"###"},
         {{0, 0}, {0, 1}, {0, 2}, {0, 1}},
         {{{0, 0}, {0, 1}, {0, 2}, {0, 1}}}},
        {"a staircase splits at each turn",
         {"#xx", "##x", "x##"},
         {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}},
         {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {2, 1}}, {{2, 1}, {2, 2}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawing d = parse(c.board);
        std::set<Cell> own(d.crossable);
        own.insert(d.pending.begin(), d.pending.end());
        EXPECT_EQ(split_at_open_corners({c.stroke}, own), c.expected);
    }
}

// The stops of a stroke that rest their whole rest: a miss there would draw across another
// colour, and the game cannot show the stroke reaching it (a cell passed before, or one
// already right).
int blind_rests(const Drawing& d, const Stroke& stroke) {
    std::set<Cell> own(d.crossable);
    own.insert(d.pending.begin(), d.pending.end());
    const std::vector<std::size_t> stops = stroke_stops(stroke);
    const std::vector<bool> rest = stops_to_rest_at(stroke, stops, own);
    int n = 0;
    for (std::size_t k = 0; k < stops.size(); ++k) {
        const auto at = stroke.begin() + std::ptrdiff_t(stops[k]);
        const bool fresh = std::find(d.pending.begin(), d.pending.end(), *at) != d.pending.end() &&
                           std::find(stroke.begin(), at, *at) == at;
        n += rest[k] && !fresh ? 1 : 0;
    }
    return n;
}

TEST(StrokePlan, LegsThatTurnLeastStopLessAndRestWhereTheGameCanShowTheStroke) {
    struct LegsCase {
        const char* name;
        std::vector<std::string> board;
        int most_stops;
        std::optional<int> most_blind_rests;
    };
    const LegsCase cases[] = {
        // Walks on to the nearest cell, or along the line that paints most, stop 13 times.
        {"from a dead end, on along the fewest legs",
         {"x+#x#", "#xx##", "xx###", "###xx", "+##x#"},
         12,
         std::nullopt},
        // As few stops both ways; the other walk rests blind at two of them.
        {"of walks with as few stops, the one that rests blind least",
         {"##+#x", "#x##x", "##x#x", "###++", "##xxx"},
         10,
         1},
    };
    for (const LegsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawing d = parse(c.board);
        const auto strokes =
            plan_strokes(d.pending, d.crossable, StrokeShape::TURNING, StrokeStops::TURNS);
        expect_sound(d, strokes, StrokeShape::TURNING);
        EXPECT_EQ(static_cast<int>(strokes.size()), regions(d));
        EXPECT_LE(stops_of(strokes), c.most_stops);
        if (c.most_blind_rests) {
            int blind = 0;
            for (const Stroke& s : strokes) {
                blind += blind_rests(d, s);
            }
            EXPECT_LE(blind, *c.most_blind_rests);
        }
    }
}

TEST(StrokePlan, LoneCellsComeFirstTheOthersInTheirOrder) {
    // (0, 0) lone; (0, 3) beside a cell of its colour already right; (2, 3) and (3, 2) lone,
    // touching at a corner only; the pair at the start of row 2 joined to each other.
    const Drawing d = parse({"#x.#+", "xx...", "##.#.", "x.#x."});
    std::vector<Cell> also_own(d.crossable.begin(), d.crossable.end());
    EXPECT_EQ(lone_cells_first(d.pending, also_own),
              (std::vector<Cell>{{0, 0}, {2, 3}, {3, 2}, {0, 3}, {2, 0}, {2, 1}}));
    EXPECT_TRUE(lone_cells_first({}, also_own).empty());
}

}  // namespace
