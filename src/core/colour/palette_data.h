#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config.h"
#include "core/colour/color_math.h"

struct PaletteColor {
    Rgb rgb;
    std::string name;  // UTF-8
};

// A palette file that exists but cannot be used; what() says why, in Chinese.
class PaletteFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The game's palette in the order of its on-screen list, read row by row, `columns` per row.
// A colour's palette index is its position here.
class KnownPalette {
  public:
    explicit KnownPalette(std::vector<PaletteColor> colors, int columns = 4);

    int columns;
    std::vector<Rgb> rgb;
    std::vector<std::string> names;

    int size() const { return static_cast<int>(rgb.size()); }
    const std::string& name(int idx) const { return names.at(static_cast<std::size_t>(idx)); }
    // The colour with the largest R + G + B; the lowest index on a tie. -1 when empty.
    int whitest_index() const { return whitest_index_; }
    // The indices of the list's bottom row, rows counted as index / columns: the last
    // `columns` indices when the palette fills its rows, fewer when its last row is not full.
    std::vector<int> bottom_row_indices() const;

    // Absent when no file exists at `path`. Throws PaletteFileError when the file exists but
    // is unreadable, not JSON, or not a palette.
    static std::optional<KnownPalette> load(const std::filesystem::path& path = PALETTE_PATH);
    static KnownPalette from_json_text(const std::string& text);

  private:
    int whitest_index_ = -1;
};
