#include "core/run/stroke/stroke_plan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <tuple>

namespace {

// The cells a stroke may cross, on a dense grid over their bounding box.
class Board {
  public:
    Board(const std::vector<Cell>& pending, const std::set<Cell>& crossable) {
        std::set<Cell> all(crossable.begin(), crossable.end());
        all.insert(pending.begin(), pending.end());
        if (all.empty()) {
            return;
        }
        top_ = left_ = std::numeric_limits<int>::max();
        int bottom = std::numeric_limits<int>::min();
        int right = std::numeric_limits<int>::min();
        for (const Cell& c : all) {
            top_ = std::min(top_, c.row);
            left_ = std::min(left_, c.col);
            bottom = std::max(bottom, c.row);
            right = std::max(right, c.col);
        }
        rows_ = bottom - top_ + 1;
        cols_ = right - left_ + 1;
        allowed_.assign(static_cast<std::size_t>(rows_) * cols_, false);
        pending_.assign(allowed_.size(), false);
        for (const Cell& c : all) {
            allowed_[index(c)] = true;
        }
        for (const Cell& c : pending) {
            pending_[index(c)] = true;
        }
    }

    int size() const { return static_cast<int>(allowed_.size()); }
    int index(const Cell& c) const { return (c.row - top_) * cols_ + (c.col - left_); }
    Cell cell(int i) const { return {top_ + i / cols_, left_ + i % cols_}; }
    bool allowed(const Cell& c) const { return inside(c) && allowed_[index(c)]; }
    bool pending(int i) const { return pending_[i]; }

    // At most four cells, kept in place: the searches ask for them at every cell they reach.
    struct Steps {
        std::array<int, 4> cells{};
        int count = 0;
        const int* begin() const { return cells.data(); }
        const int* end() const { return cells.data() + count; }
    };

    // The 4-adjacent cells a stroke may step to, the direction `ahead` first; then right,
    // down, left, up, or as if the board were mirrored on its diagonal (`columns_first`).
    Steps steps(int from, std::optional<int> ahead, bool columns_first = false) const {
        static constexpr int DR[4] = {0, 1, 0, -1};
        static constexpr int DC[4] = {1, 0, -1, 0};
        static constexpr int ROWS_FIRST[4] = {0, 1, 2, 3};
        static constexpr int COLUMNS_FIRST[4] = {1, 0, 3, 2};
        Steps out;
        const Cell at = cell(from);
        for (int k : columns_first ? COLUMNS_FIRST : ROWS_FIRST) {
            const Cell next{at.row + DR[k], at.col + DC[k]};
            if (allowed(next)) {
                out.cells[static_cast<std::size_t>(out.count++)] = index(next);
            }
        }
        if (ahead) {
            // The cell ahead to the front, the others in their order.
            const auto first = out.cells.begin();
            const auto found = std::find(first, first + out.count, *ahead);
            if (found != first + out.count) {
                std::rotate(first, found, found + 1);
            }
        }
        return out;
    }

  private:
    bool inside(const Cell& c) const {
        return c.row >= top_ && c.row < top_ + rows_ && c.col >= left_ && c.col < left_ + cols_;
    }

    int top_ = 0, left_ = 0, rows_ = 0, cols_ = 0;
    std::vector<bool> allowed_;
    std::vector<bool> pending_;
};

// ---- straight strokes: the fewest rows and columns that cover the pending cells ----

// A maximal stretch of crossable cells in one row (horizontal) or one column.
struct Line {
    bool horizontal;
    int fixed;   // the row, or the column
    int lo, hi;  // the stretch along it
};

// Maximum bipartite matching by augmenting paths; at most a few hundred vertices.
class Matching {
  public:
    Matching(int left, int right, const std::vector<std::vector<int>>& edges)
        : edges_(edges), match_left_(left, -1), match_right_(right, -1) {
        for (int u = 0; u < left; ++u) {
            std::vector<bool> seen(right, false);
            augment(u, seen);
        }
    }

