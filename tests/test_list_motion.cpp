// How a run tells that the palette list moved and where it turns the wheel.
#include "core/run/list/list_motion.h"

#include <gtest/gtest.h>

namespace {

// Pins down, on small literal tables, when two scans of the palette list count as a scroll and
// which screen point takes the wheel. The helper builds a scan from index, x, y triples for the
// movement, centre and row tests. The tests share no state, so their order doesn't matter.
VisibleSwatches swatches(std::initializer_list<std::tuple<int, int, int>> entries) {
    VisibleSwatches v;
    for (const auto& [index, x, y] : entries) {
        v.insert(index, SwatchPoint{x, y});
    }
    return v;
}

TEST(ListMoved, FromTwoScans) {
    struct Case {
        const char* what;
        VisibleSwatches before, after;
        bool moved;
    };
    // Shared indices decide: index 4 going from y 40 to 37 is movement, a shift of 2 on both axes
    // is not. Scans with no index in common count as moved, but two empty ones don't.
    const Case cases[] = {
        {"the same swatches in the same places", swatches({{0, 10, 10}, {1, 40, 10}}),
         swatches({{0, 10, 10}, {1, 40, 10}}), false},
        {"within the tolerance", swatches({{0, 10, 10}}), swatches({{0, 12, 8}}), false},
        {"a shared colour three pixels up", swatches({{0, 10, 10}, {4, 10, 40}}),
         swatches({{4, 10, 37}, {8, 10, 67}}), true},
        {"no colour shared", swatches({{0, 10, 10}}), swatches({{8, 10, 10}}), true},
        {"nothing on either", VisibleSwatches{}, VisibleSwatches{}, false},
        {"a colour gone, the rest in place", swatches({{0, 10, 10}, {1, 40, 10}}),
         swatches({{0, 10, 10}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(list_moved(c.before, c.after), c.moved);
    }
}

TEST(WheelPoint, OnThePanelWhenItIsKnown) {
    const Region roi{100, 50, 1000, 800};
    const ImageRect panel{700, 100, 200, 300};  // screen x 800..1000, y 150..450
    struct Case {
        const char* what;
        SwatchPoint preferred;
        std::optional<ImageRect> panel;
        SwatchPoint expected;
    };
    // A preferred point off the panel gives way to the panel's centre, not its nearest edge: y 530
    // becomes 150 + 300 / 2 = 300, not about 450.
    const Case cases[] = {
        {"no panel yet", {900, 530}, std::nullopt, {900, 530}},
        {"the preferred point on the panel", {900, 300}, panel, {900, 300}},
        {"below a short panel", {900, 530}, panel, {900, 300}},
        {"left of it", {700, 300}, panel, {900, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(wheel_point(c.preferred, c.panel, roi), c.expected);
    }
}

TEST(PanelCentre, OfThePanelOrOfTheSwatchesSeen) {
    const Region roi{100, 50, 1000, 800};
    EXPECT_EQ(panel_centre(ImageRect{700, 100, 200, 300}, roi, {}), (SwatchPoint{900, 300}));
    // Swatches are already in screen coordinates, so the region's origin is not added: (810 + 990)
    // / 2 = 900 and (160 + 440) / 2 = 300.
    EXPECT_EQ(panel_centre(std::nullopt, roi, swatches({{0, 810, 160}, {7, 990, 440}})),
              (SwatchPoint{900, 300}));
    EXPECT_FALSE(panel_centre(std::nullopt, roi, {}).has_value());
}

TEST(VisibleRows, FirstAndLastRowOfTheList) {
    // Rows come from the index, not the position: with 4 columns, 5 / 4 = 1 and 14 / 4 = 3.
    EXPECT_EQ(visible_rows(swatches({{5, 0, 0}, {14, 0, 0}, {9, 0, 0}}), 4),
              (std::pair<int, int>{1, 3}));
    EXPECT_EQ(visible_rows(swatches({{0, 0, 0}}), 4), (std::pair<int, int>{0, 0}));
    EXPECT_FALSE(visible_rows({}, 4).has_value());
    // Zero columns must give no result, since an index cannot be divided by it.
    EXPECT_FALSE(visible_rows(swatches({{0, 0, 0}}), 0).has_value());
}

}  // namespace
