/*
 * Checks screen capture against a real X server: windows of known colours are put up, captured,
 * and compared pixel by pixel with a function that gives the expected colour at each point. The
 * fixture tests use the display named by DISPLAY and are skipped when it is unset; the capture
 * comparisons among them are repeated for both transports. The last two tests change DISPLAY for a
 * scope instead, one to a server that cannot be reached and one to servers started for the test.
 * The order matters there: the environment has to be set before the capturer is constructed.
 */
#include "utils/screenshot.h"

// Before the X headers, whose macros (None, Bool, Status) clash with gtest and gmock names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "utils/x11_connection.h"
#include "x11_test_support.h"

namespace {

using xtest::Rgb;
using xtest::TestDisplay;
using xtest::TestWindow;

const Rgb BLACK{0, 0, 0};

// Image bytes lie blue first, so they are read back to front to give the red, green, blue order
// that the expected colours use.
Rgb at(const BgrImage& image, int x, int y) {
    const std::uint8_t* p = image.pixel(x, y);
    return {p[2], p[1], p[0]};
}

// Compares every pixel of image with expected(x, y); reports the first few differences only.
::testing::AssertionResult matches(const BgrImage& image, int w, int h,
                                   const std::function<Rgb(int, int)>& expected) {
    // The size is settled first because the loop below indexes pixels without a bounds check. Rows
    // must follow each other without padding: 120×80 has to be exactly 28800 bytes. The cast comes
    // first so that the product is computed in size_t.
    if (image.width != w || image.height != h ||
        image.data.size() != static_cast<std::size_t>(w) * h * 3) {
        return ::testing::AssertionFailure()
               << "image is " << image.width << "×" << image.height << " with " << image.data.size()
               << " bytes, expected " << w << "×" << h;
    }
    int wrong = 0;
    auto failure = ::testing::AssertionFailure();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgb got = at(image, x, y);
            const Rgb want = expected(x, y);
            if (got != want) {
                // Only five differences are spelled out, but the count goes on, so the total in
                // the message is the true one.
                if (wrong < 5) {
                    failure << "(" << x << ", " << y << ") is " << got << ", expected " << want
                            << "; ";
                }
                ++wrong;
            }
        }
    }
    if (wrong > 0) {
        return failure << wrong << " pixels differ";
    }
    return ::testing::AssertionSuccess();
}

const char* name(CaptureTransport t) {
    return t == CaptureTransport::shared_memory ? "shared memory" : "plain";
}

constexpr CaptureTransport TRANSPORTS[] = {CaptureTransport::shared_memory,
                                           CaptureTransport::plain};

class ScreenshotX11Test : public ::testing::Test {
  protected:
    // Both a skip and a fatal failure here keep gtest from running the test body, so a body never
    // meets an empty display_.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X display: set DISPLAY (test.sh starts Xvfb)";
        }
        display_.emplace();
        ASSERT_NE(display_->get(), nullptr) << "cannot open DISPLAY=" << std::getenv("DISPLAY");
    }

    TestDisplay& display() { return *display_; }

    // Optional so that the connection is opened in SetUp, after the DISPLAY check. It stays empty
    // in a skipped test, and display() does not check for that.
    std::optional<TestDisplay> display_;
};

// A window of four colours with a one-pixel frame of its own, so that an image shifted or cut
// by a single pixel, flipped or with its channels swapped cannot match.
struct PatternWindow {
    // x differs from y and w from h, so swapped axes would show up as a mismatch.
    static constexpr Region AREA{137, 89, 120, 80};
    static constexpr Rgb BACK{200, 30, 40};
    static constexpr Rgb TOP_RIGHT{20, 180, 60};
    static constexpr Rgb BOTTOM_LEFT{10, 40, 220};
    static constexpr Rgb FRAME{250, 240, 5};

