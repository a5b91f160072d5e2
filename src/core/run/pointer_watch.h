#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/run/run_token.h"
#include "utils/input.h"

// The look at the pointer before each move or press of a painting run. While the pointer lies
// in the token's pause region (the run bar) the run moves and presses nothing. When the pointer
// is no longer where the run's own input last put it, the user has taken the mouse: the run
// holds still until the pointer has rested for REST_MS outside the pause region, so that the
// user can reach the bar, or anything else, without the run pulling the pointer back. Before
// the run's first move there is no such place, and only the pause region holds it.
class PointerWatch {
  public:
    // A waiting run looks at the pointer, the stop request and the screen corners this often.
    static constexpr int LOOK_MS = 250;
    // How long a taken pointer must rest before the run goes on.
    static constexpr int REST_MS = 1000;
    // A pointer read back this close (in each direction) to where it was put has not been moved:
    // absolute positions can come back a pixel or two off (scaled displays, the 0..65535 grid of
    // absolute input events, a desktop run under Wine).
    static constexpr int TOLERANCE_PX = 3;

    enum class Result {
        GO,       // nothing held the run, or only the pause region did
        TAKEN,    // the user had the mouse and has let it rest: the game may have been touched
        STOPPED,  // a stop came first
    };

    using Log = std::function<void(const QString&)>;

    // `token` and `device` outlive the watch; `device` is the one the run's input goes through.
    PointerWatch(const RunToken& token, PointerDevice& device, Log log);

    // Returns at once when the pointer is where the run left it (or no move has been made yet)
    // and off the pause region; otherwise waits, looking every LOOK_MS, and logs once why it
    // waits and once that it goes on. Throws FailSafeError when the pointer rests on a screen
    // corner while it waits.
    Result wait();

  private:
    // Where the pointer is expected: where the run's input last put it, or where the user let
    // it rest when the run has not moved it since.
    std::optional<ScreenPoint> expected() const;

    const RunToken& token_;
    PointerDevice& device_;
    Log log_;
    std::optional<ScreenPoint> rested_at_;  // where the user last let the pointer rest
    long long moves_then_ = 0;              // the device's moves when it rested there
};

// Whether `at` lies within TOLERANCE_PX of `put` in both directions.
bool pointer_near(ScreenPoint at, ScreenPoint put);
