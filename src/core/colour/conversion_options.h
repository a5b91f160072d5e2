#pragma once

#include <optional>
#include <string_view>

// How a picture becomes the 24 x 24 grid. The defaults are the plain conversion: the whole
// picture stretched to the square, alpha dropped as stored, every cell matched on its own.

// Framing of a picture that is not square.
enum class FitMode {
    STRETCH,  // the whole picture squeezed to size x size, each axis by its own factor
    CROP,     // the centred square of side min(w, h), left/top at floor((w - s) / 2)
    PAD,      // the whole picture kept in proportion, centred on white
};

// What the colour under a transparent pixel counts as.
enum class AlphaMode {
    KEEP,   // the stored colour, alpha ignored
    WHITE,  // composited over white: floor((c * a + 255 * (255 - a)) / 255 + 0.5)
};

// How the reduced cells are matched to the palette.
enum class DitherMode {
    NONE,             // each cell to its own nearest colour
    FLOYD_STEINBERG,  // row-major error diffusion, 7/16 right, 3/16, 5/16, 1/16 below
};

struct ConversionOptions {
    FitMode fit = FitMode::STRETCH;
    AlphaMode transparent = AlphaMode::KEEP;
    DitherMode dither = DitherMode::NONE;
    friend bool operator==(const ConversionOptions&, const ConversionOptions&) = default;
};

// The command-line words: "stretch" | "crop" | "pad", "keep" | "white", "none" | "fs".
// Parsing is exact (lower case); an unknown word gives std::nullopt.
std::optional<FitMode> parse_fit_mode(std::string_view word);
std::optional<AlphaMode> parse_alpha_mode(std::string_view word);
std::optional<DitherMode> parse_dither_mode(std::string_view word);
std::string_view to_string(FitMode mode);
std::string_view to_string(AlphaMode mode);
std::string_view to_string(DitherMode mode);
