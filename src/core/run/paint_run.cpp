#include "core/run/paint_run.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include <QStringList>

#include "core/colour/qt_text.h"
#include "core/run/list/list_motion.h"
#include "core/run/look/canvas_check.h"
#include "core/run/pace/run_clock.h"
#include "utils/desktop.h"

ListDoesNotScroll::ListDoesNotScroll()
    : std::runtime_error(
          "色板列表不随滚轮移动（在色板中央再滚一次也没有动），无法翻到其余颜色；"
          "请确认框选区域包含整个色板面板，且游戏接受滚轮") {}

NoPalettePanel::NoPalettePanel()
    : std::runtime_error(
          "框选区域里没有找到色板面板，滚动色板的位置落在画布上（游戏会缩放画布），已停止：请重新"
          "「② 框选游戏区域」，让区域同时包含画布和色板") {}

CanvasLeftArea::CanvasLeftArea()
    : std::runtime_error("画布移出了框选区域，已停止：请重新「② 框选游戏区域」后再开始") {}

namespace {

// A cell this close to a palette colour after a hand held the button shows it painted.
constexpr double HAND_PAINT_DELTA_E = 2.0;
// How far off the canvas's frame and the panel the pointer rests, and outside the area when
// no point inside it is that far off both.
constexpr int REST_MARGIN_PX = 8;
constexpr int REST_OUTSIDE_PX = 12;

bool near_region(const Region& r, ScreenPoint p, int margin) {
    return p.x >= r.x - margin && p.x < r.x + r.w + margin && p.y >= r.y - margin &&
           p.y < r.y + r.h + margin;
}

}  // namespace

GameTakesNoPresses::GameTakesNoPresses(int hold_ms)
    : std::runtime_error("游戏没有接受任何点击：每次按住 " + std::to_string(hold_ms) +
                         " ms，格子和选色都没有变化。请先用「点击测试」确认游戏能收到模拟点击") {}

PaintRun::PaintRun(const RunInputs& in, RunReport& report, const RunToken& token, Desktop& desktop)
    : in_(in),
      report_(report),
      token_(token),
      d_(desktop),
      scanner_(in.palette, in.roi, in.cfg.swatch_threshold),
      look_(in.palette, in.roi, in.cfg.swatch_threshold),
      pace_(in.cfg),
      nav_(*this, desktop, scanner_, pace_, in),
      strokes_(in, *this, desktop),
      count_(in, report),
      watch_(token, desktop, [this](const QString& text) { log(text); }) {}

bool PaintRun::stopped() const {
    return token_.stop_requested();
}

void PaintRun::log(const QString& text) {
    report_.log(text);
}

void PaintRun::log_pace(PressPace::Change change) {
    if (change != PressPace::Change::NONE) {
        log(pace_.describe(change));
    }
}

std::vector<CellReading> PaintRun::read(const BgrImage& capture) {
    return read(capture, in_.roi);
}

std::vector<CellReading> PaintRun::read(const BgrImage& capture, const Region& area) {
    last_readings_ = read_canvas(capture, area, grid_, in_.palette);
    return last_readings_;
}

Region PaintRun::canvas_area() const {
    const int x0 = std::max(in_.roi.x, static_cast<int>(std::floor(grid_.origin_x - grid_.cell_w)));
    const int y0 = std::max(in_.roi.y, static_cast<int>(std::floor(grid_.origin_y - grid_.cell_h)));
    const int x1 =
        std::min(in_.roi.x + in_.roi.w,
                 static_cast<int>(std::ceil(grid_.origin_x + (grid_.size + 1) * grid_.cell_w)));
    const int y1 =
        std::min(in_.roi.y + in_.roi.h,
                 static_cast<int>(std::ceil(grid_.origin_y + (grid_.size + 1) * grid_.cell_h)));
    if (x1 <= x0 || y1 <= y0) {
        return in_.roi;
    }
    return Region{x0, y0, x1 - x0, y1 - y0};
}

VisibleSwatches PaintRun::scan() {
    VisibleSwatches visible = scanner_.scan(d_.grab(in_.roi));
    for (const auto& e : visible) {
        ever_seen_.insert(e.index);
    }
    return visible;
}

VisibleSwatches PaintRun::scan_round() {
    RunClock::doing(RunShare::SCROLLS);
    if (look_.pointer_drawing().on_swatches()) {
        rest_pointer();
    }
    VisibleSwatches visible = scan();
    if (visible.size() < 4) {
        d_.sleep_ms(300);
        visible = scan();
    }
    return visible;
}

void PaintRun::uncount(const std::vector<Cell>& cells) {
    remaining_.insert(cells.begin(), cells.end());
    count_.uncount(cells);
}

void PaintRun::execute() {
    const AppConfig& cfg = in_.cfg;
    log(QStringLiteral("落格计划：%1 格 / %2 种颜色").arg(count_.total()).arg(in_.plan.size()));
    for (int i = cfg.start_delay_s; i >= 1; --i) {
        if (stopped()) {
            break;
        }
        // The pointer thrown into a corner stops the run before it has pressed anything.
        check_fail_safe(d_);
        log(QStringLiteral("%1 秒后开始…请确保游戏窗口完整可见、未被遮挡").arg(i));
        d_.sleep_ms(1000);
    }
    if (stopped()) {
        count_.end_unread(true, ever_seen_);
        return;
    }

    BgrImage first = d_.grab(in_.roi);
    std::optional<GridGeometry> grid = locate_grid(first, in_.roi);
    // A window over the canvas when the run starts hides it as one later would: nothing is
    // pressed while it is waited out, and the canvas is located once it shows.
    try {
        while (!grid) {
            if (!wait_covered(QStringLiteral("画布被遮挡"))) {
                count_.end_unread(stopped(), ever_seen_);
                return;
            }
            first = d_.grab(in_.roi);
            grid = locate_grid(first, in_.roi);
        }
    } catch (const StayedCovered&) {
        count_.report_progress();
        report_.failed(QStringLiteral("未能在框选区域内找到 24×24 画布，请调整框选范围后重试"));
        return;
    }
    grid_ = *grid;
    // Cells painted in a palette colour must not pass for its swatch.
    scanner_.set_canvas(grid_);
    look_.set_canvas(grid_, first);
    log(QStringLiteral("画布定位完成：格子 %1×%2 px")
            .arg(grid_.cell_w, 0, 'f', 1)
            .arg(grid_.cell_h, 0, 'f', 1));
    try {
        resume(first_reading());
        body();
    } catch (const StayedCovered&) {
        count_.end(last_look(), {}, stopped(), ever_seen_,
                   QStringLiteral("⚠ %1超过 %2 秒，本次填充已停止：移开遮挡后再次点击"
                                  "「④ 开始填充」即可接着画（只补还没画好的格子）")
                       .arg(covered_what_, QString::number(MAX_COVERED_MS / 1000)));
    } catch (const CanvasLeftArea&) {
        // Where the canvas was is no longer the canvas: the count is that of the last look that
        // saw it.
        settle_count(last_readings_);
        count_.log_count(QStringLiteral("最后一次看到画布时："));
        throw;
    } catch (...) {
        // A failed run's count is what the canvas shows, when it can still be captured.
        try {
            last_look();
            count_.log_count(QString());
        } catch (...) {
            settle_count(last_readings_);
            count_.log_count(QStringLiteral("最后一次看到画布时："));
        }
        throw;
    }
}

