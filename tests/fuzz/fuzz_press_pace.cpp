// The pace of a run's presses on any settings and any sequence of check outcomes: no overflow,
// every wait within its bounds after every outcome, and a change only with its own log line.
//
// Input: the gap and the swatch wait of the settings (4 bytes each, any int), a flags byte
// (bit 0: a learnt pace), then outcomes of 7 bytes each: taken, missed, covered, unseen and
// white (one byte each; 255 stands for a count far beyond any check), a flags byte (bit 0: late
// colour, bit 1: swatch missed) and a byte for the colour's first cell read before the check
// (bit 0: read, bit 1: it showed the colour).
#include <algorithm>
#include <climits>

#include "core/run/pace/press_pace.h"
#include "fuzz_support.h"
#include "utils/input.h"

namespace {

int int32(fuzz::Bytes& in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= std::uint32_t(in.u8()) << (8 * i);
    }
    return static_cast<int>(v);
}

int count(fuzz::Bytes& in) {
    const int v = in.u8();
    return v == 255 ? INT_MAX : v;
}

void check(bool ok, const char* what) {
    if (!ok) {
        fuzz::fail(what);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ensure_qt();  // describe() builds Qt strings
    fuzz::Bytes in(data, size);
    AppConfig cfg;
    cfg.click_interval_ms = int32(in);
    cfg.swatch_click_settle_ms = int32(in);
    cfg.adaptive_pace = (in.u8() & 1) != 0;
    PressPace pace(cfg);

    const int gap_start = std::clamp(cfg.click_interval_ms, 0, PressPace::LONGEST_SETTING_MS);
    const int swatch_start =
        std::clamp(cfg.swatch_click_settle_ms, 0, PressPace::LONGEST_SETTING_MS);
    const int longest_gap = std::max(PressPace::MAX_GAP_MS, gap_start);
    const int longest_swatch = std::max(PressPace::MAX_SWATCH_WAIT_MS, swatch_start);
    while (in.left() > 0) {
        PressOutcome o;
        o.taken = count(in);
        o.missed = count(in);
        o.covered = count(in);
        o.unseen = count(in);
        o.white = count(in);
        const int flags = in.u8();
        o.late_colour = (flags & 1) != 0;
        o.swatch_missed = (flags & 2) != 0;
        const int first = in.u8();
        if ((first & 1) != 0) {
            const int before = pace.swatch_wait_ms();
            pace.swatch_judged((first & 2) != 0);
            check((first & 2) == 0 || pace.swatch_wait_ms() <= before,
                  "a swatch seen taken lengthened the wait after it");
        }

        const PressPace::Change change = pace.record(o);
        check((change == PressPace::Change::NONE) == pace.describe(change).isEmpty(),
              "a change without its line, or a line without a change");
        check(pace.hold_ms() >= 1 && pace.hold_ms() <= PressPace::MAX_HOLD_MS,
              "hold out of its bounds");
        check(pace.swatch_hold_ms() >= std::max(pace.hold_ms(), PressPace::FRAME_MS) &&
                  pace.swatch_hold_ms() <= PressPace::MAX_HOLD_MS,
              "swatch hold out of its bounds");
        check(pace.gap_ms() >= std::min(gap_start, 0) && pace.gap_ms() <= longest_gap,
              "gap out of its bounds");
        // The game gets a frame to take a swatch: the wait, then the pause after the next move.
        const int swatch_floor = std::max(1, PressPace::FRAME_MS - INPUT_PAUSE_MS);
        check(pace.swatch_wait_ms() >= std::min(swatch_start, swatch_floor) &&
                  pace.swatch_wait_ms() <= longest_swatch,
              "wait after a swatch out of its bounds");
        check(pace.step() >= 0 && pace.step() <= PressPace::SLOWEST_STEP, "step out of the ladder");
        check(pace.presses_before_check() >= 1, "no press allowed before a check");
        check(!pace.takes_no_presses() || !pace.ever_counted(),
              "given up on a game that took a press");
        if (!pace.adaptive()) {
            check(pace.gap_ms() == gap_start && pace.hold_ms() == DEFAULT_HOLD_MS &&
                      pace.swatch_wait_ms() >= swatch_start,
                  "a fixed pace changed its waits");
        }
        for (int s = 0; s <= PressPace::SLOWEST_STEP; ++s) {
            check(pace.missed_at(s) >= 0 && pace.missed_at(s) <= pace.judged_at(s),
                  "more presses lost at a step than judged there");
        }
    }
    return 0;
}
