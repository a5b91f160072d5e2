/*
 * Sends real clicks and scrolls to an X server and checks the button and motion events that a test
 * window receives. The fixture opens the display, maps the window, parks the pointer outside it
 * and drops the events so far, so each test starts from an empty record. A test then sends input,
 * waits for a sentinel that marks the end of it, and compares event order, positions and server
 * timestamps. The last test runs without the fixture, since it needs a display that cannot be
 * reached.
 */
#include "utils/input.h"

// Before the X headers, whose macros (None, Bool, Status) clash with gtest and gmock names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "utils/desktop.h"
#include "x11_test_support.h"

namespace {

using ::testing::HasSubstr;
using xtest::Rgb;
using xtest::TestDisplay;
using xtest::TestWindow;

// Covers columns 100 to 699 and rows 100 to 499. The points clicked and scrolled by the fixture's
// tests lie inside, otherwise the window would not get their events.
constexpr Region TARGET{100, 100, 600, 400};
constexpr Rgb TARGET_COLOUR{70, 90, 110};
// Outside the window and off every monitor corner: where each test parks the pointer first.
constexpr int PARK_X = 50;
constexpr int PARK_Y = 50;

// Uses the steady clock, so a change of the system time during a test cannot distort the result.
// Fractions of a millisecond are dropped.
long elapsed_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - since)
                                 .count());
}

class InputX11Test : public ::testing::Test {
  protected:
    // An unset DISPLAY skips the test, but one that is set and cannot be opened fails it, so a
    // broken setup is not mistaken for a machine without X.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X display: set DISPLAY (test.sh starts Xvfb)";
        }
        display_.emplace();
        ASSERT_NE(display_->get(), nullptr) << "cannot open DISPLAY=" << std::getenv("DISPLAY");
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        // The XTEST extension is what lets a client inject input; without it the tests below could
        // not succeed.
        ASSERT_TRUE(XTestQueryExtension(display_->get(), &event_base, &error_base, &major, &minor));
        window_.emplace(*display_, TARGET, TARGET_COLOUR);
        ASSERT_TRUE(window_->mapped());
        // Parks first and clears second, so that events caused by the warp itself are not counted
        // as the test's input.
        display_->warp_pointer(PARK_X, PARK_Y);
        window_->clear_events();
    }

    TestDisplay& display() { return *display_; }
    TestWindow& window() { return *window_; }

    // Every event the input sent so far caused, then the button events among them.
    std::vector<XButtonEvent> settled_buttons() {
        EXPECT_TRUE(window().sentinel());
        return window().buttons();
    }

    std::optional<TestDisplay> display_;
    // Declared after the display, so it is destroyed first, while the connection it was made on is
    // still open.
    std::optional<TestWindow> window_;
};

TEST_F(InputX11Test, ClickPressesAndReleasesAtTheCutPointHeldForItsTime) {
    struct Case {
        int hold_ms;
        bool default_hold;
    };
    const Case cases[] = {{40, true}, {0, false}, {150, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "hold " << c.hold_ms);
        display().warp_pointer(PARK_X, PARK_Y);
        window().clear_events();
        // The default case leaves the argument out, and its hold_ms of 40 serves only to compute
        // the expected time below.
        if (c.default_hold) {
            click(310.9, 220.2);
        } else {
            click(310.9, 220.2, c.hold_ms);
        }
        const std::vector<XButtonEvent> buttons = settled_buttons();
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(buttons[0].type, ButtonPress);
        EXPECT_EQ(buttons[1].type, ButtonRelease);
        for (const XButtonEvent& b : buttons) {
            EXPECT_EQ(b.button, 1u);
            EXPECT_EQ(b.x_root, 310);
            EXPECT_EQ(b.y_root, 220);
        }
        // Down for the pause after the press and then the hold, at least 1 ms; the server
        // stamps whole milliseconds. The upper bound only catches a wrong unit.
        const long down_ms = static_cast<long>(buttons[1].time - buttons[0].time);
        // One millisecond is taken off because both stamps are cut to whole milliseconds. A hold
        // of 150 needs at least the pause plus 149, and a hold of 0 counts as 1 and needs at least
        // the pause.
        const long at_least = INPUT_PAUSE_MS + std::max(c.hold_ms, 1) - 1;
        EXPECT_GE(down_ms, at_least);
        EXPECT_LT(down_ms, at_least + 2000);
    }
}