    // König: the vertices reachable from unmatched left ones along alternating paths give a
    // minimum vertex cover as (left not reached) + (right reached).
    std::pair<std::vector<bool>, std::vector<bool>> minimum_cover() const {
        std::vector<bool> left_reached(match_left_.size(), false);
        std::vector<bool> right_reached(match_right_.size(), false);
        std::deque<int> queue;
        for (std::size_t u = 0; u < match_left_.size(); ++u) {
            if (match_left_[u] < 0) {
                left_reached[u] = true;
                queue.push_back(static_cast<int>(u));
            }
        }
        while (!queue.empty()) {
            const int u = queue.front();
            queue.pop_front();
            for (int v : edges_[u]) {
                if (right_reached[v]) {
                    continue;
                }
                right_reached[v] = true;
                const int w = match_right_[v];
                if (w >= 0 && !left_reached[w]) {
                    left_reached[w] = true;
                    queue.push_back(w);
                }
            }
        }
        std::vector<bool> left_cover(match_left_.size());
        for (std::size_t u = 0; u < left_cover.size(); ++u) {
            left_cover[u] = !left_reached[u];
        }
        return {left_cover, right_reached};
    }

  private:
    bool augment(int u, std::vector<bool>& seen) {
        for (int v : edges_[u]) {
            if (seen[v]) {
                continue;
            }
            seen[v] = true;
            if (match_right_[v] < 0 || augment(match_right_[v], seen)) {
                match_left_[u] = v;
                match_right_[v] = u;
                return true;
            }
        }
        return false;
    }

    const std::vector<std::vector<int>>& edges_;
    std::vector<int> match_left_;
    std::vector<int> match_right_;
};

Line line_through(const Board& board, const Cell& c, bool horizontal) {
    auto at = [&](int along) { return horizontal ? Cell{c.row, along} : Cell{along, c.col}; };
    const int pos = horizontal ? c.col : c.row;
    int lo = pos;
    int hi = pos;
    while (board.allowed(at(lo - 1))) {
        --lo;
    }
    while (board.allowed(at(hi + 1))) {
        ++hi;
    }
    return {horizontal, horizontal ? c.row : c.col, lo, hi};
}

std::vector<Stroke> straight_strokes(const std::vector<Cell>& pending, const Board& board) {
    // Every pending cell lies in one horizontal and one vertical line; painting it takes one
    // of the two. The fewest lines are a minimum vertex cover of the bipartite graph whose
    // edges are the pending cells.
    std::map<std::pair<int, int>, int> h_ids, v_ids;  // (fixed, lo) -> vertex
    std::vector<Line> h_lines, v_lines;
    std::vector<std::pair<int, int>> cell_lines;  // per pending cell: (h vertex, v vertex)
    auto vertex = [](std::map<std::pair<int, int>, int>& ids, std::vector<Line>& lines,
                     const Line& l) {
        const auto [it, added] =
            ids.emplace(std::pair{l.fixed, l.lo}, static_cast<int>(lines.size()));
        if (added) {
            lines.push_back(l);
        }
        return it->second;
    };
    for (const Cell& c : pending) {
        const int h = vertex(h_ids, h_lines, line_through(board, c, true));
        const int v = vertex(v_ids, v_lines, line_through(board, c, false));
        cell_lines.emplace_back(h, v);
    }
    std::vector<std::vector<int>> edges(h_lines.size());
    for (const auto& [h, v] : cell_lines) {
        edges[h].push_back(v);
    }
    const Matching matching(static_cast<int>(h_lines.size()), static_cast<int>(v_lines.size()),
                            edges);
    const auto [h_chosen, v_chosen] = matching.minimum_cover();

    // Each chosen line paints the stretch between the pending cells it is given; a cell both
    // of its lines were chosen for goes where it lengthens a stroke least.
    struct Span {
        std::optional<int> lo, hi;
        void take(int p) {
            lo = lo ? std::min(*lo, p) : p;
            hi = hi ? std::max(*hi, p) : p;
        }
        int cost(int p) const {
            if (!lo) {
                return 1;
            }
            return std::max({0, *lo - p, p - *hi});
        }
    };
    std::vector<Span> h_spans(h_lines.size()), v_spans(v_lines.size());
    std::vector<std::size_t> either;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        const auto [h, v] = cell_lines[i];
        if (h_chosen[h] && v_chosen[v]) {
            either.push_back(i);
        } else if (h_chosen[h]) {
            h_spans[h].take(pending[i].col);
        } else {
            v_spans[v].take(pending[i].row);
        }
    }
    for (std::size_t i : either) {
        const auto [h, v] = cell_lines[i];
        const Cell& c = pending[i];
        if (h_spans[h].cost(c.col) <= v_spans[v].cost(c.row)) {
            h_spans[h].take(c.col);
        } else {
            v_spans[v].take(c.row);
        }
    }
    std::vector<Stroke> strokes;
    auto add = [&](const Line& l, const Span& s) {
        if (!s.lo) {
            return;
        }
        Stroke stroke;
        for (int p = *s.lo; p <= *s.hi; ++p) {
            stroke.push_back(l.horizontal ? Cell{l.fixed, p} : Cell{p, l.fixed});
        }
        strokes.push_back(std::move(stroke));
    };
    for (std::size_t i = 0; i < h_lines.size(); ++i) {
        add(h_lines[i], h_spans[i]);
    }
    for (std::size_t i = 0; i < v_lines.size(); ++i) {
        add(v_lines[i], v_spans[i]);
    }
    return strokes;
}

