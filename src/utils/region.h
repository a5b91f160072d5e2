#pragma once

// A rectangle in absolute screen coordinates (physical pixels of the virtual desktop).
struct Region {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    // Anything 10 pixels or narrower is a stray click, not a selected game area.
    bool is_valid() const { return w > 10 && h > 10; }

    friend bool operator==(const Region&, const Region&) = default;
};
