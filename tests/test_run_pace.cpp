#include <gtest/gtest.h>

#include "core/run/pace/run_pace.h"

namespace {

TEST(RunPace, TimeLeftFromThePaceSinceTheFirstReport) {
    RunPace pace;
    EXPECT_FALSE(pace.left_ms(576));
    pace.record(300, 1000);  // cells found painted at the start: the baseline, not pace
    pace.record(304, 3000);
    EXPECT_FALSE(pace.left_ms(576)) << "too few cells for a pace";
    pace.record(310, 1500);
    EXPECT_FALSE(pace.left_ms(576)) << "too short a time";
    pace.record(320, 11000);  // 20 cells in 10 s
    ASSERT_TRUE(pace.left_ms(576));
    EXPECT_EQ(*pace.left_ms(576), 256 * 500);
    // A check that takes cells back slows the pace and lengthens the time left.
    pace.record(318, 11000);
    EXPECT_NEAR(double(*pace.left_ms(576)), 258 * 10000.0 / 18, 1);
    pace.record(576, 30000);
    EXPECT_EQ(*pace.left_ms(576), 0);
}

TEST(RunPace, ProgressTextKeepsItsWordsAndAddsTheTimeLeft) {
    struct Case {
        std::optional<std::int64_t> left_ms;
        const char* text;
    };
    const Case cases[] = {
        {std::nullopt, "填充进度：12 / 576"},
        {0, "填充进度：12 / 576（预计还需 0 秒）"},
        {1, "填充进度：12 / 576（预计还需 1 秒）"},
        {59000, "填充进度：12 / 576（预计还需 59 秒）"},
        {60000, "填充进度：12 / 576（预计还需 1 分 0 秒）"},
        {125400, "填充进度：12 / 576（预计还需 2 分 6 秒）"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(progress_text(12, 576, c.left_ms), QString::fromUtf8(c.text));
    }
}

}  // namespace
