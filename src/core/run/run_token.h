#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "utils/region.h"

// What another thread may tell a painting run while it works: to stop, and where on the
// screen the pointer pauses it (the run bar: while the pointer lies there the run presses and
// moves nothing). Every member is safe to call from any thread at any time.
class RunToken {
  public:
    void stop() { stop_.store(true); }
    bool stop_requested() const { return stop_.load(); }

    void set_pause_region(const Region& region);
    void clear_pause_region();
    std::optional<Region> pause_region() const;

  private:
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::optional<Region> pause_;
};

// Whether p lies inside the region (its right and bottom edges excluded).
bool region_contains(const Region& region, int x, int y);
