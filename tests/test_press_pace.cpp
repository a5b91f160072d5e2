// The pace of a run's presses, driven by what checks of the canvas report.
#include "core/run/pace/press_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <limits>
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

PressOutcome took(int n) {
    PressOutcome o;
    o.taken = n;
    return o;
}

PressOutcome lost(int taken, int missed) {
    PressOutcome o;
    o.taken = taken;
    o.missed = missed;
    return o;
}

struct Step {
    PressOutcome outcome;
    Change change;
    Waits after;
};

void run_steps(PressPace& pace, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        EXPECT_EQ(pace.record(steps[i].outcome), steps[i].change);
        EXPECT_EQ(waits(pace), steps[i].after);
    }
}

// A stand-in game: checks of `batch` cell presses each, every press lost when `loses` says
// so (given the pace it was made at and its number in the run, from 1). Every
// `swatch_loss_every`th check (0: none) also loses its swatch press.
struct Played {
    std::vector<int> presses_at_step = std::vector<int>(PressPace::SLOWEST_STEP + 1, 0);
    int lost = 0;
    int slower = 0;
    int faster = 0;
};

Played play(PressPace& pace, int presses, int batch,
            const std::function<bool(const PressPace&, int)>& loses, int swatch_loss_every = 0) {
    Played out;
    int n = 0;
    for (int check = 1; n < presses; ++check) {
        PressOutcome o;
        for (int i = 0; i < batch && n < presses; ++i) {
            ++n;
            ++out.presses_at_step[std::size_t(pace.step())];
            if (loses(pace, n)) {
                ++o.missed;
                ++out.lost;
            } else {
                ++o.taken;
            }
        }
        o.swatch_missed = swatch_loss_every > 0 && check % swatch_loss_every == 0;
        // Each check is a colour's, its first cell read after the swatch press.
        pace.swatch_judged(!o.swatch_missed);
        const Change c = pace.record(o);
        out.slower += c == Change::SLOWER;
        out.faster += c == Change::FASTER;
    }
    return out;
}

TEST(PressPace, StartsAtTheSettingsWaits) {
    AppConfig cfg;
    cfg.click_interval_ms = 75;
    cfg.swatch_click_settle_ms = 200;
    const PressPace pace(cfg);
    EXPECT_EQ(waits(pace), (Waits{DEFAULT_HOLD_MS, 75, 200}));
    EXPECT_EQ(pace.swatch_hold_ms(), DEFAULT_HOLD_MS);
    EXPECT_EQ(pace.step(), PressPace::SETTINGS_STEP);
    EXPECT_TRUE(pace.adaptive());
    EXPECT_FALSE(pace.ever_counted());
}

TEST(PressPace, ConfirmedPressesShortenStepByStepDownToOneFrameDownAndOneUp) {
    PressPace pace{AppConfig{}};
    // Defaults 40 / 60 / 120; floors: the button down 17 ms with the 10 ms pause after the
    // press, up 17 ms with the pauses after the release and the move. Cell presses alone
    // leave the wait after a swatch as it is.
    constexpr int N = PressPace::CONFIRMED_TO_SPEED_UP;
    run_steps(pace, {
                        {took(N - 1), Change::NONE, {40, 60, 120}},
                        {took(1), Change::FASTER, {31, 45, 120}},
                        {took(N), Change::FASTER, {22, 30, 120}},
                        {took(N), Change::FASTER, {13, 15, 120}},
                        {took(N), Change::FASTER, {7, 0, 120}},
                        {took(N), Change::NONE, {7, 0, 120}},
                    });
    // Swatch presses seen taken at their colour's first cell bring it down a step each, to a
    // frame with the pause after the next move.
    for (const int expected : {91, 62, 33, 7, 7}) {
        pace.swatch_judged(true);
        EXPECT_EQ(pace.swatch_wait_ms(), expected);
    }
    EXPECT_EQ(pace.hold_ms() + INPUT_PAUSE_MS, PressPace::FRAME_MS);
    // A swatch press keeps a frame of margin: down for two frames.
    EXPECT_EQ(pace.swatch_hold_ms() + INPUT_PAUSE_MS, 2 * PressPace::FRAME_MS);
    EXPECT_GE(pace.gap_ms() + 2 * INPUT_PAUSE_MS, PressPace::FRAME_MS);
    EXPECT_TRUE(pace.ever_counted());
    EXPECT_EQ(pace.judged_at(PressPace::SETTINGS_STEP), N);
    EXPECT_EQ(pace.missed_at(PressPace::SETTINGS_STEP), 0);
}

