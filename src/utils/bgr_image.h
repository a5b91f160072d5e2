#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A capture or crop of the screen: height rows of width pixels, 3 bytes each in B, G, R order,
// rows packed without padding. It owns its bytes.
struct BgrImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> data;

    BgrImage() = default;
    BgrImage(int w, int h)
        : width(w),
          height(h),
          data(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3) {}

    // Makes this a w x h image, keeping the bytes' storage where it is large enough: an image
    // drawn anew many times over (a frame) allocates once. The pixels are left as they were.
    void reshape(int w, int h) {
        width = w;
        height = h;
        data.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    }

    bool empty() const { return width <= 0 || height <= 0; }
    std::uint8_t* pixel(int x, int y) {
        return data.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
    const std::uint8_t* pixel(int x, int y) const {
        return data.data() + (static_cast<std::size_t>(y) * width + x) * 3;
    }
};
