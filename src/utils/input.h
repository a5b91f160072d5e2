#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "utils/region.h"

// Pointer input aimed at the game: a held left click at a screen point, millisecond waits, and
// wheel scrolling sent notch by notch at a chosen point. Positions are absolute screen
// coordinates in physical pixels, the space of captures; fractions are cut towards zero.

// The system cannot synthesise input (no display, no input extension, input refused), or a
// position is not a point of any monitor. The message is meant for the user.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The user threw the pointer into a screen corner: the emergency stop of a painting run.
class FailSafeError : public InputError {
  public:
    using InputError::InputError;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// A requested pointer position, cut to whole pixels when the pointer goes there.
struct PointerTarget {
    double x = 0;
    double y = 0;
    int min_rest_ms = 0;  // a drag waits at least this long here, whatever its point_ms
    // A drag leaves this point as soon as its `seen` says the application has shown it there,
    // after point_ms at least; min_rest_ms is then only the longest it waits for that.
    bool watched = false;
};

// The pause after every synthesised move, press and release, so that the receiving
// application sees each step as its own event.
inline constexpr int INPUT_PAUSE_MS = 10;
// One wheel notch in wheel-delta units; a game may swallow less and clamp more.
inline constexpr int WHEEL_NOTCH_DELTA = 120;
inline constexpr int DEFAULT_HOLD_MS = 40;
inline constexpr int DEFAULT_HOVER_MS = 60;
inline constexpr int DEFAULT_PULSE_MS = 50;

// True when p is one of the four corner pixels of any of the monitors: where a pointer thrown
// against the edge of the desktop comes to rest.
bool is_fail_safe_corner(const std::vector<Region>& monitors, ScreenPoint p);

// The primitive operations clicks and scrolls are made of. The system implementation acts on
// the real pointer; a simulated desktop implements the same operations against a model and a
// virtual clock, and so receives exactly the sequence the system pointer would.
class PointerDevice {
  public:
    virtual ~PointerDevice() = default;

    // Where the pointer is now.
    virtual ScreenPoint pointer_position() = 0;
    // The monitors of the desktop, in screen coordinates.
    virtual std::vector<Region> monitors() = 0;
    // Puts the pointer at once at (x, y), no glide.
    virtual void move_pointer(int x, int y) = 0;
    // The primary (left) button at the pointer's position.
    virtual void press_left() = 0;
    virtual void release_left() = 0;
    // One wheel event of notches × WHEEL_NOTCH_DELTA at the pointer's position; positive
    // scrolls up (away from the user), negative down.
    virtual void wheel(int notches) = 0;
    // Waits ms milliseconds; returns at once when ms <= 0.
    virtual void sleep_ms(int ms) = 0;

    // move_pointer, remembered: the shared sequences move this way. What is remembered is the
    // position read back at once, not the target: a system may land an absolute move a pixel
    // or more off it, and reads it back there each time.
    void move_to(ScreenPoint p) {
        move_pointer(p.x, p.y);
        last_move_ = pointer_position();
        ++moves_;
    }
    // Where the shared sequences last put the pointer through this device, as read back; none
    // before their first move. A pointer found well away from it later was moved by someone
    // else.
    std::optional<ScreenPoint> last_move() const { return last_move_; }
    // How many moves the shared sequences have made through this device.
    long long moves() const { return moves_; }

  private:
    std::optional<ScreenPoint> last_move_;
    long long moves_ = 0;
};

// Reads the pointer and throws FailSafeError while it rests on a monitor corner. Every
// synthesised move, press and release makes this check first; a run makes it during its
// waits too.
void check_fail_safe(PointerDevice& device);

// The sequences, written once against the primitives. Every synthesised move, press and
// release first reads the pointer: resting on a monitor corner it throws FailSafeError instead
// of acting. After each one comes an INPUT_PAUSE_MS wait. Wheel notches skip the pause, not the
// corner check. A position
// that is not a point of any monitor, or not a number, throws InputError before anything moves.

// Moves to (x, y), presses, waits max(hold_ms, 1) and releases. Once the button is pressed,
// any error (a release refused by the fail-safe, a failed wait or pointer read, a press the
// system reports as failed) still lets go of the button before it is thrown, so that no button
// stays down.
void click(PointerDevice& device, double x, double y, int hold_ms = DEFAULT_HOLD_MS);
// Moves the pointer to (x, y) and pauses, as a click's move does (the fail-safe applies);
// nothing is pressed.
void move_to(PointerDevice& device, double x, double y);
// A stroke with the button held: moves to the first point, presses, waits max(hold_ms, 1)
// there, and then goes on to each next point in turn, waiting max(point_ms, min_rest_ms, 1) at
// each (the last included) so that a game that samples the pointer once a frame sees every one, and
// releases at the last. Every point is checked before anything moves. Before each move after the
// first it asks `stop`, and every STOP_LOOK_MS while it holds or rests: when that says so, it
// releases where it is (where the user's hand has put the pointer, say) and goes no further. At a
// watched point (given `seen`) it asks seen(i) after point_ms and then every WATCH_STEP_MS,
// and goes on once that says so, `stop` says so or min_rest_ms has passed. Returns how many points
// the button was held at. Like a click, any error once the button is down (the fail-safe refusing a
// move or the release included) lets go of the button before it leaves.
inline constexpr int WATCH_STEP_MS = 2;
inline constexpr int STOP_LOOK_MS = 4;
int drag(PointerDevice& device, const std::vector<PointerTarget>& points, int hold_ms, int point_ms,
         const std::function<bool()>& stop = {}, const std::function<bool(std::size_t)>& seen = {});
// Moves to (over_x, over_y), waits hover_ms so that no notch lands where the pointer came from,
// sends |notches| notches downwards with pulse_ms after each, then waits settle_ms for the list
// to come to rest. The sign of notches does not matter. Before each notch it reads the pointer
// (FailSafeError on a corner) and asks `stop`: when that says so (the user has moved the
// pointer, say), no further notch goes and it returns at once. Returns the notches sent.
int scroll_down(PointerDevice& device, int notches, double over_x, double over_y, int settle_ms,
                int hover_ms = DEFAULT_HOVER_MS, int pulse_ms = DEFAULT_PULSE_MS,
                const std::function<bool()>& stop = {});
// The same upwards.
int scroll_up(PointerDevice& device, int notches, double over_x, double over_y, int settle_ms,
              int hover_ms = DEFAULT_HOVER_MS, int pulse_ms = DEFAULT_PULSE_MS,
              const std::function<bool()>& stop = {});

// The calling thread's system pointer, opened on first use and kept until the thread ends.
// Throws InputError when the system offers no way to synthesise input.
PointerDevice& system_pointer();

// The sequences on the calling thread's system pointer, with real waits.
void click(double x, double y, int hold_ms = DEFAULT_HOLD_MS);
int drag(const std::vector<PointerTarget>& points, int hold_ms, int point_ms,
         const std::function<bool()>& stop = {}, const std::function<bool(std::size_t)>& seen = {});
void sleep_ms(int ms);
void scroll_down(int notches, double over_x, double over_y, int settle_ms,
                 int hover_ms = DEFAULT_HOVER_MS, int pulse_ms = DEFAULT_PULSE_MS);
void scroll_up(int notches, double over_x, double over_y, int settle_ms,
               int hover_ms = DEFAULT_HOVER_MS, int pulse_ms = DEFAULT_PULSE_MS);