TEST(PressPace, ChecksComeAfterThreePressesThenAsTheStepHasHadItsFourThenAtAColoursEnd) {
    // The numbers the README gives: a check after every 3 presses until one has counted; then,
    // while the waits go down and have never gone slower, as soon as the step has had its 4;
    // at the floor, or once slower, or with a fixed pace, only at a colour's end.
    constexpr int NO_LIMIT = std::numeric_limits<int>::max();
    static_assert(PressPace::CONFIRMED_TO_SPEED_UP == 4);
    PressPace pace{AppConfig{}};
    EXPECT_EQ(pace.presses_before_check(), 3);
    pace.record(lost(0, 3));
    EXPECT_EQ(pace.presses_before_check(), 3) << "nothing has counted yet";
    pace.record(took(1));
    EXPECT_EQ(pace.presses_before_check(), 4 - 1);
    pace.record(took(2));
    EXPECT_EQ(pace.presses_before_check(), 4 - 3);
    ASSERT_EQ(pace.record(took(1)), Change::FASTER);
    EXPECT_EQ(pace.presses_before_check(), 4) << "a new step: its own 4";
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(pace.record(took(4)), Change::FASTER);
    }
    ASSERT_EQ(pace.step(), 0);
    EXPECT_EQ(pace.presses_before_check(), NO_LIMIT) << "at the floor";

    PressPace slowed{AppConfig{}};
    slowed.record(took(4));
    ASSERT_EQ(slowed.step(), PressPace::SETTINGS_STEP - 1);
    slowed.record(lost(0, 3));
    ASSERT_EQ(slowed.step(), PressPace::SETTINGS_STEP) << "slowed for the losses";
    EXPECT_EQ(slowed.presses_before_check(), NO_LIMIT) << "once slower, never early again";

    AppConfig fixed_cfg;
    fixed_cfg.adaptive_pace = false;
    PressPace fixed{fixed_cfg};
    EXPECT_EQ(fixed.presses_before_check(), 3);
    fixed.record(took(3));
    EXPECT_EQ(fixed.presses_before_check(), NO_LIMIT) << "a fixed pace checks at a colour's end";
}

TEST(PressPace, OneCheckMakesOneChangeAndALossAtTheFloorIsSlowed) {
    // A colour with a quarter of its presses lost, at the floor: each check is one result, and
    // slowing is what it makes, once the loss is more than chance.
    PressPace pace{AppConfig{}};
    for (int i = 0; i < 4; ++i) {
        pace.swatch_judged(true);
        pace.record(took(8));
    }
    ASSERT_EQ(pace.step(), 0);
    run_steps(pace, {
                        {lost(3, 1), Change::NONE, {7, 0, 7}},
                        {lost(3, 1), Change::NONE, {7, 0, 7}},
                        // Three lost in twelve: trusted, and the repairs cost more than a step.
                        {lost(3, 1), Change::SLOWER, {13, 15, 33}},
                        // The slower step loses none: the run stays there, although it has
                        // confirmed enough presses to try the faster step again.
                        {took(8), Change::NONE, {13, 15, 33}},
                        {took(8), Change::NONE, {13, 15, 33}},
                    });
    EXPECT_EQ(pace.missed_at(0), 3);
    EXPECT_EQ(pace.judged_at(0), 12);
}

