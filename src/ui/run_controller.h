#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "config.h"
#include "core/colour/palette_data.h"
#include "core/run/pace/run_pace.h"
#include "ui/window_hooks.h"
#include "utils/bgr_image.h"
#include "utils/input.h"

class QCheckBox;
class QPushButton;
class QWidget;
class DesignEditor;
class PaintWorker;
class RegionSelector;
class QTimer;
class RunBar;
struct ScreenDetection;

// The run's control: the game area and its selection, the detection check and the click test,
// starting and stopping a painting run, its progress and its end, and the run bar shown
// meanwhile. It makes its widgets as children of `window`, which lays them out. While it looks
// at or paints the game area it takes the window out of the area's way (beside it, else
// minimised, else off the screens) and brings it back after; before a run it looks at the area
// and refuses one that does not show a whole canvas and a palette panel.
//
// During a run the area, the check, the click test and the design's controls are disabled,
// and their handlers refuse.
class RunController : public QObject {
    Q_OBJECT

  public:
    // `cfg` is the window's settings (the area changes here and is saved to `config_path`).
    RunController(AppConfig& cfg, std::filesystem::path config_path,
                  const std::optional<KnownPalette>& palette, WindowHooks& hooks,
                  DesignEditor& design, QWidget* window, bool hotkey_ok);
    ~RunController() override;

    // The current or last painting run.
    std::unique_ptr<PaintWorker> worker;
    // The small window shown during a run; absent before the first.
    std::unique_ptr<RunBar> run_bar;

    QPushButton* btn_roi = nullptr;
    QPushButton* btn_detect = nullptr;
    QPushButton* btn_test = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QCheckBox* chk_skip_white = nullptr;

    // A run is in progress from ④ until the window has taken its end; its thread may take a
    // moment longer to return, and a new run waits for it.
    bool running() const;
    RegionSelector* selector() const { return selector_.get(); }
    // Asks a run in progress to stop and waits for its thread to return.
    void stop_and_wait();
    // Painting needs a palette: without one ④ stays disabled.
    void set_painting_available(bool available);
    // Looks at an area restored from the settings, soon after the window shows, unless a step
    // comes first: one that does not show a whole canvas and a panel is told at once.
    void check_area_soon();

  public slots:
    void on_pick_roi();
    void on_roi_selected(const QRect& rect);
    void on_roi_cancelled();
    void on_detect();
    void on_test_click();
    void on_start();
    void on_stop();
    void on_progress(int done, int total);
    void on_finished_all();
    void on_finished_partial(int remaining);
    void on_failed(const QString& msg);
    void check_area_now();

  signals:
    void log(const QString& msg);
    // A painting run ended (after its end slot ran), for scripted runs.
    void run_finished();

  private:
    // Refuses a step that would disturb the run in progress; true when it did.
    bool refuse_during_run(const QString& step);
    void set_run_active(bool active);
    // Takes the window out of the game area's way when it overlaps the area (and the run bar's
    // spot, when given), then waits `wait_ms` for the desktop to show what lies under it.
    void uncover_area(int wait_ms);
    void minimise_for_desktop(int wait_ms);
    void restore_window();
    void finish_ui();
    // Places the bar for the area whose capture found `found`; false, having said why, when it
    // fits nowhere. `capture` is what the area showed, for the fence's backdrop; without
    // `inside_allowed` (no capture) the bar goes only outside the area.
    bool place_run_bar(const BgrImage& capture, const ScreenDetection& found, bool inside_allowed);
    void show_run_bar();
    BgrImage grab_roi();
    void show_image_popup(const BgrImage& bgr, const QString& title, const QString& caption);

    AppConfig& cfg_;
    std::filesystem::path config_path_;
    const std::optional<KnownPalette>& palette_;
    WindowHooks& hooks_;
    DesignEditor& design_;
    QWidget* window_;
    bool hotkey_ok_;
    bool painting_available_ = true;
    bool run_active_ = false;
    std::unique_ptr<RegionSelector> selector_;
    Qt::WindowStates state_before_minimise_ = Qt::WindowNoState;
    // Where the window was before it moved out of the area's way; absent when it did not move.
    std::optional<QPoint> moved_from_;
    bool start_check_pending_ = false;
    // The bar's place for the run about to start, and its fence inside the game area.
    QPoint bar_spot_;
    std::optional<Region> bar_fence_;
    BgrImage fence_backdrop_;
    QTimer* countdown_ = nullptr;
    // The current run's pace, for the time left shown with its progress, and its duration.
    RunPace pace_;
    QElapsedTimer run_clock_;
    int last_done_ = 0;
    int last_total_ = 0;
    // Where the click test last pressed, in which game area.
    std::optional<std::pair<Region, ScreenPoint>> test_click_;
};

// Whether the picture round the click test's point changed between `before` and `after`,
// two captures of the same area: more than a few pixels clearly differ.
bool picture_changed(const BgrImage& before, const BgrImage& after);
