#include "utils/hotkey.h"

#include "test_support.h"

// Before the X headers, whose macros (None, Bool, Status) clash with gtest names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How long any wait below may take before it gives up; reaching it means the awaited thing
// never happened, it is not a measure of speed.
constexpr std::chrono::seconds kWaitBound{5};

class CallCounter {
  public:
    std::function<void()> callback() {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
            changed_.notify_all();
        };
    }

    // Waits until at least n calls have arrived (or the bound passes); returns the count then.
    int wait_for(int n) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kWaitBound, [&] { return count_ >= n; });
        return count_;
    }

    int count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

// Plays the focused application: a mapped window holding the input focus, which records the
// keys it receives, and the XTest keyboard that types at it.
class FocusedWindow {
  public:
    FocusedWindow() : display_(XOpenDisplay(nullptr)) {}
    ~FocusedWindow() {
        if (display_ == nullptr) {
            return;
        }
        if (window_ != 0) {
            XDestroyWindow(display_, window_);
        }
        XCloseDisplay(display_);
    }
    FocusedWindow(const FocusedWindow&) = delete;
    FocusedWindow& operator=(const FocusedWindow&) = delete;

    Display* display() const { return display_; }

    bool has_xtest() {
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        return XTestQueryExtension(display_, &event_base, &error_base, &major, &minor);
    }

    bool map_and_focus() {
        Window root = DefaultRootWindow(display_);
        window_ = XCreateSimpleWindow(display_, root, 0, 0, 200, 200, 0, 0, 0);
        XSelectInput(display_, window_,
                     KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask);
        XMapRaised(display_, window_);
        if (!wait_for_event([](const XEvent& e) { return e.type == MapNotify; })) {
            return false;
        }
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        return wait_for_event([](const XEvent& e) { return e.type == FocusIn; });
    }

    KeyCode keycode(KeySym sym) { return XKeysymToKeycode(display_, sym); }

    // Keys are queued and go out together with send().
    void press(KeyCode code) { XTestFakeKeyEvent(display_, code, True, CurrentTime); }
    void release(KeyCode code) { XTestFakeKeyEvent(display_, code, False, CurrentTime); }
    void tap(KeyCode code) {
        press(code);
        release(code);
    }
    void send() { XSync(display_, False); }

    // True once the window has received a key event of this type and key code; events before
    // it are consumed.
    bool received(int type, KeyCode code) {
        return wait_for_event([&](const XEvent& e) {
            return e.type == type && e.xkey.window == window_ && e.xkey.keycode == code;
        });
    }

