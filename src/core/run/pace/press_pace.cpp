#include "core/run/pace/press_pace.h"

#include <algorithm>
#include <limits>

#include "utils/input.h"

namespace {

// A click is move, pause, press, pause, hold, release, pause: the button is down for the
// pause after the press and the hold, and up for the pause after the release, the gap and
// the pause after the next move.
constexpr int HOLD_FLOOR_MS = std::max(1, PressPace::FRAME_MS - INPUT_PAUSE_MS);
constexpr int GAP_FLOOR_MS = std::max(0, PressPace::FRAME_MS - 2 * INPUT_PAUSE_MS);
// After a swatch the game has a frame before the next press comes down: the wait and the pause
// after the next move.
constexpr int SWATCH_FLOOR_MS = std::max(1, PressPace::FRAME_MS - INPUT_PAUSE_MS);

// A check reports at most this many presses of each kind; more are taken as this many.
constexpr int MAX_PRESSES_PER_CHECK = 4096;
// Counters of presses stop here.
constexpr int MAX_COUNT = 1 << 20;

int presses(int n) {
    return std::clamp(n, 0, MAX_PRESSES_PER_CHECK);
}

// The doubled wait after a late colour: at least a frame, at most `cap` (unless already
// longer).
int doubled(int now, int cap) {
    return std::max(now, std::min(cap, std::max(2 * now, PressPace::FRAME_MS)));
}

}  // namespace

int PressPace::Ladder::at(int s) const {
    if (s > SETTINGS_STEP) {
        return slowest;
    }
    return std::max(floor, start - (SETTINGS_STEP - s) * step);
}

PressPace::Ladder PressPace::make_ladder(int start, int floor, int ceiling) {
    Ladder l;
    l.start = std::clamp(start, 0, LONGEST_SETTING_MS);
    // Settings below the floor are kept: the run never makes a wait longer unasked.
    l.floor = std::min(floor, l.start);
    l.step = std::max(1, (l.start - l.floor + SPEED_UP_STEPS - 1) / SPEED_UP_STEPS);
    l.slowest = std::max(l.start, std::min(ceiling, std::max(2 * l.start, FRAME_MS)));
    return l;
}

PressPace::PressPace(const AppConfig& cfg)
    : adaptive_(cfg.adaptive_pace),
      hold_(make_ladder(DEFAULT_HOLD_MS, HOLD_FLOOR_MS, MAX_HOLD_MS)),
      gap_(make_ladder(cfg.click_interval_ms, GAP_FLOOR_MS, MAX_GAP_MS)),
      swatch_(make_ladder(cfg.swatch_click_settle_ms, SWATCH_FLOOR_MS, MAX_SWATCH_WAIT_MS)) {}

int PressPace::hold_ms() const {
    return std::max(hold_min_, hold_.at(step_));
}

int PressPace::swatch_hold_ms() const {
    return std::max(hold_ms(), HOLD_FLOOR_MS + FRAME_MS);
}

int PressPace::gap_ms() const {
    return gap_.at(step_);
}

int PressPace::swatch_wait_ms() const {
    return std::max(swatch_min_, swatch_.at(std::max(step_, swatch_step_)));
}

void PressPace::swatch_judged(bool taken) {
    if (!adaptive_) {
        return;
    }
    const int at = std::max(step_, swatch_step_);
    if (taken) {
        swatch_step_ = std::max(0, std::min(swatch_step_, at - 1));
    } else if (at < SETTINGS_STEP) {
        swatch_step_ = at + 1;
    }
}

int PressPace::press_ms(int s) const {
    return std::max(hold_min_, hold_.at(s)) + 3 * INPUT_PAUSE_MS + gap_.at(s);
}

int PressPace::repair_ms(int s) const {
    return 2 * (std::max(hold_min_, hold_.at(s)) + 3 * INPUT_PAUSE_MS) +
           std::max(swatch_min_, swatch_.at(s)) + gap_.at(s) + 2 * FRAME_MS;
}

bool PressPace::known(int s) const {
    const auto i = std::size_t(s);
    return judged_[i] >= JUDGED_TO_KNOW || missed_[i] >= MISSED_TO_SLOW_DOWN;
}

double PressPace::cost(int s, int missed, int judged) const {
    const double rate = judged > 0 ? double(missed) / judged : 0.0;
    return press_ms(s) + rate * repair_ms(s);
}

int PressPace::presses_before_check() const {
    if (!ever_counted_) {
        return EARLY_CHECK_PRESSES;
    }
    if (adaptive_ && step_ > 0 && !slowed_) {
        return std::max(1, CONFIRMED_TO_SPEED_UP - at_step_);
    }
    return std::numeric_limits<int>::max();
}

