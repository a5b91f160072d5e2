/*
 * Loads the palette once per process and draws, reads and cuts images for tests, with colours
 * given as red, green, blue. Pixels are stored blue first, so the two fillers and rgb_at each
 * reverse the order, and a colour with channels from 0 to 255 reads back as it was given. Only
 * fill_rect clips to the image; the others need coordinates inside it.
 */
#pragma once

// Small helpers for tests that build or render screen captures.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "config.h"
#include "core/colour/palette_data.h"
#include "utils/bgr_image.h"

using SceneRgb = std::array<int, 3>;

// The palette shipped with the program, as the program loads it.
inline const KnownPalette& shipped_palette() {
    static const KnownPalette palette = [] {
        std::optional<KnownPalette> p = KnownPalette::load(PALETTE_PATH);
        // This runs once, so a palette that fails to load adds a failure only to the test that
        // asks first; later tests just get the empty palette.
        if (!p) {
            ADD_FAILURE() << "no palette at " << path_to_utf8(PALETTE_PATH);
            return KnownPalette({});
        }
        return *p;
    }();
    return palette;
}

inline BgrImage flat_image(int w, int h, SceneRgb rgb) {
    BgrImage img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = img.pixel(x, y);
            p[0] = std::uint8_t(rgb[2]);
            p[1] = std::uint8_t(rgb[1]);
            p[2] = std::uint8_t(rgb[0]);
        }
    }
    return img;
}

// Fills the part of the rectangle that lies inside the image.
inline void fill_rect(BgrImage& img, int x, int y, int w, int h, SceneRgb rgb) {
    // With x = -2 and w = 5 the columns painted are 0 to 2.
    for (int yy = std::max(y, 0); yy < std::min(y + h, img.height); ++yy) {
        for (int xx = std::max(x, 0); xx < std::min(x + w, img.width); ++xx) {
            std::uint8_t* p = img.pixel(xx, yy);
            p[0] = std::uint8_t(rgb[2]);
            p[1] = std::uint8_t(rgb[1]);
            p[2] = std::uint8_t(rgb[0]);
        }
    }
}

inline SceneRgb rgb_at(const BgrImage& img, int x, int y) {
    const std::uint8_t* p = img.pixel(x, y);
    return {p[2], p[1], p[0]};
}

inline BgrImage crop(const BgrImage& img, int x, int y, int w, int h) {
    BgrImage out(w, h);
    for (int yy = 0; yy < h; ++yy) {
        // Copies row by row, three bytes to a pixel, because the two images differ in width.
        std::memcpy(out.pixel(0, yy), img.pixel(x, y + yy), static_cast<std::size_t>(w) * 3);
    }
    return out;
}

inline SceneRgb palette_rgb8(const KnownPalette& palette, int index) {
    const Rgb& c = palette.rgb.at(static_cast<std::size_t>(index));
    return {static_cast<int>(c.r), static_cast<int>(c.g), static_cast<int>(c.b)};
}
