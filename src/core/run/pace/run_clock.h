#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "utils/desktop.h"

// What a painting run spends its time on.
enum class RunShare {
    START,    // the countdown, locating the canvas, the first reading
    PRESSES,  // the button going down and up: clicks, strokes, the swatches
    WAITS,    // the pace's waits after a press
    LOOKS,    // the looks before a press, and what the game draws under the pointer
    CHECKS,   // the readings of the canvas after a colour and at the end
    SCROLLS,  // the wheel, the scans of the list, and waiting for it to come to rest
    REPAIRS,  // pressing again what a check found wrong: its looks, presses, waits and checks
};
inline constexpr std::size_t RUN_SHARES = 7;

// The run's time in each share: the waits it asked of the desktop (`wait_ms`, on the desktop's
// own clock: on a simulated one these are the whole of its time) and the time of everything
// else it did meanwhile (`work_ms`: captures, readings, input calls; real time).
struct RunTimes {
    std::array<double, RUN_SHARES> wait_ms{};
    std::array<double, RUN_SHARES> work_ms{};

    // The share's time; only its waits unless `with_work` (on a simulated desktop the waits
    // are its clock).
    double ms(RunShare s, bool with_work = true) const;
    double total_ms(bool with_work = true) const;
    // The share's part of the whole, 0 for an empty account.
    double part(RunShare s, bool with_work = true) const;
    // One line: each share's seconds and part, e.g. "presses 4.10 s (31.0 %), ...".
    std::string line(bool with_work = true) const;
    static const char* name(RunShare s);
};

// The desktop a run works on, keeping its time accounts: every call it forwards goes to the
// share the run said it was in last (doing()). A wait counts as long as it was asked for, or as
// long as it took where that was longer (a real desktop's sleep); the time between calls and of
// captures is measured. Made and used on the run's thread: doing() and the repair marks act on
// the clock of the calling thread, and do nothing on a thread without one (a run driven without
// it). When the run ends (publish(), or the clock going), its accounts go to the listener
// (set_listener), and to the file named by MORVANE_RUN_TIMES when that is set, one line a run.
class RunClock final : public Desktop {
  public:
    explicit RunClock(Desktop& inner);
    ~RunClock() override;
    RunClock(const RunClock&) = delete;
    RunClock& operator=(const RunClock&) = delete;

    BgrImage grab(const Region& area) override;
    ScreenPoint pointer_position() override;
    std::vector<Region> monitors() override;
    void move_pointer(int x, int y) override;
    void press_left() override;
    void release_left() override;
    void wheel(int notches) override;
    void sleep_ms(int ms) override;

    const RunTimes& times();
    // Sends the accounts so far to the listener and the file, once: later calls, and the
    // clock's end, send nothing.
    void publish();

    // From now on the calling thread's run is in `share`.
    static void doing(RunShare share);
    // The colour being painted presses again what its check found wrong (or no longer): its
    // presses, waits, looks and checks go to REPAIRS.
    static void colour_repair(bool on);
    // A pass over the list for cells still wrong after the last look (or no longer): all its
    // time goes to REPAIRS.
    static void pass_repair(bool on);
    // Ends the colour's repair when it goes out of scope.
    struct Colour {
        Colour() = default;
        Colour(const Colour&) = delete;
        Colour& operator=(const Colour&) = delete;
        ~Colour() { colour_repair(false); }
    };

    // Called with every run's accounts as its clock goes; empty: none.
    static void set_listener(std::function<void(const RunTimes&)> listener);

  private:
    using Steady = std::chrono::steady_clock;
    std::size_t slot() const;
    // The time since the last mark goes to the share now.
    void mark();

    Desktop& inner_;
    RunClock* outer_;  // the thread's clock before this one
    RunTimes times_;
    RunShare share_ = RunShare::START;
    bool colour_repair_ = false;
    bool pass_repair_ = false;
    bool published_ = false;
    Steady::time_point last_;
};