// ---- turning strokes: one walk through each connected region ----

// Breadth-first over the crossable cells from `from`; the distance of every cell (-1 where
// it cannot be reached) and the step each was reached by.
struct Reach {
    std::vector<int> dist;
    std::vector<int> parent;
    std::vector<int> order;  // the cells as reached: nearest first, straight on before turns
};

Reach reach_from(const Board& board, int from, std::optional<int> ahead, bool columns_first) {
    Reach r{std::vector<int>(board.size(), -1), std::vector<int>(board.size(), -1), {}};
    // The order the cells are reached in is the queue too: each is taken in turn.
    r.order.reserve(static_cast<std::size_t>(board.size()));
    r.order.push_back(from);
    r.dist[from] = 0;
    for (std::size_t taken = 0; taken < r.order.size(); ++taken) {
        const int at = r.order[taken];
        // Straight on first, so that among equal paths the one with fewer turns wins.
        std::optional<int> straight;
        if (r.parent[at] >= 0) {
            straight = at + (at - r.parent[at]);
        } else {
            straight = ahead;
        }
        for (int next : board.steps(at, straight, columns_first)) {
            if (r.dist[next] < 0) {
                r.dist[next] = r.dist[at] + 1;
                r.parent[next] = at;
                r.order.push_back(next);
            }
        }
    }
    return r;
}

// Extends `walk` along a shortest path to the nearest pending cell not painted yet, marking
// the cells on it in `painted`; false where none is left in reach.
bool walk_to_nearest(const Board& board, std::vector<int>& walk, std::vector<bool>& painted,
                     std::optional<int> ahead, bool columns_first) {
    const int at = walk.back();
    // Mostly the nearest is a step away: the first such step is the one the search below
    // would reach first, without searching the whole board for it.
    for (int next : board.steps(at, ahead, columns_first)) {
        if (board.pending(next) && !painted[next]) {
            walk.push_back(next);
            painted[next] = true;
            return true;
        }
    }
    const Reach r = reach_from(board, at, ahead, columns_first);
    const auto target = std::find_if(r.order.begin(), r.order.end(),
                                     [&](int i) { return board.pending(i) && !painted[i]; });
    if (target == r.order.end()) {
        return false;
    }
    const std::size_t from = walk.size();
    for (int i = *target; i != at; i = r.parent[i]) {
        walk.push_back(i);
        painted[i] = true;
    }
    std::reverse(walk.begin() + static_cast<std::ptrdiff_t>(from), walk.end());
    return true;
}

// A walk from `start` on to the nearest pending cell not painted yet, until none is left in
// reach; the cells it paints are marked in `painted`.
std::vector<int> walk_region(const Board& board, int start, std::vector<bool>& painted,
                             bool columns_first) {
    std::vector<int> walk{start};
    painted[start] = true;
    std::optional<int> ahead;
    for (;;) {
        if (!walk_to_nearest(board, walk, painted, ahead, columns_first)) {
            break;
        }
        ahead = walk.back() + (walk.back() - walk[walk.size() - 2]);
    }
    return walk;
}