void PaintRun::body() {
    std::vector<Cell> wrong;
    std::vector<Cell> changed;
    const int white = in_.palette.whitest_index();
    for (int repair = 0;; ++repair) {
        covered_in_pass_ = false;
        RunClock::pass_repair(repair > 0);
        if (!remaining_.empty()) {
            nav_.back_to_top();
            pass();
        }
        if (stopped()) {
            break;
        }
        wrong = last_look();
        changed = strays();
        if ((wrong.empty() && restore_.empty()) || repair == MAX_REPAIR_PASSES) {
            break;
        }
        // The white of cells outside the plan is painted back only where the list has shown it.
        const bool restorable = !restore_.empty() && ever_seen_.count(white) != 0;
        if (wrong.empty()) {
            if (!restorable) {
                break;
            }
            log(QStringLiteral("计划外有 %1 格被改动，回到色板顶部涂回白色（第 %2 遍）")
                    .arg(restore_.size())
                    .arg(repair + 1));
            continue;
        }
        // Only colours the list has shown can be painted by another pass, or those a window
        // over the game during this pass may have hidden when the list passed them. A colour
        // whose place in the list lies between rows the list has shown was passed by unseen:
        // it is looked for once more.
        const int columns = std::max(1, in_.palette.columns);
        const auto passed_by = [&](int index) {
            // The list's rows run with the indices: the first and last seen bound those shown.
            return !ever_seen_.empty() && *ever_seen_.begin() / columns < index / columns &&
                   index / columns < *ever_seen_.rbegin() / columns;
        };
        const bool look_again = !looked_again_for_unseen_;
        const bool repairable = std::any_of(wrong.begin(), wrong.end(), [&](const Cell& c) {
            for (const auto& entry : in_.plan) {
                if (std::find(entry.second.begin(), entry.second.end(), c) != entry.second.end()) {
                    return ever_seen_.count(entry.first) != 0 ||
                           (look_again && (covered_in_pass_ || passed_by(entry.first)));
                }
            }
            return false;
        });
        looked_again_for_unseen_ = true;
        if (!repairable && !restorable) {
            break;
        }
        log(QStringLiteral("画布上还有 %1 格与计划不符，回到色板顶部补画（第 %2 遍）")
                .arg(wrong.size())
                .arg(repair + 1));
    }
    if (stopped()) {
        // Whatever came before the stop, the end reports the canvas as it is now.
        wrong = last_look();
        changed = strays();
    }
    // Cells still to paint back are changed cells the run leaves as they are.
    changed.insert(changed.end(), restore_.begin(), restore_.end());
    std::sort(changed.begin(), changed.end());
    count_.end(wrong, changed, stopped(), ever_seen_);
}

std::vector<Cell> PaintRun::strays() {
    for (const Cell& c : restore_) {
        remaining_.erase(c);
    }
    restore_.clear();
    std::vector<Cell> others;
    const std::size_t n = std::size_t(grid_.size) * std::size_t(grid_.size);
    if (first_readings_.size() != n || last_readings_.size() != n) {
        return others;
    }
    const int white = in_.palette.whitest_index();
    const bool has_white = white >= 0 && reads_blank(white);
    for (int row = 0; row < grid_.size; ++row) {
        for (int col = 0; col < grid_.size; ++col) {
            const Cell c{row, col};
            const std::size_t i = std::size_t(row) * grid_.size + col;
            const CellReading& was = first_readings_[i];
            const CellReading& now = last_readings_[i];
            // Unread, or not flat (something lies over it): nothing to tell.
            if (count_.planned(c) || was.index < 0 || now.index < 0 ||
                now.uniform < PressLook::MIN_UNIFORM) {
                continue;
            }
            bool differs = was.blank != now.blank;
            for (std::size_t k = 0; k < 3 && !was.blank && !now.blank; ++k) {
                differs = differs || std::abs(int(was.bgr[k]) - int(now.bgr[k])) >
                                         StrokePainter::CHANGE_LEVELS;
            }
            if (!differs) {
                continue;
            }
            if (was.blank && has_white) {
                restore_.push_back(c);
            } else {
                others.push_back(c);
            }
        }
    }
    remaining_.insert(restore_.begin(), restore_.end());
    return others;
}

void PaintRun::resume(const BgrImage& capture) {
    for (const auto& entry : in_.plan) {
        remaining_.insert(entry.second.begin(), entry.second.end());
    }
    const std::vector<CellReading> readings = read(capture);
    // Kept for the last look: no cell outside the plan may change unseen. The cell the click
    // test pressed was blank before it.
    first_readings_ = readings;
    if (in_.test_click) {
        if (const std::optional<Cell> c = look_.cell_at(*in_.test_click);
            c && !count_.planned(*c)) {
            CellReading& r = first_readings_[std::size_t(c->row) * grid_.size + c->col];
            r.blank = true;
            log(QStringLiteral("点击测试点过的格子 %1 原本是空白的：最后核对时按空白格看待")
                    .arg(describe_cells({*c})));
        }
    }
    // What the canvas shows now is what the looks expect of the cells the run does not press.
    for (int row = 0; row < grid_.size; ++row) {
        for (int col = 0; col < grid_.size; ++col) {
            const CellReading& r = readings[std::size_t(row) * grid_.size + col];
            if (r.index >= 0 && !r.blank) {
                look_.expect(Cell{row, col}, r.index);
            }
        }
    }
    const std::vector<Cell> right = plan_cells_already_right(readings, grid_.size, in_.palette,
                                                             in_.plan, in_.cfg.swatch_threshold);
    if (right.empty()) {
        return;
    }
    for (const auto& entry : in_.plan) {
        for (const Cell& c : entry.second) {
            if (std::binary_search(right.begin(), right.end(), c)) {
                look_.confirm(c, entry.first);
                remaining_.erase(c);
                count_.kept(c, entry.first);
            }
        }
    }
    count_.report_progress();
    log(QStringLiteral("画布上已有 %1 格与计划一致，不再点击").arg(right.size()));
}

// ---- looks ----

