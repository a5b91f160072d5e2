#include "core/run/stroke/stroke_painter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/run/look/press_settle.h"
#include "core/run/pace/press_pace.h"
#include "core/run/pace/run_clock.h"
#include "core/screen/canvas_reader.h"
#include "utils/desktop.h"
#include "utils/input.h"

namespace {

bool contains(const std::vector<Cell>& cells, const Cell& c) {
    return std::find(cells.begin(), cells.end(), c) != cells.end();
}

// How long a watched stop waits before its first look at its cell.
constexpr int FIRST_WATCH_MS = 1;

// Two captures a frame or two apart, for an area to be at rest.
constexpr int SETTLE_LOOK_MS = 2 * PressPace::FRAME_MS;

}  // namespace

StrokePainter::StrokePainter(const RunInputs& in, Host& host, Desktop& desktop)
    : in_(in),
      host_(host),
      d_(desktop),
      mode_(in.cfg.strokes == "never" ? Mode::CLICKS : Mode::PROBE),
      pace_(in.cfg.adaptive_pace) {}

std::vector<Cell> StrokePainter::paint(int index, const std::vector<Cell>& cells, bool& moved) {
    last_.clear();
    if (mode_ == Mode::STROKES) {
        return strokes(index, cells, moved);
    }
    std::vector<Cell> run = mode_ == Mode::PROBE ? probe_run(cells) : std::vector<Cell>{};
    // A colour the blank canvas already reads as (the palette's white) cannot show a drag.
    if (!run.empty() && painted(run, index) > 0) {
        run.clear();
    }
    // A drag that pans the board moves it the way the pointer goes: away from the panel.
    if (run.size() > 1 && run.front().row == run.back().row && host_.panel_right_of_canvas()) {
        std::reverse(run.begin(), run.end());
    }
    if (run.empty()) {
        return host_.click_cells(index, cells, moved);
    }
    std::vector<Cell> done = probe(index, run, moved);
    if (moved || host_.stopped() || done.size() < run.size()) {
        return done;
    }
    std::vector<Cell> rest;
    for (const Cell& c : cells) {
        if (!contains(run, c)) {
            rest.push_back(c);
        }
    }
    const std::vector<Cell> more = mode_ == Mode::STROKES ? strokes(index, rest, moved)
                                                          : host_.click_cells(index, rest, moved);
    done.insert(done.end(), more.begin(), more.end());
    return done;
}

std::vector<Cell> StrokePainter::probe_run(const std::vector<Cell>& cells) {
    const std::set<Cell> todo(cells.begin(), cells.end());
    for (bool horizontal : {true, false}) {
        for (const Cell& start : todo) {
            const Cell before =
                horizontal ? Cell{start.row, start.col - 1} : Cell{start.row - 1, start.col};
            if (todo.count(before) != 0) {
                continue;  // not the start of its run
            }
            std::vector<Cell> run;
            // No longer than it needs to be: a drag that pans the board or selects disturbs
            // the game the less, the shorter it is.
            for (Cell c = start; todo.count(c) != 0 && run.size() < MIN_PROBE_RUN;
                 horizontal ? ++c.col : ++c.row) {
                run.push_back(c);
            }
            if (run.size() >= MIN_PROBE_RUN) {
                return run;
            }
        }
    }
    return {};
}