// The fewest straight legs from `walk`'s end to a pending cell not painted yet, and among
// those the shortest way: extends `walk` along it, marking the cells on it in `painted`;
// false where none is left in reach. Leaving along `heading` (the direction of the walk's last
// leg, -1 for none) adds no leg.
bool walk_fewest_legs_to_fresh(const Board& board, std::vector<int>& walk,
                               std::vector<bool>& painted, int heading) {
    static constexpr int DR[4] = {0, 1, 0, -1};
    static constexpr int DC[4] = {1, 0, -1, 0};
    // A state is a cell and the direction the walk entered it in; its cost (legs, cells).
    const int states = board.size() * 4;
    constexpr std::pair<int, int> FAR{std::numeric_limits<int>::max(), 0};
    std::vector<std::pair<int, int>> cost(static_cast<std::size_t>(states), FAR);
    std::vector<int> parent(static_cast<std::size_t>(states), -1);
    using Entry = std::pair<std::pair<int, int>, int>;
    std::vector<Entry> heap;
    const auto push = [&](int state, std::pair<int, int> c, int from) {
        if (c < cost[std::size_t(state)]) {
            cost[std::size_t(state)] = c;
            parent[std::size_t(state)] = from;
            heap.push_back({c, state});
            std::push_heap(heap.begin(), heap.end(), std::greater<>());
        }
    };
    const int start = walk.back();
    const Cell at = board.cell(start);
    for (int k = 0; k < 4; ++k) {
        const Cell next{at.row + DR[k], at.col + DC[k]};
        if (board.allowed(next)) {
            push(board.index(next) * 4 + k, {heading == k ? 0 : 1, 1}, -1);
        }
    }
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), std::greater<>());
        const auto [c, state] = heap.back();
        heap.pop_back();
        if (c != cost[std::size_t(state)]) {
            continue;
        }
        const int cell = state / 4;
        if (board.pending(cell) && !painted[cell] && cell != start) {
            std::vector<int> path;
            for (int st = state; st >= 0; st = parent[std::size_t(st)]) {
                path.push_back(st / 4);
            }
            for (auto it = path.rbegin(); it != path.rend(); ++it) {
                walk.push_back(*it);
                painted[std::size_t(*it)] = true;
            }
            return true;
        }
        const Cell here = board.cell(cell);
        for (int k = 0; k < 4; ++k) {
            const Cell next{here.row + DR[k], here.col + DC[k]};
            if (board.allowed(next)) {
                push(board.index(next) * 4 + k, {c.first + (k == state % 4 ? 0 : 1), c.second + 1},
                     state);
            }
        }
    }
    return false;
}

// A walk from `start` in straight legs: each time along the line, of the four from where it
// is, that paints the most pending cells not painted yet, up to the farthest of them; where
// no line paints any, on to the nearest one as walk_region goes, or with `fewest_legs` to the
// one the fewest legs reach (walk_fewest_legs_to_fresh). The cells it paints are marked in
// `painted`.
std::vector<int> walk_in_legs(const Board& board, int start, std::vector<bool>& painted,
                              bool fewest_legs) {
    static constexpr int DR[4] = {0, 1, 0, -1};
    static constexpr int DC[4] = {1, 0, -1, 0};
    std::vector<int> walk{start};
    painted[start] = true;
    int heading = -1;
    for (;;) {
        const Cell at = board.cell(walk.back());
        int best_dir = -1, best_new = 0, best_len = 0;
        for (int k = 0; k < 4; ++k) {
            int fresh = 0, len = 0;
            for (Cell c{at.row + DR[k], at.col + DC[k]}; board.allowed(c);
                 c = {c.row + DR[k], c.col + DC[k]}) {
                const int i = board.index(c);
                if (board.pending(i) && !painted[i]) {
                    ++fresh;
                    len = std::abs(c.row - at.row) + std::abs(c.col - at.col);
                }
            }
            const bool straight_on = heading == k;
            if (fresh > best_new || (fresh == best_new && fresh > 0 && straight_on)) {
                best_dir = k;
                best_new = fresh;
                best_len = len;
            }
        }
        if (best_dir >= 0) {
            for (int step = 1; step <= best_len; ++step) {
                const int i =
                    board.index({at.row + DR[best_dir] * step, at.col + DC[best_dir] * step});
                painted[i] = true;
                walk.push_back(i);
            }
            heading = best_dir;
            continue;
        }
        if (!fewest_legs) {
            if (!walk_to_nearest(board, walk, painted, std::nullopt, false)) {
                break;
            }
            heading = -1;
            continue;
        }
        if (!walk_fewest_legs_to_fresh(board, walk, painted, heading)) {
            break;
        }
        const Cell a = board.cell(walk[walk.size() - 2]);
        const Cell b = board.cell(walk.back());
        for (int k = 0; k < 4; ++k) {
            if (b.row - a.row == DR[k] && b.col - a.col == DC[k]) {
                heading = k;
            }
        }
    }
    return walk;
}

// Stops of a stroke that must rest (stops_to_rest_at) where the game cannot show the stroke
// reaching them (a cell passed before, or one already right): those rest their whole rest.
int blind_rests(const Stroke& stroke, const std::vector<std::size_t>& stops,
                const std::set<Cell>& own, const std::set<Cell>& pending) {
    const std::vector<bool> rest = stops_to_rest_at(stroke, stops, own);
    int n = 0;
    for (std::size_t k = 0; k < stops.size(); ++k) {
        const auto at = stroke.begin() + std::ptrdiff_t(stops[k]);
        if (rest[k] && (pending.count(*at) == 0 || std::find(stroke.begin(), at, *at) != at)) {
            ++n;
        }
    }
    return n;
}

