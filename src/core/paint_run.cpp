/*
 * Paints a plan by clicking colours in the game's list and cells on its canvas, and checks the
 * result on screen captures. execute locates the grid, which every canvas reading and cell click
 * depends on, then resume drops the cells that are already right. back_to_top and pass walk the
 * list, paint_colour handles one visible colour, and last_look compares the whole plan with the
 * canvas. Two sets carry the state: remaining_ holds cells still to click and counted_ those
 * reported as done; a click moves a cell from the first to the second, and a failed check moves it
 * back.
 */
#include "core/paint_run.h"

#include <algorithm>
#include <cmath>

#include "core/canvas_check.h"
#include "core/list_motion.h"
#include "core/painter.h"
#include "core/qt_text.h"
#include "utils/desktop.h"

ListDoesNotScroll::ListDoesNotScroll()
    : std::runtime_error(
          "色板列表不随滚轮移动（在色板中央再滚一次也没有动），无法翻到其余颜色；"
          "请确认框选区域包含整个色板面板，且游戏接受滚轮") {}

PaintRun::PaintRun(PaintWorker& worker, Desktop& desktop)
    : w_(worker),
      d_(desktop),
      scanner_(worker.palette, worker.roi, worker.cfg.swatch_threshold),
      total_(plan_cell_count(worker.plan)),
      swatch_wait_ms_(worker.cfg.swatch_click_settle_ms) {}

bool PaintRun::stopped() const {
    return w_.stop_requested();
}

void PaintRun::log(const QString& text) {
    emit w_.log(text);
}

std::vector<CellReading> PaintRun::read(const BgrImage& capture) const {
    return read_canvas(capture, w_.roi, grid_, w_.palette);
}

VisibleSwatches PaintRun::scan() {
    return scanner_.scan(d_.grab(w_.roi));
}

// Fewer than four swatches may mean a capture taken too early, so the list is read once more after
// 300 ms. The second reading is used whatever it holds.
VisibleSwatches PaintRun::scan_round() {
    VisibleSwatches visible = scan();
    if (visible.size() < 4) {
        d_.sleep_ms(300);
        visible = scan();
    }
    return visible;
}

// The wait gives the game time to apply the colour before the first cell is clicked. It starts at
// the configured value and paint_colour may lengthen it.
void PaintRun::press(const SwatchPoint& swatch) {
    d_.click(swatch.x, swatch.y);
    d_.sleep_ms(swatch_wait_ms_);
}

// Signals a cell once however often it is clicked; only after uncount can it be signalled again.
// `clicked` tells a cell painted by this run from one found right on the canvas.
void PaintRun::count(const Cell& cell, int index, bool clicked) {
    if (!counted_.insert(cell).second) {
        return;
    }
    if (clicked) {
        emit w_.cell_done(cell.row, cell.col, index);
    } else {
        emit w_.cell_kept(cell.row, cell.col, index);
    }
}

// Every cell given goes back to remaining_, but cell_undone is sent only for those that had been
// counted, so the signals stay paired.
void PaintRun::uncount(const std::vector<Cell>& cells) {
    for (const Cell& c : cells) {
        remaining_.insert(c);
        if (counted_.erase(c) != 0) {
            emit w_.cell_undone(c.row, c.col);
        }
    }
}

void PaintRun::report_progress() {
    const int done = static_cast<int>(counted_.size());
    if (done != last_progress_) {
        last_progress_ = done;
        emit w_.progress(done, total_);
    }
}