std::vector<Cell> StrokePainter::probe(int index, const std::vector<Cell>& run, bool& moved) {
    const Look look = host_.look_cells(run);
    if (look == Look::MOVED) {
        moved = true;
    }
    if (look != Look::PRESS) {
        return {};
    }
    // What the game area shows before the drag, with the pointer already resting on the first
    // cell: what the game draws under the pointer is then on the run's cells, not elsewhere.
    const GridPoint first = host_.grid().cell_center(run.front().row, run.front().col);
    d_.move_to(first.x, first.y);
    const BgrImage before = settled_area();
    // The area's rest may have taken a while: what lies over the cells is looked at again right
    // before the press.
    const Look again = host_.look_cells(run);
    if (again != Look::PRESS) {
        moved = again == Look::MOVED;
        return {};
    }
    for (const Cell& c : run) {
        host_.expect(c, index);
    }
    std::vector<PointerTarget> points;
    for (const Cell& c : run) {
        const GridPoint p = host_.grid().cell_center(c.row, c.col);
        points.push_back({p.x, p.y});
    }
    // Held twice a click's hold on the first cell: a press the game has not seen yet when the
    // pointer moves on would make the probe say nothing of drags.
    RunClock::doing(RunShare::PRESSES);
    start_drag();
    const int held =
        d_.drag(points, 2 * host_.hold_ms(), StrokePace::FRAME_MS, [this] { return drag_cut(); });
    std::vector<Cell> done(run.begin(), run.begin() + held);
    for (const Cell& c : done) {
        host_.pressed(c, index);
    }
    last_.push_back({done, true, cut_by_hand_ || moved_mid_stroke_});
    if (cut_by_hand_) {
        host_.taken_mid_stroke();
        moved = true;
        return done;  // the next colour probes again
    }
    if (moved_mid_stroke_) {
        // The canvas went elsewhere under the held button, as where a drag pans the board.
        mode_ = Mode::CLICKS;
        host_.log(QStringLiteral(
            "⚠ 在游戏里拖动会做别的事（画面在拖动的格子之外也变了）：重新定位画布，之后逐格点击"));
        moved = relocated_mid_stroke_;
        return done;
    }
    RunClock::doing(RunShare::WAITS);
    d_.sleep_ms(host_.gap_ms());
    if (held < static_cast<int>(run.size())) {
        return done;  // stopped half-way: the next run probes again
    }
    RunClock::doing(RunShare::CHECKS);

    // What the game area shows once it is at rest, the pointer still on the last cell: a drag
    // that pans the board, selects or opens a menu changes it outside the drag's cells.
    const BgrImage after = settled_area();
    if (changed_outside(before, after, run)) {
        // Off the canvas alone, with the canvas where it was, the change is the game's own (a
        // swatch press it shows only now), not the drag's.
        const bool elsewhere = host_.relocate();
        if (elsewhere || changed_outside(before, after, run, true)) {
            mode_ = Mode::CLICKS;
            host_.log(
                QStringLiteral("⚠ 在游戏里拖动会做别的事（画面在拖动的格子之外也变了）："
                               "重新定位画布，之后逐格点击"));
            moved = elsewhere;
            return done;
        }
    }
    // The drag paints only when a cell it crossed and the pointer has left shows the colour
    // that it did not show before (probe_run took cells that did not): not the pressed cell,
    // which one press alone paints, nor the last one, where the button came up and the game
    // may draw a preview of the brush. They are read with the pointer off the canvas; cells
    // still on their way to the colour (a fade) are waited for, and cells that read the same
    // twice are done.
    host_.rest_pointer();
    std::vector<CellReading> seen = readings(run);
    int shown = showing(seen, index);
    for (int waited = 0; shown < static_cast<int>(run.size()) && waited < PROBE_SETTLE_MS;
         waited += SETTLE_LOOK_MS) {
        d_.sleep_ms(SETTLE_LOOK_MS);
        std::vector<CellReading> now = readings(run);
        const bool still = now == seen;
        seen = std::move(now);
        shown = showing(seen, index);
        if (still) {
            break;
        }
    }
    const int crossed_shown =
        showing(std::vector<CellReading>(seen.begin() + 1, seen.end() - 1), index);
    if (crossed_shown > 0) {
        mode_ = Mode::STROKES;
        host_.log(QStringLiteral("✓ 游戏支持拖动涂色：同色相连的格子一笔画完"));
        if (shown < static_cast<int>(run.size())) {
            // Some cells between were skipped: the game samples the pointer less often.
            log_pace(pace_.skipped(static_cast<int>(run.size()) - shown));
        }
        return done;
    }
    if (shown == 0) {
        // Nothing at all: the drag, or the swatch press before it, did not take. A click on
        // the first cell tells which.
        host_.click_cells(index, {run.front()}, moved);
        if (moved || host_.stopped()) {
            return done;
        }
        host_.rest_pointer();
        d_.sleep_ms(SETTLE_LOOK_MS);
        if (painted({run.front()}, index) == 0) {
            // Not even a click takes yet: a later colour probes again, once the run's presses
            // take.
            if (++unsure_probes_ >= MAX_UNSURE_PROBES) {
                mode_ = Mode::CLICKS;
            }
            return done;
        }
    }
    mode_ = Mode::CLICKS;
    host_.log(QStringLiteral("游戏不支持拖动涂色：之后逐格点击"));
    return done;
}