// The pending cell of the region round `from` farthest from it.
int farthest_pending(const Board& board, int from) {
    const Reach r = reach_from(board, from, std::nullopt, false);
    int far = from;
    for (int i = 0; i < board.size(); ++i) {
        if (board.pending(i) && r.dist[i] > r.dist[far]) {
            far = i;
        }
    }
    return far;
}

// The most cells a region's walks start from, where the fewest stops are wanted.
constexpr std::size_t MAX_STARTS = 16;
// The most stops of a stroke whose rests are weighed.
constexpr int MAX_WEIGHED_STOPS = 24;

std::vector<Stroke> turning_strokes(const std::vector<Cell>& pending, const Board& board,
                                    const std::set<Cell>& crossable, StrokeStops stops) {
    std::vector<bool> painted(board.size(), false);
    const std::set<Cell> pending_set(pending.begin(), pending.end());
    std::set<Cell> own(crossable);
    own.insert(pending.begin(), pending.end());
    std::vector<Stroke> strokes;
    for (const Cell& first : pending) {
        if (painted[board.index(first)]) {
            continue;
        }
        // Walks from either end of the region (the pending cell farthest from the first one,
        // and the one farthest from that), rows first or columns first; every one paints the
        // whole region; with TURNS also in straight legs, the legs between them the fewest
        // (walk_in_legs with fewest_legs). The one that crosses the fewest cells wins, or with
        // TURNS the one with the fewest stops, then the fewest stops that rest their whole rest
        // (blind_rests); the first of equals.
        const int one_end = farthest_pending(board, board.index(first));
        const int other_end = farthest_pending(board, one_end);
        std::optional<Stroke> best;
        std::tuple<int, int, int> best_cost;
        std::vector<bool> best_painted;
        std::vector<int> starts{one_end, other_end};
        if (stops == StrokeStops::TURNS) {
            const Reach r = reach_from(board, one_end, std::nullopt, false);
            for (int i : r.order) {
                if (board.pending(i) && !painted[i] && i != one_end && i != other_end &&
                    starts.size() < MAX_STARTS) {
                    starts.push_back(i);
                }
            }
        }
        for (const int start : starts) {
            for (const int way : {0, 1, 2, 3}) {
                if (way >= 2 && stops != StrokeStops::TURNS) {
                    continue;
                }
                std::vector<bool> marks = painted;
                Stroke stroke;
                for (int i : way == 2   ? walk_in_legs(board, start, marks, false)
                             : way == 3 ? walk_in_legs(board, start, marks, true)
                                        : walk_region(board, start, marks, way == 1)) {
                    stroke.push_back(board.cell(i));
                }
                const int cells = static_cast<int>(stroke.size());
                const std::vector<std::size_t> at = stroke_stops(stroke);
                const int points = static_cast<int>(at.size());
                std::tuple<int, int, int> cost{cells, points, 0};
                if (stops == StrokeStops::TURNS) {
                    // The rests are weighed only between walks with as few stops, and of
                    // strokes short enough to weigh them in time (their cost grows with the
                    // square of the stops).
                    if (best && points > std::get<0>(best_cost)) {
                        continue;
                    }
                    const int blind =
                        points <= MAX_WEIGHED_STOPS ? blind_rests(stroke, at, own, pending_set) : 0;
                    cost = {points, blind, cells};
                }
                if (!best || cost < best_cost) {
                    best = std::move(stroke);
                    best_cost = cost;
                    best_painted = std::move(marks);
                }
            }
        }
        painted = std::move(best_painted);
        strokes.push_back(std::move(*best));
    }
    return strokes;
}

}  // namespace

std::vector<Stroke> plan_strokes(const std::vector<Cell>& pending, const std::set<Cell>& crossable,
                                 StrokeShape shape, StrokeStops stops) {
    // Each pending cell once, in row-major order.
    std::vector<Cell> cells(pending.begin(), pending.end());
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    if (cells.empty()) {
        return {};
    }
    const Board board(cells, crossable);
    std::vector<Stroke> strokes = shape == StrokeShape::STRAIGHT
                                      ? straight_strokes(cells, board)
                                      : turning_strokes(cells, board, crossable, stops);
    std::stable_sort(strokes.begin(), strokes.end(),
                     [](const Stroke& a, const Stroke& b) { return a.front() < b.front(); });
    return strokes;
}

