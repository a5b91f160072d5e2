/*
 * Runs one detection over a capture and turns the outcome into a marked picture and Chinese text.
 * detect_screen gathers the grid, swatches and panel; the drawing and text functions only read
 * such results and keep no state between calls. The grid and swatch points are in screen
 * coordinates, so drawing subtracts the roi origin from them.
 */
#include "core/screen/detection_report.h"

#include <algorithm>
#include <charconv>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "utils/opencv_helper.h"

namespace {

const cv::Scalar GRID_FRAME_BGR(0, 200, 0);
const cv::Scalar GRID_DOT_BGR(0, 150, 0);
const cv::Scalar SWATCH_RING_BGR(0, 255, 255);
constexpr int GRID_FRAME_THICKNESS = 2;
constexpr int GRID_DOT_RADIUS = 2;
constexpr int GRID_DOT_STEP = 4;
constexpr int SWATCH_RING_RADIUS = 10;
constexpr int SWATCH_RING_THICKNESS = 2;

// Fixed-point with one decimal, whatever the process locale.
std::string one_decimal(double v) {
    char buf[64];
    // to_chars writes no terminating zero, so the string is cut at the returned pointer; 12.34
    // gives "12.3".
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
    return std::string(buf, res.ptr);
}

}  // namespace

ScreenDetection detect_screen(const BgrImage& capture, const Region& roi,
                              const KnownPalette& palette, double threshold) {
    ScreenDetection found;
    found.grid = locate_grid(capture, roi);
    PaletteScanner scanner(palette, roi, threshold);
    // Must come before scan, which drops candidates centred on this grid; with no grid found,
    // nothing is dropped.
    scanner.set_canvas(found.grid);
    found.visible = scanner.scan(capture);
    // Read after scan, which sets it. The scanner remembers a panel only with at least 8
    // candidates, so swatches can be visible while the panel is absent.
    found.panel = scanner.panel_rect();
    return found;
}

BgrImage draw_detection_overlay(const BgrImage& capture, const Region& roi,
                                const std::optional<GridGeometry>& grid,
                                const VisibleSwatches& visible) {
    BgrImage out = capture;
    if (out.empty()) {
        return out;
    }
    cv::Mat canvas = as_mat(out);
    if (grid) {
        const int x0 = static_cast<int>(grid->origin_x - roi.x);
        const int y0 = static_cast<int>(grid->origin_y - roi.y);
        // The span is truncated separately from the corner: origin_x 110.6 with roi.x 100 gives x0
        // = 10, and 50 cells of 12.5 give x1 = 10 + 625 = 635.
        const int x1 = x0 + static_cast<int>(grid->cell_w * grid->size);
        const int y1 = y0 + static_cast<int>(grid->cell_h * grid->size);
        cv::rectangle(canvas, cv::Point(x0, y0), cv::Point(x1, y1), GRID_FRAME_BGR,
                      GRID_FRAME_THICKNESS);
        for (int row = 0; row < grid->size; row += GRID_DOT_STEP) {
            for (int col = 0; col < grid->size; col += GRID_DOT_STEP) {
                const GridPoint c = grid->cell_center(row, col);
                cv::circle(canvas,
                           cv::Point(static_cast<int>(c.x - roi.x), static_cast<int>(c.y - roi.y)),
                           GRID_DOT_RADIUS, GRID_DOT_BGR, cv::FILLED);
            }
        }
    }
    for (const auto& [index, point] : visible) {
        cv::circle(canvas, cv::Point(point.x - roi.x, point.y - roi.y), SWATCH_RING_RADIUS,
                   SWATCH_RING_BGR, SWATCH_RING_THICKNESS);
    }
    return out;
}

std::string canvas_summary(const std::optional<GridGeometry>& grid) {
    if (!grid) {
        return "✗ 画布定位失败：未找到白色画布，请调整框选范围";
    }
    return "✓ 画布定位：格子 " + one_decimal(grid->cell_w) + "×" + one_decimal(grid->cell_h) +
           " px";
}

std::string swatches_summary(const VisibleSwatches& visible, const KnownPalette& palette) {
    if (visible.empty()) {
        return "✗ 未识别到任何色块：区域内没有与色板颜色相符的色块，"
               "请确认框选范围包含游戏右侧的色板";
    }
    std::vector<int> indices;
    for (const auto& e : visible) {
        indices.push_back(e.index);
    }
    // Entries come in the order the scan inserted them, so they are sorted to list names by
    // palette index. insert refuses a repeated index, so the count is of distinct colours.
    std::sort(indices.begin(), indices.end());
    std::string names;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i > 0) {
            names += "、";
        }
        names += palette.name(indices[i]);
    }
    return "✓ 当前可见色块 " + std::to_string(indices.size()) + " 个：" + names;
}

std::string detection_caption(const ScreenDetection& found) {
    std::vector<std::string> seen;
    std::vector<std::string> missed;
    // The canvas, panel and swatches each go into exactly one of the two lists, so the caption is
    // never empty.
    if (found.grid) {
        seen.push_back("画布（格子 " + one_decimal(found.grid->cell_w) + "×" +
                       one_decimal(found.grid->cell_h) + " px）");
    } else {
        missed.push_back("画布");
    }
    (found.panel ? seen : missed).push_back("色板面板");
    if (!found.visible.empty()) {
        seen.push_back(std::to_string(found.visible.size()) + " 个色块");
    } else {
        missed.push_back("色块");
    }
    const auto join = [](const std::vector<std::string>& parts) {
        std::string out;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            out += (i > 0 ? "、" : "") + parts[i];
        }
        return out;
    };
    std::string text;
    if (!seen.empty()) {
        text = "找到：" + join(seen);
    }
    if (!missed.empty()) {
        // The separator appears only after a found part: with just the swatches missing the text
        // ends in "；未找到：色块", with nothing found it starts at "未找到：". The std::string is needed
        // because two literals cannot be added.
        text += (text.empty() ? "" : "；") + std::string("未找到：") + join(missed);
    }
    return text;
}
