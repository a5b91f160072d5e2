/*
 * Translates the three option enums to their command-line words and back. Each enum has one table
 * that serves both directions through find_word and word_of, so parsing and printing cannot drift
 * apart.
 */
#include "core/colour/conversion_options.h"

#include <array>
#include <utility>

namespace {

template <typename E, std::size_t N>
std::optional<E> find_word(const std::array<std::pair<E, std::string_view>, N>& words,
                           std::string_view word) {
    for (const auto& [mode, name] : words) {
        if (name == word) {
            return mode;
        }
    }
    return std::nullopt;
}

template <typename E, std::size_t N>
std::string_view word_of(const std::array<std::pair<E, std::string_view>, N>& words, E mode) {
    for (const auto& [m, name] : words) {
        if (m == mode) {
            return name;
        }
    }
    // Reached by a value with no row in the table, such as an integer cast to the enum.
    return {};
}

// A new mode needs a row here and a larger count. A count above the number of rows still compiles
// and leaves a spare entry of STRETCH with an empty word.
constexpr std::array<std::pair<FitMode, std::string_view>, 3> FIT_WORDS{{
    {FitMode::STRETCH, "stretch"},
    {FitMode::CROP, "crop"},
    {FitMode::PAD, "pad"},
}};
constexpr std::array<std::pair<AlphaMode, std::string_view>, 2> ALPHA_WORDS{{
    {AlphaMode::KEEP, "keep"},
    {AlphaMode::WHITE, "white"},
}};
constexpr std::array<std::pair<DitherMode, std::string_view>, 2> DITHER_WORDS{{
    {DitherMode::NONE, "none"},
    {DitherMode::FLOYD_STEINBERG, "fs"},
}};

}  // namespace

std::optional<FitMode> parse_fit_mode(std::string_view word) {
    return find_word(FIT_WORDS, word);
}
std::optional<AlphaMode> parse_alpha_mode(std::string_view word) {
    return find_word(ALPHA_WORDS, word);
}
std::optional<DitherMode> parse_dither_mode(std::string_view word) {
    return find_word(DITHER_WORDS, word);
}
std::string_view to_string(FitMode mode) {
    return word_of(FIT_WORDS, mode);
}
std::string_view to_string(AlphaMode mode) {
    return word_of(ALPHA_WORDS, mode);
}
std::string_view to_string(DitherMode mode) {
    return word_of(DITHER_WORDS, mode);
}
