#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

#include "autopilot_options.h"
#include "core/run/plan/paint_plan.h"
#include "game_state_file.h"

class MainWindow;

// Exit statuses of morvane-autopilot.
enum AutopilotExit {
    ALL_PAINTED = 0,
    PARTLY_PAINTED = 1,
    RUN_FAILED = 2,
    REFUSED = 3,
};

// Where a window of `size` can sit inside `desktop` without covering `area`, `gap` pixels
// away from it: right of it, else left, else below, else above. Absent when none fits.
std::optional<QPoint> spot_beside(const QRect& desktop, const QRect& area, const QSize& size,
                                  int gap = 16);

// What a painting left on the stand-in game's canvas, measured against its plan.
struct PaintCheck {
    int planned = 0;
    int right = 0;         // planned cells showing their planned colour
    int wrong_colour = 0;  // planned cells showing another colour
    int unplanned = 0;     // cells outside the plan that were painted anyway
    int missed_clicks = 0;
    int canvas_wheel_notches = 0;

    bool perfect() const {
        return right == planned && wrong_colour == 0 && unplanned == 0 && missed_clicks == 0 &&
               canvas_wheel_notches == 0;
    }
};
PaintCheck check_painting(const PaintPlan& plan, const GameState& state);

// The one line that sums a checked run up.
QString check_summary(const PaintCheck& check, double seconds);

// One scripted run of the real main window, from import to the end of the painting, on the
// real desktop. Needs a QApplication.
class Autopilot {
  public:
    explicit Autopilot(AutopilotOptions options);
    ~Autopilot();

    // The whole run; returns its exit status. Writes the window's log and its own report to
    // standard output, message boxes and refusals to standard error.
    int run();

  private:
    int refuse(const QString& why);
    bool settings_file_usable();
    void place_window();
    bool drag_area(const QRect& area);
    void flush_log();
    // The exit status of a run that ended without failing, and its result line.
    std::pair<int, QString> outcome_after_run(double seconds);
    void save_screenshot(const std::filesystem::path& path);
    std::optional<GameState> settled_state(const PaintPlan& plan);

    AutopilotOptions o_;
    std::unique_ptr<MainWindow> w_;
    QStringList boxes_;  // "title|text" of every message box the window raised
    int printed_blocks_ = 0;
    bool timed_out_ = false;
};