PaintRun::Look PaintRun::look_cell(const Cell& cell) {
    RunClock::doing(RunShare::LOOKS);
    bool rebased = false;
    std::optional<ScreenPoint> rested;  // where rest_pointer put the pointer for this look
    for (;;) {
        if (!wait_while_paused()) {
            return Look::STOPPED;
        }
        if (pointer_taken_) {
            // The user may have chosen another colour: the swatch is looked at and pressed again.
            pointer_taken_ = false;
            return Look::MOVED;
        }
        const std::array<Region, 2> anchor_areas = look_.anchor_areas();
        const BgrImage cells = d_.grab(look_.cells_area(cell));
        const std::array<BgrImage, 2> anchors{
            anchor_areas[0].w > 0 ? d_.grab(anchor_areas[0]) : BgrImage{},
            anchor_areas[1].w > 0 ? d_.grab(anchor_areas[1]) : BgrImage{}};
        const PressLook::Verdict verdict =
            look_.judge_cell(cell, cells, anchors, d_.pointer_position());
        if (verdict == PressLook::Verdict::CLEAR) {
            uncovered();
            return Look::PRESS;
        }
        if (verdict == PressLook::Verdict::POINTER && rested &&
            pointer_near(d_.pointer_position(), *rested)) {
            // The pointer already rests away from the cells: not its drawing.
            if (!wait_covered(QStringLiteral("画布被遮挡"))) {
                return Look::STOPPED;
            }
            continue;
        }
        if (verdict == PressLook::Verdict::POINTER) {
            // Only the cell under the pointer reads otherwise: the game's own drawing there,
            // unless it still does with the pointer away.
            rest_pointer();
            rested = d_.pointer_position();
            const BgrImage again = d_.grab(look_.cells_area(cell));
            if (look_.judge_cell(cell, again, anchors) == PressLook::Verdict::CLEAR) {
                if (!look_.pointer_drawing().on_cells()) {
                    log(
                        QStringLiteral("游戏会在指针下的格子上画出预览：指针所在的格子按游戏的画法"
                                       "来看，不当作遮挡"));
                }
                look_.pointer_drawing().saw_on_cell();
                uncovered();
                return Look::PRESS;
            }
            continue;
        }
        if (verdict == PressLook::Verdict::COVERED || rebased) {
            if (!wait_covered(QStringLiteral("画布被遮挡"))) {
                return Look::STOPPED;
            }
            rebased = false;
            continue;
        }
        switch (relocate_canvas()) {
            case PressLook::Relocation::SAME:
                rebased = true;
                break;
            case PressLook::Relocation::MOVED:
                return Look::MOVED;
            case PressLook::Relocation::LEFT:  // thrown by relocate_canvas
            case PressLook::Relocation::NOT_FOUND:
                if (!wait_covered(QStringLiteral("画布被遮挡（或游戏窗口被最小化）"))) {
                    return Look::STOPPED;
                }
                break;
        }
    }
}

std::optional<SwatchPoint> PaintRun::look_swatch(int index, SwatchPoint at) {
    RunClock::doing(RunShare::LOOKS);
    for (;;) {
        if (!wait_while_paused()) {
            return std::nullopt;
        }
        const Region area = PaletteScanner::swatch_look_area(at);
        if (scanner_.shows_swatch(d_.grab(area), area, index, at)) {
            uncovered();
            return at;
        }
        // The list drifted, or something lies over it: a new scan tells which.
        const std::size_t before = visible_.size();
        VisibleSwatches now = scan();
        const SwatchPoint* found = now.find(index);
        if (found != nullptr) {
            const SwatchPoint again = *found;
            visible_ = std::move(now);
            if (again == at) {
                uncovered();
                return at;  // the scan itself has just seen it there
            }
            at = again;
            continue;
        }
        // Far fewer swatches, or something that is neither panel nor swatch where this one
        // was: a window over the list.
        if (now.size() * 2 < before || !look_.wheel_clear(d_.grab(PressLook::wheel_area(at)))) {
            if (!wait_covered(QStringLiteral("色板被遮挡"))) {
                return std::nullopt;
            }
            continue;
        }
        visible_ = std::move(now);
        return std::nullopt;
    }
}

void PaintRun::look_wheel(SwatchPoint& at) {
    for (;;) {
        if (!wait_while_paused()) {
            return;
        }
        if (!scanner_.panel_rect()) {
            // No panel known (covered when the pass began, or forgotten with a moved canvas):
            // the wheel waits for a look that finds it, and turns over it.
            visible_ = scan();
            if (scanner_.panel_rect()) {
                at = wheel_point(at, scanner_.panel_rect(), in_.roi);
            } else if (look_.on_canvas(at.x, at.y)) {
                throw NoPalettePanel();
            } else {
                if (!wait_covered(QStringLiteral("色板被遮挡"))) {
                    return;
                }
                continue;
            }
        }
        if (look_.on_canvas(at.x, at.y)) {
            throw NoPalettePanel();
        }
        if (look_.wheel_clear(d_.grab(PressLook::wheel_area(at)))) {
            uncovered();
            return;
        }
        if (!wait_covered(QStringLiteral("色板被遮挡"))) {
            return;
        }
    }
}

StrokePainter::Look PaintRun::look_cells(const std::vector<Cell>& cells) {
    for (const Cell& cell : cells) {
        switch (look_cell(cell)) {
            case Look::PRESS:
                break;
            case Look::MOVED:
                return StrokePainter::Look::MOVED;
            case Look::STOPPED:
                return StrokePainter::Look::STOPPED;
        }
    }
    return StrokePainter::Look::PRESS;
}

void PaintRun::expect(const Cell& cell, int index) {
    // The cell may take this colour, or the one before it from a game that selects late, and
    // may be on its way to it (a game that fades a painted cell in).
    look_.expect(cell, index);
    std::vector<int> colours{index};
    if (previous_swatch_) {
        look_.expect(cell, *previous_swatch_);
        colours.push_back(*previous_swatch_);
    }
    look_.pressing(cell, colours);
}

void PaintRun::pressed(const Cell& cell, int index) {
    remaining_.erase(cell);
    count_.pressed(cell, index);
    count_.report_progress();
}

PressLook::Relocation PaintRun::relocation(const BgrImage& whole) const {
    PressLook::Relocation found = look_.relocate(whole);
    if (found.kind == PressLook::Relocation::LEFT ||
        found.kind == PressLook::Relocation::NOT_FOUND) {
        // Only a canvas the area's edge cuts has left it; a bright window over the area, or a
        // canvas found at another size, is something lying over it, waited out.
        found.kind = canvas_cut_by_area(grid_, found.grid, in_.roi)
                         ? PressLook::Relocation::LEFT
                         : PressLook::Relocation::NOT_FOUND;
    }
    return found;
}

bool PaintRun::pointer_moved_by_hand() {
    const std::optional<ScreenPoint> put = d_.last_move();
    return put && !pointer_near(d_.pointer_position(), *put);
}

void PaintRun::taken_mid_stroke() {
    // The hand held the button down with the run's stroke: the game may have drawn along its
    // way. Once it has let the pointer rest, the canvas as it shows then is what the looks
    // expect; the last look finds what changed outside the plan.
    if (!wait_while_paused()) {
        return;
    }
    rest_pointer();
    const std::vector<CellReading> now = read(d_.grab(in_.roi));
    if (now.size() != std::size_t(grid_.size) * std::size_t(grid_.size)) {
        return;
    }
    for (int row = 0; row < grid_.size; ++row) {
        for (int col = 0; col < grid_.size; ++col) {
            const CellReading& r = now[std::size_t(row) * grid_.size + col];
            if (r.index >= 0 && !r.blank && r.delta_e <= HAND_PAINT_DELTA_E) {
                look_.confirm(Cell{row, col}, r.index);
            }
        }
    }
}

bool PaintRun::canvas_moved() {
    const std::array<Region, 2> areas = look_.anchor_areas();
    const std::array<BgrImage, 2> anchors{areas[0].w > 0 ? d_.grab(areas[0]) : BgrImage{},
                                          areas[1].w > 0 ? d_.grab(areas[1]) : BgrImage{}};
    return look_.anchors_gone(anchors);
}

PressLook::Relocation::Kind PaintRun::relocate_canvas() {
    const BgrImage whole = d_.grab(in_.roi);
    const PressLook::Relocation found = relocation(whole);
    switch (found.kind) {
        case PressLook::Relocation::MOVED:
            moved(found.grid, whole);
            break;
        case PressLook::Relocation::LEFT:
            throw CanvasLeftArea();
        case PressLook::Relocation::SAME:
            // Only round the frame's corners did something change: the looks go from there.
            look_.set_canvas(grid_, whole);
            break;
        case PressLook::Relocation::NOT_FOUND:
            break;
    }
    return found.kind;
}