    // Order matters: the two quarters are filled first and the frame lines last, over them.
    // colour() has to mirror this, so change both together.
    explicit PatternWindow(TestDisplay& display) : window(display, AREA, BACK) {
        window.fill({60, 0, 60, 40}, TOP_RIGHT);
        window.fill({0, 40, 60, 40}, BOTTOM_LEFT);
        window.fill({0, 0, 120, 1}, FRAME);
        window.fill({119, 0, 1, 80}, FRAME);
    }

    // The colour at a point of the window.
    static Rgb colour(int x, int y) {
        // Tested first because the frame was drawn last. It covers the top row and the right
        // column only: (60, 0) and (119, 60) are FRAME, while (90, 60) falls through to BACK and
        // (30, 60) is BOTTOM_LEFT.
        if (y == 0 || x == AREA.w - 1) {
            return FRAME;
        }
        if (x >= 60 && y < 40) {
            return TOP_RIGHT;
        }
        if (x < 60 && y >= 40) {
            return BOTTOM_LEFT;
        }
        return BACK;
    }

    TestWindow window;
};

TEST_F(ScreenshotX11Test, CapturesAWindowPixelExactAtItsPlaceWithoutThePointer) {
    PatternWindow pattern(display());
    ASSERT_TRUE(pattern.window.mapped());
    const Region a = PatternWindow::AREA;
    // The pointer rests over the window; it must not show in the capture.
    display().warp_pointer(a.x + 30, a.y + 20);

    for (CaptureTransport t : TRANSPORTS) {
        SCOPED_TRACE(name(t));
        ScreenCapturer capturer(t);
        // Each argument is cut towards zero: this is the window's own rectangle.
        const BgrImage exact = capturer.grab(a.x + 0.9, a.y + 0.2, a.w + 0.6, a.h + 0.99);
        // 137.9 becomes 137 and 120.6 becomes 120; rounding to nearest would give 138 and 121 and
        // fail here.
        EXPECT_TRUE(matches(exact, a.w, a.h, PatternWindow::colour));

        // With a margin the window sits 4 pixels in; the desktop behind it differs from it.
        const BgrImage framed = capturer.grab_region({a.x - 4, a.y - 4, a.w + 8, a.h + 8});
        // Fatal, since the loops read up to column 123 and row 83 of this 128×88 image directly.
        ASSERT_EQ(framed.width, a.w + 8);
        ASSERT_EQ(framed.height, a.h + 8);
        for (int y = 0; y < a.h; ++y) {
            for (int x = 0; x < a.w; ++x) {
                ASSERT_EQ(at(framed, x + 4, y + 4), PatternWindow::colour(x, y))
                    << "at (" << x << ", " << y << ") of the window";
            }
        }
        // Window columns 0 to 119 are image columns 4 to 123, so columns 3 and 124 and row 3 are
        // the desktop just outside. A frame colour there would mean the capture is shifted by one.
        EXPECT_NE(at(framed, 3, 10), PatternWindow::FRAME);
        EXPECT_NE(at(framed, a.w + 4, 10), PatternWindow::FRAME);
        EXPECT_NE(at(framed, 10, 3), PatternWindow::FRAME);
        // The requested transport must still be in use after the captures; a silent fallback would
        // have tested the plain path twice.
        EXPECT_EQ(capturer.transport(), t);
    }
}

TEST_F(ScreenshotX11Test, ImagesOwnTheirPixelsAcrossSizesAndOutliveTheCapturer) {
    PatternWindow pattern(display());
    ASSERT_TRUE(pattern.window.mapped());
    const Region a = PatternWindow::AREA;
    // Window rectangles, small and large in turn, so that a reused buffer is shrunk and grown.
    const Region parts[] = {
        {0, 0, 120, 80}, {55, 35, 10, 10}, {0, 0, 120, 80}, {1, 1, 119, 79}, {60, 0, 60, 40},
    };
    for (CaptureTransport t : TRANSPORTS) {
        SCOPED_TRACE(name(t));
        // Declared outside the inner block, so the images are still there when the capturer has
        // been destroyed.
        std::vector<BgrImage> images;
        {
            ScreenCapturer capturer(t);
            for (const Region& p : parts) {
                images.push_back(capturer.grab(a.x + p.x, a.y + p.y, p.w, p.h));
            }
        }
        // Comparison waits until every capture is done: an image that shared a buffer with a later
        // one, or with the dead capturer, would no longer match. The 10×10 part at (55, 35) spans
        // the point where the four colours meet, so its pixel (5, 4) is window point (60, 39),
        // TOP_RIGHT.
        for (std::size_t i = 0; i < images.size(); ++i) {
            SCOPED_TRACE(i);
            const Region p = parts[i];
            EXPECT_TRUE(matches(images[i], p.w, p.h, [&](int x, int y) {
                return PatternWindow::colour(p.x + x, p.y + y);
            }));
        }
    }
}