std::vector<Cell> StrokePainter::strokes(int index, const std::vector<Cell>& cells, bool& moved) {
    const auto own = in_.plan.find(index);
    const std::set<Cell> crossable = own != in_.plan.end()
                                         ? std::set<Cell>(own->second.begin(), own->second.end())
                                         : std::set<Cell>{};
    const std::set<Cell> todo(cells.begin(), cells.end());
    std::set<Cell> pressed;
    std::vector<Cell> done;
    std::set<Cell> own_cells(crossable);
    own_cells.insert(cells.begin(), cells.end());
    const auto plan = [&](const std::vector<Cell>& pending) {
        std::vector<Stroke> out =
            plan_strokes(pending, crossable, StrokeShape::TURNING,
                         segments_ == Segments::YES ? StrokeStops::TURNS : StrokeStops::EVERY_CELL);
        if (segments_ == Segments::UNKNOWN) {
            out = split_at_open_corners(out, own_cells);
        }
        return out;
    };
    std::vector<Stroke> planned = plan(cells);
    int presses = 0;
    for (std::size_t next = 0; next < planned.size();) {
        const Stroke stroke = planned[next++];
        // The cells of the strokes not pressed are still to paint: the next call plans them
        // again, round the cells already right.
        if (host_.stopped() || presses >= host_.presses_before_check()) {
            break;
        }
        const Look look = host_.look_cells(stroke);
        if (look == Look::MOVED) {
            moved = true;
        }
        if (look != Look::PRESS) {
            break;
        }
        // While it is not known whether the game paints the whole segment between two points
        // of a drag, the first stroke with three cells in a line stops only where it turns,
        // and is read at once.
        const bool trial = segments_ == Segments::UNKNOWN && has_straight_section(stroke);
        const int crossed = press(stroke, index, trial || segments_ == Segments::YES, own_cells);
        ++presses;
        Pressed p;
        p.probe = trial;
        p.cut_by_hand = cut_by_hand_ || moved_mid_stroke_;
        for (int i = 0; i < crossed; ++i) {
            const Cell& c = stroke[std::size_t(i)];
            if (todo.count(c) != 0 && pressed.insert(c).second) {
                host_.pressed(c, index);
                done.push_back(c);
                p.cells.push_back(c);
            }
        }
        last_.push_back(std::move(p));
        if (cut_by_hand_) {
            // The button is up where the hand took the pointer; its cells go to the check.
            host_.taken_mid_stroke();
            moved = true;
            break;
        }
        if (moved_mid_stroke_) {
            // The button is up where the canvas was: the cells crossed before go to the check
            // at its new place, the others are pressed there.
            moved = relocated_mid_stroke_ || moved;
            break;
        }
        RunClock::doing(RunShare::WAITS);
        d_.sleep_ms(host_.gap_ms());
        if (crossed < static_cast<int>(stroke.size())) {
            break;  // stopped between its cells
        }
        if (trial) {
            RunClock::doing(RunShare::CHECKS);
            d_.sleep_ms(SETTLE_LOOK_MS);
            const std::vector<CellReading> seen = readings(stroke);
            const auto shows = [&](std::size_t i) {
                return shows_color(seen[i], in_.palette, index, in_.cfg.swatch_threshold);
            };
            // Only where every stop shows the colour: the game followed the stroke in it, and
            // a cell between is one it was not shown, not one of a swatch press lost.
            const std::vector<std::size_t> at = stroke_stops(stroke);
            const bool stops_shown = std::all_of(at.begin(), at.end(), shows);
            std::set<Cell> skipped;
            for (std::size_t i = 0; stops_shown && i < stroke.size(); ++i) {
                if (todo.count(stroke[i]) != 0 && !shows(i)) {
                    skipped.insert(stroke[i]);
                }
            }
            if (showing(seen, index) == static_cast<int>(stroke.size())) {
                segments_ = Segments::YES;
                drew_lines_ = true;
                host_.log(QStringLiteral("游戏把拖动经过的一段直线都涂上：笔画只在拐角停留"));
            } else {
                segments_ = Segments::NO;
            }
            // The rest of the colour's cells go in strokes for what the game is now known to
            // do: no longer split at turns. Where it paints only the cells under the pointer,
            // the cells this stroke passed between its stops go with them, in the colour
            // still chosen, rather than to the check's repairs; they were counted as pressed
            // once already.
            std::vector<Cell> rest;
            for (const Cell& c : cells) {
                if (pressed.count(c) == 0 || (segments_ == Segments::NO && skipped.count(c) != 0)) {
                    rest.push_back(c);
                }
            }
            planned = plan(rest);
            next = 0;
        }
    }
    return done;
}

