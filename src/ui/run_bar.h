#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

// The small window a painting run shows while the main window is out of the game's way: the
// countdown, the progress, the time still needed, 停止, and how else to stop. It stays on top,
// outside the game area or on a part of it the run never presses or reads, and never takes the
// focus: it is shown without activation and cannot be activated, so the game keeps the keyboard
// and its first press. It has no parent, so that it stays on screen while the main window is
// minimised. Its lines never wrap: the progress and the time left fit on one.
class RunBar : public QWidget {
    Q_OBJECT

  public:
    static constexpr int WIDTH = 340;

    explicit RunBar(QWidget* parent = nullptr);

    // "填充进度：{done} / {total}" and the time left, as the line under the preview shows.
    void show_progress(int done, int total, std::optional<std::int64_t> left_ms);
    // "{seconds} 秒后开始…" before the run's first look; "准备中…" once it is 0.
    void show_countdown(int seconds);
    // Says the run is stopping, after 停止 or Esc.
    void show_stopping();
    // Compact: only the progress line and 停止, for a narrow room inside the game area.
    void set_compact(bool compact);
    bool compact() const;

    QProgressBar* progress = nullptr;
    QLabel* lbl_progress = nullptr;
    QLabel* lbl_hint = nullptr;
    QPushButton* btn_stop = nullptr;
    QLabel* lbl_title = nullptr;

  signals:
    void stop_clicked();
};

// Where the run bar of `bar` size goes: outside `area` (the game area) by a margin, on the
// screens whose usable rectangles are `screens`. Beside the area on its own screen where one
// side has room (the wider side first, level with the area's top), else above or below it,
// else on another screen; absent when the area leaves no room anywhere.
std::optional<QPoint> run_bar_spot(const std::vector<QRect>& screens, const QRect& area,
                                   const QSize& bar);

// Where the run bar goes when `area` leaves no room outside it: inside the part of the area
// on a screen, clear by a margin of every rectangle of `keep_out` (what the run presses and
// reads: the canvas with its frame, the palette panel), at a corner or an edge of that part
// first, else beside one of `keep_out`. Absent when no such spot exists.
std::optional<QPoint> run_bar_spot_inside(const std::vector<QRect>& screens, const QRect& area,
                                          const QSize& bar, const std::vector<QRect>& keep_out);