// Each normal return emits exactly one of failed, finished_partial and finished_all.
// ListDoesNotScroll, thrown by pass, leaves this method without any of them.
void PaintRun::execute() {
    const AppConfig& cfg = w_.cfg;
    log(QStringLiteral("落格计划：%1 格 / %2 种颜色").arg(total_).arg(w_.plan.size()));
    for (int i = cfg.start_delay_s; i >= 1; --i) {
        if (stopped()) {
            break;
        }
        log(QStringLiteral("%1 秒后开始…请确保游戏窗口完整可见、未被遮挡").arg(i));
        d_.sleep_ms(1000);
    }
    // Tested again after the loop, since a stop may arrive during the last second of the
    // countdown.
    if (stopped()) {
        emit w_.finished_partial(total_);
        return;
    }

    const BgrImage first = d_.grab(w_.roi);
    const std::optional<GridGeometry> grid = locate_grid(first, w_.roi);
    if (!grid) {
        emit w_.failed(QStringLiteral("未能在框选区域内找到 24×24 画布，请调整框选范围后重试"));
        return;
    }
    grid_ = *grid;
    // Cells painted in a palette colour must not pass for its swatch.
    scanner_.set_canvas(grid_);
    log(QStringLiteral("画布定位完成：格子 %1×%2 px")
            .arg(grid_.cell_w, 0, 'f', 1)
            .arg(grid_.cell_h, 0, 'f', 1));
    resume(first);

    std::vector<Cell> wrong;
    bool looked = false;
    // Round 0 is the main pass and later rounds are repairs, so there are at most
    // MAX_REPAIR_PASSES + 1 passes. When resume left nothing to click, round 0 goes straight to
    // the final look.
    for (int repair = 0;; ++repair) {
        if (!remaining_.empty()) {
            back_to_top();
            pass();
        }
        // A stop with cells left skips the look; a stop that came after the last click still has
        // the finished canvas checked.
        if (stopped() && !remaining_.empty()) {
            break;
        }
        wrong = last_look();
        looked = true;
        if (wrong.empty() || stopped() || repair == MAX_REPAIR_PASSES) {
            break;
        }
        // Only colours the list has shown can be painted by another pass.
        const bool repairable = std::any_of(wrong.begin(), wrong.end(), [&](const Cell& c) {
            for (const auto& [idx, cells] : w_.plan) {
                if (std::find(cells.begin(), cells.end(), c) != cells.end()) {
                    return ever_seen_.count(idx) != 0;
                }
            }
            return false;
        });
        if (!repairable) {
            break;
        }
        log(QStringLiteral("画布上还有 %1 格与计划不符，回到色板顶部补画（第 %2 遍）")
                .arg(wrong.size())
                .arg(repair + 1));
    }

    if (!looked) {
        emit w_.finished_partial(static_cast<int>(remaining_.size()));
        return;
    }
    log(QStringLiteral("画布核对：%1 / %2 格与计划一致")
            .arg(total_ - int(wrong.size()))
            .arg(total_));
    if (wrong.empty()) {
        emit w_.finished_all();
        return;
    }
    log(QStringLiteral("⚠ 与计划不符的格子：%1").arg(describe_cells(wrong)));
    emit w_.finished_partial(static_cast<int>(wrong.size()));
}

// Takes the capture that located the grid, so the readings and the geometry belong to the same
// screen. The whole plan goes into remaining_ first and the cells already right are then taken
// out; the binary search relies on `right` being sorted.
void PaintRun::resume(const BgrImage& capture) {
    for (const auto& [idx, cells] : w_.plan) {
        remaining_.insert(cells.begin(), cells.end());
    }
    const std::vector<Cell> right = plan_cells_already_right(read(capture), grid_.size, w_.palette,
                                                             w_.plan, w_.cfg.swatch_threshold);
    if (right.empty()) {
        return;
    }
    for (const auto& [idx, cells] : w_.plan) {
        for (const Cell& c : cells) {
            if (std::binary_search(right.begin(), right.end(), c)) {
                remaining_.erase(c);
                count(c, idx, false);
            }
        }
    }
    report_progress();
    log(QStringLiteral("画布上已有 %1 格与计划一致，不再点击").arg(right.size()));
}

// Prefers a point 80% across and 60% down the region: for one at (100, 50) of 500 x 400 that is
// (500, 290). wheel_point then settles the position using the panel found by the scanner.
SwatchPoint PaintRun::scroll_point() const {
    const Region& roi = w_.roi;
    const SwatchPoint preferred{roi.x + static_cast<int>(roi.w * 0.8),
                                roi.y + static_cast<int>(roi.h * 0.6)};
    return wheel_point(preferred, scanner_.panel_rect(), roi);
}

void PaintRun::scroll(int notches, bool down, const SwatchPoint& at) {
    const AppConfig& cfg = w_.cfg;
    if (down) {
        d_.scroll_down(notches, at.x, at.y, cfg.scroll_settle_ms, PaintWorker::SCROLL_HOVER_MS,
                       cfg.scroll_pulse_ms);
    } else {
        d_.scroll_up(notches, at.x, at.y, cfg.scroll_settle_ms, PaintWorker::SCROLL_HOVER_MS,
                     cfg.scroll_pulse_ms);
    }
}