TEST(PressPace, AGameLosingPressesAtTheSameRateAtEveryPaceKeepsTheFastPace) {
    struct Case {
        const char* name;
        int batch;
        int cell_loss_every;
        int swatch_loss_every;  // checks
    };
    const Case cases[] = {
        {"every 37th cell press, every 11th swatch", 6, 37, 11},
        {"every 20th cell press", 6, 20, 0},
        {"every 37th, colours of 2 cells", 2, 37, 11},
        {"every 10th, colours of 12 cells", 12, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PressPace pace{AppConfig{}};
        const Played p = play(
            pace, 1200, c.batch,
            [&](const PressPace&, int n) { return n % c.cell_loss_every == 0; },
            c.swatch_loss_every);
        EXPECT_EQ(p.slower, 0);
        // Down from the settings in four steps of eight presses, then at the floor.
        EXPECT_GE(p.presses_at_step[0], 1200 - 4 * (PressPace::CONFIRMED_TO_SPEED_UP + c.batch));
        EXPECT_EQ(waits(pace), (Waits{7, 0, 7}));
    }
}

TEST(PressPace, AGameThatLosesPressesOnlyWhenFastSlowsToWhereItLosesNone) {
    struct Case {
        const char* name;
        int min_gap_ms;  // presses at a shorter gap are lost
        int every;       // every `every`th of those
        int expected_step;
    };
    const Case cases[] = {
        {"all presses below a 30 ms gap", 30, 1, 2},
        {"every other press below a 15 ms gap", 15, 2, 1},
        {"every 3rd press below the settings' gap", 60, 3, 4},
        {"every other press below twice the settings' gap", 120, 2, PressPace::SLOWEST_STEP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PressPace pace{AppConfig{}};
        const Played p = play(pace, 2000, 6, [&](const PressPace& at, int n) {
            return at.gap_ms() < c.min_gap_ms && n % c.every == 0;
        });
        EXPECT_EQ(pace.step(), c.expected_step);
        // Most presses at the step that loses none; the faster one tried now and then.
        EXPECT_GE(p.presses_at_step[std::size_t(c.expected_step)], 2000 * 3 / 4);
        EXPECT_LE(p.lost, 2000 / 20);
    }
}

TEST(PressPace, AGameThatLosesPressesWhateverThePaceTriesSlowerOnceAndComesBack) {
    // After one press that counted, nothing does: slowing is tried, buys nothing, and the run
    // goes faster again, step by step, as no step loses less than another.
    PressPace pace{AppConfig{}};
    pace.record(took(1));
    std::vector<int> steps;
    for (int i = 0; i < 30; ++i) {
        pace.record(lost(0, 3));
        steps.push_back(pace.step());
    }
    EXPECT_EQ(*std::max_element(steps.begin(), steps.end()), PressPace::SLOWEST_STEP);
    // Two checks of 3 presses give the slowest step its 4 before it is left.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), PressPace::SLOWEST_STEP), 2);
    EXPECT_EQ(waits(pace), (Waits{7, 0, 120}));
    EXPECT_FALSE(pace.takes_no_presses());
}

TEST(PressPace, PressesThatTellNothingAreNeitherConfirmedNorMissed) {
    // White presses (a white cell reads as the unpainted canvas), presses under a cover and
    // cells that could not be read: however many, the pace does not move on them.
    PressOutcome whites;
    whites.white = 32;
    PressOutcome covered;
    covered.covered = 40;
    covered.unseen = 40;
    for (const PressOutcome& o : {whites, covered}) {
        PressPace pace{AppConfig{}};
        for (int i = 0; i < 10; ++i) {
            EXPECT_EQ(pace.record(o), Change::NONE);
        }
        EXPECT_EQ(waits(pace), (Waits{40, 60, 120}));
        EXPECT_FALSE(pace.ever_counted());
        EXPECT_EQ(pace.judged_at(PressPace::SETTINGS_STEP), 0);
    }
}

TEST(PressPace, AGameThatTakesNothingIsGivenUpWithinTwelvePresses) {
    struct Case {
        const char* name;
        bool adaptive;
        int batch;
        bool whites_between;
        std::vector<int> holds;  // after each longer hold
        int presses;             // made when it gives up
    };
    const Case cases[] = {
        {"learnt, one press a check", true, 1, false, {80, 160, 320, 500}, 5},
        {"learnt, three a check", true, 3, false, {80, 160, 320}, 12},
        {"learnt, six a check, white colours between", true, 6, true, {80}, 12},
        {"fixed, one a check", false, 1, false, {}, 12},
        {"fixed, five a check", false, 5, true, {}, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig cfg;
        cfg.adaptive_pace = c.adaptive;
        PressPace pace(cfg);
        std::vector<int> holds;
        int presses = 0;
        while (!pace.takes_no_presses() && presses < 100) {
            if (c.whites_between) {
                PressOutcome w;
                w.white = 8;
                pace.record(w);
            }
            presses += c.batch;
            if (pace.record(lost(0, c.batch)) == Change::LONGER_HOLD) {
                holds.push_back(pace.hold_ms());
                EXPECT_FALSE(pace.describe(Change::LONGER_HOLD).isEmpty());
            }
        }
        EXPECT_TRUE(pace.takes_no_presses());
        EXPECT_EQ(holds, c.holds);
        EXPECT_EQ(presses, c.presses);
    }
}

TEST(PressPace, CellsNeverTakenLateInARunThatPaintedAreNotAGameThatTakesNothing) {
    PressPace pace{AppConfig{}};
    pace.record(took(20));
    for (int batch = 0; batch < 12; ++batch) {
        EXPECT_NE(pace.record(lost(0, 3)), Change::LONGER_HOLD);
    }
    EXPECT_FALSE(pace.takes_no_presses());
    EXPECT_EQ(pace.hold_ms(), DEFAULT_HOLD_MS);
}

TEST(PressPace, AHoldThatWorksIsKeptWhenPressesCountAgain) {
    // A game that needs 60 ms down: 40 fails, 80 works; the hold never again goes under it.
    PressPace pace{AppConfig{}};
    ASSERT_EQ(pace.record(lost(0, 6)), Change::LONGER_HOLD);
    ASSERT_EQ(pace.hold_ms(), 80);
    for (int i = 0; i < 40; ++i) {
        pace.swatch_judged(true);
        pace.record(took(8));
    }
    EXPECT_EQ(pace.step(), 0);
    EXPECT_EQ(waits(pace), (Waits{80, 0, 7}));
}

TEST(PressPace, FixedPaceKeepsEveryWait) {
    AppConfig cfg;
    cfg.adaptive_pace = false;
    PressPace pace(cfg);
    EXPECT_FALSE(pace.adaptive());
    EXPECT_EQ(pace.record(took(100)), Change::NONE);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(pace.record(lost(0, 5)), Change::NONE);
    }
    EXPECT_EQ(waits(pace), (Waits{40, 60, 120}));
    EXPECT_FALSE(pace.takes_no_presses());
}

TEST(PressPace, LateColoursDoubleTheSwatchWaitAndKeepIt) {
    struct Case {
        const char* name;
        int settle_ms;
        bool adaptive;
        std::vector<int> waits_logged;
    };
    const Case cases[] = {
        // With fixed waits, once every second late colour.
        {"fixed", 120, false, {240, 480, 960, 1920, 2000}},
        // A wait of 0 doubles to a frame, and is logged once per change.
        {"fixed from zero", 0, false, {17, 34, 68, 136, 272, 544, 1088, 2000}},
        // With a learnt pace, at each late colour.
        {"learnt", 120, true, {240, 480, 960, 1920, 2000}},
        {"learnt from zero", 0, true, {17, 34, 68, 136, 272, 544, 1088, 2000}},
        // A setting above the cap is kept.
        {"learnt, long setting", 3000, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig cfg;
        cfg.swatch_click_settle_ms = c.settle_ms;
        cfg.adaptive_pace = c.adaptive;
        PressPace pace(cfg);
        PressOutcome late = took(6);
        late.late_colour = true;
        std::vector<int> logged;
        for (int i = 0; i < 40; ++i) {
            if (pace.record(late) == Change::SLOWER_SELECTION) {
                logged.push_back(pace.swatch_wait_ms());
                EXPECT_TRUE(pace.describe(Change::SLOWER_SELECTION)
                                .contains(QString::number(pace.swatch_wait_ms())));
            }
        }
        EXPECT_EQ(logged, c.waits_logged);
        // The hold and the gap are not the swatch's fault.
        EXPECT_EQ(pace.hold_ms(), DEFAULT_HOLD_MS);
        EXPECT_EQ(pace.gap_ms(), cfg.click_interval_ms);
        // Confirmed presses never take the learnt wait back, and speed up the rest.
        for (int i = 0; i < 20; ++i) {
            pace.record(took(8));
        }
        EXPECT_EQ(pace.swatch_wait_ms(), std::max(2000, c.settle_ms));
        EXPECT_EQ(pace.gap_ms(), c.adaptive ? 0 : cfg.click_interval_ms);
    }
}

TEST(PressPace, TheWaitAfterASwatchComesDownOnlyWhereAColoursFirstCellShowedIt) {
    // The canvas's presses at the floor, the swatch's wait read at each colour's first cell:
    // right, it steps down; in the colour before, it goes back to the step that was enough,
    // never above the settings' (a late game is learnt by its check).
    struct Case {
        const char* name;
        bool adaptive;
        std::vector<bool> first_cells;  // the colour's first cell showed it
        int expected_ms;
    };
    const Case cases[] = {
        {"none read", true, {}, 120},
        {"two right", true, {true, true}, 62},
        {"right, right, in the colour before", true, {true, true, false}, 91},
        {"in the colour before at the settings' wait", true, {false, false}, 120},
        {"down to a frame, then back a step", true, {true, true, true, true, true, false}, 33},
        {"back a step, then down again", true, {true, true, true, true, false, true}, 7},
        {"fixed pace", false, {true, true, true, true}, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppConfig cfg;
        cfg.adaptive_pace = c.adaptive;
        PressPace pace(cfg);
        for (int i = 0; i < 5; ++i) {
            pace.record(took(8));
        }
        ASSERT_EQ(pace.step(), c.adaptive ? 0 : PressPace::SETTINGS_STEP);
        for (const bool right : c.first_cells) {
            pace.swatch_judged(right);
        }
        EXPECT_EQ(pace.swatch_wait_ms(), c.expected_ms);
        EXPECT_EQ(pace.gap_ms(), c.adaptive ? 0 : 60) << "the canvas's waits are not the swatch's";
    }
}

TEST(PressPace, ALostSwatchPressCountsAsOneLostPress) {
    PressPace pace{AppConfig{}};
    PressOutcome o = took(5);
    o.swatch_missed = true;
    pace.record(o);
    EXPECT_EQ(pace.judged_at(PressPace::SETTINGS_STEP), 6);
    EXPECT_EQ(pace.missed_at(PressPace::SETTINGS_STEP), 1);
}

TEST(PressPace, AbsurdSettingsAndCountsKeepEveryWaitInItsBounds) {
    struct Case {
        int interval, settle;
    };
    const Case cases[] = {{INT_MAX, INT_MAX}, {INT_MIN, INT_MIN}, {-1, 5}, {100000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.interval) + " / " + std::to_string(c.settle));
        AppConfig cfg;
        cfg.click_interval_ms = c.interval;
        cfg.swatch_click_settle_ms = c.settle;
        PressPace pace(cfg);
        const PressOutcome outcomes[] = {lost(INT_MAX, INT_MAX), lost(INT_MIN, 3), took(INT_MAX),
                                         lost(0, INT_MAX)};
        for (int round = 0; round < 20; ++round) {
            for (PressOutcome o : outcomes) {
                o.late_colour = round % 3 == 0;
                pace.record(o);
                EXPECT_GE(pace.gap_ms(), 0);
                EXPECT_LE(pace.gap_ms(),
                          std::max(PressPace::MAX_GAP_MS, PressPace::LONGEST_SETTING_MS));
                EXPECT_GE(pace.swatch_wait_ms(), 0);
                EXPECT_LE(pace.swatch_wait_ms(),
                          std::max(PressPace::MAX_SWATCH_WAIT_MS, PressPace::LONGEST_SETTING_MS));
                EXPECT_GE(pace.hold_ms(), 1);
                EXPECT_LE(pace.hold_ms(), PressPace::MAX_HOLD_MS);
            }
        }
    }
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