std::vector<std::size_t> stroke_stops(const Stroke& stroke) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < stroke.size(); ++i) {
        if (i > 0 && i + 1 < stroke.size()) {
            const Cell& a = stroke[i - 1];
            const Cell& b = stroke[i + 1];
            const bool turns = a.row != b.row && a.col != b.col;
            const bool back = a == b;
            if (!turns && !back) {
                continue;  // on the segment between its neighbours' stops
            }
        }
        out.push_back(i);
    }
    return out;
}

namespace {

// Whether the straight segment between the centres of two cells lies in `own` cells only,
// with a margin round it for how a game rounds the segment to pixels.
bool segment_within(const Cell& a, const Cell& b, const std::set<Cell>& own) {
    if (a.row == b.row || a.col == b.col) {
        const int dr = b.row > a.row ? 1 : b.row < a.row ? -1 : 0;
        const int dc = b.col > a.col ? 1 : b.col < a.col ? -1 : 0;
        for (Cell c = a;; c = {c.row + dr, c.col + dc}) {
            if (own.count(c) == 0) {
                return false;
            }
            if (c == b) {
                return true;
            }
        }
    }
    // In cells: the margin, and enough samples along the segment to find every cell it
    // passes within that margin.
    constexpr double MARGIN = 0.1;
    const int samples = 16 * (std::abs(b.row - a.row) + std::abs(b.col - a.col));
    for (int k = 0; k <= samples; ++k) {
        const double t = static_cast<double>(k) / samples;
        const double x = a.col + 0.5 + t * (b.col - a.col);
        const double y = a.row + 0.5 + t * (b.row - a.row);
        for (const double dx : {-MARGIN, MARGIN}) {
            for (const double dy : {-MARGIN, MARGIN}) {
                const Cell c{static_cast<int>(std::floor(y + dy)),
                             static_cast<int>(std::floor(x + dx))};
                if (own.count(c) == 0) {
                    return false;
                }
            }
        }
    }
    return true;
}

}  // namespace

std::vector<bool> stops_to_rest_at(const Stroke& stroke, const std::vector<std::size_t>& stops,
                                   const std::set<Cell>& own) {
    std::vector<bool> rest(stops.size(), false);
    // The last stop the game surely sees: a miss at each stop after it may join any of them
    // to the next stop.
    std::size_t seen = 0;
    for (std::size_t k = 1; k + 1 < stops.size(); ++k) {
        for (std::size_t i = seen; i < k; ++i) {
            if (!segment_within(stroke[stops[i]], stroke[stops[k + 1]], own)) {
                rest[k] = true;
                seen = k;
                break;
            }
        }
    }
    return rest;
}

std::vector<Cell> lone_cells_first(const std::vector<Cell>& cells,
                                   const std::vector<Cell>& also_own) {
    std::set<Cell> own(also_own.begin(), also_own.end());
    own.insert(cells.begin(), cells.end());
    const auto lone = [&](const Cell& c) {
        for (const Cell& n : {Cell{c.row - 1, c.col}, Cell{c.row + 1, c.col},
                              Cell{c.row, c.col - 1}, Cell{c.row, c.col + 1}}) {
            if (own.count(n) != 0) {
                return false;
            }
        }
        return true;
    };
    std::vector<Cell> out(cells);
    std::stable_partition(out.begin(), out.end(), lone);
    return out;
}

int stroke_cell_count(const std::vector<Stroke>& strokes) {
    int n = 0;
    for (const Stroke& s : strokes) {
        n += static_cast<int>(s.size());
    }
    return n;
}

std::vector<Stroke> split_at_open_corners(const std::vector<Stroke>& strokes,
                                          const std::set<Cell>& own) {
    std::vector<Stroke> out;
    for (const Stroke& stroke : strokes) {
        Stroke part;
        for (std::size_t i = 0; i < stroke.size(); ++i) {
            part.push_back(stroke[i]);
            if (i == 0 || i + 1 >= stroke.size()) {
                continue;
            }
            const Cell& a = stroke[i - 1];
            const Cell& b = stroke[i + 1];
            // A turn from a through stroke[i] to b; the cell across the corner it turns round.
            const Cell across{a.row + b.row - stroke[i].row, a.col + b.col - stroke[i].col};
            if (a.row != b.row && a.col != b.col && own.count(across) == 0) {
                out.push_back(part);
                part = {stroke[i]};
            }
        }
        out.push_back(part);
    }
    return out;
}