// Tells whether the last scroll moved the list. An empty `before` offers nothing to compare, so it
// passes as MOVED without setting list_has_moved_. If the list looks unchanged, the same scroll is
// repeated over the panel's centre and `after` is replaced by a new scan, even when the answer is
// STILL.
PaintRun::Motion PaintRun::confirm_moved(const VisibleSwatches& before, VisibleSwatches& after,
                                         int notches, bool down) {
    if (before.empty() || list_moved(before, after)) {
        list_has_moved_ = list_has_moved_ || !before.empty();
        return Motion::MOVED;
    }
    if (const auto centre = panel_centre(scanner_.panel_rect(), w_.roi, before)) {
        scroll(notches, down, *centre);
        after = scan();
        if (list_moved(before, after)) {
            list_has_moved_ = true;
            return Motion::MOVED;
        }
    }
    return Motion::STILL;
}

// Each turn scans first and so judges the scroll of the turn before. If the top marker never
// appears, because the list stays put or the attempts run out, pass starts from wherever the list
// stands.
void PaintRun::back_to_top() {
    VisibleSwatches before;
    bool scrolled = false;
    for (int attempt = 0; attempt < PaintWorker::MAX_SCROLL_UP; ++attempt) {
        if (stopped()) {
            return;
        }
        VisibleSwatches visible = scan();
        // A list that stays put going up may be at its top with its first colour not
        // recognised; a wheel it ignores shows on the way down.
        if (scrolled &&
            confirm_moved(before, visible, w_.cfg.scroll_step, false) == Motion::STILL) {
            break;
        }
        // Comes after confirm_moved, which may have scrolled again and replaced `visible`.
        if (visible.contains(PaintWorker::TOP_MARKER_INDEX)) {
            log(QStringLiteral("色板已回到顶部"));
            return;
        }
        if (stopped()) {
            return;
        }
        scroll(w_.cfg.scroll_step, false, scroll_point());
        before = std::move(visible);
        scrolled = true;
    }
    log(QStringLiteral("⚠ 回滚多次仍未见色板首行，从当前位置继续"));
}

// Makes one trip down the list, painting on each screen the planned colours visible there. It ends
// when no cells remain, on a stop, when the list no longer moves, when a bottom-row colour is
// seen, after STALE_LIMIT rounds without a new colour, or after MAX_ROUNDS.
void PaintRun::pass() {
    const AppConfig& cfg = w_.cfg;
    const std::vector<int> bottom_row = w_.palette.bottom_row_indices();
    std::set<int> seen_all;
    int stale = 0;
    VisibleSwatches before;
    int last_notches = 0;
    bool ended_early = false;
    for (int round_no = 0; round_no < PaintWorker::MAX_ROUNDS; ++round_no) {
        if (remaining_.empty() || stopped()) {
            ended_early = true;
            break;
        }
        VisibleSwatches visible = scan_round();
        if (round_no > 0 && confirm_moved(before, visible, last_notches, true) == Motion::STILL) {
            // A list that has followed the wheel before has reached its end.
            if (!list_has_moved_) {
                throw ListDoesNotScroll();
            }
            log(QStringLiteral("滚动后色板不再移动，判定已到色板底部"));
            ended_early = true;
            break;
        }
        if (round_no > 0) {
            // Must run before the colours are recorded and painted, because it may scroll back and
            // replace `visible`; swatch positions from the earlier scan would then be out of date.
            follow_scroll(before, visible, last_notches);
        }
        int new_colours = 0;
        for (const auto& entry : visible) {
            // seen_all covers this pass only and drives the stale count; ever_seen_ lasts across
            // passes and tells execute which colours a repair can reach.
            new_colours += seen_all.insert(entry.index).second ? 1 : 0;
            ever_seen_.insert(entry.index);
        }
        log(QStringLiteral("第 %1 轮：可见 %2 色，新增 %3，剩余 %4 格")
                .arg(round_no + 1)
                .arg(visible.size())
                .arg(new_colours)
                .arg(remaining_.size()));

        for (const auto& [idx, cells] : w_.plan) {
            if (stopped() || remaining_.empty()) {
                break;
            }
            const SwatchPoint* swatch = visible.find(idx);
            if (swatch == nullptr) {
                continue;
            }
            // Collected into a separate list because click_cells erases from remaining_ as it
            // goes. A repair pass thus clicks only the cells that failed, not the whole colour.
            std::vector<Cell> pending;
            for (const Cell& cell : cells) {
                if (remaining_.count(cell) != 0) {
                    pending.push_back(cell);
                }
            }
            if (!pending.empty()) {
                paint_colour(idx, *swatch, pending);
            }
        }

        if (stopped() || remaining_.empty()) {
            ended_early = true;
            break;
        }
        // One colour of the bottom row is enough. The test follows the painting so that the last
        // screen is still worked through.
        const bool bottom_seen = std::any_of(bottom_row.begin(), bottom_row.end(),
                                             [&](int idx) { return visible.contains(idx); });
        if (bottom_seen) {
            log(QStringLiteral("已识别到色板最后一排颜色，本屏处理完毕即到底"));
            ended_early = true;
            break;
        }
        stale = new_colours > 0 ? 0 : stale + 1;
        if (stale >= PaintWorker::STALE_LIMIT) {
            log(QStringLiteral("连续多轮滚动无新增颜色，判定已到色板底部"));
            ended_early = true;
            break;
        }
        // Each stale round adds STALE_BONUS notches to push past a stretch without new colours: a
        // step of 3 and a bonus of 2 give 7 after two such rounds, unless scroll_notches caps it.
        last_notches = scroll_notches(cfg.scroll_step + stale * PaintWorker::STALE_BONUS, visible);
        scroll(last_notches, true, scroll_point());
        before = std::move(visible);
    }
    if (!ended_early) {
        log(QStringLiteral("⚠ 已达最大轮数 %1，强制结束").arg(PaintWorker::MAX_ROUNDS));
    }
}