bool PaintRun::relocate() {
    return relocate_canvas() == PressLook::Relocation::MOVED;
}

bool PaintRun::panel_right_of_canvas() const {
    const std::optional<ImageRect>& panel = scanner_.panel_rect();
    return panel &&
           in_.roi.x + panel->x + panel->w / 2.0 > grid_.origin_x + grid_.cell_w * grid_.size / 2.0;
}

bool PaintRun::wait_covered(const QString& what) {
    if (!covered_logged_) {
        log(QStringLiteral("⚠ %1，暂停点击，露出来后继续").arg(what));
        covered_logged_ = true;
        covered_what_ = what;
    }
    covered_in_pass_ = true;
    if (covered_ms_ >= MAX_COVERED_MS) {
        throw StayedCovered{};
    }
    check_fail_safe(d_);
    d_.sleep_ms(COVERED_LOOK_MS);
    covered_ms_ += COVERED_LOOK_MS;
    check_fail_safe(d_);
    return !stopped();
}

bool PaintRun::wait_while_paused() {
    const PointerWatch::Result result = watch_.wait();
    pointer_taken_ = pointer_taken_ || result == PointerWatch::Result::TAKEN;
    return result != PointerWatch::Result::STOPPED;
}

void PaintRun::uncovered() {
    if (covered_logged_) {
        log(QStringLiteral("画面已露出，继续填充"));
    }
    covered_logged_ = false;
    covered_ms_ = 0;
}

void PaintRun::moved(const GridGeometry& grid, const BgrImage& capture) {
    const long dx = std::lround(grid.origin_x - grid_.origin_x);
    const long dy = std::lround(grid.origin_y - grid_.origin_y);
    grid_ = grid;
    look_.set_canvas(grid_, capture);
    scanner_.set_canvas(grid_);
    scanner_.forget_panel();
    visible_ = scanner_.scan(capture);
    probed_ = false;
    log(QStringLiteral("⚠ 游戏画面移动了 (%1, %2) 像素：已重新定位画布和色板，继续填充")
            .arg(dx)
            .arg(dy));
}

void PaintRun::pass() {
    const AppConfig& cfg = in_.cfg;
    const std::vector<int> bottom_row = in_.palette.bottom_row_indices();
    // The plan, and the cells outside it to paint back in the palette's white.
    PaintPlan plan = in_.plan;
    if (!restore_.empty()) {
        std::vector<Cell>& white = plan[in_.palette.whitest_index()];
        white.insert(white.end(), restore_.begin(), restore_.end());
    }
    // The cells of `cells` still to paint.
    const auto pending_of = [this](const std::vector<Cell>& cells) {
        std::vector<Cell> pending;
        for (const Cell& cell : cells) {
            if (remaining_.count(cell) != 0) {
                pending.push_back(cell);
            }
        }
        return pending;
    };
    std::set<int> seen_all;
    int stale = 0;
    VisibleSwatches before;
    int last_notches = 0;
    bool ended_early = false;
    for (int round_no = 0; round_no < MAX_ROUNDS; ++round_no) {
        if (remaining_.empty() || stopped()) {
            ended_early = true;
            break;
        }
        visible_ = scan_round();
        int notches = last_notches;
        if (round_no > 0 &&
            nav_.confirm_moved(before, visible_, notches, true) == ListNavigator::Motion::STILL) {
            // A list that has followed the wheel before has reached its end.
            if (!nav_.has_moved()) {
                throw ListDoesNotScroll();
            }
            log(QStringLiteral("滚动后色板不再移动，判定已到色板底部"));
            ended_early = true;
            break;
        }
        if (round_no > 0) {
            // After a second try the list moved by one scroll or both: the turn back counts
            // both (never too few notches), and the rate of a notch is not learnt from it.
            nav_.follow_scroll(before, visible_, notches, notches == last_notches);
        }
        int new_colours = 0;
        for (const auto& entry : visible_) {
            new_colours += seen_all.insert(entry.index).second ? 1 : 0;
        }
        log(QStringLiteral("第 %1 轮：可见 %2 色，新增 %3，剩余 %4 格")
                .arg(round_no + 1)
                .arg(visible_.size())
                .arg(new_colours)
                .arg(remaining_.size()));

        for (const auto& entry : plan) {
            if (stopped() || remaining_.empty()) {
                break;
            }
            if (!visible_.contains(entry.first)) {
                continue;
            }
            const std::vector<Cell> pending = pending_of(entry.second);
            if (!pending.empty()) {
                paint_colour(entry.first, pending);
            }
        }

        // The list has not moved since the round's scan: a colour it shows now that the scan did
        // not was hidden then (a window over the panel that has gone), and is painted from here.
        for (int again = 0; again < MAX_HIDDEN_LOOKS && !stopped() && !remaining_.empty();
             ++again) {
            VisibleSwatches now = scan_round();
            std::vector<int> hidden;
            for (const auto& entry : plan) {
                if (now.contains(entry.first) && !visible_.contains(entry.first) &&
                    !pending_of(entry.second).empty()) {
                    hidden.push_back(entry.first);
                }
            }
            if (hidden.empty()) {
                break;
            }
            log(QStringLiteral("色板上露出了本轮开始时被遮住的 %1 种颜色，接着填充")
                    .arg(hidden.size()));
            for (const auto& entry : now) {
                seen_all.insert(entry.index);
            }
            visible_ = std::move(now);
            for (int index : hidden) {
                const std::vector<Cell> pending = pending_of(plan[index]);
                if (!pending.empty() && !stopped()) {
                    paint_colour(index, pending);
                }
            }
        }
        if (stopped() || remaining_.empty()) {
            ended_early = true;
            break;
        }
        const bool bottom_seen = std::any_of(bottom_row.begin(), bottom_row.end(),
                                             [&](int idx) { return visible_.contains(idx); });
        if (bottom_seen) {
            log(QStringLiteral("已识别到色板最后一排颜色，本屏处理完毕即到底"));
            ended_early = true;
            break;
        }
        stale = new_colours > 0 ? 0 : stale + 1;
        if (stale >= STALE_LIMIT) {
            log(QStringLiteral("连续多轮滚动无新增颜色，判定已到色板底部"));
            ended_early = true;
            break;
        }
        last_notches = nav_.scroll_notches(cfg.scroll_step + stale * STALE_BONUS, visible_);
        nav_.scroll(last_notches, true, nav_.scroll_point());
        before = visible_;
    }
    if (!ended_early) {
        log(QStringLiteral("⚠ 已达最大轮数 %1，强制结束").arg(MAX_ROUNDS));
    }
}

// ---- presses ----

namespace {

// A wrong cell this close to another palette colour was painted: its press took.
constexpr double CLEAN_PAINT_DELTA_E = 2.0;
// The longest a colour's first cell is looked at while it fades on toward the colour before.
constexpr int FADE_BACK_WAIT_MS = 500;

}  // namespace

void PaintRun::press_swatch(int index, const SwatchPoint& at) {
    if (swatch_ != index) {
        previous_swatch_ = swatch_;
        swatch_ = index;
    }
    std::vector<int> brushes{index};
    if (previous_swatch_) {
        brushes.push_back(*previous_swatch_);
    }
    look_.set_brushes(std::move(brushes));
    RunClock::doing(RunShare::PRESSES);
    d_.click(at.x, at.y, pace_.swatch_hold_ms());
    RunClock::doing(RunShare::WAITS);
    d_.sleep_ms(pace_.swatch_wait_ms());
    // The next cell press shows whether the game took this one, unless the colour cannot be
    // told from the blank canvas or from the one before.
    verify_against_.reset();
    if (selected_ && *selected_ != index && !reads_blank(index) && previous_firsts_ < 2) {
        verify_against_ = selected_;
    }
}