bool StrokePainter::has_straight_section(const Stroke& stroke) {
    for (std::size_t i = 1; i + 1 < stroke.size(); ++i) {
        const Cell& a = stroke[i - 1];
        const Cell& b = stroke[i + 1];
        if ((a.row == b.row || a.col == b.col) && !(a == b)) {
            return true;
        }
    }
    return false;
}

int StrokePainter::press(const Stroke& stroke, int index, bool corners_only,
                         const std::set<Cell>& own) {
    RunClock::doing(RunShare::PRESSES);
    for (const Cell& c : stroke) {
        host_.expect(c, index);
    }
    std::vector<std::size_t> stops;
    if (corners_only) {
        stops = stroke_stops(stroke);
    } else {
        for (std::size_t i = 0; i < stroke.size(); ++i) {
            stops.push_back(i);
        }
    }
    // The points the pointer stops at, and for each the stroke's cells crossed up to it. At
    // each it rests the stroke pace's wait. Where a game that missed it would draw across
    // another colour's cell, it rests a frame at least, so that a game that reads the pointer
    // once a frame sees it there. A game that may draw lines is never given points faster
    // than a frame: one that falls behind merges the motions it has not handled into one
    // segment, and would miss the rests too; there a stop that matters rests two frames.
    const std::vector<bool> rest = stops_to_rest_at(stroke, stops, own);
    const bool may_draw_lines = segments_ != Segments::NO || drew_lines_;
    constexpr int FRAME_REST_MS = StrokePace::FRAME_MS - INPUT_PAUSE_MS;
    const int free_rest = may_draw_lines ? FRAME_REST_MS : 0;
    const int guarded_rest = may_draw_lines ? StrokePace::FRAME_MS + FRAME_REST_MS : FRAME_REST_MS;
    std::vector<PointerTarget> points;
    std::vector<int> reached;
    for (std::size_t k = 0; k < stops.size(); ++k) {
        const Cell& c = stroke[stops[k]];
        const GridPoint p = host_.grid().cell_center(c.row, c.col);
        points.push_back({p.x, p.y, rest[k] ? guarded_rest : free_rest});
        reached.push_back(static_cast<int>(stops[k]) + 1);
    }
    start_drag();
    if (points.size() == 1) {
        d_.click(points.front().x, points.front().y, host_.hold_ms());
        return 1;
    }
    // A stop is left as soon as the game shows its cell taking the colour: the game has then
    // handled the pointer there, and the next motion cannot merge with it. Only a cell that
    // the stroke reaches there first and that does not show the colour yet can tell; the other
    // stops rest their whole rest, and so does a watched one the game leaves as it was. Every
    // stop with more to wait than a first look is watched, the pace's wait included: a game
    // that shows the cell sooner is not kept waiting for it, and the pace then bounds only the
    // stops that cannot tell. A stop not watched rests the longer of its rest and the pace's
    // wait, as it always did.
    std::vector<CellReading> before(stops.size());
    int point_ms = pace_.point_ms();
    if (watch_stops_) {
        for (PointerTarget& t : points) {
            t.min_rest_ms = std::max(t.min_rest_ms, point_ms);
        }
        point_ms = FIRST_WATCH_MS;
        std::vector<std::size_t> ks;
        std::vector<Cell> cells;
        // The last stop too: the button comes up there once the game has shown its cell.
        for (std::size_t k = 0; k < stops.size(); ++k) {
            const auto at = stroke.begin() + std::ptrdiff_t(stops[k]);
            const bool worth = rest[k] || (k > 0 && points[k].min_rest_ms > point_ms);
            if (worth && std::find(stroke.begin(), at, *at) == at) {
                ks.push_back(k);
                cells.push_back(*at);
            }
        }
        const std::vector<CellReading> now =
            cells.empty() ? std::vector<CellReading>{} : readings(cells);
        for (std::size_t w = 0; w < ks.size(); ++w) {
            before[ks[w]] = now[w];
            points[ks[w]].watched = now[w].index >= 0 && !shows_color(now[w], in_.palette, index,
                                                                      in_.cfg.swatch_threshold);
        }
    }
    std::vector<bool> seen(stops.size(), false);
    const int held = d_.drag(
        points, host_.hold_ms(), point_ms, [this] { return drag_cut(); },
        [&](std::size_t k) {
            seen[k] = taking(stroke[stops[k]], index, before[k]);
            return seen[k];
        });
    // A game that shows nothing of a stroke until it is released cannot be watched. A stop
    // of the run or a hand may have cut a watch short: that stroke tells nothing.
    for (std::size_t k = 0; !host_.stopped() && !cut_by_hand_ && !moved_mid_stroke_ &&
                            k < std::size_t(std::max(held, 0));
         ++k) {
        // Only the stops that matter count: a frame's rest may run out before a game shows a
        // cell that it handles in time.
        if (points[k].watched && rest[k]) {
            unseen_stops_ = seen[k] ? 0 : unseen_stops_ + 1;
        }
    }
    if (unseen_stops_ >= MAX_UNSEEN_STOPS) {
        watch_stops_ = false;
    }
    return held > 0 ? reached[std::size_t(held) - 1] : 0;
}