// X has no wheel event: a notch is a press and release of button 5 for down or button 4 for up.
// Each notch therefore shows up as one press and one release at the scroll point.
TEST_F(InputX11Test, ScrollSendsOneWheelEventPerNotchAfterOneMoveAndHover) {
    struct Case {
        const char* name;
        bool down;
        int notches;
        int settle_ms, hover_ms, pulse_ms;
        unsigned int button;
        int events;
    };
    const Case cases[] = {
        {"down 15, default hover and pulse", true, 15, 100, DEFAULT_HOVER_MS, DEFAULT_PULSE_MS, 5,
         15},
        {"up, sign ignored", false, -3, 50, 20, 30, 4, 3},
        {"no notch", true, 0, 120, 60, 50, 0, 0},
    };
    const int x = 480;
    const int y = 330;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        display().warp_pointer(PARK_X, PARK_Y);
        window().clear_events();
        const auto start = std::chrono::steady_clock::now();
        if (c.down) {
            scroll_down(c.notches, x + 0.7, y + 0.2, c.settle_ms, c.hover_ms, c.pulse_ms);
        } else {
            scroll_up(c.notches, x + 0.7, y + 0.2, c.settle_ms, c.hover_ms, c.pulse_ms);
        }
        // Only a lower bound on wall time: the waits cannot be shorter than asked for.
        EXPECT_GE(elapsed_ms(start),
                  INPUT_PAUSE_MS + c.hover_ms + c.events * c.pulse_ms + c.settle_ms);

        // Events before the sentinel's own motion.
        ASSERT_TRUE(window().sentinel());
        std::vector<XEvent> events = window().events();
        // Drops the sentinel's motion, the last event, which would otherwise look like a move
        // after the notches. The check above makes sure there is one to drop.
        events.pop_back();

        std::vector<XButtonEvent> presses;
        int releases = 0;
        std::optional<XMotionEvent> arrival;
        for (const XEvent& e : events) {
            if (e.type == MotionNotify) {
                EXPECT_TRUE(presses.empty()) << "the pointer moved between notches";
                // Later motions overwrite earlier ones, so this ends as the last motion before the
                // notches, the one the hover is timed from.
                arrival = e.xmotion;
            } else if (e.type == ButtonPress || e.type == ButtonRelease) {
                EXPECT_EQ(e.xbutton.button, c.button);
                EXPECT_EQ(e.xbutton.x_root, x);
                EXPECT_EQ(e.xbutton.y_root, y);
                if (e.type == ButtonPress) {
                    presses.push_back(e.xbutton);
                } else {
                    ++releases;
                }
            }
        }
        ASSERT_TRUE(arrival.has_value()) << "no move to the scroll point";
        EXPECT_EQ(arrival->x_root, x);
        EXPECT_EQ(arrival->y_root, y);
        ASSERT_EQ(static_cast<int>(presses.size()), c.events);
        EXPECT_EQ(releases, c.events);
        if (!presses.empty()) {
            EXPECT_GE(static_cast<long>(presses[0].time - arrival->time),
                      INPUT_PAUSE_MS + c.hover_ms - 1);
        }
        // Compares neighbouring presses, so the pulse wait must lie between notches and cannot be
        // made up by one long wait at the end. The tolerance of 1 ms is again for
        // whole-millisecond stamps.
        for (std::size_t i = 1; i < presses.size(); ++i) {
            EXPECT_GE(static_cast<long>(presses[i].time - presses[i - 1].time), c.pulse_ms - 1)
                << "notch " << i;
        }
    }
}

TEST_F(InputX11Test, PointerInAMonitorCornerStopsClicksAndScrollsBeforeTheyAct) {
    // The corners come from the server's real layout, so the test fits whatever screens are
    // present.
    const std::vector<Region> monitors = display().monitors();
    int checked = 0;
    for (const Region& m : monitors) {
        const std::pair<int, int> corners[] = {
            {m.x, m.y}, {m.x + m.w - 1, m.y}, {m.x, m.y + m.h - 1}, {m.x + m.w - 1, m.y + m.h - 1}};
        for (const auto& [cx, cy] : corners) {
            SCOPED_TRACE(::testing::Message() << "corner (" << cx << ", " << cy << ")");
            display().warp_pointer(cx, cy);
            window().clear_events();
            try {
                click(400, 300);
                ADD_FAILURE() << "the click went ahead";
            } catch (const FailSafeError& e) {
                EXPECT_THAT(e.what(), HasSubstr("屏幕角落"));
            }
            EXPECT_THROW(scroll_down(3, 400, 300, 0, 0, 0), FailSafeError);
            // The pointer must still be where it was put: a refusal after the move would already
            // have taken it away from the user.
            EXPECT_EQ(display().pointer(), std::pair(cx, cy)) << "the pointer was moved";
            EXPECT_TRUE(settled_buttons().empty());
            ++checked;
        }
    }
    // Guards against a loop that passes because it skipped corners.
    EXPECT_EQ(checked, 4 * static_cast<int>(monitors.size()));

    // Next to a corner is not in it.
    const Region& first = monitors.front();
    display().warp_pointer(first.x + 1, first.y);
    window().clear_events();
    click(400, 300, 1);
    EXPECT_EQ(settled_buttons().size(), 2u);
}