bool PaintRun::reads_blank(int index) const {
    const Rgb& c = in_.palette.rgb[std::size_t(index)];
    return c.r == 255 && c.g == 255 && c.b == 255;
}

PaintRun::Selection PaintRun::selection_after(const Cell& cell, int index) {
    RunClock::doing(RunShare::LOOKS);
    const Region area = look_.cell_rect(cell);
    const double threshold = in_.cfg.swatch_threshold;
    // A fade toward the colour passes by its neighbours in the palette: the colour before counts
    // only once the cell has shown it, unchanged, a frame apart.
    std::optional<std::pair<int, std::array<std::uint8_t, 3>>> previous_seen;
    std::optional<std::pair<int, std::array<std::uint8_t, 3>>> last_change;
    const auto still = [](const std::array<std::uint8_t, 3>& a,
                          const std::array<std::uint8_t, 3>& b) {
        for (std::size_t c = 0; c < 3; ++c) {
            if (std::abs(int(a[c]) - int(b[c])) > 2) {
                return false;
            }
        }
        return true;
    };
    for (int waited = 0;; waited += SELECTION_LOOK_MS) {
        const BgrImage shot = d_.grab(area);
        const std::vector<CellReading> now = read_canvas(shot, area, grid_, in_.palette);
        const CellReading& r = now[std::size_t(cell.row) * grid_.size + cell.col];
        // A wipe or another shape a quarter of the way to the colour and none to the one before.
        const std::optional<double> shape = look_.way_share(shot, area, cell, index);
        if (r.index >= 0 &&
            (shows_color(r, in_.palette, index, threshold) ||
             (look_.heading_to(cell, index, r) && !look_.heading_to(cell, *verify_against_, r)) ||
             (shape && *shape >= press_settle::UNDER_WAY &&
              !look_.way_share(shot, area, cell, *verify_against_)))) {
            return Selection::TAKEN;
        }
        if (r.index >= 0 && shows_color(r, in_.palette, *verify_against_, threshold)) {
            if (!previous_seen || !still(previous_seen->second, r.bgr)) {
                previous_seen = std::pair{waited, r.bgr};
            } else if (waited - previous_seen->first >= PressPace::FRAME_MS) {
                return Selection::PREVIOUS;
            }
        } else {
            previous_seen.reset();
        }
        // A fade toward the colour before is followed while it moves on: given up half way, a
        // lost swatch press would paint the colour's cells in the one before.
        if (!last_change || !still(last_change->second, r.bgr)) {
            last_change = std::pair{waited, r.bgr};
        }
        const bool heading_back = r.index >= 0 && look_.heading_to(cell, *verify_against_, r) &&
                                  waited - last_change->first < PressPace::FRAME_MS;
        if (waited >= (heading_back ? FADE_BACK_WAIT_MS : SELECTION_WAIT_MS)) {
            return Selection::UNSEEN;
        }
        d_.sleep_ms(SELECTION_LOOK_MS);
    }
}

void PaintRun::paint_colour(int index, const std::vector<Cell>& pending) {
    const QString name = to_qstring(in_.palette.name(index));
    const RunClock::Colour colour_time;
    if (!probed_) {
        RunClock::doing(RunShare::LOOKS);
        probe_pointer(d_.grab(in_.roi));
        probed_ = true;
    }
    std::vector<Cell> todo = pending;
    previous_firsts_ = 0;
    int retries = 0;
    int covered_retries = 0;
    bool first = true;
    bool select = true;
    while (!todo.empty() && !stopped()) {
        RunClock::colour_repair(retries > 0);
        if (select) {
            const SwatchPoint* seen = visible_.find(index);
            if (seen == nullptr) {
                break;
            }
            const std::optional<SwatchPoint> at = look_swatch(index, *seen);
            if (!at) {
                break;  // the list no longer shows it: a later round or pass paints it
            }
            press_swatch(index, *at);
        }
        select = true;
        if (first) {
            log(QStringLiteral("选用「%1」，填充 %2 格")
                    .arg(name, QString::number(pending.size())));
            first = false;
        }
        bool moved = false;
        std::vector<Cell> clicked;
        // A stroke after a lost swatch press would paint a whole region in the colour before:
        // while the swatch press is unconfirmed, the first cells are clicked and looked at.
        bool unconfirmed = false;
        // Lone cells first: they are clicks whatever the strokes.
        if (verify_against_ && strokes_.mode() == StrokePainter::Mode::STROKES) {
            const auto own = in_.plan.find(index);
            todo =
                lone_cells_first(todo, own != in_.plan.end() ? own->second : std::vector<Cell>{});
        }
        while (verify_against_ && strokes_.mode() == StrokePainter::Mode::STROKES &&
               clicked.size() < todo.size()) {
            const std::vector<Cell> one = click_cells(index, {todo[clicked.size()]}, moved);
            clicked.insert(clicked.end(), one.begin(), one.end());
            if (one.empty() || previous_firsts_ >= 2) {
                unconfirmed = true;
                break;
            }
        }
        if (!unconfirmed && !moved && !stopped() && clicked.size() < todo.size()) {
            const std::vector<Cell> rest(todo.begin() + std::ptrdiff_t(clicked.size()), todo.end());
            const std::vector<Cell> more = strokes_.paint(index, rest, moved);
            clicked.insert(clicked.end(), more.begin(), more.end());
        }
        if (stopped()) {
            break;
        }
        PressOutcome outcome;
        const std::vector<Cell> wrong = check(index, clicked, outcome);
        // Cells only under a cover (a toast) were not missed: pressing them again once it has
        // gone does not use up the colour's retries, a few times over.
        const bool only_covered = !wrong.empty() &&
                                  outcome.covered + outcome.unseen == int(wrong.size()) &&
                                  covered_retries++ < MAX_COVERED_RETRIES;
        // A stroke is one press for the pace, and it learns the stroke pace.
        strokes_.checked(outcome.missed_cells, outcome.untold_cells, outcome.taken, outcome.missed);
        outcome.taken = std::max(0, outcome.taken);
        outcome.missed = std::max(0, outcome.missed);
        // Presses made before the canvas moved tell the pace nothing.
        const PressPace::Change change = moved ? PressPace::Change::NONE : pace_.record(outcome);
        log_pace(change);
        if (pace_.takes_no_presses()) {
            throw GameTakesNoPresses(pace_.hold_ms());
        }
        // Cells the check found wrong are pressed again with the swatch chosen again, at most
        // MAX_RETRIES times a colour; a hold that has just grown, or cells found only under a
        // cover, use up no retry. False when they are used up.
        const auto retry = [&](std::size_t wrong_cells) {
            if (change == PressPace::Change::LONGER_HOLD || only_covered) {
                return true;
            }
            if (++retries > MAX_RETRIES) {
                return false;
            }
            log(QStringLiteral("「%1」有 %2 格没画上，重选颜色补点（第 %3 次）")
                    .arg(name, QString::number(wrong_cells), QString::number(retries)));
            return true;
        };
        if (moved || clicked.size() < todo.size()) {
            // The cells not reached (the canvas moved, or the pace wanted a look early) and
            // those the check finds wrong; after a move they are at the new place and the
            // swatch is looked for anew. Strokes press cells in their own order.
            std::vector<Cell> next;
            std::copy_if(todo.begin(), todo.end(), std::back_inserter(next), [&](const Cell& c) {
                return std::find(clicked.begin(), clicked.end(), c) == clicked.end();
            });
            next.insert(next.end(), wrong.begin(), wrong.end());
            todo = std::move(next);
            select = moved || !wrong.empty();
            if (!moved && !wrong.empty() && !retry(wrong.size())) {
                break;
            }
            continue;
        }
        todo = wrong;
        if (todo.empty() || !retry(todo.size())) {
            break;
        }
    }
}