void StrokePainter::start_drag() {
    cut_by_hand_ = false;
    moved_mid_stroke_ = false;
    relocated_mid_stroke_ = false;
    glanced_after_ = d_.moves();
}

bool StrokePainter::drag_cut() {
    if (host_.stopped()) {
        return true;
    }
    cut_by_hand_ = cut_by_hand_ || host_.pointer_moved_by_hand();
    // Once after each motion, before the next: a window that moved under the held button
    // would have the next motion paint where the canvas was.
    if (!cut_by_hand_ && !moved_mid_stroke_ && d_.moves() != glanced_after_) {
        glanced_after_ = d_.moves();
        moved_mid_stroke_ = host_.canvas_moved();
        if (moved_mid_stroke_) {
            relocated_mid_stroke_ = relocate_held();
        }
    }
    return cut_by_hand_ || moved_mid_stroke_;
}

bool StrokePainter::relocate_held() {
    const GridGeometry was = host_.grid();
    const std::optional<ScreenPoint> at = d_.last_move();
    if (!host_.relocate()) {
        return false;
    }
    if (mode_ != Mode::STROKES || !at) {
        return true;  // a drag not known to paint goes no further than where it is
    }
    // The game takes the pointer where it is now as a point of the stroke, and the button
    // coming up there too: a game that draws lines would draw one from the last cell to it.
    // At the last cell's new place the stroke ends where it was.
    const GridGeometry& now = host_.grid();
    d_.move_to(at->x + std::lround(now.origin_x - was.origin_x),
               at->y + std::lround(now.origin_y - was.origin_y));
    return true;
}

