/*
 * Puts server stamps and local clock readings on one millisecond timeline, from a wrap count and
 * the least lag.
 */
#include "event_clock.h"

#include <algorithm>

std::int64_t EventClock::on_event(std::uint64_t stamp, std::int64_t local_ms) {
    if (stamp == 0) {
        last_event_ = std::max(last_event_, now(local_ms));
        return last_event_;
    }
    // Only the low 32 bits are the server's; a stamp far below the last one has wrapped.
    stamp &= WRAP - 1;
    // Half the range is the margin, so a stamp slightly out of order is no wrap: 4990 after 5000
    // leaves the count alone.
    if (last_stamp_ != 0 && stamp + WRAP / 2 < last_stamp_) {
        ++wraps_;
    }
    last_stamp_ = stamp;
    const std::int64_t t = static_cast<std::int64_t>(stamp) + wraps_ * std::int64_t(WRAP);
    const std::int64_t lag = local_ms - t;
    lag_ = lag_ ? std::min(*lag_, lag) : lag;
    last_event_ = std::max(last_event_, t);
    return t;
}

std::int64_t EventClock::now(std::int64_t local_ms) const {
    return std::max(last_event_, local_ms - lag_.value_or(0));
}

std::int64_t EventClock::model_time(std::int64_t local_ms) const {
    return local_ms - lag_.value_or(0);
}