TEST_F(InputX11Test, LeftHandedButtonMappingStillGivesALeftClick) {
    Display* dpy = display().get();
    unsigned char map[256] = {};
    const int count = XGetPointerMapping(dpy, map, sizeof map);
    // The swap needs the third entry, and the scroll below needs button 5 to exist.
    ASSERT_GE(count, 5);
    std::vector<unsigned char> original(map, map + count);
    std::vector<unsigned char> swapped = original;
    // The index is the physical button minus one. A map of 1 2 3 4 5 becomes 3 2 1 4 5, so a press
    // of physical button 1 would arrive as button 3.
    std::swap(swapped[0], swapped[2]);
    // The mapping belongs to the server and would outlive the test. A destructor puts it back on
    // every way out, including a failed assertion or the skip below. It refers to the saved map,
    // which is declared earlier and so outlives it.
    struct Restore {
        Display* dpy;
        std::vector<unsigned char>& map;
        ~Restore() {
            XSetPointerMapping(dpy, map.data(), static_cast<int>(map.size()));
            XSync(dpy, False);
        }
    } restore{dpy, original};
    if (XSetPointerMapping(dpy, swapped.data(), count) != MappingSuccess) {
        GTEST_SKIP() << "the server refused a new pointer mapping";
    }
    // Waits until the server has handled the new mapping, since the click may travel over another
    // connection and could otherwise overtake it.
    XSync(dpy, False);

    click(300, 250, 5);
    scroll_down(1, 300, 250, 0, 0, 0);
    const std::vector<XButtonEvent> buttons = settled_buttons();
    // A press and a release for the click, then the same for the single notch. Entry 2 is the
    // press of that notch, whose button the swap does not touch.
    ASSERT_EQ(buttons.size(), 4u);
    EXPECT_EQ(buttons[0].button, 1u);
    EXPECT_EQ(buttons[1].button, 1u);
    EXPECT_EQ(buttons[2].button, 5u);
}

TEST_F(InputX11Test, SystemDesktopCapturesAndClicksOnTheThreadThatMadeIt) {
    const DesktopFactory factory = system_desktop_factory();
    std::optional<BgrImage> image;
    std::exception_ptr error;
    // The desktop is created, used and destroyed on this thread. An exception leaving a thread
    // function would end the whole program, so it is stored and examined after the join.
    std::thread worker([&] {
        try {
            std::unique_ptr<Desktop> desktop = factory();
            image = desktop->grab({TARGET.x + 10, TARGET.y + 10, 40, 30});
            desktop->click(TARGET.x + 200.5, TARGET.y + 100.5);
            desktop->scroll_down(2, TARGET.x + 300, TARGET.y + 200, 0, 0, 0);
        } catch (...) {
            error = std::current_exception();
        }
    });
    worker.join();
    ASSERT_FALSE(error) << "the desktop failed on its own thread";
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 40);
    ASSERT_EQ(image->height, 30);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const std::uint8_t* p = image->pixel(x, y);
            // Pixels are stored as blue, green, red, so the bytes are read in reverse. The grabbed
            // area starts 10 pixels inside the window and shows nothing but its colour.
            ASSERT_EQ((Rgb{p[2], p[1], p[0]}), TARGET_COLOUR) << "(" << x << ", " << y << ")";
        }
    }
    const std::vector<XButtonEvent> buttons = settled_buttons();
    // Two events for the click and two for each of the two notches. Entry 2 is the press of the
    // first notch and entry 5 the release of the second.
    ASSERT_EQ(buttons.size(), 6u);
    EXPECT_EQ(buttons[0].button, 1u);
    EXPECT_EQ(buttons[0].x_root, TARGET.x + 200);
    EXPECT_EQ(buttons[0].y_root, TARGET.y + 100);
    EXPECT_EQ(buttons[2].button, 5u);
    EXPECT_EQ(buttons[5].x_root, TARGET.x + 300);
}

TEST(InputX11NoDisplay, InputAndTheSystemDesktopFailWithReadableErrors) {
    // A null pointer stands for an unset variable, the other value for a display that cannot be
    // connected to. Both must end in the same readable message.
    for (const char* display : {static_cast<const char*>(nullptr), ":999"}) {
        SCOPED_TRACE(display != nullptr ? display : "DISPLAY unset");
        xtest::ScopedEnv env("DISPLAY", display);
        std::string click_error;
        bool desktop_failed = false;
        // A fresh thread: each thread opens its own pointer connection.
        std::thread([&] {
            try {
                click(10, 10);
            } catch (const FailSafeError&) {
                click_error = "the fail-safe";
            } catch (const InputError& e) {
                click_error = e.what();
            }
            try {
                // Constructing the desktop must already fail. Either error type is accepted, as
                // capture and input both need the display.
                SystemDesktop desktop;
            } catch (const CaptureError&) {
                desktop_failed = true;
            } catch (const InputError&) {
                desktop_failed = true;
            }
        }).join();
        EXPECT_THAT(click_error, HasSubstr("无法连接到 X 显示服务器"));
        EXPECT_TRUE(desktop_failed);
    }
}

}  // namespace
