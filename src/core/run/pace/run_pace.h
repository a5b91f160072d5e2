#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// The measured pace of a painting run, from its progress reports, and the time it still
// needs at that pace.
class RunPace {
  public:
    // Estimates need this much of the run behind them.
    static constexpr int MIN_CELLS = 5;
    static constexpr std::int64_t MIN_ELAPSED_MS = 2000;

    // A progress report at `now_ms` on any steady clock. The first one is the baseline, so
    // cells found painted at the start do not count as pace.
    void record(int done, std::int64_t now_ms);
    // Milliseconds left for `total` cells; absent until the run has shown a pace.
    std::optional<std::int64_t> left_ms(int total) const;

  private:
    std::optional<std::pair<int, std::int64_t>> first_;
    int done_ = 0;
    std::int64_t now_ms_ = 0;
};

// "填充进度：{done} / {total}", with "（预计还需 …）" when a time left is known.
QString progress_text(int done, int total, std::optional<std::int64_t> left_ms);
