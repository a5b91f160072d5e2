#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/colour/color_math.h"
#include "core/colour/palette_data.h"
#include "core/screen/grid_locator.h"
#include "utils/bgr_image.h"
#include "utils/opencv_helper.h"
#include "utils/region.h"

// An absolute screen point, in physical pixels.
struct SwatchPoint {
    int x = 0;
    int y = 0;

    friend bool operator==(const SwatchPoint&, const SwatchPoint&) = default;
};

// Palette index -> screen point of that colour's visible swatch, in insertion order.
class VisibleSwatches {
  public:
    struct Entry {
        int index = 0;
        SwatchPoint point;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // False, and nothing changes, when `index` is already present.
    bool insert(int index, SwatchPoint point);
    bool contains(int index) const { return find(index) != nullptr; }
    // Null when absent.
    const SwatchPoint* find(int index) const;
    // Throws std::out_of_range when absent.
    const SwatchPoint& at(int index) const;

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    const std::vector<Entry>& entries() const { return entries_; }

    friend bool operator==(const VisibleSwatches&, const VisibleSwatches&) = default;

  private:
    std::vector<Entry> entries_;
};

// Which palette colours one capture of the game area shows, and where to click each. The
// first whole-area scan that finds the palette panel with enough swatches remembers it; later
// scans look only round it, which is fast, until the panel there stops showing swatches.
// Swatches are found by their exact colours first; when that finds no palette, as when the
// game shades or textures its swatches, by the palette colour each pixel is close to.
// One scanner serves one painting run or one detection check; it is not thread-safe.
class PaletteScanner {
  public:
    PaletteScanner(KnownPalette palette, Region roi, double threshold = 10.0);

    // `roi_bgr` is a capture of exactly the game area.
    VisibleSwatches scan(const BgrImage& roi_bgr);

    // The located canvas, in screen coordinates. Candidates centred on its grid are dropped
    // before anything else: a painted cell is a square of one palette colour too, and it must
    // neither hide the real swatch of its colour nor make the canvas look like the palette.
    void set_canvas(const std::optional<GridGeometry>& grid) { canvas_ = grid; }
    const std::optional<GridGeometry>& canvas() const { return canvas_; }

    const KnownPalette& palette() const { return palette_; }
    const Region& roi() const { return roi_; }
    double threshold() const { return threshold_; }
    // The remembered panel in capture coordinates; absent until a scan finds one.
    const std::optional<ImageRect>& panel_rect() const { return panel_rect_; }
    // Whether the remembered panel was found by the palette colour each pixel is close to
    // (shaded or textured swatches); it is then read that way first.
    bool panel_by_tolerance() const { return panel_rect_.has_value() && panel_by_tolerance_; }
    // Forgets the remembered panel: the next scan searches the whole area again.
    void forget_panel() { panel_rect_.reset(); }

    // Whether the swatch at screen point `at` shows palette colour `index`, in `capture`, a
    // capture of the screen area `area`: the colour of a small patch round the point (its
    // per-channel median, so a shading or texture of the swatch does not count) is nearest to
    // `index`, within the scanner's threshold. The look a run takes before pressing a swatch.
    bool shows_swatch(const BgrImage& capture, const Region& area, int index, SwatchPoint at) const;
    // The screen area shows_swatch needs round `at`.
    static Region swatch_look_area(SwatchPoint at);

    // The steps a scan is made of; public so that each can be checked on its own.

    struct PanelPick {
        std::optional<PanelRect> panel;
        std::vector<SwatchBox> candidates;
    };
    // True when (px, py) lies within the rectangle grown by the panel margin.
    static bool inside(const ImageRect& rect, int px, int py);
    // Distinct swatch columns: the number of distinct cx / 10, rounded half to even.
    static int column_count(const std::vector<SwatchBox>& boxes);
    // The dark panel, largest first, holding the most candidates in few enough columns, with
    // the candidates inside it; no panel and all candidates when none qualifies.
    static PanelPick pick_palette_panel(const BgrImage& roi_bgr, std::vector<SwatchBox> boxes);
    // Drops boxes whose side is far from the median side; fewer than 4 boxes are kept as is.
    static std::vector<SwatchBox> filter_consistent_size(std::vector<SwatchBox> boxes,
                                                         double tol_ratio = 0.3);

  private:
    std::vector<SwatchBox> scan_cached_panel(const BgrImage& roi_bgr, bool tolerant) const;
    // Candidates of colours near the palette's, for swatches that are not one exact colour,
    // in `rect` grown by the panel margin; in capture coordinates.
    std::vector<SwatchBox> tolerant_boxes(const BgrImage& roi_bgr, const ImageRect& rect) const;
    std::vector<SwatchBox> off_canvas(std::vector<SwatchBox> boxes) const;

    KnownPalette palette_;
    Region roi_;
    double threshold_;
    std::vector<Lab> palette_lab_;
    std::optional<ImageRect> panel_rect_;
    bool panel_by_tolerance_ = false;  // the remembered panel was found by the tolerant pass
    // The palette colour (or -1) each pixel colour the tolerant pass met is close to, kept
    // from scan to scan: a shaded list shows the same few hundred colours every time.
    mutable std::unordered_map<std::uint32_t, int> near_labels_;
    std::optional<GridGeometry> canvas_;
};
