#include "core/run/pointer_watch.h"

#include <cstdlib>
#include <utility>

PointerWatch::PointerWatch(const RunToken& token, PointerDevice& device, Log log)
    : token_(token), device_(device), log_(std::move(log)) {}

bool pointer_near(ScreenPoint at, ScreenPoint put) {
    const long long dx = static_cast<long long>(at.x) - put.x;
    const long long dy = static_cast<long long>(at.y) - put.y;
    return std::llabs(dx) <= PointerWatch::TOLERANCE_PX &&
           std::llabs(dy) <= PointerWatch::TOLERANCE_PX;
}

std::optional<ScreenPoint> PointerWatch::expected() const {
    if (rested_at_ && device_.moves() == moves_then_) {
        return rested_at_;
    }
    return device_.last_move();
}

PointerWatch::Result PointerWatch::wait() {
    const std::optional<ScreenPoint> put = expected();
    bool taken = false;
    bool on_region_logged = false;
    bool waited = false;
    std::optional<ScreenPoint> resting_at;  // where the taken pointer has lain since rested_ms
    int rested_ms = 0;
    for (;;) {
        if (token_.stop_requested()) {
            return Result::STOPPED;
        }
        const ScreenPoint at = device_.pointer_position();
        const std::optional<Region> region = token_.pause_region();
        const bool on_region = region && region_contains(*region, at.x, at.y);
        const bool moved = put && !pointer_near(at, *put);
        if (!on_region && !taken && !moved) {
            break;
        }
        // A pointer thrown into a corner, on the region too, is a stop, not a pause.
        check_fail_safe(device_);
        if (moved && !taken) {
            taken = true;
            log_(QStringLiteral("⚠ 鼠标被移动：暂停点击，鼠标静止 1 秒后继续"));
        }
        if (on_region) {
            if (!on_region_logged) {
                log_(QStringLiteral("鼠标停在运行条上：暂停点击，移开后继续"));
                on_region_logged = true;
            }
            resting_at.reset();  // the rest counts only off the region
        } else if (resting_at && pointer_near(at, *resting_at)) {
            if (rested_ms >= REST_MS) {
                break;
            }
        } else {
            resting_at = at;
            rested_ms = 0;
        }
        waited = true;
        device_.sleep_ms(LOOK_MS);
        rested_ms += LOOK_MS;
    }
    if (waited) {
        log_(QStringLiteral("鼠标已移开，继续填充"));
    }
    if (!taken) {
        return Result::GO;
    }
    // The run goes on from where the user left the pointer, until its next move.
    rested_at_ = resting_at;
    moves_then_ = device_.moves();
    return Result::TAKEN;
}
