#include "core/screen/palette_scanner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <utility>

namespace {

constexpr int PANEL_MARGIN = 8;
constexpr std::size_t MIN_SWATCHES_IN_PANEL = 4;
constexpr int MAX_PALETTE_COLUMNS = 6;
constexpr std::size_t MIN_HITS_TO_CACHE = 8;
constexpr std::size_t MIN_CACHED_HITS = 4;

constexpr int SWATCH_MIN_SIDE = 10;
constexpr int SWATCH_MAX_SIDE = 300;

// How far (CIEDE2000) a pixel may lie from a palette colour and still count as part of a
// swatch of it, in the tolerant pass. Over the shipped palette a shading that moves all three
// channels by up to 10 levels stays within 4.0 of the swatch's colour (8 levels: 3.2), and so
// does a texture that moves each channel on its own by up to 2 levels; a swatch's darker
// border and drop shadow lie well beyond. The palette's colours lie at least 6.2 apart and a
// pixel takes the nearest, so a wider tolerance would not split swatches, but it would start
// to take a game's panel greys for dark palette colours: the practice game's panel, scroll
// thumb and background lie 5.3 to 5.7 from their nearest palette colour, and a panel taken
// for a swatch colour swallows that colour's swatch.
constexpr double PIXEL_TOLERANCE = 4.5;

// Pixel colours whose palette label a scanner keeps from scan to scan, at most.
constexpr std::size_t MAX_REMEMBERED_COLOURS = 1 << 16;

// n / 10 rounded to the nearest integer, halves to the even neighbour.
int tens_half_even(int n) {
    int q = n / 10;
    int rem = n % 10;
    if (rem < 0) {
        rem += 10;
        --q;
    }
    if (rem > 5 || (rem == 5 && q % 2 != 0)) {
        ++q;
    }
    return q;
}

// The part of the capture round `rect`, grown by the panel margin; empty when none is left.
cv::Rect margin_crop(const BgrImage& roi_bgr, const ImageRect& rect) {
    const int x0 = std::max(rect.x - PANEL_MARGIN, 0);
    const int x1 = std::min(rect.x + rect.w + PANEL_MARGIN, roi_bgr.width);
    const int y0 = std::max(rect.y - PANEL_MARGIN, 0);
    const int y1 = std::min(rect.y + rect.h + PANEL_MARGIN, roi_bgr.height);
    return x1 <= x0 || y1 <= y0 ? cv::Rect() : cv::Rect(x0, y0, x1 - x0, y1 - y0);
}

// pick_palette_panel among panels already found.
PaletteScanner::PanelPick pick_among(const std::vector<PanelRect>& panels,
                                     std::vector<SwatchBox> boxes) {
    PaletteScanner::PanelPick best;
    for (const PanelRect& panel : panels) {
        const ImageRect rect{panel.x, panel.y, panel.w, panel.h};
        std::vector<SwatchBox> in_panel;
        for (const SwatchBox& b : boxes) {
            if (PaletteScanner::inside(rect, b.cx, b.cy)) {
                in_panel.push_back(b);
            }
        }
        if (in_panel.size() < MIN_SWATCHES_IN_PANEL ||
            PaletteScanner::column_count(in_panel) > MAX_PALETTE_COLUMNS) {
            continue;
        }
        // Strictly more: on a tie the earlier, larger panel stays.
        if (in_panel.size() > best.candidates.size()) {
            best.panel = panel;
            best.candidates = std::move(in_panel);
        }
    }
    if (!best.panel) {
        best.candidates = std::move(boxes);
    }
    return best;
}

}  // namespace

bool VisibleSwatches::insert(int index, SwatchPoint point) {
    if (contains(index)) {
        return false;
    }
    entries_.push_back(Entry{index, point});
    return true;
}

const SwatchPoint* VisibleSwatches::find(int index) const {
    for (const Entry& e : entries_) {
        if (e.index == index) {
            return &e.point;
        }
    }
    return nullptr;
}

const SwatchPoint& VisibleSwatches::at(int index) const {
    if (const SwatchPoint* p = find(index)) {
        return *p;
    }
    throw std::out_of_range("palette index " + std::to_string(index) + " is not visible");
}

PaletteScanner::PaletteScanner(KnownPalette palette, Region roi, double threshold)
    : palette_(std::move(palette)),
      roi_(roi),
      threshold_(threshold),
      palette_lab_(rgb_to_lab(palette_.rgb)) {}