std::vector<Cell> PaintRun::click_cells(int index, const std::vector<Cell>& cells, bool& moved) {
    std::vector<Cell> clicked;
    for (const Cell& cell : cells) {
        if (stopped() || int(clicked.size()) >= pace_.presses_before_check()) {
            break;
        }
        const Look look = look_cell(cell);
        if (look == Look::STOPPED) {
            break;
        }
        if (look == Look::MOVED) {
            moved = true;
            break;
        }
        expect(cell, index);
        const GridPoint p = grid_.cell_center(cell.row, cell.col);
        RunClock::doing(RunShare::PRESSES);
        d_.click(p.x, p.y, pace_.hold_ms());
        remaining_.erase(cell);
        clicked.push_back(cell);
        count_.pressed(cell, index);
        count_.report_progress();
        if (verify_against_) {
            // A lost swatch press would paint every cell of the colour in the one before; the
            // cell just pressed shows which one the game took.
            const Selection seen = selection_after(cell, index);
            if (previous_firsts_ == 0 && seen != Selection::UNSEEN) {
                // Read at the wait after the swatch: what that wait is worth.
                pace_.swatch_judged(seen == Selection::TAKEN);
            }
            if (seen != Selection::PREVIOUS) {
                verify_against_.reset();
            } else if (++previous_firsts_ == 1) {
                // Lost, or applied late: the next cell, pressed after as long again as the
                // swatch had, tells.
                RunClock::doing(RunShare::WAITS);
                d_.sleep_ms(pace_.swatch_wait_ms());
            } else {
                // Lost: the colour's check now, and the swatch again. A colour whose first
                // cells take the colour before after that too goes on without looking: its
                // check tells a game that applies swatches late by the later cells.
                verify_against_.reset();
                break;
            }
        }
        RunClock::doing(RunShare::WAITS);
        d_.sleep_ms(pace_.gap_ms());
    }
    return clicked;
}

std::vector<Cell> PaintRun::check(int index, const std::vector<Cell>& clicked,
                                  PressOutcome& outcome) {
    RunClock::doing(RunShare::CHECKS);
    outcome = {};
    if (clicked.empty()) {
        return {};
    }
    // Where the game was seen to draw a tint over the cell under the pointer, that cell is read
    // by it; otherwise the pointer goes off the canvas first.
    const std::optional<Cell> tinted =
        look_.pointer_drawing().on_cells() && look_.pointer_drawing().tint_learnt()
            ? look_.cell_at(d_.pointer_position())
            : std::nullopt;
    if (!tinted) {
        pointer_off_cells();
    }
    const WrongIn wrong_in = [&](const std::vector<CellReading>& now,
                                 const std::vector<Cell>& cells) {
        std::vector<Cell> out =
            cells_not_showing(now, grid_.size, in_.palette, index, cells, in_.cfg.swatch_threshold);
        if (tinted) {
            const CellReading& r = now[std::size_t(tinted->row) * grid_.size + tinted->col];
            std::erase_if(out, [&](const Cell& c) {
                return c == *tinted && r.index >= 0 && look_.under_pointer_shows(c, index, r);
            });
        }
        return out;
    };
    // The canvas and a cell round it: all a check reads, in under half the game area.
    CheckShot seen;
    seen.area = canvas_area();
    seen.shot = d_.grab(seen.area);
    seen.readings = read(seen.shot, seen.area);
    std::vector<Cell> wrong = wrong_in(seen.readings, clicked);
    // The cell the pointer rests on reads wrong where the game was not known to draw under the
    // pointer: read with the pointer away, it tells whether the game draws there.
    // A cell on its way to its colour shows it too once the pointer has gone: only the pointer
    // back on the cell, and the cell reading as before, tells the game's drawing.
    if (look_under_pointer(index, wrong, seen)) {
        wrong = wrong_in(seen.readings, clicked);
    }
    // Cells seen on their way to the colour (a game that fades a press in): they took it, and
    // only the picture lags. A fade costs the first part of its way once per colour, not its
    // whole length.
    std::set<Cell> under_way;
    if (!wrong.empty()) {
        under_way = wait_for_redraw(index, wrong, seen, wrong_in);
        wrong = wrong_in(seen.readings, clicked);
        wrong.erase(std::remove_if(wrong.begin(), wrong.end(),
                                   [&](const Cell& c) { return under_way.count(c) != 0; }),
                    wrong.end());
    }
    judge_check(index, clicked, wrong, under_way, seen, outcome);
    uncount(wrong);
    count_.report_progress();
    return wrong;
}

bool PaintRun::look_under_pointer(int index, const std::vector<Cell>& wrong, CheckShot& seen) {
    BgrImage& shot = seen.shot;
    std::vector<CellReading>& readings = seen.readings;
    const Region& area = seen.area;
    PointerDrawing& drawing = look_.pointer_drawing();
    const std::optional<Cell> pointer_cell = look_.cell_at(d_.pointer_position());
    if (!drawing.on_cells() && pointer_cell && drawing.may_try_on_painted() &&
        std::find(wrong.begin(), wrong.end(), *pointer_cell) != wrong.end()) {
        drawing.tried_on_painted();
        const std::size_t i = std::size_t(pointer_cell->row) * grid_.size + pointer_cell->col;
        const CellReading over = readings[i];
        const ScreenPoint back = d_.pointer_position();
        rest_pointer();
        shot = d_.grab(area);
        readings = read(shot, area);
        if (over.index >= 0 &&
            shows_color(readings[i], in_.palette, index, in_.cfg.swatch_threshold) &&
            move_for_look(back.x, back.y)) {
            d_.sleep_ms(PROBE_WAIT_MS);
            const Region cell = look_.cell_rect(*pointer_cell);
            const std::vector<CellReading> again =
                read_canvas(d_.grab(cell), cell, grid_, in_.palette);
            if (again[i].index >= 0 && press_settle::way_of(over.bgr, over.bgr, again[i].bgr).off <=
                                           press_settle::OFF_WAY_LEVELS) {
                drawing.saw_on_cell();
                drawing.learn_tint(readings[i].bgr, over.bgr,
                                   press_settle::bgr_of(in_.palette, index));
                log(QStringLiteral(
                    "游戏会在指针下的格子上画出预览：指针所在的格子按游戏的画法来看，不当作遮挡"));
            }
            rest_pointer();
        }
        return true;
    }
    return false;
}

