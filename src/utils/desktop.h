#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "utils/bgr_image.h"
#include "utils/input.h"
#include "utils/region.h"
#include "utils/screenshot.h"

// The seam between a painting run and the screen: everything a run does to the desktop goes
// through one of these. An implementation supplies captures and the pointer primitives; the
// click and scroll sequences are the shared ones of utils/input.h and cannot be replaced, so a
// simulated desktop sees exactly the moves, presses, notches and waits the system desktop
// would make, each wait through its own sleep_ms.
class Desktop : public PointerDevice {
  public:
    // The area of the screen as a capture; throws CaptureError when that fails.
    virtual BgrImage grab(const Region& area) = 0;

    void click(double x, double y, int hold_ms = DEFAULT_HOLD_MS) { ::click(*this, x, y, hold_ms); }
    void move_to(double x, double y) { ::move_to(*this, x, y); }
    int drag(const std::vector<PointerTarget>& points, int hold_ms, int point_ms,
             const std::function<bool()>& stop = {},
             const std::function<bool(std::size_t)>& seen = {}) {
        return ::drag(*this, points, hold_ms, point_ms, stop, seen);
    }
    int scroll_down(int notches, double over_x, double over_y, int settle_ms,
                    int hover_ms = DEFAULT_HOVER_MS, int pulse_ms = DEFAULT_PULSE_MS,
                    const std::function<bool()>& stop = {}) {
        return ::scroll_down(*this, notches, over_x, over_y, settle_ms, hover_ms, pulse_ms, stop);
    }
    int scroll_up(int notches, double over_x, double over_y, int settle_ms,
                  int hover_ms = DEFAULT_HOVER_MS, int pulse_ms = DEFAULT_PULSE_MS,
                  const std::function<bool()>& stop = {}) {
        return ::scroll_up(*this, notches, over_x, over_y, settle_ms, hover_ms, pulse_ms, stop);
    }
};

// The real screen and pointer: captures through a ScreenCapturer of its own, input through the
// calling thread's system pointer (the one the free functions of utils/input.h use), waits in
// real time. Made on the thread that uses it and used only there.
class SystemDesktop final : public Desktop {
  public:
    // Throws CaptureError or InputError when the desktop cannot be captured or driven.
    SystemDesktop();

    BgrImage grab(const Region& area) override;
    ScreenPoint pointer_position() override;
    std::vector<Region> monitors() override;
    void move_pointer(int x, int y) override;
    void press_left() override;
    void release_left() override;
    void wheel(int notches) override;
    void sleep_ms(int ms) override;

  private:
    ScreenCapturer capturer_;
    PointerDevice& pointer_;
};

// Makes the desktop a run works on, called on the thread that will use it.
using DesktopFactory = std::function<std::unique_ptr<Desktop>()>;

std::unique_ptr<Desktop> make_system_desktop();
// The factory a run uses unless it is given another: makes a SystemDesktop.
DesktopFactory system_desktop_factory();