bool PaletteScanner::inside(const ImageRect& rect, int px, int py) {
    return rect.x - PANEL_MARGIN <= px && px <= rect.x + rect.w + PANEL_MARGIN &&
           rect.y - PANEL_MARGIN <= py && py <= rect.y + rect.h + PANEL_MARGIN;
}

int PaletteScanner::column_count(const std::vector<SwatchBox>& boxes) {
    std::set<int> columns;
    for (const SwatchBox& b : boxes) {
        columns.insert(tens_half_even(b.cx));
    }
    return static_cast<int>(columns.size());
}

PaletteScanner::PanelPick PaletteScanner::pick_palette_panel(const BgrImage& roi_bgr,
                                                             std::vector<SwatchBox> boxes) {
    return pick_among(find_dark_panels(roi_bgr), std::move(boxes));
}

std::vector<SwatchBox> PaletteScanner::filter_consistent_size(std::vector<SwatchBox> boxes,
                                                              double tol_ratio) {
    if (boxes.size() < 4) {
        return boxes;
    }
    std::vector<int> sides;
    sides.reserve(boxes.size());
    for (const SwatchBox& b : boxes) {
        sides.push_back(std::min(b.w, b.h));
    }
    std::sort(sides.begin(), sides.end());
    const std::size_t n = sides.size();
    const double median =
        n % 2 ? double(sides[n / 2]) : (double(sides[n / 2 - 1]) + double(sides[n / 2])) / 2.0;
    std::erase_if(boxes, [&](const SwatchBox& b) {
        return !(std::abs(double(std::min(b.w, b.h)) - median) <= median * tol_ratio);
    });
    return boxes;
}

std::vector<SwatchBox> PaletteScanner::off_canvas(std::vector<SwatchBox> boxes) const {
    if (canvas_) {
        std::erase_if(boxes, [&](const SwatchBox& b) {
            return on_grid(*canvas_, roi_.x + b.cx, roi_.y + b.cy);
        });
    }
    return boxes;
}

std::vector<SwatchBox> PaletteScanner::tolerant_boxes(const BgrImage& roi_bgr,
                                                      const ImageRect& rect) const {
    const cv::Rect r = margin_crop(roi_bgr, rect);
    if (r.empty()) {
        return {};
    }
    if (near_labels_.size() > MAX_REMEMBERED_COLOURS) {
        near_labels_.clear();  // a capture of noise, not a list: start afresh
    }
    const ColorLabeller nearest = [this](std::uint32_t rgb) {
        const auto [it, added] = near_labels_.try_emplace(rgb, -1);
        if (added) {
            const Lab lab =
                rgb_to_lab(Rgb{double(rgb >> 16), double((rgb >> 8) & 0xFF), double(rgb & 0xFF)});
            const NearestColor best = nearest_color(lab, palette_lab_);
            it->second = best.distance <= PIXEL_TOLERANCE ? best.index : -1;
        }
        return it->second;
    };
    std::vector<SwatchBox> boxes =
        find_labelled_swatch_boxes(as_mat(roi_bgr)(r), nearest, SWATCH_MIN_SIDE, SWATCH_MAX_SIDE);
    for (SwatchBox& box : boxes) {
        box.cx += r.x;
        box.cy += r.y;
    }
    return boxes;
}

std::vector<SwatchBox> PaletteScanner::scan_cached_panel(const BgrImage& roi_bgr,
                                                         bool tolerant) const {
    if (tolerant) {
        return filter_consistent_size(off_canvas(tolerant_boxes(roi_bgr, *panel_rect_)));
    }
    const cv::Rect r = margin_crop(roi_bgr, *panel_rect_);
    if (r.empty()) {
        return {};
    }
    std::vector<SwatchBox> boxes =
        find_swatch_boxes(as_mat(roi_bgr)(r), SWATCH_MIN_SIDE, SWATCH_MAX_SIDE);
    for (SwatchBox& b : boxes) {
        b.cx += r.x;
        b.cy += r.y;
    }
    return filter_consistent_size(off_canvas(std::move(boxes)));
}