// Measures how many rows a notch moves and scrolls back when rows were jumped over. With rows 0 to
// 4 before, 7 to 11 after and 3 notches, the rate is 7 / 3 and rows 5 and 6 were skipped, so it
// goes back ceil(2 / 2.33) = 1 notch and scans again.
void PaintRun::follow_scroll(const VisibleSwatches& before, VisibleSwatches& after, int notches) {
    const int columns = w_.palette.columns;
    const auto was = visible_rows(before, columns);
    const auto now = visible_rows(after, columns);
    // Only a real advance is measured. This keeps the rate above zero for the divisions here and
    // in scroll_notches, and leaves the last good rate in place otherwise.
    if (!was || !now || notches <= 0 || now->first <= was->first) {
        return;
    }
    rows_per_notch_ = double(now->first - was->first) / notches;
    const int skipped = now->first - was->second - 1;
    if (skipped <= 0) {
        return;
    }
    const int back = static_cast<int>(std::ceil(skipped / *rows_per_notch_));
    log(QStringLiteral("⚠ 一次滚动越过了 %1 排颜色，往回滚 %2 下").arg(skipped).arg(back));
    scroll(back, false, scroll_point());
    after = scan_round();
}

// Caps the scroll once a rate is known; until then the wanted count is used. With rows 3 to 7
// visible and 1.5 rows per notch, 4 / 1.5 gives 2 notches, so the next screen should start at row
// 6 and overlap this one. At least one notch is returned, or the list would stay put.
int PaintRun::scroll_notches(int wanted, const VisibleSwatches& visible) const {
    const auto rows = visible_rows(visible, w_.palette.columns);
    if (!rows_per_notch_ || !rows) {
        return wanted;
    }
    // Keep one row of the screen on the next one.
    const int span = rows->second - rows->first;
    const int fit = std::max(1, static_cast<int>(span / *rows_per_notch_));
    return std::min(wanted, fit);
}