TEST_F(ScreenshotX11Test, PartsOffTheScreenComeBackBlack) {
    const int sw = display().width();
    const int sh = display().height();
    const Rgb top_left_colour{90, 200, 250};
    const Rgb bottom_right_colour{240, 120, 30};
    TestWindow top_left(display(), {0, 0, 50, 40}, top_left_colour);
    TestWindow bottom_right(display(), {sw - 50, sh - 40, 50, 40}, bottom_right_colour);
    ASSERT_TRUE(top_left.mapped());
    ASSERT_TRUE(bottom_right.mapped());
    // Keep the pointer in neither window, out of the way of the expected colours.
    display().warp_pointer(sw / 2, sh / 2);

    // The expected function takes image coordinates, not screen ones.
    struct Case {
        const char* name;
        Region r;
        std::function<Rgb(int, int)> expected;
    };
    // A capture starting at (-20, -10) has screen point (0, 0) at image pixel (20, 10), hence
    // black for x < 20 or y < 10. One starting at sw - 30 has 30 columns on the screen, so black
    // begins at x = 30. The last case ends at -30 + 30 = 0, an exclusive edge, so it shares no
    // column with the screen.
    const Case cases[] = {
        {"over the top-left corner",
         {-20, -10, 60, 40},
         [&](int x, int y) { return x < 20 || y < 10 ? BLACK : top_left_colour; }},
        {"over the bottom-right corner",
         {sw - 30, sh - 20, 60, 50},
         [&](int x, int y) { return x >= 30 || y >= 20 ? BLACK : bottom_right_colour; }},
        {"right of the screen", {sw + 10, 0, 30, 30}, [](int, int) { return BLACK; }},
        {"above and left of the screen", {-100, -100, 50, 50}, [](int, int) { return BLACK; }},
        {"touching the screen from the left", {-30, 0, 30, 20}, [](int, int) { return BLACK; }},
    };
    for (CaptureTransport t : TRANSPORTS) {
        ScreenCapturer capturer(t);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name(t)) + ", " + c.name);
            EXPECT_TRUE(matches(capturer.grab_region(c.r), c.r.w, c.r.h, c.expected));
        }
        // The capturer keeps working after captures that left the screen.
        EXPECT_TRUE(matches(capturer.grab(0, 0, 50, 40), 50, 40,
                            [&](int, int) { return top_left_colour; }));
    }
}

TEST_F(ScreenshotX11Test, SizesWithoutPixelsAndValuesThatAreNoNumbers) {
    ScreenCapturer capturer;
    // A size of zero or less is answered with an empty image, not an exception.
    EXPECT_TRUE(capturer.grab(10, 10, 0, 50).empty());
    EXPECT_TRUE(capturer.grab(10, 10, 50, -3).empty());
    EXPECT_TRUE(capturer.grab(10, 10, 0.7, 50).empty()) << "0.7 is cut to 0";

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Converting NaN or infinity to an integer is undefined in C++, so such values have to be
    // turned down before the cut. A finite but huge width throws as well, and the same capturer
    // must still work afterwards.
    EXPECT_THROW(capturer.grab(nan, 0, 10, 10), CaptureError);
    EXPECT_THROW(capturer.grab(0, 0, inf, 10), CaptureError);
    EXPECT_THROW(capturer.grab(0, 0, 100000, 10), CaptureError);
    EXPECT_EQ(capturer.grab(0, 0, 10, 10).width, 10);
}

