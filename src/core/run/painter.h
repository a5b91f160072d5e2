#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <optional>

#include "config.h"
#include "core/colour/palette_data.h"
#include "core/run/plan/paint_plan.h"
#include "core/run/run_token.h"
#include "utils/desktop.h"

// One painting run on its own thread: works colour by colour on what the palette panel shows,
// clicking each needed visible colour and then its cells, scrolling the list down to reveal
// more, until every cell is painted or the palette's end is reached. It reads the canvas to
// see its own work. The run itself is a PaintRun; the worker gives it its inputs and its
// RunToken and turns its reports into signals, delivered queued to the receivers' thread;
// exactly one of finished_all, finished_partial and failed ends each run. The pointer thrown
// into a screen corner ends it as failed with the fail-safe's message, and stopped_at_corner()
// then says so.
class PaintWorker : public QThread {
    Q_OBJECT

  public:
    // `desktop_factory` makes the run's Desktop on the worker's own thread when the run
    // begins; by default the real screen and pointer.
    PaintWorker(PaintPlan plan, KnownPalette palette, Region roi, AppConfig cfg,
                QObject* parent = nullptr,
                DesktopFactory desktop_factory = system_desktop_factory());
    ~PaintWorker() override;

    // Asks the run to end after the action in progress; callable from any thread.
    void stop() { token_.stop(); }
    bool stop_requested() const { return token_.stop_requested(); }
    // While the pointer lies in `region` (screen coordinates) the run presses and moves
    // nothing; callable from any thread, at any time, before or during the run.
    void set_pause_region(const Region& region) { token_.set_pause_region(region); }
    void clear_pause_region() { token_.clear_pause_region(); }
    // Where the click test pressed in this area since it was chosen; before start().
    void set_test_click(ScreenPoint p) { test_click_ = p; }
    // Fences `fence` (screen coordinates) off the run, before it starts: its captures show
    // `backdrop` there (a capture of the fence before the bar covered it) and it presses and
    // scrolls nothing there.
    void set_fence(const Region& fence, BgrImage backdrop) {
        fence_ = fence;
        fence_backdrop_ = std::move(backdrop);
    }
    // Whether the run ended because the pointer was thrown into a screen corner (the user's
    // emergency stop); read once the run has ended.
    bool stopped_at_corner() const { return stopped_at_corner_; }

    const PaintPlan plan;
    const KnownPalette palette;
    const Region roi;
    const AppConfig cfg;

  signals:
    void log(const QString& text);
    // The reports of RunReport, one signal each.
    void progress(int done, int total);
    void cell_done(int row, int col, int palette_index);
    void cell_kept(int row, int col, int palette_index);
    void cell_undone(int row, int col);
    void finished_all();
    void finished_partial(int remaining);
    void failed(const QString& message);

  protected:
    void run() override;

  private:
    DesktopFactory desktop_factory_;
    RunToken token_;
    std::optional<ScreenPoint> test_click_;
    std::optional<Region> fence_;
    BgrImage fence_backdrop_;
    std::atomic<bool> stopped_at_corner_{false};
};