VisibleSwatches PaletteScanner::scan(const BgrImage& roi_bgr) {
    VisibleSwatches visible;
    if (roi_bgr.empty()) {
        return visible;
    }
    // The tolerant pass runs only where the exact one finds too little, and its result counts
    // only by the same rules, so a screen of flat swatches gives what the exact pass gives.
    // A panel the tolerant pass found is read that way first: the exact pass costs most on a
    // panel of many near colours and finds nothing there.
    std::vector<SwatchBox> candidates;
    if (panel_rect_) {
        candidates = scan_cached_panel(roi_bgr, panel_by_tolerance_);
        if (candidates.size() < MIN_CACHED_HITS) {
            std::vector<SwatchBox> other = scan_cached_panel(roi_bgr, !panel_by_tolerance_);
            if (other.size() >= MIN_CACHED_HITS) {
                candidates = std::move(other);
                // Only the whole-area scan turns to the tolerant pass first.
                panel_by_tolerance_ = false;
            } else {
                panel_rect_.reset();
            }
        }
    }
    if (!panel_rect_) {
        const std::vector<PanelRect> panels = find_dark_panels(roi_bgr);
        PanelPick pick = pick_among(
            panels, off_canvas(find_swatch_boxes(roi_bgr, SWATCH_MIN_SIDE, SWATCH_MAX_SIDE)));
        candidates = filter_consistent_size(std::move(pick.candidates));
        panel_by_tolerance_ = false;
        if (!pick.panel || candidates.size() < MIN_HITS_TO_CACHE) {
            // Only a dark panel's candidates can make a palette, so only the panels are
            // labelled, each as a remembered panel's crop would be; a box inside two crops
            // counts once.
            std::vector<SwatchBox> near_boxes;
            for (const PanelRect& panel : panels) {
                for (const SwatchBox& box :
                     tolerant_boxes(roi_bgr, ImageRect{panel.x, panel.y, panel.w, panel.h})) {
                    if (std::find(near_boxes.begin(), near_boxes.end(), box) == near_boxes.end()) {
                        near_boxes.push_back(box);
                    }
                }
            }
            PanelPick near = pick_among(panels, off_canvas(std::move(near_boxes)));
            std::vector<SwatchBox> near_candidates =
                filter_consistent_size(std::move(near.candidates));
            if (near.panel && near_candidates.size() >= MIN_HITS_TO_CACHE) {
                pick.panel = near.panel;
                candidates = std::move(near_candidates);
                panel_by_tolerance_ = true;
            }
        }
        if (pick.panel && candidates.size() >= MIN_HITS_TO_CACHE) {
            panel_rect_ = ImageRect{pick.panel->x, pick.panel->y, pick.panel->w, pick.panel->h};
        }
    }

    for (const SwatchBox& b : candidates) {
        const Lab lab = rgb_to_lab(Rgb{double(b.rgb[0]), double(b.rgb[1]), double(b.rgb[2])});
        // The lowest index wins a tie.
        const NearestColor best = nearest_color(lab, palette_lab_);
        if (best.index >= 0 && best.distance <= threshold_) {
            visible.insert(best.index, SwatchPoint{roi_.x + b.cx, roi_.y + b.cy});
        }
    }
    return visible;
}

namespace {

// Half the side of the patch a swatch look reads: inside any swatch of SWATCH_MIN_SIDE.
constexpr int SWATCH_LOOK_RADIUS = 3;

}  // namespace

Region PaletteScanner::swatch_look_area(SwatchPoint at) {
    return Region{at.x - SWATCH_LOOK_RADIUS, at.y - SWATCH_LOOK_RADIUS, 2 * SWATCH_LOOK_RADIUS + 1,
                  2 * SWATCH_LOOK_RADIUS + 1};
}

bool PaletteScanner::shows_swatch(const BgrImage& capture, const Region& area, int index,
                                  SwatchPoint at) const {
    if (index < 0 || index >= palette_.size() || capture.empty()) {
        return false;
    }
    const Region want = swatch_look_area(at);
    const int x0 = std::max(want.x - area.x, 0);
    const int y0 = std::max(want.y - area.y, 0);
    const int x1 = std::min(want.x + want.w - area.x, capture.width);
    const int y1 = std::min(want.y + want.h - area.y, capture.height);
    if (x1 - x0 < want.w || y1 - y0 < want.h) {
        return false;  // the point's patch is not all in the capture
    }
    std::vector<int> channels[3];
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* px = capture.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                channels[c].push_back(px[c]);
            }
        }
    }
    int median[3];
    for (int c = 0; c < 3; ++c) {
        auto mid = channels[c].begin() + std::ptrdiff_t(channels[c].size() / 2);
        std::nth_element(channels[c].begin(), mid, channels[c].end());
        median[c] = *mid;
    }
    const Lab lab = rgb_to_lab(Rgb{double(median[2]), double(median[1]), double(median[0])});
    const NearestColor best = nearest_color(lab, palette_lab_);
    return best.index == index && best.distance <= threshold_;
}