TEST_F(ScreenshotX11Test, ProtocolErrorsOnItsConnectionsBecomeValues) {
    x11::Connection conn;
    ASSERT_TRUE(conn);
    // Asking about a window that does not exist: Xlib's default handler would end the process.
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    XGetGeometry(conn.get(), static_cast<Drawable>(0x1), &root, &x, &y, &w, &h, &border, &depth);
    // XGetGeometry waits for the server's answer, so the error has already arrived when it is
    // taken here.
    const x11::ServerError error = conn.take_error();
    EXPECT_EQ(error.code, BadDrawable);
    EXPECT_THAT(conn.describe(error), ::testing::HasSubstr("BadDrawable"));
    EXPECT_FALSE(conn.sync()) << "an error is reported once";
    ScreenCapturer capturer;
    EXPECT_EQ(capturer.grab(0, 0, 4, 4).width, 4);
}

// A plain TEST without the fixture, so it also runs where DISPLAY is unset.
TEST(ScreenshotX11NoDisplay, ConstructionFailsWithAReadableError) {
    // The cast gives both list elements the type const char*; a bare nullptr next to a string
    // literal would not compile. Null stands for an unset variable.
    for (const char* display : {static_cast<const char*>(nullptr), ":999"}) {
        SCOPED_TRACE(display != nullptr ? display : "DISPLAY unset");
        xtest::ScopedEnv env("DISPLAY", display);
        try {
            ScreenCapturer capturer;
            ADD_FAILURE() << "a capturer without a display";
        } catch (const CaptureError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr("无法连接到 X 显示服务器"));
            EXPECT_THAT(e.what(), ::testing::HasSubstr(display != nullptr ? display : "未设置"));
        }
    }
}

// Servers set up unlike the test display: one without MIT-SHM, where shared memory is not to
// be had, and one of 16-bit depth, whose pixels are not B, G, R bytes.
TEST(ScreenshotX11PrivateServer, FallsBackWithoutSharedMemoryAndReadsOtherDepths) {
    if (!xtest::have_xvfb()) {
        GTEST_SKIP() << "needs Xvfb to start servers of its own";
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;
        CaptureTransport expected;
    };
    const Case cases[] = {
        {"no MIT-SHM",
         {"-extension", "MIT-SHM", "-screen", "0", "320x240x24"},
         CaptureTransport::plain},
        {"16-bit depth", {"-screen", "0", "320x240x16"}, CaptureTransport::shared_memory},
    };
    // Colours at full and zero strength, which every depth shows exactly.
    const Rgb colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {255, 0, 255}};
    // Locals are destroyed in reverse order, so the capturer and the windows go before the
    // display, and that before the environment and the server object. Keep the declarations in
    // this order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xtest::PrivateServer server(c.args);
        ASSERT_FALSE(server.name().empty()) << "the private Xvfb did not start";
        xtest::ScopedEnv env("DISPLAY", server.name().c_str());
        TestDisplay display;
        ASSERT_NE(display.get(), nullptr);
        std::vector<std::unique_ptr<TestWindow>> windows;
        // Five windows 20 wide stand side by side from x = 10 to 109, exactly the strip captured
        // below, so image column 45 belongs to colours[45 / 20], the third.
        for (int i = 0; i < 5; ++i) {
            windows.push_back(
                std::make_unique<TestWindow>(display, Region{10 + 20 * i, 30, 20, 10}, colours[i]));
            ASSERT_TRUE(windows.back()->mapped());
        }
        // Shared memory is requested on both servers. Without the extension the capturer must end
        // up on plain and still deliver the right pixels; at 16-bit depth it must keep shared
        // memory and convert.
        ScreenCapturer capturer(CaptureTransport::shared_memory);
        EXPECT_TRUE(matches(capturer.grab(10, 30, 100, 10), 100, 10,
                            [&](int x, int) { return colours[x / 20]; }));
        EXPECT_EQ(capturer.transport(), c.expected);
    }
}

}  // namespace
