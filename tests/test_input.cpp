// The click and scroll sequences against a recording pointer: what the system pointer and any
// simulated desktop receive, step by step.
#include "utils/input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "utils/desktop.h"

namespace {

using ::testing::Each;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Ops = std::vector<std::string>;

// A monitor left of the primary one, as negative coordinates reach it, and the primary.
const std::vector<Region> LAYOUT = {{-1280, 0, 1280, 1024}, {0, 0, 1920, 1080}};

// Records the actions (reads of the pointer and the layout are not actions) and keeps a
// pointer that goes where it is moved, unless the "user" moves it in after_op.
class RecordingPointer : public PointerDevice {
  public:
    // Starts well inside the primary monitor, so no fail-safe check trips unless a test moves it
    // to a corner.
    ScreenPoint at{700, 500};
    Ops ops;
    // Called after every recorded action with the op just logged. It may change the pointer
    // position or throw, which is how the tests inject a user's hand or a system failure at an
    // exact step.
    std::function<void(RecordingPointer&, const std::string&)> after_op;

    ScreenPoint pointer_position() override { return at; }
    std::vector<Region> monitors() override { return LAYOUT; }
    // The position is stored before the op is recorded, so a hook that reacts to the move by
    // setting another position has the last word.
    void move_pointer(int x, int y) override {
        at = {x, y};
        record("move " + std::to_string(x) + " " + std::to_string(y));
    }
    void press_left() override { record("press"); }
    void release_left() override { record("release"); }
    // The sign carries the direction: the scroll tests expect -1 for each notch down and 1 for
    // each notch up.
    void wheel(int notches) override { record("wheel " + std::to_string(notches)); }
    void sleep_ms(int ms) override { record("sleep " + std::to_string(ms)); }