std::vector<CellReading> StrokePainter::readings(const std::vector<Cell>& cells) {
    const std::vector<CellReading> all =
        read_canvas(d_.grab(in_.roi), in_.roi, host_.grid(), in_.palette);
    std::vector<CellReading> out;
    for (const Cell& c : cells) {
        const std::size_t at = std::size_t(c.row) * host_.grid().size + c.col;
        out.push_back(at < all.size() ? all[at] : CellReading{});
    }
    return out;
}

bool StrokePainter::taking(const Cell& cell, int index, const CellReading& before) {
    const GridGeometry& g = host_.grid();
    const Region area{static_cast<int>(std::floor(g.origin_x + cell.col * g.cell_w)),
                      static_cast<int>(std::floor(g.origin_y + cell.row * g.cell_h)),
                      static_cast<int>(std::ceil(g.cell_w)) + 1,
                      static_cast<int>(std::ceil(g.cell_h)) + 1};
    const std::vector<CellReading> all = read_canvas(d_.grab(area), area, g, in_.palette);
    const std::size_t at = std::size_t(cell.row) * g.size + cell.col;
    if (at >= all.size() || all[at].index < 0) {
        return false;
    }
    const CellReading& now = all[at];
    if (shows_color(now, in_.palette, index, in_.cfg.swatch_threshold)) {
        return true;
    }
    // On its way there (a game that fades a cell in): further along than a reading's noise.
    const std::array<std::uint8_t, 3> to = press_settle::bgr_of(in_.palette, index);
    const press_settle::Way w = press_settle::way_of(before.bgr, to, now.bgr);
    return w.off <= press_settle::OFF_WAY_LEVELS &&
           (w.along >= press_settle::UNDER_WAY || w.along * w.length >= CHANGE_LEVELS);
}

int StrokePainter::showing(const std::vector<CellReading>& seen, int index) const {
    return static_cast<int>(std::count_if(seen.begin(), seen.end(), [&](const CellReading& r) {
        return shows_color(r, in_.palette, index, in_.cfg.swatch_threshold);
    }));
}

int StrokePainter::painted(const std::vector<Cell>& cells, int index) {
    return showing(readings(cells), index);
}

BgrImage StrokePainter::settled_area() {
    BgrImage last = d_.grab(in_.roi);
    for (int waited = 0; waited < PROBE_SETTLE_MS; waited += SETTLE_LOOK_MS) {
        d_.sleep_ms(SETTLE_LOOK_MS);
        BgrImage now = d_.grab(in_.roi);
        const bool still =
            now.width == last.width && now.height == last.height && now.data == last.data;
        last = std::move(now);
        if (still) {
            break;
        }
    }
    return last;
}

