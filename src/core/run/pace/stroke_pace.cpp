/*
 * Adapts the wait per cell to what canvas checks report. Whole strokes build a streak that earns a
 * shorter wait. Skipped cells clear the streak and lengthen the wait, and unless the skip counts
 * as lone they also raise the floor and the streak needed.
 */
#include "core/run/pace/stroke_pace.h"

#include <algorithm>

#include "utils/input.h"

namespace {

// The shortest wait after the pause of a move: checks tell whether the game still sees the
// pointer on every cell.
constexpr int POINT_FLOOR_MS = 1;

}  // namespace

StrokePace::StrokePace(bool adaptive)
    : adaptive_(adaptive),
      now_(FRAME_MS),
      floor_(POINT_FLOOR_MS),
      step_(std::max(1, (FRAME_MS - POINT_FLOOR_MS + SPEED_UP_STEPS - 1) / SPEED_UP_STEPS)) {}

StrokePace::Change StrokePace::confirmed(int cells) {
    if (cells <= 0) {
        return Change::NONE;
    }
    since_skip_ += cells;
    if (!adaptive_) {
        return Change::NONE;
    }
    streak_ += cells;
    if (streak_ < needed_) {
        return Change::NONE;
    }
    streak_ = 0;
    // The step works out at 16, so 17 ms drops straight to 1 ms unless floor_ has risen.
    const int next = std::max(floor_, now_ - step_);
    if (next == now_) {
        return Change::NONE;
    }
    now_ = next;
    return Change::FASTER;
}

StrokePace::Change StrokePace::skipped(int skipped) {
    if (skipped <= 0) {
        return Change::NONE;
    }
    streak_ = 0;
    const bool lone = since_skip_ >= CELLS_BEFORE_A_LONE_SKIP;
    since_skip_ = 0;
    const int was = now_;
    // A fixed pace takes the doubling branch even for a lone skip.
    if (lone && adaptive_) {
        now_ = std::min(MAX_POINT_MS, now_ + step_);
    } else {
        needed_ = std::min(2 * needed_, MAX_CELLS_TO_SPEED_UP);
        // Never as fast again as where cells were skipped.
        floor_ = std::max(floor_, std::min(now_ + step_, MAX_POINT_MS));
        // From 17 ms, floor_ becomes 33 and the wait 34; from 1 ms, floor_ becomes 17 and
        // outweighs the doubled 2.
        now_ = std::max(floor_, std::min(MAX_POINT_MS, 2 * now_));
    }
    return now_ != was ? Change::SLOWER : Change::NONE;
}

QString StrokePace::describe(Change change) const {
    switch (change) {
        case Change::NONE:
            return {};
        case Change::FASTER:
            return QStringLiteral("拖动跟得上，划快一些：每格停 %1 ms").arg(now_ + INPUT_PAUSE_MS);
        case Change::SLOWER:
            return QStringLiteral("⚠ 拖动时有格子没画上，划慢一些：每格停 %1 ms")
                .arg(now_ + INPUT_PAUSE_MS);
    }
    return {};
}
