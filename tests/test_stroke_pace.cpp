// The wait at each cell of a stroke, driven by what checks of the strokes report.
#include "core/run/pace/stroke_pace.h"

#include <gtest/gtest.h>

#include <vector>

#include "utils/input.h"

namespace {

using Change = StrokePace::Change;

// One report from a check: cells of whole strokes, cells strokes skipped.
struct Step {
    int whole;
    int skipped;
    Change change;  // the last change the report made
    int point_ms;   // the wait at each cell after it
};

void run_steps(StrokePace& pace, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        Change last = pace.confirmed(steps[i].whole);
        if (steps[i].skipped > 0) {
            const Change c = pace.skipped(steps[i].skipped);
            last = c != Change::NONE ? c : last;
        }
        EXPECT_EQ(last, steps[i].change);
        EXPECT_EQ(pace.point_ms(), steps[i].point_ms);
    }
}

TEST(StrokePace, WholeStrokesShortenDownToThePauseAndAMillisecondAtEachCell) {
    StrokePace pace(true);
    EXPECT_EQ(pace.point_ms(), StrokePace::FRAME_MS);
    run_steps(pace, {
                        {15, 0, Change::NONE, 17},
                        {1, 0, Change::FASTER, 1},
                        {64, 0, Change::NONE, 1},
                    });
    // What the game sees of a point passed that fast the checks tell.
    EXPECT_LT(pace.point_ms() + INPUT_PAUSE_MS, StrokePace::FRAME_MS);
}

TEST(StrokePace, SkippedCellsDoubleAtOnceAndThePaceNeverGoesAsFastAgain) {
    StrokePace pace(true);
    run_steps(pace, {
                        {16, 0, Change::FASTER, 1},
                        // Skips soon after: back to a step above 1, never again below it.
                        {5, 2, Change::SLOWER, 17},
                        {31, 0, Change::NONE, 17},
                        {1, 0, Change::NONE, 17},
                        {64, 0, Change::NONE, 17},
                        // A skip after a long run of whole strokes: one step back.
                        {0, 3, Change::SLOWER, 33},
                        // Skips close together: doubled each time, at most MAX_POINT_MS.
                        {0, 3, Change::SLOWER, 66},
                        {0, 3, Change::SLOWER, 132},
                        {0, 3, Change::SLOWER, StrokePace::MAX_POINT_MS},
                        {0, 3, Change::NONE, StrokePace::MAX_POINT_MS},
                    });
}

TEST(StrokePace, ACellSkippedNowAndThenCostsOneStep) {
    // A game that drops one cell in 100 whatever the pace: the strokes go back to the floor
    // between the skips, and each skip costs one step.
    StrokePace pace(true);
    std::vector<int> after_skip, before_skip;
    for (int cell = 1; cell <= 1000; ++cell) {
        if (cell % 100 == 0) {
            before_skip.push_back(pace.point_ms());
            pace.skipped(1);
            after_skip.push_back(pace.point_ms());
        } else {
            pace.confirmed(1);
        }
    }
    for (std::size_t i = 1; i < after_skip.size(); ++i) {
        EXPECT_EQ(before_skip[i], 1) << "before skip " << i;
        EXPECT_LE(after_skip[i], StrokePace::FRAME_MS) << "after skip " << i;
    }
}

TEST(StrokePace, AFixedPaceNeverShortensButSkippedCellsLengthenIt) {
    StrokePace pace(false);
    run_steps(pace, {
                        {200, 0, Change::NONE, 17},
                        {0, 1, Change::SLOWER, 34},
                        {200, 0, Change::NONE, 34},
                    });
}

TEST(StrokePace, ChangesAreLoggedWithTheTimeAtEachCell) {
    StrokePace pace(true);
    pace.confirmed(16);
    EXPECT_TRUE(pace.describe(Change::FASTER).contains("11 ms"));
    pace.skipped(1);
    EXPECT_TRUE(pace.describe(Change::SLOWER).startsWith(QStringLiteral("⚠")));
    EXPECT_TRUE(pace.describe(Change::NONE).isEmpty());
}

}  // namespace