  private:
    bool wait_for_event(const std::function<bool(const XEvent&)>& wanted) {
        const auto deadline = Clock::now() + kWaitBound;
        for (;;) {
            while (XPending(display_) > 0) {
                XEvent event;
                XNextEvent(display_, &event);
                if (wanted(event)) {
                    return true;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return false;
            }
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    Display* display_;
    Window window_ = 0;
};

class HotkeyX11Test : public ::testing::Test {
  protected:
    // An X server resets when its last client leaves and refuses connections meanwhile, as
    // just after the previous test process ended. One connection held for the whole suite,
    // opened once the server accepts again, keeps the server up between the tests.
    static void SetUpTestSuite() {
        if (std::getenv("DISPLAY") == nullptr) {
            return;
        }
        const auto deadline = Clock::now() + kWaitBound;
        while ((keep_alive_ = XOpenDisplay(nullptr)) == nullptr && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    static void TearDownTestSuite() {
        if (keep_alive_ != nullptr) {
            XCloseDisplay(keep_alive_);
            keep_alive_ = nullptr;
        }
    }

    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X display: set DISPLAY (test.sh starts Xvfb)";
        }
        ASSERT_NE(keep_alive_, nullptr) << "cannot open DISPLAY=" << std::getenv("DISPLAY");
        window_.emplace();
        ASSERT_NE(window_->display(), nullptr) << "cannot open DISPLAY=" << std::getenv("DISPLAY");
        ASSERT_TRUE(window_->has_xtest());
        ASSERT_TRUE(window_->map_and_focus());
        esc_ = window_->keycode(XK_Escape);
        ASSERT_NE(esc_, 0);
    }

    FocusedWindow& window() { return *window_; }

    static inline Display* keep_alive_ = nullptr;
    std::optional<FocusedWindow> window_;
    KeyCode esc_ = 0;
};

// Exact counts are checked after stop(), which joins the hook's thread, so no call can come
// later. The keys of one send() reach the hook as a burst: a hook calling back for keys it should
// ignore runs ahead of the count awaited and leaves a surplus.

TEST_F(HotkeyX11Test, EscapeCallsBackAndStillReachesTheFocusedWindow) {
    CallCounter calls;
    GlobalKeyHook hook(calls.callback());
    ASSERT_TRUE(hook.start());
    EXPECT_TRUE(hook.running());

    window().tap(esc_);
    window().send();

    EXPECT_EQ(calls.wait_for(1), 1);
    EXPECT_TRUE(window().received(KeyPress, esc_)) << "Esc was swallowed by the hook";
    EXPECT_TRUE(window().received(KeyRelease, esc_));
    hook.stop();
    EXPECT_EQ(calls.count(), 1) << "the release must not call back";
    EXPECT_FALSE(hook.running());
}

TEST_F(HotkeyX11Test, OtherKeysDoNotCallBack) {
    CallCounter calls;
    GlobalKeyHook hook(calls.callback());
    ASSERT_TRUE(hook.start());
    const KeyCode a = window().keycode(XK_a);
    const KeyCode f1 = window().keycode(XK_F1);
    const KeyCode space = window().keycode(XK_space);
    ASSERT_NE(a, 0);
    ASSERT_NE(f1, 0);
    ASSERT_NE(space, 0);

    window().tap(a);
    window().tap(f1);
    window().tap(space);
    window().tap(esc_);
    window().send();

    EXPECT_TRUE(window().received(KeyPress, a));
    EXPECT_TRUE(window().received(KeyPress, esc_));
    EXPECT_GE(calls.wait_for(1), 1);
    hook.stop();
    EXPECT_EQ(calls.count(), 1);
}

TEST_F(HotkeyX11Test, HeldEscapeCallsBackOncePerPress) {
    CallCounter calls;
    GlobalKeyHook hook(calls.callback());
    ASSERT_TRUE(hook.start());

    // A press of a key that is already down is what a held key's repeat looks like.
    window().press(esc_);
    window().press(esc_);
    window().press(esc_);
    window().release(esc_);
    window().tap(esc_);
    window().send();

    EXPECT_TRUE(window().received(KeyRelease, esc_));
    EXPECT_TRUE(window().received(KeyRelease, esc_));
    EXPECT_GE(calls.wait_for(2), 2);
    hook.stop();
    EXPECT_EQ(calls.count(), 2);
}

TEST_F(HotkeyX11Test, StopEndsCallbacksAndStartArmsAgain) {
    CallCounter calls;
    GlobalKeyHook hook(calls.callback());
    ASSERT_TRUE(hook.start());
    window().tap(esc_);
    window().send();
    ASSERT_EQ(calls.wait_for(1), 1);
    hook.stop();
    EXPECT_FALSE(hook.running());
    hook.stop();  // a second stop is harmless

    window().tap(esc_);
    window().send();
    ASSERT_TRUE(window().received(KeyPress, esc_));

    ASSERT_TRUE(hook.start());
    EXPECT_TRUE(hook.running());
    window().tap(esc_);
    window().send();
    EXPECT_GE(calls.wait_for(2), 2);
    hook.stop();
    // A thread left over from the first run would have counted the Esc typed while stopped,
    // and the last one twice.
    EXPECT_EQ(calls.count(), 2);
}

TEST_F(HotkeyX11Test, DestructionStopsTheHook) {
    CallCounter old_calls;
    {
        GlobalKeyHook hook(old_calls.callback());
        ASSERT_TRUE(hook.start());
    }
    window().tap(esc_);
    window().send();

    CallCounter calls;
    GlobalKeyHook hook(calls.callback());
    ASSERT_TRUE(hook.start());
    window().tap(esc_);
    window().send();
    EXPECT_EQ(calls.wait_for(1), 1);
    hook.stop();
    EXPECT_EQ(old_calls.count(), 0);
}

TEST_F(HotkeyX11Test, StopFromTheCallbackDisarmsAndStartRearms) {
    CallCounter calls;
    GlobalKeyHook* self = nullptr;
    std::function<void()> count = calls.callback();
    GlobalKeyHook hook([&] {
        self->stop();
        count();
    });
    self = &hook;
    ASSERT_TRUE(hook.start());

    for (int i = 0; i < 4; ++i) {
        window().tap(esc_);
    }
    window().send();
    ASSERT_EQ(calls.wait_for(1), 1);
    EXPECT_FALSE(hook.running());
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(window().received(KeyRelease, esc_));
    }

    ASSERT_TRUE(hook.start());
    window().tap(esc_);
    window().send();
    EXPECT_GE(calls.wait_for(2), 2);
    hook.stop();
    EXPECT_EQ(calls.count(), 2) << "no call may follow a stop made by the callback";
}

TEST_F(HotkeyX11Test, FollowsEscapeMovedToAnotherKey) {
    Display* dpy = window().display();
    int min_code = 0, max_code = 0;
    XDisplayKeycodes(dpy, &min_code, &max_code);
    int per_code = 0;
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1,
                                      &per_code);
    ASSERT_NE(map, nullptr);
    const auto row = [&](int code) { return map + (code - min_code) * per_code; };
    std::vector<KeySym> escape(row(esc_), row(esc_) + per_code);
    KeyCode spare = 0;
    for (int code = max_code; code >= min_code && spare == 0; --code) {
        if (std::all_of(row(code), row(code) + per_code, [](KeySym s) { return s == NoSymbol; })) {
            spare = static_cast<KeyCode>(code);
        }
    }
    XFree(map);
    if (spare == 0) {
        GTEST_SKIP() << "the keyboard mapping has no unused key code";
    }

    CallCounter calls;
    GlobalKeyHook hook(calls.callback());
    ASSERT_TRUE(hook.start());
    window().tap(esc_);
    window().send();
    ASSERT_EQ(calls.wait_for(1), 1);

    // Move Escape from its key to the spare one; the display is shared, so put it back after.
    std::vector<KeySym> empty(per_code, NoSymbol);
    struct Restore {
        Display* dpy;
        KeyCode esc, spare;
        std::vector<KeySym>& escape;
        std::vector<KeySym>& empty;
        ~Restore() {
            const int per = static_cast<int>(empty.size());
            XChangeKeyboardMapping(dpy, spare, per, empty.data(), 1);
            XChangeKeyboardMapping(dpy, esc, per, escape.data(), 1);
            XSync(dpy, False);
        }
    } restore{dpy, esc_, spare, escape, empty};
    XChangeKeyboardMapping(dpy, esc_, per_code, empty.data(), 1);
    XChangeKeyboardMapping(dpy, spare, per_code, escape.data(), 1);

    window().tap(esc_);  // no longer Escape
    window().tap(spare);
    window().tap(spare);
    window().send();
    EXPECT_TRUE(window().received(KeyPress, spare));
    EXPECT_GE(calls.wait_for(3), 3);
    hook.stop();
    EXPECT_EQ(calls.count(), 3);
}

TEST(HotkeyX11NoDisplay, StartFailsAndLeavesNothingRunning) {
    for (const char* display : {static_cast<const char*>(nullptr), ":999"}) {
        SCOPED_TRACE(display != nullptr ? display : "DISPLAY unset");
        ScopedEnv env("DISPLAY", display);
        CallCounter calls;
        GlobalKeyHook hook(calls.callback());
        EXPECT_FALSE(hook.start());
        EXPECT_FALSE(hook.running());
        hook.stop();
        EXPECT_FALSE(hook.running());
    }
}

}  // namespace
