// The pace of a run's presses, driven by what checks of the canvas report.
#include "core/press_pace.h"

#include <gtest/gtest.h>

#include <vector>

#include "utils/input.h"

namespace {

using Change = PressPace::Change;

struct Waits {
    int hold, gap, swatch;
    friend bool operator==(const Waits&, const Waits&) = default;
};

void PrintTo(const Waits& w, std::ostream* os) {
    *os << "{" << w.hold << ", " << w.gap << ", " << w.swatch << "}";
}

Waits waits(const PressPace& p) {
    return {p.hold_ms(), p.gap_ms(), p.swatch_wait_ms()};
}

// One report from a check: presses that took, presses that did not.
struct Report {
    int took;
    int missed;
};

struct Step {
    Report report;
    Change change;  // the last change the report made
    Waits after;
};

Change feed(PressPace& pace, const Report& r) {
    Change last = pace.confirmed(r.took);
    if (r.missed > 0) {
        const Change c = pace.missed(r.missed, r.took == 0);
        last = c != Change::NONE ? c : last;
    }
    return last;
}

void run_steps(PressPace& pace, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(feed(pace, steps[i].report), steps[i].change);
        EXPECT_EQ(waits(pace), steps[i].after);
    }
}

TEST(PressPace, StartsAtTheSettingsWaits) {
    AppConfig cfg;
    cfg.click_interval_ms = 75;
    cfg.swatch_click_settle_ms = 200;
    const PressPace pace(cfg);
    EXPECT_EQ(waits(pace), (Waits{DEFAULT_HOLD_MS, 75, 200}));
    EXPECT_TRUE(pace.adaptive());
    EXPECT_FALSE(pace.ever_counted());
}

TEST(PressPace, ConfirmedPressesShortenStepByStepDownToOneFrameDownAndOneUp) {
    PressPace pace{AppConfig{}};
    // Defaults 40 / 60 / 120; floors: the button down 17 ms with the 10 ms pause after the
    // press, up 17 ms with the pauses after the release and the move, a swatch a frame.
    run_steps(pace, {
                        {{7, 0}, Change::NONE, {40, 60, 120}},
                        {{1, 0}, Change::FASTER, {31, 45, 94}},
                        {{8, 0}, Change::FASTER, {22, 30, 68}},
                        {{8, 0}, Change::FASTER, {13, 15, 42}},
                        {{8, 0}, Change::FASTER, {7, 0, 17}},
                        {{8, 0}, Change::NONE, {7, 0, 17}},
                    });
    EXPECT_EQ(pace.hold_ms() + INPUT_PAUSE_MS, PressPace::FRAME_MS);
    EXPECT_GE(pace.gap_ms() + 2 * INPUT_PAUSE_MS, PressPace::FRAME_MS);
    EXPECT_TRUE(pace.ever_counted());
}

TEST(PressPace, MissesCloseTogetherDoubleAtOnceAndTheRunNeverGoesAsFastAgain) {
    PressPace pace{AppConfig{}};
    for (int i = 0; i < 4; ++i) {
        feed(pace, {8, 0});
    }
    ASSERT_EQ(waits(pace), (Waits{7, 0, 17}));
    run_steps(pace, {
                        // A press lost after 32 confirmed: one step back.
                        {{0, 1}, Change::SLOWER, {16, 15, 43}},
                        // Another soon after: doubled at once.
                        {{5, 1}, Change::SLOWER, {32, 30, 86}},
                        // Twice the confirmations before the next step down: 16.
                        {{15, 0}, Change::NONE, {32, 30, 86}},
                        {{1, 0}, Change::FASTER, {25, 30, 69}},
                        // Never again below a step above where the presses were lost.
                        {{16, 0}, Change::NONE, {25, 30, 69}},
                    });
}

TEST(PressPace, MissesAtEveryPaceStopAtTwiceTheSettingsWaits) {
    PressPace pace{AppConfig{}};
    for (int i = 0; i < 10; ++i) {
        pace.missed(1, false);
    }
    EXPECT_EQ(waits(pace), (Waits{80, 120, 240}));
}

TEST(PressPace, APressLostNowAndThenCostsOneStepEachTime) {
    // A game that loses every 40th press whatever the pace: the run stays near the floor.
    PressPace pace{AppConfig{}};
    std::vector<int> holds;
    for (int press = 1; press <= 400; ++press) {
        if (press % 40 == 0) {
            pace.missed(1, false);
        } else {
            pace.confirmed(1);
        }
        if (press % 40 == 39) {
            holds.push_back(pace.hold_ms());
        }
    }
    for (std::size_t i = 1; i < holds.size(); ++i) {
        EXPECT_EQ(holds[i], 7) << "before loss " << i;
    }
}

TEST(PressPace, NoPressCountingLengthensTheHoldUpToItsCeilingThenGivesUp) {
    PressPace pace{AppConfig{}};
    std::vector<int> holds;
    for (int batch = 0; batch < 8 && !pace.takes_no_presses(); ++batch) {
        const Change c = pace.missed(3, true);
        if (c == Change::LONGER_HOLD) {
            holds.push_back(pace.hold_ms());
        }
    }
    EXPECT_EQ(holds, (std::vector<int>{80, 160, 320, PressPace::MAX_HOLD_MS}));
    EXPECT_TRUE(pace.takes_no_presses());
    EXPECT_FALSE(pace.describe(Change::LONGER_HOLD).isEmpty());
}

