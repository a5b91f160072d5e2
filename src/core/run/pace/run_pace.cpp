/*
 * Estimates the time left from the average pace since the first report, which stays the baseline,
 * and formats it for the progress line.
 */
#include "core/run/pace/run_pace.h"

void RunPace::record(int done, std::int64_t now_ms) {
    if (!first_) {
        first_ = std::pair{done, now_ms};
    }
    done_ = done;
    now_ms_ = now_ms;
}

std::optional<std::int64_t> RunPace::left_ms(int total) const {
    if (!first_) {
        return std::nullopt;
    }
    const int cells = done_ - first_->first;
    const std::int64_t elapsed = now_ms_ - first_->second;
    // Also turns away zero or negative cell counts, so the division below never sees zero.
    if (cells < MIN_CELLS || elapsed < MIN_ELAPSED_MS) {
        return std::nullopt;
    }
    const int left = total > done_ ? total - done_ : 0;
    return static_cast<std::int64_t>(double(elapsed) / cells * left + 0.5);
}

QString progress_text(int done, int total, std::optional<std::int64_t> left_ms) {
    QString text = QStringLiteral("填充进度：%1 / %2").arg(done).arg(total);
    if (left_ms) {
        // Rounds up: 59001 ms becomes 60 s, shown as 1 minute 0 seconds.
        const std::int64_t s = (*left_ms + 999) / 1000;
        text += s >= 60 ? QStringLiteral("（预计还需 %1 分 %2 秒）").arg(s / 60).arg(s % 60)
                        : QStringLiteral("（预计还需 %1 秒）").arg(s);
    }
    return text;
}