PressPace::Change PressPace::record(const PressOutcome& outcome) {
    const int taken = presses(outcome.taken);
    const int lost = presses(outcome.missed) + (outcome.swatch_missed ? 1 : 0);
    if (taken > 0) {
        ever_counted_ = true;
        hopeless_ = false;
        uncounted_ = 0;
    } else if (lost > 0) {
        uncounted_ = std::min(MAX_COUNT, uncounted_ + lost);
    }
    if (!ever_counted_ && uncounted_ >= UNCOUNTED_TO_GIVE_UP) {
        hopeless_ = true;
    }

    if (!adaptive_) {
        if (!outcome.late_colour || ++late_selections_ < LATE_SELECTIONS_TO_SLOW_DOWN) {
            return Change::NONE;
        }
        late_selections_ = 0;
        return on_late_colour();
    }
    if (taken == 0 && lost > 0 && !ever_counted_) {
        // Nothing of the run has counted yet: not the pace but the hold.
        return hopeless_ ? Change::NONE : on_nothing_counted();
    }

    const auto here = std::size_t(step_);
    judged_[here] += taken + lost;
    missed_[here] += lost;
    while (judged_[here] > JUDGED_WINDOW) {
        judged_[here] /= 2;
        missed_[here] /= 2;
    }
    const int before = at_step_;
    at_step_ = std::min(MAX_COUNT, at_step_ + taken + lost);
    if (step_ > 0 && at_step_ / PRESSES_TO_RETRY_FASTER > before / PRESSES_TO_RETRY_FASTER) {
        judged_[here - 1] /= 2;
        missed_[here - 1] /= 2;
    }

    if (outcome.late_colour) {
        // The first cells went wrong through the swatch, not through the pace.
        return on_late_colour();
    }
    if (taken + lost == 0) {
        return Change::NONE;
    }
    return move_step();
}

PressPace::Change PressPace::on_late_colour() {
    const int was = swatch_wait_ms();
    swatch_min_ = doubled(was, std::max(MAX_SWATCH_WAIT_MS, swatch_.start));
    return swatch_wait_ms() != was ? Change::SLOWER_SELECTION : Change::NONE;
}

PressPace::Change PressPace::on_nothing_counted() {
    const int was = hold_ms();
    if (was >= MAX_HOLD_MS) {
        hopeless_ = true;
        return Change::NONE;
    }
    hold_min_ = std::min(MAX_HOLD_MS, std::max(2 * was, FRAME_MS));
    return Change::LONGER_HOLD;
}

PressPace::Change PressPace::move_step() {
    const int s = step_;
    const auto i = std::size_t(s);
    const double here = cost(s, missed_[i], judged_[i]);
    int next = s;
    if (s < SLOWEST_STEP && missed_[i] >= MISSED_TO_SLOW_DOWN) {
        // What slowing down buys: a slower step not tried enough is taken to lose nothing.
        const double slower =
            known(s + 1) ? cost(s + 1, missed_[i + 1], judged_[i + 1]) : cost(s + 1, 0, 0);
        if (slower < here) {
            next = s + 1;
        }
    }
    if (next == s && s > 0 && at_step_ >= CONFIRMED_TO_SPEED_UP) {
        // A faster step not tried enough is taken to lose what this one loses.
        const double faster = known(s - 1) ? cost(s - 1, missed_[i - 1], judged_[i - 1])
                                           : cost(s - 1, missed_[i], judged_[i]);
        if (faster < here) {
            next = s - 1;
        }
    }
    if (next == s) {
        return Change::NONE;
    }
    const int hold = hold_ms(), gap = gap_ms(), swatch = swatch_wait_ms();
    step_ = next;
    at_step_ = 0;
    slowed_ = slowed_ || next > s;
    if (hold == hold_ms() && gap == gap_ms() && swatch == swatch_wait_ms()) {
        return Change::NONE;
    }
    return next < s ? Change::FASTER : Change::SLOWER;
}

QString PressPace::describe(Change change) const {
    switch (change) {
        case Change::NONE:
            return {};
        case Change::FASTER:
            return QStringLiteral(
                       "游戏跟得上，点快一些：每次按住 %1 ms，每格之后等 %2 ms，选色后等 %3 ms")
                .arg(hold_ms())
                .arg(gap_ms())
                .arg(swatch_wait_ms());
        case Change::SLOWER:
            return QStringLiteral(
                       "⚠ 有点击游戏没接住，放慢点击：每次按住 %1 ms，每格之后等 %2 ms，选色后等 "
                       "%3 ms")
                .arg(hold_ms())
                .arg(gap_ms())
                .arg(swatch_wait_ms());
        case Change::LONGER_HOLD:
            return QStringLiteral("⚠ 一连几次点击都没有生效，按住时间加长到 %1 ms 再试")
                .arg(hold_ms());
        case Change::SLOWER_SELECTION:
            return QStringLiteral("⚠ 游戏选色较慢：选色后的第一格又没画上，之后选色后等待 %1 ms")
                .arg(swatch_wait_ms());
    }
    return {};
}
