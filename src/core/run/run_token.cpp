/*
 * Sets, clears and copies out the pause region under one mutex, and tests points against a region.
 */
#include "core/run/run_token.h"

void RunToken::set_pause_region(const Region& region) {
    const std::lock_guard<std::mutex> lock(mutex_);
    pause_ = region;
}

void RunToken::clear_pause_region() {
    const std::lock_guard<std::mutex> lock(mutex_);
    pause_.reset();
}

std::optional<Region> RunToken::pause_region() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return pause_;
}

bool region_contains(const Region& region, int x, int y) {
    // Widened before adding, since x + w can overflow an int near its upper limit.
    return x >= region.x && y >= region.y &&
           static_cast<long long>(x) < static_cast<long long>(region.x) + region.w &&
           static_cast<long long>(y) < static_cast<long long>(region.y) + region.h;
}
