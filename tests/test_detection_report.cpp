/*
 * Checks the text lines, the caption and the annotated picture that report what screen detection
 * found, and one full detection run on a painted image. The summary and caption tests compare
 * exact strings, while the overlay tests sample single pixels. Grid and swatch positions are held
 * in screen coordinates, so the region's origin is subtracted to find them in the capture and
 * added to a capture position to get the expected result.
 */
#include "core/screen/detection_report.h"

#include <gtest/gtest.h>

#include "scene_support.h"

namespace {

const SceneRgb BACK = {90, 90, 90};
const SceneRgb FRAME_GREEN = {0, 200, 0};  // R, G, B
const SceneRgb DOT_GREEN = {0, 150, 0};
const SceneRgb YELLOW = {255, 255, 0};

TEST(DetectionSummary, Lines) {
    EXPECT_EQ(canvas_summary(std::nullopt), "✗ 画布定位失败：未找到白色画布，请调整框选范围");
    // Cell sizes are rounded to one decimal, not cut: 25.96 reads 26.0 and 26.04 drops to the same
    // text.
    EXPECT_EQ(canvas_summary(GridGeometry(0, 0, 26.04, 25.96)), "✓ 画布定位：格子 26.0×26.0 px");
    EXPECT_EQ(canvas_summary(GridGeometry(0, 0, 20.0, 15.84)), "✓ 画布定位：格子 20.0×15.8 px");

    const KnownPalette palette({{{255, 255, 255}, "白"}, {{0, 0, 0}, "黑"}, {{200, 0, 0}, "红"}});
    VisibleSwatches visible;
    // Nothing recognised is no success.
    EXPECT_EQ(
        swatches_summary(visible, palette),
        "✗ 未识别到任何色块：区域内没有与色板颜色相符的色块，请确认框选范围包含游戏右侧的色板");
    // Inserted as 2 then 0, yet the expected line names 白 before 红: names follow palette index,
    // not insertion order.
    visible.insert(2, {10, 10});
    visible.insert(0, {20, 10});
    EXPECT_EQ(swatches_summary(visible, palette), "✓ 当前可见色块 2 个：白、红");
}

TEST(DetectionCaption, SaysWhatWasFoundAndWhatWasNot) {
    VisibleSwatches two;
    two.insert(3, {1, 1});
    two.insert(1, {2, 1});
    struct Case {
        bool grid, panel, swatches;
        const char* caption;
    };
    // Found parts come first and missing ones after "；", and a half with nothing to list is
    // dropped along with its label. The cell size appears only when there is a grid, and an empty
    // swatch set counts as missing.
    const Case cases[] = {
        {true, true, true, "找到：画布（格子 26.0×15.8 px）、色板面板、2 个色块"},
        {true, false, true, "找到：画布（格子 26.0×15.8 px）、2 个色块；未找到：色板面板"},
        {true, false, false, "找到：画布（格子 26.0×15.8 px）；未找到：色板面板、色块"},
        {false, true, false, "找到：色板面板；未找到：画布、色块"},
        {false, false, false, "未找到：画布、色板面板、色块"},
    };
    for (const Case& c : cases) {
        ScreenDetection found;
        if (c.grid) {
            found.grid = GridGeometry(0, 0, 26.04, 15.84);
        }
        if (c.panel) {
            found.panel = ImageRect{10, 10, 100, 300};
        }
        if (c.swatches) {
            found.visible = two;
        }
        EXPECT_EQ(detection_caption(found), c.caption);
    }
}

TEST(DetectionOverlay, DrawsFrameDotsAndCirclesInCaptureCoordinates) {
    const BgrImage capture = flat_image(400, 300, BACK);
    const Region roi{1000, 500, 400, 300};
    // Grid at capture (20.5, 30.5), cells 10 x 8: frame to (20 + 240, 30 + 192).
    const GridGeometry grid(1020.5, 530.5, 10.0, 8.0);
    VisibleSwatches visible;
    visible.insert(3, {1350, 600});  // capture (350, 100)
    const BgrImage out = draw_detection_overlay(capture, roi, grid, visible);
    ASSERT_EQ(out.width, 400);
    ASSERT_EQ(out.height, 300);

    EXPECT_EQ(rgb_at(out, 20, 30), FRAME_GREEN);
    EXPECT_EQ(rgb_at(out, 260, 222), FRAME_GREEN);
    EXPECT_EQ(rgb_at(out, 140, 30), FRAME_GREEN);
    EXPECT_EQ(rgb_at(out, 140, 100), BACK);  // inside the frame, away from the dots
    // Dots at cells (0, 0) and (4, 8): centres (25, 34) and (105, 66), truncated.
    EXPECT_EQ(rgb_at(out, 25, 34), DOT_GREEN);
    // Cells are (row, column), so (4, 8) gives x = 20.5 + 8.5 * 10 = 105.5 and y = 30.5 + 4.5 * 8
    // = 66.5.
    EXPECT_EQ(rgb_at(out, 105, 66), DOT_GREEN);
    EXPECT_EQ(rgb_at(out, 35, 34), BACK);  // cell (0, 1): not every cell
    // A ring of radius 10 round the swatch point, its centre untouched.
    EXPECT_EQ(rgb_at(out, 360, 100), YELLOW);
    EXPECT_EQ(rgb_at(out, 350, 90), YELLOW);
    EXPECT_EQ(rgb_at(out, 350, 100), BACK);
    // The capture itself is left alone.
    EXPECT_EQ(rgb_at(capture, 20, 30), BACK);
}

// No panel qualifies (two swatches), so the scanner matches every candidate; the canvas cell
// painted red comes before the red swatch and must not stand for it.
TEST(DetectScreen, SwatchesAreTheOnesARunWouldUse) {
    const KnownPalette palette({{{200, 40, 40}, "红"}, {{30, 60, 200}, "蓝"}});
    BgrImage img = flat_image(700, 400, {210, 205, 195});
    fill_rect(img, 20, 20, 300, 300, {255, 255, 255});
    // Same colour as the red swatch but inside the white square; taking it instead would put entry
    // 0 near (1051, 551).
    fill_rect(img, 40, 40, 24, 24, palette_rgb8(palette, 0));
    fill_rect(img, 400, 100, 120, 200, {40, 44, 50});
    fill_rect(img, 420, 120, 30, 30, palette_rgb8(palette, 0));
    fill_rect(img, 420, 200, 30, 30, palette_rgb8(palette, 1));
    const Region roi{1000, 500, 700, 400};

    const ScreenDetection found = detect_screen(img, roi, palette, 10.0);
    // Must be an ASSERT, since the next check dereferences the grid.
    ASSERT_TRUE(found.grid.has_value());
    EXPECT_NEAR(found.grid->origin_x, 1020 + 300 * 0.006, 1e-9);
    EXPECT_FALSE(found.panel.has_value());
    ASSERT_EQ(found.visible.size(), 2u);
    // The swatch covers x 420 to 449 and y 120 to 149, so its middle truncates to (434, 134), plus
    // the region origin (1000, 500).
    EXPECT_EQ(found.visible.at(0), (SwatchPoint{1434, 634}));
    EXPECT_EQ(found.visible.at(1), (SwatchPoint{1434, 714}));
}

TEST(DetectionOverlay, NothingFoundLeavesTheCapture) {
    const BgrImage capture = flat_image(50, 40, BACK);
    // With no grid and no swatches every byte must match, not just sampled pixels.
    EXPECT_EQ(draw_detection_overlay(capture, Region{0, 0, 50, 40}, std::nullopt, {}).data,
              capture.data);
}

}  // namespace
