#pragma once

// Reading a game's palette list from screenshots: the panel in each screenshot, its whole
// swatches in rows, the screenshots joined where their rows overlap, names for the colours and
// the palette file's text.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "utils/bgr_image.h"
#include "utils/opencv_helper.h"

using SwatchColor = std::array<int, 3>;  // R, G, B
using ColorRow = std::vector<SwatchColor>;

// A screenshot that cannot be used; what() names the file and says why, in Chinese.
class ScreenshotError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The container of a lossy picture format ("JPEG", "WebP") when `head`, the first bytes of a
// file, starts one that stores its pixels lossily; absent for anything else. A WebP file is
// lossy when it holds a VP8 (not VP8L) bitstream.
std::optional<std::string> lossy_format(const std::string& head);

// The screenshot at `path` as B, G, R pixels exactly as stored. Throws ScreenshotError for a
// missing, unreadable or undecodable file and for a lossy one, whose colours are no longer
// those of the screen.
BgrImage load_screenshot(const std::filesystem::path& path);

// The palette panel of one screenshot and its whole swatches, top row first, each row left to
// right. A flat swatch's rgb is the exact colour its pixels have on screen; a shaded or
// textured one's is the median of its centre patch.
struct PanelSwatches {
    PanelRect panel;
    std::vector<std::vector<SwatchBox>> rows;
    std::size_t median_colors = 0;  // swatches that are not flat, whose rgb is a median
    // A row of swatches below the last whole one is cut by the panel's bottom edge: the list
    // goes on past the screenshot.
    bool cut_at_bottom = false;
};

// Finds the panel as the palette scanner does (the dark panel holding the most swatch
// candidates in few enough columns), then takes every swatch inside it of the common size,
// leaving out those its edges cut. Swatches are found by their exact colours; when that finds
// no panel, as regions of smoothly changing colour, for games that shade or texture their
// swatches. Absent when the screenshot has no palette panel.
std::optional<PanelSwatches> read_palette_panel(const BgrImage& screenshot);

// The steps read_palette_panel is made of.

// The most frequent colour of the box's bounding rectangle: the colour the swatch was found by,
// even when a mark sits on its centre.
SwatchColor exact_color(const BgrImage& image, const SwatchBox& box);
// Whether the most frequent colour of the box's bounding rectangle fills at least 80 % of it,
// as a swatch found by its exact colour does.
bool is_flat(const BgrImage& image, const SwatchBox& box);
// The per-channel median of the box's centre patch, the patch the scanner reads: a square of
// radius max(2, min(w, h) / 6) round the centre. A shading or texture symmetric round the
// swatch's colour gives back that colour.
SwatchColor median_color(const BgrImage& image, const SwatchBox& box);
// Whether something other than the panel's own colour (its most frequent one) shows below the
// last of `rows`, under at least 60 % of one of its swatches' width, between where the next row
// would start (a row gap further down) and the panel's bottom edge: a row that edge cuts.
bool bottom_row_cut(const BgrImage& image, const PanelRect& panel,
                    const std::vector<std::vector<SwatchBox>>& rows);
// Drops the boxes shorter or narrower than the common size: swatches partly hidden by the edge
// of the list. One pixel less is still whole, for screens that round their layout.
std::vector<SwatchBox> drop_cut_swatches(std::vector<SwatchBox> boxes);
// Rows by centre height (a box joins the row whose first box lies within half a swatch above
// it), top to bottom, each ordered by x.
std::vector<std::vector<SwatchBox>> group_rows(std::vector<SwatchBox> boxes);

std::vector<ColorRow> colors_of(const std::vector<std::vector<SwatchBox>>& rows);

// The largest k such that the last k rows of `above` equal the first k rows of `below`; 0 when
// they share none.
std::size_t overlap_rows(const std::vector<ColorRow>& above, const std::vector<ColorRow>& below);

// Screenshots taken top to bottom, joined into one list.
struct JoinedList {
    std::vector<ColorRow> rows;
    std::vector<std::size_t> overlaps;  // rows each screenshot after the first shares with the list
    // Screenshot i for every pair (i - 1, i) that shares no row: what lies between them may be
    // missing from `rows`.
    std::vector<std::size_t> gaps;
};
JoinedList join_screenshots(const std::vector<std::vector<ColorRow>>& shots);

// Swatches per row: the widest row.
int column_count(const std::vector<ColorRow>& rows);
// Indices of the rows narrower than `columns` other than the last: swatches that were missed.
std::vector<std::size_t> narrow_rows(const std::vector<ColorRow>& rows, int columns);

// A short Chinese name from the colour's hue family and lightness: "白", "灰", "黑", "浅红",
// "红", "深红", "暗红", "灰蓝", "棕" and the like.
std::string color_family_name(const SwatchColor& rgb);
// color_family_name for every colour; a name that several colours would share is numbered
// ("红1", "红2", ...) in list order, so that every name is distinct.
std::vector<std::string> generated_names(const std::vector<SwatchColor>& colors);

// A names file that cannot be used; what() says why, in Chinese.
class NamesFileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// One name per line, UTF-8, with or without a byte-order mark and with LF or CR LF line
// breaks; spaces round a name are dropped, and so are empty lines at the end. Throws
// NamesFileError for text that is not UTF-8 or an empty line before the last name.
std::vector<std::string> parse_names(const std::string& text);

// The palette file: "grid_columns", then "colors" with each colour's "rgb" and "name", in the
// style of the settings file. `names` has one name per colour.
std::string palette_file_text(const std::vector<SwatchColor>& colors,
                              const std::vector<std::string>& names, int columns);
