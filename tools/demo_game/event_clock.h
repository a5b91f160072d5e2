#pragma once

#include <cstdint>
#include <optional>

// One timeline for a game's input and its frames. Input events carry the display server's
// timestamp of when they happened (on X11 a 32-bit millisecond count that wraps after about
// 49 days); frames are drawn by the game's own clock. The game model takes both in the
// server's timeline: event times as they are, so that a press and a release delivered late
// or together still count the time the button was really down; frame times as the local
// clock minus the smallest lag seen between an event's stamp and its delivery.
class EventClock {
  public:
    // An event stamped `stamp` delivered at local time `local_ms`; returns its time in the
    // model's timeline. A zero stamp (an event the toolkit made up) counts as delivered now.
    std::int64_t on_event(std::uint64_t stamp, std::int64_t local_ms);

    // The model time of local time `local_ms`, never before the last event.
    std::int64_t now(std::int64_t local_ms) const;
    // The model time of local time `local_ms` by the least lag seen, earlier than the last
    // event too: local time itself until an event has come.
    std::int64_t model_time(std::int64_t local_ms) const;

  private:
    static constexpr std::uint64_t WRAP = std::uint64_t(1) << 32;

    std::optional<std::int64_t> lag_;  // local minus server time; the least seen
    std::uint64_t last_stamp_ = 0;
    std::int64_t wraps_ = 0;
    std::int64_t last_event_ = 0;
};