std::set<Cell> PaintRun::wait_for_redraw(int index, const std::vector<Cell>& wrong, CheckShot& seen,
                                         const WrongIn& wrong_in) {
    BgrImage& shot = seen.shot;
    std::vector<CellReading>& readings = seen.readings;
    const Region& area = seen.area;
    std::set<Cell> under_way;
    // A game draws a press on one of its next frames and the screen shows it later still:
    // the last cells clicked may not show yet. They count as missed only when they still
    // do not show a couple of frames on, and no longer move toward the colour.
    int waited = 0;
    bool shown = false;
    // Mostly they show a few milliseconds on: looked for again every REDRAW_POLL_MS.
    for (;;) {
        const int step = std::min(REDRAW_POLL_MS, REDRAW_WAIT_MS - waited);
        d_.sleep_ms(step);
        waited += step;
        if (waited >= REDRAW_WAIT_MS) {
            break;
        }
        BgrImage next = d_.grab(area);
        std::vector<CellReading> now = read(next, area);
        const std::vector<Cell> still = wrong_in(now, wrong);
        if (std::all_of(still.begin(), still.end(), [&](const Cell& c) {
                const std::size_t i = std::size_t(c.row) * grid_.size + c.col;
                return look_.on_its_way(c, index, readings[i], now[i]) ||
                       look_.shape_on_its_way(c, index, shot, next, area);
            })) {
            for (const Cell& c : still) {
                under_way.insert(c);
            }
            shot = std::move(next);
            readings = std::move(now);
            shown = true;
            break;
        }
    }
    while (!shown) {
        BgrImage next = d_.grab(area);
        std::vector<CellReading> now = read(next, area);
        bool drawing = false;
        for (const Cell& c : wrong) {
            const std::size_t i = std::size_t(c.row) * grid_.size + c.col;
            if (under_way.count(c) != 0) {
                continue;
            }
            if (look_.on_its_way(c, index, readings[i], now[i]) ||
                look_.shape_on_its_way(c, index, shot, next, area)) {
                under_way.insert(c);
            } else if (look_.settling(c, readings[i], now[i]) ||
                       look_.shape_moving(c, shot, next, area)) {
                drawing = true;
            }
        }
        shot = std::move(next);
        readings = std::move(now);
        if (!drawing || waited >= press_settle::MAX_SETTLE_MS) {
            break;
        }
        d_.sleep_ms(PressPace::FRAME_MS);
        waited += PressPace::FRAME_MS;
    }
    return under_way;
}

void PaintRun::judge_check(int index, const std::vector<Cell>& clicked,
                           const std::vector<Cell>& wrong, const std::set<Cell>& under_way,
                           const CheckShot& seen, PressOutcome& outcome) {
    const BgrImage& shot = seen.shot;
    const std::vector<CellReading>& readings = seen.readings;
    const Region& area = seen.area;
    // What the check tells the pace: each press counts once. A cell in another palette colour
    // took its press; one something lies over tells nothing; a white cell cannot be told from
    // the unpainted canvas.
    const auto reading = [&](const Cell& c) -> const CellReading& {
        return readings[std::size_t(c.row) * grid_.size + c.col];
    };
    int other = 0;
    for (const Cell& c : wrong) {
        const CellReading& r = reading(c);
        if (r.index < 0) {
            ++outcome.unseen;
            outcome.untold_cells.push_back(c);
        } else if (!look_.reading_clear(c, r) || look_.cover_signs(shot, area, readings, c)) {
            // Under a window, one that reads like a canvas (a white toast) included: not a
            // press the game lost.
            ++outcome.covered;
            outcome.untold_cells.push_back(c);
        } else if (!r.blank && r.index != index && r.delta_e <= CLEAN_PAINT_DELTA_E) {
            ++other;
        } else {
            ++outcome.missed;
            outcome.missed_cells.push_back(c);
        }
        look_.settled(c);
    }
    for (const Cell& c : clicked) {
        if (std::find(wrong.begin(), wrong.end(), c) == wrong.end()) {
            look_.confirm(c, index, under_way.count(c) == 0);
        }
    }
    const std::set<Cell> not_showing(wrong.begin(), wrong.end());
    for (const Cell& c : clicked) {
        if (not_showing.count(c) == 0 && reading(c).blank) {
            ++outcome.white;
        }
    }
    outcome.taken = int(clicked.size() - wrong.size()) - outcome.white + other;
    // A game that applies a swatch press late paints the first cells after it in the colour
    // chosen before, while later cells come out right.
    if (!wrong.empty() && wrong.front() == clicked.front() && wrong.size() < clicked.size() &&
        selected_ && *selected_ != index) {
        outcome.late_colour = shows_color(reading(clicked.front()), in_.palette, *selected_,
                                          in_.cfg.swatch_threshold);
    }
    // Every cell in another colour and none late: the swatch press was lost.
    outcome.swatch_missed = other > 0 && !outcome.late_colour;
    if (wrong.size() < clicked.size()) {
        selected_ = index;
    }
}

std::vector<Cell> PaintRun::last_look() {
    RunClock::doing(RunShare::CHECKS);
    // Off the cells whatever the probe saw: a game may draw under the pointer only later, over
    // painted cells, and the count is what the canvas shows.
    if (look_.cell_at(d_.pointer_position())) {
        rest_pointer();
    }
    BgrImage shot = d_.grab(in_.roi);
    std::vector<CellReading> readings = read(shot);
    // The last cells a check took on their way to their colour may still be on it: read again
    // a frame on while any of them the plan finds wrong moves further; after a stop the one
    // reading is the end's.
    for (int waited = 0; waited < press_settle::MAX_SETTLE_MS; waited += PressPace::FRAME_MS) {
        if (stopped() || readings.size() != std::size_t(grid_.size) * grid_.size) {
            break;
        }
        std::vector<Cell> wrong = plan_cells_not_showing(readings, grid_.size, in_.palette,
                                                         in_.plan, in_.cfg.swatch_threshold);
        wrong.erase(std::remove_if(wrong.begin(), wrong.end(),
                                   [&](const Cell& c) { return !look_.being_drawn(c); }),
                    wrong.end());
        if (wrong.empty()) {
            break;
        }
        d_.sleep_ms(PressPace::FRAME_MS);
        BgrImage next = d_.grab(in_.roi);
        std::vector<CellReading> now = read(next);
        // A fade moves the cell's colour on; a wipe or another shape shows parts of the cell in
        // what it showed and the rest in its colour.
        const bool drawing = now.size() == readings.size() &&
                             std::any_of(wrong.begin(), wrong.end(), [&](const Cell& c) {
                                 const std::size_t i = std::size_t(c.row) * grid_.size + c.col;
                                 return look_.settling(c, readings[i], now[i]) ||
                                        look_.shape_moving(c, shot, next, in_.roi);
                             });
        readings = std::move(now);
        shot = std::move(next);
        if (!drawing) {
            break;
        }
    }
    return settle_count(readings);
}

std::vector<Cell> PaintRun::settle_count(const std::vector<CellReading>& readings) {
    if (readings.size() != std::size_t(grid_.size) * std::size_t(grid_.size)) {
        count_.report_progress();
        return {};
    }
    const std::vector<Cell> wrong = plan_cells_not_showing(readings, grid_.size, in_.palette,
                                                           in_.plan, in_.cfg.swatch_threshold);
    uncount(wrong);
    // Cells a check took for wrong that the canvas shows right after all (the game drew them
    // late) count again.
    for (const auto& entry : in_.plan) {
        for (const Cell& c : entry.second) {
            if (!std::binary_search(wrong.begin(), wrong.end(), c)) {
                look_.confirm(c, entry.first);
                if (remaining_.count(c) != 0) {
                    remaining_.erase(c);
                    count_.kept(c, entry.first);
                }
            }
        }
    }
    count_.report_progress();
    return wrong;
}

