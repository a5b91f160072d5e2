/*
 * Builds each text from its arguments alone, with no shared state, so the functions can be called
 * in any order. Optional parts are appended or left empty along with their punctuation. Texts from
 * outside, such as a file name or an error message, go through the multi-argument form of arg,
 * which fills all markers in one pass; numbers can be chained.
 */
#include "ui/window_texts.h"

#include <algorithm>

QString preview_legend() {
    return QStringLiteral(
        "红框：与原图差得多、用了最近色的格子；白色半透明：填充中已画好的格子\n"
        "左键点击或拖动涂色，右键取色，Ctrl+Z 撤销");
}

QString design_summary(const QString& file, int colors, int flagged, int edited, bool dithered) {
    // One pass over both markers: a file name that itself contains "%2" stays as it is, where
    // chained calls would put the colour count into it.
    QString text = QStringLiteral("%1 → %2 种颜色").arg(file, QString::number(colors));
    if (flagged > 0) {
        text += QStringLiteral("，%1 格色差较大（红框，将用最近色）").arg(flagged);
    }
    if (edited > 0) {
        text += QStringLiteral("，已手动修改 %1 格").arg(edited);
    }
    if (dithered) {
        text +=
            QStringLiteral("\n抖动：相邻格子有意混用颜色来表现渐变；红框仍按不抖动时的色差标出");
    }
    return text;
}

QStringList click_test_checks() {
    return {
        QStringLiteral("排查："),
        QStringLiteral("  1. 先在游戏里选中一种颜色：没有选中颜色时，点击画布不会留下色点"),
        QStringLiteral("  2. 游戏以管理员身份运行时，Morvane 也须以管理员身份运行，否则 Windows "
                       "会拦下它的点击"),
        QStringLiteral("  3. 框选的区域须是游戏的画面：重新「② 框选游戏区域」，再用「③ 检测界面」"
                       "确认画布和色板都能找到"),
    };
}

QString duration_text(std::int64_t elapsed_ms) {
    // Rounds half up, with negative times taken as 0: 1499 ms gives 1 and 1500 ms gives 2.
    // Rounding before the split keeps "60 秒" from appearing: 59500 ms becomes 60 and reads "1 分 0
    // 秒".
    const std::int64_t s = (std::max<std::int64_t>(elapsed_ms, 0) + 500) / 1000;
    if (s < 60) {
        return QStringLiteral("用时 %1 秒").arg(s);
    }
    return QStringLiteral("用时 %1 分 %2 秒").arg(s / 60).arg(s % 60);
}

QString run_end_text(RunEnd end, int done, int total, int remaining, const QString& message,
                     std::int64_t elapsed_ms) {
    // Empty when the run reported no progress, which spares the reader "0 / 0"; the cases below
    // then drop it with its comma or put other words in its place.
    const QString count =
        total > 0 ? QStringLiteral("已填 %1 / %2 格").arg(done).arg(total) : QString();
    const QString took = duration_text(elapsed_ms);
    switch (end) {
        case RunEnd::COMPLETE:
            // The first arg fills both %1 markers, so a complete run shows its total twice and
            // `done` is not consulted.
            return QStringLiteral("✓ 填充完成：%1 / %1 格都已画好，%2").arg(total).arg(took);
        case RunEnd::STOPPED:
            return QStringLiteral("已停止：%1，还差 %2 格，%3；再按「④ 开始填充」可接着画")
                .arg(count.isEmpty() ? QStringLiteral("尚未填格") : count)
                .arg(remaining)
                .arg(took);
        case RunEnd::PARTIAL:
            return QStringLiteral("未全部完成：%1 格没有画好（原因见日志）%2，%3")
                .arg(remaining)
                .arg(count.isEmpty() ? QString() : QStringLiteral("，") + count)
                .arg(took);
        case RunEnd::FAILED:
            // `message` is free text, so all three values go in together and a "%2" inside it is
            // not replaced.
            return QStringLiteral("✗ 填充失败：%1（%2%3）")
                .arg(message, count.isEmpty() ? QString() : count + QStringLiteral("，"), took);
    }
    return {};
}

QString options_text(int fit_index, bool transparent_white, bool dither) {
    static const char* const FIT[] = {"拉伸", "裁切", "留白"};
    // The index follows the order of FIT; outside 0 to 2 the name is empty and the text starts
    // with the comma.
    const QString fit =
        fit_index >= 0 && fit_index < 3 ? QString::fromUtf8(FIT[fit_index]) : QString();
    return QStringLiteral("%1，%2，%3")
        .arg(
            fit,
            transparent_white ? QStringLiteral("透明处当作白色") : QStringLiteral("透明处保留原色"),
            dither ? QStringLiteral("抖动") : QStringLiteral("不抖动"));
}

QString missing_game_parts(bool canvas_found, bool panel_found) {
    QStringList parts;
    if (!canvas_found) {
        parts << QStringLiteral("画布");
    }
    if (!panel_found) {
        parts << QStringLiteral("色板面板");
    }
    // With nothing missing this is empty, which would leave a gap in area_problem_line and
    // area_problem_text, so test it before passing it on.
    return parts.join(QStringLiteral("和"));
}

QString area_problem_line(const QString& missing) {
    return QStringLiteral("框选的游戏区域里没有完整的%1：请重新「② 框选游戏区域」").arg(missing);
}

QString area_problem_text(const QString& missing) {
    return QStringLiteral(
               "框选的游戏区域里没有完整的%1。\n"
               "游戏窗口可能移动过、被遮住或还没有打开。请打开游戏，再点击「② 框选游戏区域」，"
               "框住整个画布和色板面板。")
        .arg(missing);
}

QString no_room_for_bar_text(const QSize& bar) {
    return QStringLiteral(
               "游戏区域外没有地方放运行条（它带着「停止」按钮），区域内画布和色板面板之外也放不下"
               "。\n"
               "请把游戏窗口调小一些，或在屏幕边上留出约 %1×%2 像素的空处，"
               "再点击「② 框选游戏区域」重新框选。")
        .arg(bar.width())
        .arg(bar.height());
}

QString stopped_run_line(int remaining, bool at_corner) {
    // The corner hint matters because check_fail_safe throws while the pointer rests in a corner,
    // before any move is made.
    return QStringLiteral(
               "结束：剩余 %1 格未填（已停止）；%2再按「④ "
               "开始填充」可接着画，画布上已画好的格子不会重画")
        .arg(remaining)
        .arg(at_corner ? QStringLiteral("把鼠标移离屏幕角落后，") : QString());
}
