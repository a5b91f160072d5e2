// The run's time accounts: every wait goes to the share the run was in, repairs apart.
#include "core/run/pace/run_clock.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Waits only on a clock of its own, so that a wait costs no real time.
class ClockDesktop final : public Desktop {
  public:
    BgrImage grab(const Region&) override { return {}; }
    ScreenPoint pointer_position() override { return at; }
    std::vector<Region> monitors() override { return {{0, 0, 100, 100}}; }
    void move_pointer(int x, int y) override { at = {x, y}; }
    void press_left() override {}
    void release_left() override {}
    void wheel(int) override {}
    void sleep_ms(int ms) override { now_ms += ms; }
    long now_ms = 0;
    ScreenPoint at{50, 50};
};

double waits(const RunTimes& t, RunShare s) {
    return t.ms(s, false);
}

TEST(RunClock, EachWaitGoesToTheShareTheRunIsIn) {
    ClockDesktop inner;
    RunClock clock(inner);
    clock.sleep_ms(3000);  // the countdown, before any share is named
    RunClock::doing(RunShare::LOOKS);
    clock.sleep_ms(4);
    RunClock::doing(RunShare::PRESSES);
    clock.click(10, 10, 17);  // its hold and the pauses after its input
    RunClock::doing(RunShare::WAITS);
    clock.sleep_ms(20);
    RunClock::doing(RunShare::SCROLLS);
    clock.sleep_ms(50);
    RunClock::doing(RunShare::CHECKS);
    clock.sleep_ms(34);
    const RunTimes& t = clock.times();
    EXPECT_EQ(waits(t, RunShare::START), 3000);
    EXPECT_EQ(waits(t, RunShare::LOOKS), 4);
    EXPECT_EQ(waits(t, RunShare::PRESSES), 3 * INPUT_PAUSE_MS + 17);
    EXPECT_EQ(waits(t, RunShare::WAITS), 20);
    EXPECT_EQ(waits(t, RunShare::SCROLLS), 50);
    EXPECT_EQ(waits(t, RunShare::CHECKS), 34);
    EXPECT_EQ(waits(t, RunShare::REPAIRS), 0);
    // On a desktop whose waits are its clock, the accounts add up to that clock.
    EXPECT_EQ(t.total_ms(false), inner.now_ms);
    EXPECT_NEAR(t.part(RunShare::START, false), 3000.0 / inner.now_ms, 1e-9);
}

TEST(RunClock, RepairsTakeTheColoursLooksPressesAndChecksButNotItsScrolls) {
    ClockDesktop inner;
    RunClock clock(inner);
    {
        const RunClock::Colour colour;
        RunClock::colour_repair(true);
        for (const RunShare s :
             {RunShare::LOOKS, RunShare::PRESSES, RunShare::CHECKS, RunShare::SCROLLS}) {
            RunClock::doing(s);
            clock.sleep_ms(10);
        }
    }
    // The colour is done: its repair ends with it.
    RunClock::doing(RunShare::LOOKS);
    clock.sleep_ms(5);
    // A pass for what the last look found wrong: all of it, its scrolls too.
    RunClock::pass_repair(true);
    RunClock::doing(RunShare::SCROLLS);
    clock.sleep_ms(7);
    RunClock::pass_repair(false);
    clock.sleep_ms(1);
    const RunTimes& t = clock.times();
    EXPECT_EQ(waits(t, RunShare::REPAIRS), 37);
    EXPECT_EQ(waits(t, RunShare::SCROLLS), 11);
    EXPECT_EQ(waits(t, RunShare::LOOKS), 5);
    EXPECT_EQ(waits(t, RunShare::PRESSES), 0);
}

TEST(RunClock, AccountsGoToTheListenerOnceWhenTheRunEndsAndMarksWithoutAClockDoNothing) {
    // No clock on this thread: nothing to mark, nothing breaks.
    RunClock::doing(RunShare::PRESSES);
    RunClock::colour_repair(true);
    RunClock::colour_repair(false);
    std::optional<RunTimes> got;
    int calls = 0;
    RunClock::set_listener([&](const RunTimes& t) {
        got = t;
        ++calls;
    });
    ClockDesktop inner;
    {
        RunClock clock(inner);
        RunClock::doing(RunShare::WAITS);
        clock.sleep_ms(12);
        clock.publish();  // the run's end reported; what comes after is not the run's
        clock.sleep_ms(5);
    }
    RunClock::set_listener({});
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(waits(*got, RunShare::WAITS), 12);
    EXPECT_NE(got->line().find("waits 0.01 s"), std::string::npos) << got->line();
    // The clock is gone: marks do nothing again.
    RunClock::doing(RunShare::LOOKS);
}

}  // namespace