// ---- what the game draws under the pointer ----

void PaintRun::rest_pointer() {
    const std::optional<ImageRect>& panel = scanner_.panel_rect();
    const std::optional<Region> on_screen =
        panel ? std::optional<Region>(
                    Region{in_.roi.x + panel->x, in_.roi.y + panel->y, panel->w, panel->h})
              : std::nullopt;
    // Never on the canvas or its frame, nor on the panel: an area drawn tightly round them has
    // no room inside, and the pointer rests just outside it then, off the run bar.
    const Region frame = look_.frame();
    const std::vector<Region> monitors = d_.monitors();
    const std::optional<Region> bar = token_.pause_region();
    const auto off = [&](ScreenPoint q) {
        const bool on_monitor = std::any_of(monitors.begin(), monitors.end(), [&](const Region& m) {
            return near_region(m, q, -1) && !is_fail_safe_corner({m}, q);
        });
        return on_monitor && !near_region(frame, q, REST_MARGIN_PX) &&
               !(on_screen && near_region(*on_screen, q, REST_MARGIN_PX)) &&
               !(bar && region_contains(*bar, q.x, q.y)) &&
               !(in_.fence && region_contains(*in_.fence, q.x, q.y));
    };
    ScreenPoint p = look_.rest_point(on_screen, in_.fence);
    if (!off(p)) {
        const Region& a = in_.roi;
        const int xm = a.x + a.w / 2, ym = a.y + a.h / 2;
        const ScreenPoint outside[] = {
            {a.x - REST_OUTSIDE_PX, ym},
            {a.x + a.w - 1 + REST_OUTSIDE_PX, ym},
            {xm, a.y - REST_OUTSIDE_PX},
            {xm, a.y + a.h - 1 + REST_OUTSIDE_PX},
            {a.x - REST_OUTSIDE_PX, a.y - REST_OUTSIDE_PX},
            {a.x + a.w - 1 + REST_OUTSIDE_PX, a.y + a.h - 1 + REST_OUTSIDE_PX}};
        for (const ScreenPoint& q : outside) {
            if (off(q)) {
                p = q;
                break;
            }
        }
    }
    if (move_for_look(p.x, p.y)) {
        d_.sleep_ms(PressPace::FRAME_MS);
    }
}

bool PaintRun::move_for_look(double x, double y) {
    if (!wait_while_paused()) {
        return false;
    }
    d_.move_to(x, y);
    return true;
}

void PaintRun::pointer_off_cells() {
    if (look_.pointer_drawing().on_cells() && look_.cell_at(d_.pointer_position())) {
        rest_pointer();
    }
}

BgrImage PaintRun::first_reading() {
    // The user's pointer may rest on the canvas, and the game draw there.
    const ScreenPoint p = d_.pointer_position();
    if (look_.on_canvas(p.x, p.y)) {
        rest_pointer();
    }
    // A window there at the start (a notice, a dialog in a palette colour) is not the canvas:
    // the reading that counts shows no sign of a cover, and once one was seen, nothing changing
    // on the canvas between two looks while the run presses nothing. What was learnt from a
    // capture with a window over the canvas (where it lies, its grid lines, which cells were
    // blank) is learnt again from that reading.
    BgrImage capture = d_.grab(in_.roi);
    // Waiting for the canvas to show at all counts as waiting for a window to go.
    bool waited = covered_logged_;
    for (;;) {
        bool covered = !look_.covered_cells(capture).empty();
        // A window that was there may still be going (fading, sliding away).
        if (!covered && waited) {
            // Two looks at the canvas this far apart.
            constexpr int CHANGE_LOOK_MS = 2 * PressPace::FRAME_MS;
            const Region area = canvas_area();
            const BgrImage before = d_.grab(area);
            d_.sleep_ms(CHANGE_LOOK_MS);
            covered = !PressLook::alike(before, d_.grab(area));
        }
        if (!covered) {
            break;
        }
        waited = true;
        if (!wait_covered(QStringLiteral("画布被遮挡"))) {
            break;
        }
        capture = d_.grab(in_.roi);
        if (const std::optional<GridGeometry> found = locate_grid(capture, in_.roi)) {
            if (!(*found == grid_)) {
                grid_ = *found;
                scanner_.set_canvas(grid_);
            }
            look_.set_canvas(grid_, capture, true);
        }
    }
    if (waited) {
        look_.set_canvas(grid_, capture, true);
    }
    uncovered();
    return capture;
}

void PaintRun::probe_pointer(const BgrImage& capture) {
    PointerDrawing& drawing = look_.pointer_drawing();
    drawing.reset();
    const std::vector<CellReading> readings = read(capture);
    std::optional<Cell> blank;
    for (int row = 1; row + 1 < grid_.size && !blank; ++row) {
        for (int col = 1; col + 1 < grid_.size; ++col) {
            const Cell c{row, col};
            if (readings[std::size_t(row) * grid_.size + col].blank &&
                !look_.cover_signs(capture, in_.roi, readings, c)) {
                blank = c;
                break;
            }
        }
    }
    const VisibleSwatches visible = scanner_.scan(capture);
    const SwatchPoint* swatch = visible.empty() ? nullptr : &visible.begin()->point;
    if (!blank && swatch == nullptr) {
        return;
    }
    const Region cell = blank ? look_.cell_rect(*blank) : Region{};
    const Region cell_box = PointerDrawing::box_round(cell);
    const int half = static_cast<int>(std::lround(1.5 * grid_.cell_w));
    const Region swatch_box =
        swatch ? Region{swatch->x - half, swatch->y - half, 2 * half + 1, 2 * half + 1} : Region{};
    rest_pointer();
    d_.sleep_ms(PROBE_WAIT_MS - PressPace::FRAME_MS);
    const BgrImage cell_away = blank ? d_.grab(cell_box) : BgrImage{};
    const BgrImage swatch_away = swatch ? d_.grab(swatch_box) : BgrImage{};
    if (blank) {
        const GridPoint c = grid_.cell_center(blank->row, blank->col);
        if (!move_for_look(c.x, c.y)) {
            return;
        }
        d_.sleep_ms(PROBE_WAIT_MS);
        const BgrImage cell_over = d_.grab(cell_box);
        drawing.learn_cell(cell, cell_away, cell_over);
        if (drawing.on_cells()) {
            // How it tints the cell's colour, with no brush chosen yet.
            const std::size_t at = std::size_t(blank->row) * grid_.size + blank->col;
            const auto away = read_canvas(cell_away, cell_box, grid_, in_.palette);
            const auto over = read_canvas(cell_over, cell_box, grid_, in_.palette);
            if (away[at].index >= 0 && over[at].index >= 0) {
                drawing.learn_tint(away[at].bgr, over[at].bgr, away[at].bgr);
            }
        }
    }
    if (swatch) {
        if (!move_for_look(swatch->x, swatch->y)) {
            return;
        }
        d_.sleep_ms(PROBE_WAIT_MS);
        drawing.learn_swatch(swatch_away, d_.grab(swatch_box));
    }
    rest_pointer();
    if (drawing.on_cells()) {
        log(QStringLiteral(
            "游戏会在指针下的格子上画出预览：指针所在的格子按游戏的画法来看，不当作遮挡"));
    }
    if (drawing.on_swatches()) {
        log(QStringLiteral("游戏会在指针下的色块上画出标记：读色板前先把指针移开"));
    }
}
