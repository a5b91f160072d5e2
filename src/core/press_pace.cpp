/*
 * Turns the verdicts of canvas checks into three waits: the hold, the gap after a cell and the
 * wait after a swatch. confirmed() gathers good presses and steps the waits down towards their
 * floors, while missed() and late_selection() lengthen them and, when lengthen() is used, raise
 * those floors too. The streak and miss counters decide which reaction applies, so each batch has
 * to be reported once, in the order the checks happen. The returned Change can be handed to
 * describe() for its log line.
 */
#include "core/press_pace.h"

#include <algorithm>

#include "utils/input.h"

namespace {

// A click is move, pause, press, pause, hold, release, pause: the button is down for the
// pause after the press and the hold, and up for the pause after the release, the gap and
// the pause after the next move.
constexpr int HOLD_FLOOR_MS = std::max(1, PressPace::FRAME_MS - INPUT_PAUSE_MS);
// Two input pauses already keep the button up between clicks, so the gap supplies just the rest of
// a frame, or nothing when they cover it.
constexpr int GAP_FLOOR_MS = std::max(0, PressPace::FRAME_MS - 2 * INPUT_PAUSE_MS);

}  // namespace

PressPace::Wait PressPace::make_wait(int start, int floor, int ceiling) {
    Wait w;
    w.now = std::max(start, 0);
    w.start = w.now;
    // Settings below the floor are kept: the run never makes a wait longer unasked.
    w.floor = std::min(floor, w.now);
    // Rounded up so that SPEED_UP_STEPS steps reach the floor: 60 ms over a floor of 17 gives a
    // step of 11, hence 49, 38, 27, 17. At least 1, even when the start already is the floor.
    w.step = std::max(1, (w.now - w.floor + SPEED_UP_STEPS - 1) / SPEED_UP_STEPS);
    w.ceiling = std::max(ceiling, w.now);
    return w;
}

bool PressPace::shorten(Wait& w) {
    const int next = std::max(w.floor, w.now - w.step);
    const bool changed = next != w.now;
    w.now = next;
    return changed;
}

// The limit for ordinary misses, tied to the starting wait: 60 ms may grow to 120, and a start of
// 0 still gets one frame.
int PressPace::miss_cap(const Wait& w) {
    return std::min(w.ceiling, std::max(2 * w.start, FRAME_MS));
}

bool PressPace::lengthen(Wait& w, int cap) {
    cap = std::max(cap, w.now);
    const int next = std::min(cap, std::max(2 * w.now, FRAME_MS));
    // Never as fast again as where presses were lost.
    w.floor = std::max(w.floor, std::min(w.now + w.step, cap));
    const bool changed = std::max(next, w.floor) != w.now;
    w.now = std::max(next, w.floor);
    return changed;
}

// Leaves the floor alone, unlike lengthen(), so later confirmations can win the step back.
bool PressPace::step_back(Wait& w, int cap) {
    const int next = std::min(std::max(cap, w.now), w.now + w.step);
    const bool changed = next != w.now;
    w.now = next;
    return changed;
}

PressPace::PressPace(const AppConfig& cfg)
    : adaptive_(cfg.adaptive_pace),
      hold_(make_wait(DEFAULT_HOLD_MS, HOLD_FLOOR_MS, MAX_HOLD_MS)),
      gap_(make_wait(cfg.click_interval_ms, GAP_FLOOR_MS, MAX_GAP_MS)),
      swatch_(make_wait(cfg.swatch_click_settle_ms, FRAME_MS, MAX_SWATCH_WAIT_MS)) {}

PressPace::Change PressPace::confirmed(int presses) {
    if (presses <= 0) {
        return Change::NONE;
    }
    ever_counted_ = true;
    uncounted_ = 0;
    since_miss_ += presses;
    if (!adaptive_) {
        return Change::NONE;
    }
    streak_ += presses;
    if (streak_ < needed_) {
        return Change::NONE;
    }
    // Surplus presses are dropped: a batch of 20 against a need of 8 earns one step, not two.
    streak_ = 0;
    bool changed = shorten(hold_);
    // The call comes before `||`, as otherwise a change in the hold would skip shortening the gap.
    changed = shorten(gap_) || changed;
    changed = shorten(swatch_) || changed;
    return changed ? Change::FASTER : Change::NONE;
}

