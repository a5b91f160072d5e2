/*
 * Turns the wheel over the palette list and judges each turn by comparing scans taken before and
 * after it. scroll does the turning for all other methods, going through the host's look first
 * and, with a learnt pace, watching the screen until it rests. Expected use on the way down is
 * scroll_notches, scroll, a scan, confirm_moved, then follow_scroll. They share the learnt rows
 * per notch and the pulse state, which moves from the settings' pulse through one trial to fast or
 * slow.
 */
#include "core/run/list/list_navigator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/run/list/list_motion.h"
#include "core/run/look/press_look.h"
#include "core/run/pace/run_clock.h"
#include "utils/desktop.h"

// The arguments are kept as references, the run's inputs included, so they must all outlive the
// navigator.
ListNavigator::ListNavigator(Host& host, Desktop& desktop, const PaletteScanner& scanner,
                             const PressPace& pace, const RunInputs& in)
    : host_(host), d_(desktop), scanner_(scanner), pace_(pace), in_(in) {}

SwatchPoint ListNavigator::scroll_point() const {
    const Region& roi = in_.roi;
    const SwatchPoint preferred{roi.x + static_cast<int>(roi.w * 0.8),
                                roi.y + static_cast<int>(roi.h * 0.6)};
    return wheel_point(preferred, scanner_.panel_rect(), roi);
}

int ListNavigator::pulse_ms() const {
    const int setting = in_.cfg.scroll_pulse_ms;
    if (!pace_.adaptive() || pulse_ == Pulse::SETTING || pulse_ == Pulse::SLOW) {
        return setting;
    }
    // The smaller of the two, so trying a fast pulse never slows the wheel: a setting of 50
    // becomes 17, a setting of 10 stays 10.
    return std::min(setting, FAST_PULSE_MS);
}

void ListNavigator::scroll(int notches, bool down, SwatchPoint at) {
    RunClock::doing(RunShare::SCROLLS);
    const AppConfig& cfg = in_.cfg;
    // A learnt pace waits only until the list is seen at rest.
    const int settle = pace_.adaptive() ? 0 : cfg.scroll_settle_ms;
    const int pulse = pulse_ms();
    // Noted per scroll, because follow_scroll runs afterwards and must know at which pulse these
    // notches went.
    last_scroll_fast_ = pulse < cfg.scroll_pulse_ms;
    // Every notch goes where the run put the pointer: one the user has moved gets none.
    const auto cut = [this] { return host_.stopped() || host_.pointer_moved_by_hand(); };
    int left = std::abs(notches);
    // A hand on the pointer ends the inner call early with notches left over; going round again
    // puts another look before the rest. `at` is this call's own copy, so a point moved by the
    // look holds for the remaining notches but not for the caller.
    do {
        host_.look_wheel(at);
        if (host_.stopped()) {
            return;
        }
        left -= down ? d_.scroll_down(left, at.x, at.y, settle, SCROLL_HOVER_MS, pulse, cut)
                     : d_.scroll_up(left, at.x, at.y, settle, SCROLL_HOVER_MS, pulse, cut);
    } while (left > 0 && !host_.stopped());
    if (pace_.adaptive()) {
        wait_for_rest();
    }
}

// Compares each capture with the one just before it, over the panel alone when it is known. The
// settings' settle time is the upper limit, after which the run goes on even if the picture still
// changes; a limit of 40 gives sleeps of 17, 17 and 6 ms, and a limit of 0 gives none. The time
// the captures take is not counted.
void ListNavigator::wait_for_rest() {
    const int limit = in_.cfg.scroll_settle_ms;
    const std::optional<ImageRect>& panel = scanner_.panel_rect();
    const Region area =
        panel ? Region{in_.roi.x + panel->x, in_.roi.y + panel->y, panel->w, panel->h} : in_.roi;
    // A game that is late with a frame shows the same picture twice mid-scroll: the list is at
    // rest only once it has stayed so over STILL_FRAMES frame intervals.
    BgrImage before = d_.grab(area);
    int still = 0;
    for (int waited = 0; waited < limit;) {
        const int step = std::min(PressPace::FRAME_MS, limit - waited);
        d_.sleep_ms(step);
        waited += step;
        BgrImage now = d_.grab(area);
        // One differing picture starts the count afresh, so the still intervals must follow each
        // other directly.
        still = PressLook::alike(before, now, 0.999, 2) ? still + 1 : 0;
        if (still >= STILL_FRAMES) {
            return;
        }
        before = std::move(now);
    }
}

ListNavigator::Motion ListNavigator::confirm_moved(const VisibleSwatches& before,
                                                   VisibleSwatches& after, int& notches,
                                                   bool down) {
    RunClock::doing(RunShare::SCROLLS);
    if (before.empty() || after.empty()) {
        return Motion::MOVED;
    }
    if (list_moved(before, after)) {
        list_has_moved_ = true;
        return Motion::MOVED;
    }
    if (const auto centre = panel_centre(scanner_.panel_rect(), in_.roi, before)) {
        scroll(notches, down, *centre);
        // Both turns count, so 3 becomes 6: a rate worked out from this number must cover every
        // notch sent, whichever point it went to.
        notches *= 2;
        after = host_.scan();
        if (!after.empty() && list_moved(before, after)) {
            list_has_moved_ = true;
            return Motion::MOVED;
        }
    }
    return Motion::STILL;
}