bool StrokePainter::changed_outside(const BgrImage& before, const BgrImage& after,
                                    const std::vector<Cell>& cells, bool on_canvas_only) const {
    if (before.width != after.width || before.height != after.height) {
        return true;
    }
    const GridGeometry& g = host_.grid();
    // The run's cells in capture pixels, with a margin.
    int left = before.width, top = before.height, right = -1, bottom = -1;
    for (const Cell& c : cells) {
        const double x0 = g.origin_x + c.col * g.cell_w - in_.roi.x;
        const double y0 = g.origin_y + c.row * g.cell_h - in_.roi.y;
        left = std::min(left, static_cast<int>(std::floor(x0)) - CELL_MARGIN_PX);
        top = std::min(top, static_cast<int>(std::floor(y0)) - CELL_MARGIN_PX);
        right = std::max(right, static_cast<int>(std::ceil(x0 + g.cell_w)) + CELL_MARGIN_PX);
        bottom = std::max(bottom, static_cast<int>(std::ceil(y0 + g.cell_h)) + CELL_MARGIN_PX);
    }
    int x_from = 0, y_from = 0, x_to = before.width, y_to = before.height;
    if (on_canvas_only) {
        x_from = std::max(0, static_cast<int>(std::floor(g.origin_x - in_.roi.x)));
        y_from = std::max(0, static_cast<int>(std::floor(g.origin_y - in_.roi.y)));
        x_to =
            std::min(x_to, static_cast<int>(std::ceil(g.origin_x + g.cell_w * g.size - in_.roi.x)));
        y_to =
            std::min(y_to, static_cast<int>(std::ceil(g.origin_y + g.cell_h * g.size - in_.roi.y)));
    }
    int changed = 0;
    for (int y = y_from; y < y_to; ++y) {
        for (int x = x_from; x < x_to; ++x) {
            if (x >= left && x < right && y >= top && y < bottom) {
                continue;
            }
            const std::uint8_t* a = before.pixel(x, y);
            const std::uint8_t* b = after.pixel(x, y);
            if (std::abs(a[0] - b[0]) > CHANGE_LEVELS || std::abs(a[1] - b[1]) > CHANGE_LEVELS ||
                std::abs(a[2] - b[2]) > CHANGE_LEVELS) {
                if (++changed > MAX_CHANGED_PIXELS) {
                    return true;
                }
            }
        }
    }
    return false;
}

void StrokePainter::checked(const std::vector<Cell>& wrong, const std::vector<Cell>& untold,
                            int& took, int& missed) {
    if (last_.empty()) {
        return;
    }
    int whole_cells = 0;
    int skipped = 0;
    for (const Pressed& p : last_) {
        int n_wrong = 0;
        int n_untold = 0;
        for (const Cell& c : p.cells) {
            n_wrong += contains(wrong, c) ? 1 : 0;
            n_untold += contains(untold, c) ? 1 : 0;
        }
        const int n_right = static_cast<int>(p.cells.size()) - n_wrong - n_untold;
        // The cells come out of the counts of cell presses (untold ones were in neither) ...
        took -= n_right;
        missed -= n_wrong;
        if (p.probe || p.cut_by_hand || n_right + n_wrong == 0) {
            continue;
        }
        // ... and the stroke goes in as one press.
        if (n_right > 0) {
            ++took;
        } else {
            ++missed;
        }
        if (p.cells.size() > 1) {
            if (n_wrong == 0 && n_untold == 0) {
                whole_cells += static_cast<int>(p.cells.size());
            } else if (n_right > 0) {
                skipped += n_wrong;
            }
            // A stroke that painted its first cell at most is a drag the game did not follow;
            // one partly under a cover tells that only of the cells it could be seen.
            if (n_untold == 0) {
                unfollowed_ = n_right <= 1 ? unfollowed_ + 1 : 0;
            } else if (n_right > 1) {
                unfollowed_ = 0;
            }
        }
    }
    if (unfollowed_ >= MAX_UNFOLLOWED_STROKES && mode_ == Mode::STROKES) {
        mode_ = Mode::CLICKS;
        host_.log(QStringLiteral("⚠ 游戏不再跟着拖动涂色：之后逐格点击"));
    }
    took = std::max(took, 0);
    missed = std::max(missed, 0);
    log_pace(pace_.confirmed(whole_cells));
    if (skipped > 0 && segments_ == Segments::YES) {
        // Cells between two stops skipped: from now on the pointer stops at every cell.
        segments_ = Segments::NO;
    } else {
        log_pace(pace_.skipped(skipped));
    }
    last_.clear();
}

void StrokePainter::log_pace(StrokePace::Change change) {
    if (change != StrokePace::Change::NONE) {
        host_.log(pace_.describe(change));
    }
}