  private:
    // Logs first and calls the hook second. An action whose hook throws therefore still appears in
    // ops, which the expected lists of the failure tests rely on.
    void record(const std::string& op) {
        ops.push_back(op);
        if (after_op) {
            after_op(*this, op);
        }
    }
};

// Zero times gives an empty list, which is what a scroll without notches contributes to its
// expected sequence.
Ops repeat(const Ops& block, int times) {
    Ops out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Joins the pieces in order. Elements of an initializer_list are const, so the strings are copied
// rather than moved.
Ops concat(std::initializer_list<Ops> parts) {
    Ops out;
    for (const Ops& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

struct ClickCase {
    const char* name;
    double x, y;
    int hold_ms;
    Ops expected;
};

// A pause of 10 ms follows each of the move, the press and the release, and the hold is a separate
// wait after the press pause. Coordinates are cut towards zero, not floored: -100.7 becomes -100
// and not -101. A hold below 1 is raised to 1 ms.
TEST(ClickSequence, MovesPressesHoldsAndReleasesWithPauses) {
    const ClickCase cases[] = {
        {"default hold, fractions cut",
         10.9,
         20.2,
         DEFAULT_HOLD_MS,
         {"move 10 20", "sleep 10", "press", "sleep 10", "sleep 40", "release", "sleep 10"}},
        {"zero hold still waits 1 ms",
         10,
         20,
         0,
         {"move 10 20", "sleep 10", "press", "sleep 10", "sleep 1", "release", "sleep 10"}},
        {"negative hold waits 1 ms",
         10,
         20,
         -7,
         {"move 10 20", "sleep 10", "press", "sleep 10", "sleep 1", "release", "sleep 10"}},
        {"long hold of the click test",
         500,
         400,
         150,
         {"move 500 400", "sleep 10", "press", "sleep 10", "sleep 150", "release", "sleep 10"}},
        {"left monitor, cut towards zero",
         -100.7,
         5.9,
         40,
         {"move -100 5", "sleep 10", "press", "sleep 10", "sleep 40", "release", "sleep 10"}},
    };
    for (const ClickCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPointer pointer;
        click(pointer, c.x, c.y, c.hold_ms);
        EXPECT_THAT(pointer.ops, ElementsAreArray(c.expected));
    }
}

// With an expected_count of 0 the value of expected_wheel has no effect, because the repeated
// block is then empty.
struct ScrollCase {
    const char* name;
    bool down;
    int notches;
    int settle_ms, hover_ms, pulse_ms;
    int expected_wheel;  // delta of each notch, in notches
    int expected_count;
};

// The called function sets the direction and only the size of notches counts. Down with -2, hover
// 5 and pulse 7 gives the move, its 10 ms pause, sleep 5, then wheel -1 and sleep 7 twice, and at
// last the settle wait.
TEST(ScrollSequence, OneMoveHoverNotchByNotchThenSettle) {
    const ScrollCase cases[] = {
        {"down 15 with the default waits", true, 15, 400, DEFAULT_HOVER_MS, DEFAULT_PULSE_MS, -1,
         15},
        {"down ignores a negative sign", true, -2, 0, 5, 7, -1, 2},
        {"up ignores a negative sign", false, -3, 100, 60, 50, +1, 3},
        {"up", false, 4, 250, 60, 30, +1, 4},
        {"zero notches still move, hover and settle", true, 0, 120, 60, 50, 0, 0},
        {"zero notches upwards", false, 0, 80, 20, 50, 0, 0},
    };
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPointer pointer;
        if (c.down) {
            scroll_down(pointer, c.notches, 1500.8, 300.3, c.settle_ms, c.hover_ms, c.pulse_ms);
        } else {
            scroll_up(pointer, c.notches, 1500.8, 300.3, c.settle_ms, c.hover_ms, c.pulse_ms);
        }
        // Hover, pulse and settle are expected exactly as passed, so a settle of 0 is still
        // recorded as a sleep of 0, unlike the hold of a click with its 1 ms minimum. A notch is
        // followed by its pulse wait alone, without the 10 ms input pause.
        const Ops expected = concat({
            {"move 1500 300", "sleep 10", "sleep " + std::to_string(c.hover_ms)},
            repeat({"wheel " + std::to_string(c.expected_wheel),
                    "sleep " + std::to_string(c.pulse_ms)},
                   c.expected_count),
            {"sleep " + std::to_string(c.settle_ms)},
        });
        EXPECT_THAT(pointer.ops, ElementsAreArray(expected));
    }
}

// A corner is one exact pixel, and the far ones lie at x + w - 1 and y + h - 1. The left monitor
// thus ends at (-1, 1023) and the primary at (1919, 1079). A column of one monitor combined with a
// row of the other, such as (-1, 1079), does not count, nor does a pixel just outside.
TEST(FailSafe, CornersOfEveryMonitorAndNothingElse) {
    struct Case {
        ScreenPoint p;
        bool corner;
    };
    const Case cases[] = {
        {{-1280, 0}, true},  {{-1, 0}, true},       {{-1280, 1023}, true}, {{-1, 1023}, true},
        {{0, 0}, true},      {{1919, 0}, true},     {{0, 1079}, true},     {{1919, 1079}, true},
        {{1, 0}, false},     {{0, 1}, false},       {{1918, 1079}, false}, {{1919, 1078}, false},
        {{-1279, 0}, false}, {{-1, 1022}, false},   {{960, 540}, false},   {{1920, 0}, false},
        {{-1281, 0}, false}, {{1919, 1080}, false}, {{-1, 1079}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.p.x << ", " << c.p.y << ")");
        EXPECT_EQ(is_fail_safe_corner(LAYOUT, c.p), c.corner);
    }
    // With no monitor there is no corner. An empty 0 by 0 region has none either, though its
    // origin equals the tested point. In a 1 by 1 region the four corners fall on the same pixel,
    // which does count.
    EXPECT_FALSE(is_fail_safe_corner({}, {0, 0}));
    EXPECT_FALSE(is_fail_safe_corner({{0, 0, 0, 0}}, {0, 0}));
    EXPECT_TRUE(is_fail_safe_corner({{5, 5, 1, 1}}, {5, 5}));
}

// The check has to come before the first move. Once the pointer had been moved to the target, the
// corner the user chose would no longer be seen.
TEST(FailSafe, PointerParkedInACornerStopsAClickBeforeItMoves) {
    for (const Region& m : LAYOUT) {
        for (const ScreenPoint corner :
             {ScreenPoint{m.x, m.y}, ScreenPoint{m.x + m.w - 1, m.y},
              ScreenPoint{m.x, m.y + m.h - 1}, ScreenPoint{m.x + m.w - 1, m.y + m.h - 1}}) {
            SCOPED_TRACE(::testing::Message() << "(" << corner.x << ", " << corner.y << ")");
            RecordingPointer pointer;
            pointer.at = corner;
            // A try block instead of EXPECT_THROW, because the message is checked too: it must
            // name the corner with its coordinates.
            try {
                click(pointer, 300, 200);
                ADD_FAILURE() << "click went ahead";
            } catch (const FailSafeError& e) {
                EXPECT_THAT(e.what(), HasSubstr("角落"));
                EXPECT_THAT(e.what(), HasSubstr("(" + std::to_string(corner.x) + ", " +
                                                std::to_string(corner.y) + ")"));
            }
            EXPECT_TRUE(pointer.ops.empty());
            // The refused click left the pointer in the corner, so the same recorder serves to
            // show that a scroll is refused as well.
            EXPECT_THROW(scroll_down(pointer, 3, 300, 200, 0), FailSafeError);
            EXPECT_TRUE(pointer.ops.empty()) << "the scroll moved or scrolled";
        }
    }
}

// After the move, the corner is noticed before the press, so nothing was pressed and no release is
// sent. After the press, the pause and the 40 ms hold still run, and the corner is noticed only
// when the release is due.
TEST(FailSafe, IsCheckedBeforeEachPressAndRelease) {
    // The user throws the pointer into a corner during one of the waits of a click.
    struct Case {
        const char* thrown_after;
        Ops expected;
    };
    const Case cases[] = {
        {"move 10 20", {"move 10 20", "sleep 10"}},
        {"press", {"move 10 20", "sleep 10", "press", "sleep 10", "sleep 40", "release"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrown_after);
        RecordingPointer pointer;
        // The hook runs after move_pointer has stored its target, so the corner set here is what
        // the next read of the pointer returns.
        pointer.after_op = [&](RecordingPointer& p, const std::string& op) {
            if (op == c.thrown_after) {
                p.at = {1919, 0};
            }
        };
        EXPECT_THROW(click(pointer, 10, 20), FailSafeError);
        // A refused release still lets go of the button: no pause follows it, nothing else.
        EXPECT_THAT(pointer.ops, ElementsAreArray(c.expected));
    }
}

// The list for a failing press also ends in a release: the press may have reached the system
// before the error was raised, so the button is let go even then.
TEST(ClickSequence, AnyErrorAfterThePressStillLetsGoOfTheButton) {
    // Failures of the system between press and release: the button is released before the
    // error leaves, and the error is the one thrown.
    struct Case {
        const char* fails_at;
        Ops expected;
    };
    const Case cases[] = {
        {"press", {"move 10 20", "sleep 10", "press", "release"}},
        {"sleep 10 after press", {"move 10 20", "sleep 10", "press", "sleep 10", "release"}},
        {"sleep 40", {"move 10 20", "sleep 10", "press", "sleep 10", "sleep 40", "release"}},
        {"pointer read before release",
         {"move 10 20", "sleep 10", "press", "sleep 10", "sleep 40", "release"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fails_at);
        RecordingPointer pointer;
        bool pressed = false;
        // Set once the hold has been logged, so that the next pointer read, the one before the
        // release, throws. It is recomputed on each op, and the release that follows clears it
        // again.
        bool armed = false;
        pointer.after_op = [&](RecordingPointer&, const std::string& op) {
            const std::string at = c.fails_at;
            // Stays true from the press on. It separates the 10 ms pause after the press from the
            // identical pause after the move, which must not fail.
            pressed = pressed || op == "press";
            if (at == "press" && op == "press") {
                throw InputError("输入失败：press");
            }
            if (at == "sleep 10 after press" && pressed && op == "sleep 10") {
                throw InputError("输入失败：sleep");
            }
            if (at == "sleep 40" && op == "sleep 40") {
                throw InputError("输入失败：hold");
            }
            armed = at == "pointer read before release" && op == "sleep 40";
        };
        // Reads of the pointer are not recorded and call no hook, so a failure in one needs an
        // override of its own.
        struct FailingRead : RecordingPointer {
            bool* armed = nullptr;
            ScreenPoint pointer_position() override {
                if (*armed) {
                    throw InputError("输入失败：pointer");
                }
                return at;
            }
        };
        FailingRead failing;
        // The hook is copied from a recorder that is never driven itself. Its captures are
        // references to the locals of this loop pass, so pressed and armed are shared with the
        // failing pointer.
        failing.after_op = pointer.after_op;
        failing.armed = &armed;
        try {
            click(failing, 10, 20);
            ADD_FAILURE() << "no error";
        } catch (const FailSafeError&) {
            ADD_FAILURE() << "not a fail-safe error";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr("输入失败"));
        }
        EXPECT_THAT(failing.ops, ElementsAreArray(c.expected));
        // Exactly one release: the cleanup must not repeat a release on its way out.
        EXPECT_EQ(std::count(failing.ops.begin(), failing.ops.end(), "release"), 1);
    }
}

// The check is made before each notch. Thrown during the hover, the pointer stops the scroll with
// no notch sent; thrown during the first pulse, with one sent out of three.
TEST(FailSafe, StopsAScrollBetweenAnyTwoNotches) {
    // The pointer thrown into a corner during the hover, or after the first notch.
    for (const int thrown_after : {0, 1}) {
        SCOPED_TRACE(thrown_after);
        RecordingPointer pointer;
        int wheels = 0;
        // Settle 30, hover 20 and pulse 10 differ so that an op tells which wait it is. The pause
        // after the move is also 10 ms, but no wheel has been counted by then, so the second
        // condition skips it.
        pointer.after_op = [&](RecordingPointer& p, const std::string& op) {
            wheels += op.rfind("wheel", 0) == 0 ? 1 : 0;
            if (op == "sleep 20" && thrown_after == 0) {
                p.at = {0, 0};
            }
            if (op == "sleep 10" && wheels == thrown_after && thrown_after > 0) {
                p.at = {1919, 1079};
            }
        };
        EXPECT_THROW(scroll_down(pointer, 3, 1500, 300, 30, 20, 10), FailSafeError);
        EXPECT_EQ(wheels, thrown_after);
    }
}

TEST(ScrollSequence, AStopBetweenNotchesSendsNoFurtherNotch) {
    // The user's hand takes the pointer after the second notch: the scroll says how many went.
    RecordingPointer pointer;
    int wheels = 0;
    pointer.after_op = [&](RecordingPointer&, const std::string& op) {
        wheels += op.rfind("wheel", 0) == 0 ? 1 : 0;
    };
    // The stop becomes true with the second notch, yet that notch's pulse still runs in full. The
    // scroll then returns 2 and leaves out the settle wait of 30 ms. A stop ends the scroll
    // quietly, where a corner throws.
    const int sent = scroll_down(pointer, 5, 1500, 300, 30, 20, 10, [&] { return wheels >= 2; });
    EXPECT_EQ(sent, 2);
    EXPECT_THAT(pointer.ops, ElementsAreArray(Ops{"move 1500 300", "sleep 10", "sleep 20",
                                                  "wheel -1", "sleep 10", "wheel -1", "sleep 10"}));
    RecordingPointer whole;
    // A stop that never says yes leaves the count whole.
    EXPECT_EQ(scroll_up(whole, 4, 1500, 300, 0, 0, 0, [] { return false; }), 4);
}

// The target must lie on a real monitor, not merely within the rectangle around them all: (-10,
// 1050) is below the 1024 rows of the left monitor although the primary reaches row 1079. NaN,
// infinity and 1e12 have no int value, and converting them would be undefined behaviour, so they
// must be refused before the cut.
TEST(TargetCheck, PositionsNoMonitorShowsAreRefusedBeforeAnythingMoves) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double x, y;
    };
    const Case cases[] = {
        {"below the shorter left monitor", -10, 1050},
        {"right of the primary", 1920, 10},
        {"above both", 10, -1},
        {"left of the left monitor", -1281, 10},
        {"not a number", nan, 10},
        {"infinite", 10, inf},
        {"beyond int", 1e12, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPointer pointer;
        try {
            click(pointer, c.x, c.y);
            ADD_FAILURE() << "click went ahead";
        } catch (const FailSafeError&) {
            ADD_FAILURE() << "reported as the fail-safe";
        } catch (const InputError& e) {
            EXPECT_THAT(e.what(), HasSubstr("拒绝"));
        }
        EXPECT_THROW(scroll_up(pointer, 1, c.x, c.y, 0), InputError);
        EXPECT_TRUE(pointer.ops.empty());
    }
    // The last pixel of a monitor is still on it.
    RecordingPointer pointer;
    // 1919.99 is cut to 1919, the last column. That pixel is also a corner, but with zero notches
    // there is no later notch whose check could refuse it.
    scroll_up(pointer, 0, 1919.99, 1079.5, 0);
    EXPECT_EQ(pointer.ops.front(), "move 1919 1079");
}

// The hold applies at the first point and the point wait at each later one. A later point rests
// for the longest of the point wait, its own rest and 1 ms: a rest of 7 gives 7 against a wait of
// 1, but 20 against a wait of 20. The result is the number of points reached, 0 for an empty list,
// which sends nothing at all.
TEST(DragSequence, PressesAtTheFirstPointMovesThroughEachAndReleasesAtTheLast) {
    struct Case {
        const char* name;
        std::vector<PointerTarget> points;
        int hold_ms;
        int point_ms;
        int held_at;
        Ops expected;
    };
    const Case cases[] = {
        {"three cells of a row, a frame at each",
         {{100.7, 50.2}, {120.1, 50.2}, {140.9, 50.9}},
         17,
         17,
         3,
         {"move 100 50", "sleep 10", "press", "sleep 10", "sleep 17", "move 120 50", "sleep 10",
          "sleep 17", "move 140 50", "sleep 10", "sleep 17", "release", "sleep 10"}},
        {"one point is a click held for the hold",
         {{-5.5, 7}},
         30,
         17,
         1,
         {"move -5 7", "sleep 10", "press", "sleep 10", "sleep 30", "release", "sleep 10"}},
        {"a longer hold at the first point, zero waits still 1 ms",
         {{10, 10}, {10, 30}, {10, 50}},
         60,
         0,
         3,
         {"move 10 10", "sleep 10", "press", "sleep 10", "sleep 60", "move 10 30", "sleep 10",
          "sleep 1", "move 10 50", "sleep 10", "sleep 1", "release", "sleep 10"}},
        {"a point's own rest is kept where the wait is shorter",
         {{10, 10}, {30, 10, 7}, {30, 30, 7}, {50, 30}},
         17,
         1,
         4,
         {"move 10 10", "sleep 10", "press", "sleep 10", "sleep 17", "move 30 10", "sleep 10",
          "sleep 7", "move 30 30", "sleep 10", "sleep 7", "move 50 30", "sleep 10", "sleep 1",
          "release", "sleep 10"}},
        {"a longer wait wins over a point's rest",
         {{10, 10}, {30, 10, 7}},
         17,
         20,
         2,
         {"move 10 10", "sleep 10", "press", "sleep 10", "sleep 17", "move 30 10", "sleep 10",
          "sleep 20", "release", "sleep 10"}},
        {"no point, no input", {}, 17, 17, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPointer pointer;
        EXPECT_EQ(drag(pointer, c.points, c.hold_ms, c.point_ms), c.held_at);
        // No stop is passed here, so each wait appears as a single sleep instead of short slices.
        EXPECT_THAT(pointer.ops, ElementsAreArray(c.expected));
        // Every move of the stroke is one of the sequences' own: a run that compares the
        // pointer with where its input left it must find it at the stroke's last point.
        EXPECT_EQ(pointer.moves(), static_cast<long long>(c.points.size()));
        // An empty stroke makes no move, so there is no last move to compare.
        if (!c.points.empty()) {
            ASSERT_TRUE(pointer.last_move());
            EXPECT_EQ(pointer.last_move()->x, pointer.at.x);
            EXPECT_EQ(pointer.last_move()->y, pointer.at.y);
        }
    }
}

// A plain move has the same pause and the same check before moving as a click, but touches no
// button.
TEST(MoveSequence, MovesAndPausesAndHonoursTheFailSafe) {
    RecordingPointer pointer;
    move_to(pointer, 30.8, 40.1);
    EXPECT_THAT(pointer.ops, ElementsAreArray(Ops{"move 30 40", "sleep 10"}));
    pointer.at = {1919, 1079};
    pointer.ops.clear();
    EXPECT_THROW(move_to(pointer, 30, 40), FailSafeError);
    EXPECT_TRUE(pointer.ops.empty());
}

TEST(DragSequence, AStopBetweenPointsReleasesWhereThePointerIs) {
    // Asked before each move and every STOP_LOOK_MS of a hold or a rest: the stop (a hand that
    // takes the pointer, say) once the second point is reached lets go at once.
    RecordingPointer pointer;
    int asked = 0;
    // The stop turns true as soon as the second move is made. It is noticed after that move's 10
    // ms pause and before the rest, so two points count as reached and the last two are never
    // visited.
    const int held = drag(pointer, {{10, 10}, {30, 10}, {50, 10}, {70, 10}}, 17, 17, [&] {
        ++asked;
        return pointer.at == ScreenPoint{30, 10};
    });
    EXPECT_EQ(held, 2);
    // With a stop given, the 17 ms hold is cut into 4, 4, 4, 4 and 1 so the stop can be asked in
    // between. The release keeps its usual pause here, unlike the release after an error.
    EXPECT_THAT(pointer.ops,
                ElementsAreArray(Ops{"move 10 10", "sleep 10", "press", "sleep 10", "sleep 4",
                                     "sleep 4", "sleep 4", "sleep 4", "sleep 1", "move 30 10",
                                     "sleep 10", "release", "sleep 10"}));
    // Only a lower bound, which leaves the exact number of asks free to change.
    EXPECT_GE(asked, 6);
}

// The wait at a watched point starts with the 1 ms point wait and goes on in steps of 2 ms, with
// an ask between steps. Unseen, the 24 ms rest is used up as 1 + 11 * 2 + 1. Seen at the third
// ask, it ends after 1 + 2 + 2.
TEST(DragSequence, AWatchedPointIsLeftOnceSeenOrWhenItsRestRunsOut) {
    // The second point is watched with a 24 ms rest, at a 1 ms pace; the third is not.
    const std::vector<PointerTarget> points{{10, 10}, {30, 10, 24, true}, {50, 10, 7}};
    struct Case {
        const char* name;
        int seen_at_ask;  // seen(1) says yes from this ask on; 0 never
        Ops rest;         // what follows the move to the watched point
    };
    const Case cases[] = {
        {"seen at the first ask", 1, {"sleep 10", "sleep 1"}},
        {"seen at the third ask", 3, {"sleep 10", "sleep 1", "sleep 2", "sleep 2"}},
        {"never seen: its whole rest",
         0,
         {"sleep 10", "sleep 1", "sleep 2", "sleep 2", "sleep 2", "sleep 2", "sleep 2", "sleep 2",
          "sleep 2", "sleep 2", "sleep 2", "sleep 2", "sleep 2", "sleep 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPointer pointer;
        int asks = 0;
        std::vector<std::size_t> asked_about;
        // The empty stop leaves the 17 ms hold in one piece. Watching alone is what slices the
        // rest of the second point.
        const int held = drag(pointer, points, 17, 1, {}, [&](std::size_t i) {
            asked_about.push_back(i);
            // The count advances only in cases that expect a sighting; with 0 the answer stays no.
            return c.seen_at_ask > 0 && ++asks >= c.seen_at_ask;
        });
        EXPECT_EQ(held, 3);
        Ops expected{"move 10 10", "sleep 10", "press", "sleep 10", "sleep 17", "move 30 10"};
        expected.insert(expected.end(), c.rest.begin(), c.rest.end());
        for (const char* op : {"move 50 10", "sleep 10", "sleep 7", "release", "sleep 10"}) {
            expected.push_back(op);
        }
        EXPECT_THAT(pointer.ops, ElementsAreArray(expected));
        // Only the watched point is asked about.
        EXPECT_THAT(asked_about, Each(1u));
    }
    // A stop while watching: no more asks, the release where the pointer is.
    RecordingPointer pointer;
    int asks = 0;
    // The second ask makes the stop true, but one more 2 ms step passes before it is looked at. It
    // is looked at ahead of the next sighting question, so asks stays at 2, and the third point is
    // not reached.
    const int held = drag(
        pointer, points, 17, 1, [&] { return asks >= 2; },
        [&](std::size_t) {
            ++asks;
            return false;
        });
    EXPECT_EQ(held, 2);
    EXPECT_EQ(asks, 2);
    EXPECT_THAT(pointer.ops, ElementsAreArray(Ops{"move 10 10", "sleep 10", "press", "sleep 10",
                                                  "sleep 4", "sleep 4", "sleep 4", "sleep 4",
                                                  "sleep 1", "move 30 10", "sleep 10", "sleep 1",
                                                  "sleep 2", "sleep 2", "release", "sleep 10"}));
}

// The corner is checked before the press, before each later move and before the release, not
// during the waits. A throw after the press or a move therefore still shows the full 17 ms wait.
// Only the first case ends without a release, since the button was not yet down.
TEST(DragSequence, TheCornerFailSafeStopsAStrokeAndLetsGoOfTheButton) {
    // The user throws the pointer into a corner at some moment of a stroke.
    struct Case {
        const char* thrown_after;
        Ops expected;
    };
    const Case cases[] = {
        {"move 10 10", {"move 10 10", "sleep 10"}},
        {"press", {"move 10 10", "sleep 10", "press", "sleep 10", "sleep 17", "release"}},
        {"move 30 10",
         {"move 10 10", "sleep 10", "press", "sleep 10", "sleep 17", "move 30 10", "sleep 10",
          "sleep 17", "release"}},
        {"move 50 10",
         {"move 10 10", "sleep 10", "press", "sleep 10", "sleep 17", "move 30 10", "sleep 10",
          "sleep 17", "move 50 10", "sleep 10", "sleep 17", "release"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thrown_after);
        RecordingPointer pointer;
        pointer.after_op = [&](RecordingPointer& p, const std::string& op) {
            if (op == c.thrown_after) {
                p.at = {0, 1079};
            }
        };
        EXPECT_THROW(drag(pointer, {{10, 10}, {30, 10}, {50, 10}}, 17, 17), FailSafeError);
        EXPECT_THAT(pointer.ops, ElementsAreArray(c.expected));
    }
}

TEST(DragSequence, AnyErrorWhileHeldLetsGoAndABadPointMovesNothing) {
    RecordingPointer pointer;
    // The move is logged and then fails, with the button held. The release must be the last op,
    // with no pause after it.
    pointer.after_op = [](RecordingPointer&, const std::string& op) {
        if (op == "move 30 10") {
            throw InputError("输入失败：move");
        }
    };
    EXPECT_THROW(drag(pointer, {{10, 10}, {30, 10}, {50, 10}}, 17, 17), InputError);
    EXPECT_EQ(pointer.ops.back(), "release");
    EXPECT_EQ(std::count(pointer.ops.begin(), pointer.ops.end(), "release"), 1);

    // Only the second point is off screen, at column 1920. All points are checked before the first
    // move, so a stroke never starts that could not be finished.
    RecordingPointer off_screen;
    EXPECT_THROW(drag(off_screen, {{10, 10}, {1920, 10}}, 17, 17), InputError);
    EXPECT_TRUE(off_screen.ops.empty()) << "a point off every monitor is refused first";

    // The stop is the caller's code and may throw as well. The button is down by then and has to
    // be let go before the error leaves.
    RecordingPointer throwing_stop;
    EXPECT_THROW(drag(throwing_stop, {{10, 10}, {30, 10}}, 17, 17,
                      []() -> bool { throw InputError("输入失败：stop"); }),
                 InputError);
    EXPECT_EQ(throwing_stop.ops.back(), "release");
}

// A simulated desktop only supplies primitives; the seam's own click and scroll must be the
// shared sequences, with the same defaults.
class RecordingDesktop : public Desktop {
  public:
    RecordingPointer pointer;
    // An image of the requested size is enough here, as no test in this group looks at its pixels.
    BgrImage grab(const Region& area) override { return BgrImage(area.w, area.h); }
    ScreenPoint pointer_position() override { return pointer.pointer_position(); }
    std::vector<Region> monitors() override { return pointer.monitors(); }
    void move_pointer(int x, int y) override { pointer.move_pointer(x, y); }
    void press_left() override { pointer.press_left(); }
    void release_left() override { pointer.release_left(); }
    void wheel(int notches) override { pointer.wheel(notches); }
    void sleep_ms(int ms) override { pointer.sleep_ms(ms); }
};

TEST(DesktopSeam, RunsTheSharedSequencesOnTheDesktopsPrimitives) {
    RecordingDesktop desktop;
    RecordingPointer reference;
    // The calls go through the base class, so its own click, scroll and drag are what is tested.
    Desktop& seam = desktop;

    seam.click(10.9, 20.2);
    click(reference, 10.9, 20.2);
    seam.scroll_down(3, 1500.5, 300.5, 400);
    scroll_down(reference, 3, 1500.5, 300.5, 400);
    seam.scroll_up(-2, 1500.5, 300.5, 200, 30, 40);
    scroll_up(reference, -2, 1500.5, 300.5, 200, 30, 40);
    seam.drag({{10, 10}, {30, 10}}, 17, 17);
    drag(reference, {{10, 10}, {30, 10}}, 17, 17);

    EXPECT_THAT(desktop.pointer.ops, ElementsAreArray(reference.ops));
    // The fixed total shows that the equal logs are not equally short. The click gives 7 ops; the
    // scrolls give 3 for move, pause and hover, two per notch and 1 to settle, so 10 and 8; the
    // two-point drag gives 10.
    EXPECT_EQ(desktop.pointer.ops.size(), 7u + (3 + 6 + 1) + (3 + 4 + 1) + 10);

    // The fail-safe must reach the caller through the seam as well, using the position the desktop
    // reports.
    desktop.pointer.at = {0, 1079};
    EXPECT_THROW(seam.click(100, 100), FailSafeError);
}

}  // namespace
