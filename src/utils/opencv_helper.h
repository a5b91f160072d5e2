#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

#include "utils/bgr_image.h"

// Image primitives over screen captures: the shapes a game screen is made of. All coordinates
// are pixels relative to the image's top-left corner.

// A solid square swatch of one exact colour.
struct SwatchBox {
    int cx = 0;  // centre: the component's centroid, truncated
    int cy = 0;
    int w = 0;  // bounding box
    int h = 0;
    std::array<int, 3> rgb{};  // mean R, G, B of a small patch round the centre, truncated

    friend bool operator==(const SwatchBox&, const SwatchBox&) = default;
};

// A large dark region: its bounding box and its pixel count in the closed mask.
struct PanelRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int area = 0;

    friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

struct ImageRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    friend bool operator==(const ImageRect&, const ImageRect&) = default;
};

// A cv::Mat header over the image's bytes, no copy. The const overload hands out a writable
// header for OpenCV's sake; callers only read through it.
cv::Mat as_mat(BgrImage& image);
cv::Mat as_mat(const BgrImage& image);
// A copy of an 8-bit, 3-channel B, G, R matrix (any stride, e.g. a region of a larger one).
BgrImage to_bgr_image(const cv::Mat& bgr);

// Solid square swatches, colour by colour. Distinct exact colours are taken by decreasing
// pixel count, colours of equal count by ascending 0xRRGGBB value; at most `top_colors` of
// them, and none with fewer pixels than 70 % of min_side². Each colour's mask is split into
// 8-connected components; a component is a swatch when both its sides lie in
// [min_side, max_side], its aspect ratio in [0.75, 1.33] and it fills at least 80 % of its
// bounding box. Boxes come by colour, then in OpenCV's label order.
std::vector<SwatchBox> find_swatch_boxes(const cv::Mat& bgr, int min_side, int max_side,
                                         int top_colors = 80);
std::vector<SwatchBox> find_swatch_boxes(const BgrImage& bgr, int min_side, int max_side,
                                         int top_colors = 80);

// What a tolerant swatch search calls a colour, given as 0xRRGGBB: a small label >= 0 (a
// palette index, say; boxes are gathered in a table indexed by it) that the colours of one
// swatch share, or -1 for a colour of no swatch.
using ColorLabeller = std::function<int(std::uint32_t rgb)>;

// Solid square swatches whose pixels vary a little round their colour (a shading, a texture):
// every pixel takes the label `label_of` gives its colour, asked once per distinct colour of
// the image, and each label's 8-connected components are tested by find_swatch_boxes' size,
// aspect and solidity rules; a box's rgb is the mean of the same centre patch. Labels come by
// decreasing pixel count, equal counts by ascending label, none with fewer pixels than 70 % of
// min_side²; boxes of one label in OpenCV's label order.
std::vector<SwatchBox> find_labelled_swatch_boxes(const cv::Mat& bgr, const ColorLabeller& label_of,
                                                  int min_side, int max_side);

// Solid square swatches of a colour that changes smoothly, for when no palette is known: the
// 8-connected regions in which neighbouring pixels differ by at most `max_step` levels in each
// channel, tested by find_swatch_boxes' size, aspect and solidity rules (a region's holes and
// notches count against it); a box's rgb is the mean of the same centre patch. Boxes come in
// the raster order of their regions' first pixels.
std::vector<SwatchBox> find_smooth_swatch_boxes(const cv::Mat& bgr, int max_step, int min_side,
                                                int max_side);

// The grey levels of a palette panel, as find_dark_panels takes them by default.
inline constexpr int PANEL_DARK_LO = 25;
inline constexpr int PANEL_DARK_HI = 115;

// Regions whose grey level lies in [dark_lo, dark_hi] after a 9 x 9 closing, covering at least
// `min_area_ratio` of the image and at least 60 x 80 pixels; largest first, equal areas in
// label order.
std::vector<PanelRect> find_dark_panels(const cv::Mat& bgr, double min_area_ratio = 0.03,
                                        int dark_lo = PANEL_DARK_LO, int dark_hi = PANEL_DARK_HI);
std::vector<PanelRect> find_dark_panels(const BgrImage& bgr, double min_area_ratio = 0.03,
                                        int dark_lo = PANEL_DARK_LO, int dark_hi = PANEL_DARK_HI);

// The bounding box of the largest roughly square (aspect 0.6 to 1.6) region brighter than
// `thresh` after a 15 x 15 closing, covering at least 5 % of the image; absent when none.
std::optional<ImageRect> find_bright_canvas(const cv::Mat& bgr, int thresh = 235);
std::optional<ImageRect> find_bright_canvas(const BgrImage& bgr, int thresh = 235);

namespace detail {
// find_swatch_boxes labelling every colour's mask over the whole image instead of over the
// colour's bounding box. It gives the same boxes, only slower; tests hold the two together.
std::vector<SwatchBox> find_swatch_boxes_whole_mask(const cv::Mat& bgr, int min_side, int max_side,
                                                    int top_colors = 80);
}  // namespace detail
