#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>

// Texts of the main window that say what it shows and how a step went.

// The caption under the preview: what the red frames and the white veil mean, and how to
// touch up the picture.
QString preview_legend();

// The summary line under the preview for picture `file`: its colours, its poorly matched
// cells and the cells the user changed; with `dithered`, a second line saying that neighbouring
// cells mix colours on purpose and that the frames are those of the plain match.
QString design_summary(const QString& file, int colors, int flagged, int edited,
                       bool dithered = false);

// The checks logged after a click test, for when the click left no dot.
QStringList click_test_checks();

// How a painting run ended, for the line under the preview.
enum class RunEnd { COMPLETE, STOPPED, PARTIAL, FAILED };
// `done` and `total` are the run's last progress (total 0 when it reported none),
// `remaining` the cells left unpainted, `message` the failure, `elapsed_ms` how long the run
// took.
QString run_end_text(RunEnd end, int done, int total, int remaining, const QString& message,
                     std::int64_t elapsed_ms);

// How long a run took, to the second: "用时 44 秒", "用时 2 分 5 秒".
QString duration_text(std::int64_t elapsed_ms);

// What a capture of the game area lacks for a run: "画布", "色板面板" or both joined by "和";
// empty when it shows a whole canvas and a panel.
QString missing_game_parts(bool canvas_found, bool panel_found);
// The log line and the message box for an area that lacks `missing`: what is missing and that
// ② frames the area anew.
QString area_problem_line(const QString& missing);
QString area_problem_text(const QString& missing);
// The message box when the run bar, `bar` in size, fits neither beside the game area nor in
// it: what to change.
QString no_room_for_bar_text(const QSize& bar);
// The log's last line after a stop (停止, Esc, or the pointer in a screen corner when
// `at_corner`) that left `remaining` planned cells unpainted: that it was stopped and how to
// go on.
QString stopped_run_line(int remaining, bool at_corner);

// The conversion options in words, for the log: "拉伸，透明处保留原色，不抖动".
QString options_text(int fit_index, bool transparent_white, bool dither);