PressPace::Change PressPace::missed(int presses, bool none_counted) {
    if (presses <= 0) {
        return Change::NONE;
    }
    streak_ = 0;
    if (!none_counted) {
        uncounted_ = 0;
    } else {
        uncounted_ += presses;
    }
    if (!adaptive_) {
        hopeless_ =
            hopeless_ || (none_counted && !ever_counted_ && uncounted_ >= UNCOUNTED_TO_GIVE_UP);
        return Change::NONE;
    }
    // One or two uncounted presses fall through to the ordinary slow-down below. From three on,
    // the hold alone grows, past miss_cap() up to its ceiling: 60, 120, 240, 480, 500. Each rise
    // needs three fresh presses, and so does giving up at the ceiling.
    if (none_counted && uncounted_ >= UNCOUNTED_TO_HOLD_LONGER) {
        // Nothing counts: the game needs the button down longer.
        uncounted_ = 0;
        if (hold_.now >= hold_.ceiling) {
            hopeless_ = hopeless_ || !ever_counted_;
            return Change::NONE;
        }
        lengthen(hold_, hold_.ceiling);
        return Change::LONGER_HOLD;
    }
    const bool lone = since_miss_ >= CONFIRMED_BEFORE_A_LONE_MISS;
    // Cleared after being read, so a second miss soon afterwards counts as close to this one and
    // takes the doubling branch.
    since_miss_ = 0;
    bool changed = false;
    if (lone) {
        changed = step_back(hold_, miss_cap(hold_));
        changed = step_back(gap_, miss_cap(gap_)) || changed;
        changed = step_back(swatch_, miss_cap(swatch_)) || changed;
    } else {
        needed_ = std::min(needed_ * 2, MAX_CONFIRMED_TO_SPEED_UP);
        changed = lengthen(hold_, miss_cap(hold_));
        changed = lengthen(gap_, miss_cap(gap_)) || changed;
        changed = lengthen(swatch_, miss_cap(swatch_)) || changed;
    }
    return changed ? Change::SLOWER : Change::NONE;
}

PressPace::Change PressPace::late_selection() {
    if (adaptive_) {
        streak_ = 0;
        const int was = swatch_.now;
        lengthen(swatch_, swatch_.ceiling);
        return swatch_.now != was ? Change::SLOWER_SELECTION : Change::NONE;
    }
    if (++late_selections_ < LATE_SELECTIONS_TO_SLOW_DOWN) {
        return Change::NONE;
    }
    late_selections_ = 0;
    // Reached on every second late colour, not necessarily in a row: 150 ms becomes 300, then 600
    // two late colours later.
    const int next = std::min(MAX_SWATCH_WAIT_MS, std::max(2 * swatch_.now, FRAME_MS));
    // Shorter waits after a swatch would bring the late colours back.
    swatch_.floor = std::max(swatch_.floor, next);
    swatch_.ceiling = std::max(swatch_.ceiling, next);
    if (next == swatch_.now) {
        return Change::NONE;
    }
    swatch_.now = next;
    return Change::SLOWER_SELECTION;
}

// Fills in the waits as they stand now, so it has to be called before another report changes them.
QString PressPace::describe(Change change) const {
    switch (change) {
        case Change::NONE:
            return {};
        case Change::FASTER:
            return QStringLiteral(
                       "游戏跟得上，点快一些：每次按住 %1 ms，每格之后等 %2 ms，选色后等 %3 ms")
                .arg(hold_.now)
                .arg(gap_.now)
                .arg(swatch_.now);
        case Change::SLOWER:
            return QStringLiteral(
                       "⚠ 有点击游戏没接住，放慢点击：每次按住 %1 ms，每格之后等 %2 ms，选色后等 "
                       "%3 ms")
                .arg(hold_.now)
                .arg(gap_.now)
                .arg(swatch_.now);
        case Change::LONGER_HOLD:
            return QStringLiteral("⚠ 一连几次点击都没有生效，按住时间加长到 %1 ms 再试")
                .arg(hold_.now);
        case Change::SLOWER_SELECTION:
            return QStringLiteral("⚠ 游戏选色较慢：选色后的第一格又没画上，之后选色后等待 %1 ms")
                .arg(swatch_.now);
    }
    return {};
}