// Selects the colour, clicks its cells and reads them back, then selects it again and clicks only
// the wrong ones, up to MAX_RETRIES times. Cells still wrong after that stay in remaining_ for a
// later pass.
void PaintRun::paint_colour(int index, const SwatchPoint& swatch,
                            const std::vector<Cell>& pending) {
    press(swatch);
    log(QStringLiteral("选用「%1」，填充 %2 格")
            .arg(to_qstring(w_.palette.name(index)), QString::number(pending.size())));
    std::vector<Cell> clicked = click_cells(index, pending);
    // After a stop the clicked cells are not read back here and stay counted as done.
    if (stopped()) {
        return;
    }
    bool late = false;
    std::vector<Cell> wrong = check(index, clicked, late);
    for (int retry = 0; retry < MAX_RETRIES && !wrong.empty() && !stopped(); ++retry) {
        log(QStringLiteral("「%1」有 %2 格没画上，重选颜色补点（第 %3 次）")
                .arg(to_qstring(w_.palette.name(index)), QString::number(wrong.size()),
                     QString::number(retry + 1)));
        press(swatch);
        clicked = click_cells(index, wrong);
        if (stopped()) {
            return;
        }
        wrong = check(index, clicked, late);
    }
    // `late` gathers over all tries, so one call adds at most one late selection. These need not
    // be consecutive: a colour selected in time does not reset the number. When enough have
    // gathered, the wait doubles, for example from 200 to 400 ms, up to MAX_SWATCH_WAIT_MS.
    if (late && swatch_wait_ms_ < MAX_SWATCH_WAIT_MS &&
        ++late_selections_ >= LATE_SELECTIONS_TO_SLOW_DOWN) {
        late_selections_ = 0;
        swatch_wait_ms_ = std::min(swatch_wait_ms_ * 2, MAX_SWATCH_WAIT_MS);
        log(QStringLiteral("⚠ 游戏选色较慢：选色后的第一格又没画上，之后选色后等待 %1 ms")
                .arg(swatch_wait_ms_));
    }
}

// A cell leaves remaining_ when it is clicked, before anyone knows whether the paint took; check
// puts it back if not. On a stop only the cells actually clicked are returned.
std::vector<Cell> PaintRun::click_cells(int index, const std::vector<Cell>& cells) {
    std::vector<Cell> clicked;
    for (const Cell& cell : cells) {
        if (stopped()) {
            break;
        }
        const GridPoint p = grid_.cell_center(cell.row, cell.col);
        d_.click(p.x, p.y);
        remaining_.erase(cell);
        clicked.push_back(cell);
        count(cell, index, true);
        report_progress();
        d_.sleep_ms(w_.cfg.click_interval_ms);
    }
    return clicked;
}

// Reads the clicked cells from a new capture, returns those not showing the colour and puts them
// back into remaining_. late_selection is only ever raised here, so a sign of lateness survives
// the retries.
std::vector<Cell> PaintRun::check(int index, const std::vector<Cell>& clicked,
                                  bool& late_selection) {
    if (clicked.empty()) {
        return {};
    }
    const std::vector<CellReading> readings = read(d_.grab(w_.roi));
    const std::vector<Cell> wrong = cells_not_showing(readings, grid_.size, w_.palette, index,
                                                      clicked, w_.cfg.swatch_threshold);
    // A game that applies a swatch press late paints the first cells after it in the colour
    // chosen before, while later cells come out right.
    if (!wrong.empty() && wrong.front() == clicked.front() && wrong.size() < clicked.size() &&
        selected_ && *selected_ != index) {
        const CellReading& first =
            readings[std::size_t(clicked.front().row) * grid_.size + clicked.front().col];
        late_selection =
            late_selection || shows_color(first, w_.palette, *selected_, w_.cfg.swatch_threshold);
    }
    // One cell in the right colour proves that the game has taken the selection. This must follow
    // the test above, which needs the colour selected before.
    if (wrong.size() < clicked.size()) {
        selected_ = index;
    }
    uncount(wrong);
    report_progress();
    return wrong;
}

// Compares every planned cell with a new capture, including those painted earlier or kept by
// resume. Afterwards remaining_ holds just the wrong cells, which is what a repair pass will
// click.
std::vector<Cell> PaintRun::last_look() {
    const std::vector<CellReading> readings = read(d_.grab(w_.roi));
    const std::vector<Cell> wrong =
        plan_cells_not_showing(readings, grid_.size, w_.palette, w_.plan, w_.cfg.swatch_threshold);
    uncount(wrong);
    // Cells a check took for wrong that the canvas shows right after all (the game drew them
    // late) count again.
    for (const auto& [idx, cells] : w_.plan) {
        for (const Cell& c : cells) {
            // The binary search needs `wrong` in the sorted order of Cell.
            if (remaining_.count(c) != 0 && !std::binary_search(wrong.begin(), wrong.end(), c)) {
                remaining_.erase(c);
                count(c, idx, false);
            }
        }
    }
    report_progress();
    return wrong;
}