TEST(PressPace, NoPressCountingIsNotHopelessOnceOneHasCounted) {
    // Cells the game never takes, late in a run that painted: not a game that takes nothing.
    PressPace pace{AppConfig{}};
    pace.confirmed(20);
    for (int batch = 0; batch < 12; ++batch) {
        pace.missed(3, true);
    }
    EXPECT_FALSE(pace.takes_no_presses());
    EXPECT_EQ(pace.hold_ms(), PressPace::MAX_HOLD_MS);
}

TEST(PressPace, AHoldThatWorksIsKeptWhenPressesCountAgain) {
    // A game that needs 60 ms down: 40 fails, 80 works; shortening never goes back under
    // what failed.
    PressPace pace{AppConfig{}};
    ASSERT_EQ(pace.missed(6, true), Change::LONGER_HOLD);
    ASSERT_EQ(pace.hold_ms(), 80);
    for (int i = 0; i < 40; ++i) {
        pace.confirmed(8);
    }
    EXPECT_GT(pace.hold_ms(), DEFAULT_HOLD_MS);
}

TEST(PressPace, FixedPaceKeepsEveryWaitAndGivesUpOnAGameThatTakesNothing) {
    AppConfig cfg;
    cfg.adaptive_pace = false;
    PressPace pace(cfg);
    EXPECT_FALSE(pace.adaptive());
    EXPECT_EQ(pace.confirmed(100), Change::NONE);
    EXPECT_EQ(pace.missed(5, false), Change::NONE);
    EXPECT_EQ(waits(pace), (Waits{40, 60, 120}));
    EXPECT_FALSE(pace.takes_no_presses());

    PressPace dead(cfg);
    for (int i = 0; i < PressPace::UNCOUNTED_TO_GIVE_UP - 1; ++i) {
        dead.missed(1, true);
    }
    EXPECT_FALSE(dead.takes_no_presses());
    dead.missed(1, true);
    EXPECT_TRUE(dead.takes_no_presses());
    EXPECT_EQ(waits(dead), (Waits{40, 60, 120}));
}

TEST(PressPace, LateSelectionsDoubleTheSwatchWaitOnceEachTwoAndKeepIt) {
    struct Case {
        const char* name;
        int settle_ms;
        bool adaptive;
        std::vector<int> waits_logged;  // after each pair of late selections
    };
    const Case cases[] = {
        {"fixed", 120, false, {240, 480, 960, 1920, 2000}},
        // A wait of 0 doubles to a frame, and is logged once per change.
        {"fixed from zero", 0, false, {17, 34, 68, 136, 272, 544, 1088, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig cfg;
        cfg.swatch_click_settle_ms = c.settle_ms;
        cfg.adaptive_pace = c.adaptive;
        PressPace pace(cfg);
        std::vector<int> logged;
        for (int i = 0; i < 40; ++i) {
            if (pace.late_selection() == Change::SLOWER_SELECTION) {
                logged.push_back(pace.swatch_wait_ms());
                EXPECT_TRUE(pace.describe(Change::SLOWER_SELECTION)
                                .contains(QString::number(pace.swatch_wait_ms())));
            }
        }
        EXPECT_EQ(logged, c.waits_logged);
        // Confirmed presses never take the learnt wait back.
        for (int i = 0; i < 20; ++i) {
            pace.confirmed(64);
        }
        EXPECT_EQ(pace.swatch_wait_ms(), PressPace::MAX_SWATCH_WAIT_MS);
    }
}

TEST(PressPace, ALearntPaceLengthensTheWaitAfterASwatchAtEachLateColour) {
    struct Case {
        const char* name;
        int settle_ms;
        std::vector<int> waits_logged;
    };
    const Case cases[] = {
        {"default", 120, {240, 480, 960, 1920, 2000}},
        {"zero", 0, {17, 34, 68, 136, 272, 544, 1088, 2000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig cfg;
        cfg.swatch_click_settle_ms = c.settle_ms;
        PressPace pace(cfg);
        std::vector<int> logged;
        for (int i = 0; i < 20; ++i) {
            if (pace.late_selection() == Change::SLOWER_SELECTION) {
                logged.push_back(pace.swatch_wait_ms());
            }
        }
        EXPECT_EQ(logged, c.waits_logged);
        // The hold and the gap are not the swatch's fault.
        EXPECT_EQ(pace.hold_ms(), DEFAULT_HOLD_MS);
        EXPECT_EQ(pace.gap_ms(), cfg.click_interval_ms);
    }
    // Confirmed presses shorten it again, but never to where colours came out late.
    PressPace pace{AppConfig{}};
    pace.late_selection();  // 120 -> 240, no shorter than 120 + 26
    for (int i = 0; i < 40; ++i) {
        pace.confirmed(8);
    }
    EXPECT_EQ(pace.swatch_wait_ms(), 146);
}

TEST(PressPace, EachChangeHasItsOwnLineAndNoneHasNone) {
    PressPace pace{AppConfig{}};
    EXPECT_TRUE(pace.describe(Change::NONE).isEmpty());
    const QString faster = pace.describe(Change::FASTER);
    const QString slower = pace.describe(Change::SLOWER);
    EXPECT_TRUE(faster.contains(QString::fromUtf8("按住 40 ms")));
    EXPECT_TRUE(slower.startsWith(QString::fromUtf8("⚠")));
    EXPECT_NE(faster, slower);
}

}  // namespace
