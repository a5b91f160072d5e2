#pragma once

#include <cmath>
#include <limits>
#include <optional>

// Callers hand the desktop services real-valued positions and sizes (a cell centre, a scaled
// area); the services work on whole pixels, cutting the fraction towards zero. A value that is
// not finite or does not fit an int has no pixel and gives nothing, so that the caller can
// refuse it instead of sending the pointer somewhere arbitrary.
inline std::optional<int> truncate_coordinate(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double whole = std::trunc(value);
    if (whole < static_cast<double>(std::numeric_limits<int>::min()) ||
        whole > static_cast<double>(std::numeric_limits<int>::max())) {
        return std::nullopt;
    }
    return static_cast<int>(whole);
}
