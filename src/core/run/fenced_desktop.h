#pragma once

#include "utils/bgr_image.h"
#include "utils/desktop.h"
#include "utils/region.h"

// A desktop with one rectangle fenced off: the run bar's, where it lies inside the game area.
// Every capture shows the fenced rectangle as `backdrop` (what the game showed there before the
// bar came), so that no look ever reads the bar; a press or a wheel notch with the pointer in
// the fence is refused with an InputError before it reaches the inner desktop (a release always
// passes, so that no button stays down).
// Moves pass: the pointer may cross the fence on its way, and the run pauses while it rests
// there (the bar's pause region).
class FencedDesktop final : public Desktop {
  public:
    // `backdrop` is a capture of `fence` itself, or empty for a flat grey.
    FencedDesktop(Desktop& inner, const Region& fence, BgrImage backdrop);

    BgrImage grab(const Region& area) override;
    ScreenPoint pointer_position() override { return inner_.pointer_position(); }
    std::vector<Region> monitors() override { return inner_.monitors(); }
    void move_pointer(int x, int y) override { inner_.move_pointer(x, y); }
    void press_left() override;
    void release_left() override;
    void wheel(int notches) override;
    void sleep_ms(int ms) override { inner_.sleep_ms(ms); }

  private:
    void refuse_in_fence(const char* what);

    Desktop& inner_;
    Region fence_;
    BgrImage backdrop_;
};