// Each round scans, checks that the previous scroll did something, looks for the first colour and
// only then scrolls again. A list already at its top is therefore left without a single notch.
void ListNavigator::back_to_top() {
    RunClock::doing(RunShare::SCROLLS);
    VisibleSwatches before;
    bool scrolled = false;
    for (int attempt = 0; attempt < MAX_SCROLL_UP; ++attempt) {
        if (host_.stopped()) {
            return;
        }
        VisibleSwatches visible = host_.scan();
        // A list that stays put going up may be at its top with its first colour not
        // recognised; a wheel it ignores shows on the way down.
        int notches = in_.cfg.scroll_step;
        // Comes before the test for the first colour because it may scroll again and replace
        // `visible` with a newer scan. The first round has no earlier scan to compare with and
        // skips it.
        if (scrolled && confirm_moved(before, visible, notches, false) == Motion::STILL) {
            break;
        }
        if (visible.contains(TOP_MARKER_INDEX)) {
            host_.log(QStringLiteral("色板已回到顶部"));
            return;
        }
        if (host_.stopped()) {
            return;
        }
        scroll(in_.cfg.scroll_step, false, scroll_point());
        before = std::move(visible);
        scrolled = true;
    }
    host_.log(QStringLiteral("⚠ 回滚多次仍未见色板首行，从当前位置继续"));
}

void ListNavigator::follow_scroll(const VisibleSwatches& before, VisibleSwatches& after,
                                  int notches, bool learn) {
    RunClock::doing(RunShare::SCROLLS);
    const int columns = in_.palette.columns;
    const auto was = visible_rows(before, columns);
    const auto now = visible_rows(after, columns);
    // Only a list that went down passes, which also keeps the rate above zero for the divisions
    // that use it here and in scroll_notches.
    if (!was || !now || notches <= 0 || now->first <= was->first) {
        return;
    }
    const double rate = double(now->first - was->first) / notches;
    // Only a scroll at the settings' pulse sets the rate. A fast one that lost notches would
    // otherwise lower the very measure it is judged by.
    if (learn && !last_scroll_fast_) {
        rows_per_notch_ = rate;
        if (pace_.adaptive() && pulse_ == Pulse::SETTING &&
            in_.cfg.scroll_pulse_ms > FAST_PULSE_MS) {
            pulse_ = Pulse::TRYING;
        }
    } else if (learn && pulse_ == Pulse::TRYING && rows_per_notch_) {
        judge_fast_scroll(now->first - was->first, notches, now->second);
    }
    // Rows 0 to 4 before and 7 to 11 after 3 notches: rows 5 and 6 were skipped, the rate is 7 /
    // 3, and 2 / (7 / 3) rounded up is 1 notch back. Overlapping or adjoining screens give 0 or
    // less.
    const int skipped = now->first - was->second - 1;
    if (skipped <= 0) {
        return;
    }
    // Uses the rate of this very scroll, not the learnt one, and rounds up so that the turn back
    // is not short of the skipped rows.
    const int back = static_cast<int>(std::ceil(skipped / rate));
    host_.log(QStringLiteral("⚠ 一次滚动越过了 %1 排颜色，往回滚 %2 下").arg(skipped).arg(back));
    scroll(back, false, scroll_point());
    after = host_.scan_round();
}

void ListNavigator::judge_fast_scroll(int rows_moved, int notches, int last_row_shown) {
    // At 2.5 rows a notch, 4 notches should move 10 rows: 9 still passes as rounding, while 8
    // means SLOW with 2 rows reported missing. When the scroll tells nothing the state stays
    // TRYING, and the next fast scroll is judged instead.
    const double expected = notches * *rows_per_notch_;
    const int last_row = (in_.palette.size() - 1) / std::max(1, in_.palette.columns);
    // A list that reached its end moved less for that: it tells nothing.
    if (expected < ROWS_TO_JUDGE_A_FAST_SCROLL || last_row_shown >= last_row) {
        return;
    }
    // A row either way is the rounding of whole rows.
    if (rows_moved >= expected - 1.0) {
        pulse_ = Pulse::FAST;
        host_.log(QStringLiteral("滚轮跟得上：之后每下滚轮间隔 %1 ms").arg(FAST_PULSE_MS));
    } else {
        pulse_ = Pulse::SLOW;
        host_.log(QStringLiteral("⚠ 滚轮转快了色板少走了 %1 排：之后每下滚轮间隔 %2 ms")
                      .arg(static_cast<int>(std::lround(expected)) - rows_moved)
                      .arg(in_.cfg.scroll_pulse_ms));
    }
}

int ListNavigator::scroll_notches(int wanted, const VisibleSwatches& visible) const {
    const auto rows = visible_rows(visible, in_.palette.columns);
    if (!rows_per_notch_ || !rows) {
        return wanted;
    }
    // Keep one row of the screen on the next one.
    const int span = rows->second - rows->first;
    // With rows 3 to 8 showing and 2 rows a notch, the span of 5 allows 2 notches, which leave
    // rows 7 and 8 in view. At least one notch is allowed, or a screen showing a single row would
    // never move on.
    const int fit = std::max(1, static_cast<int>(span / *rows_per_notch_));
    return std::min(wanted, fit);
}
