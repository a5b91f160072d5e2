#include "core/run/painter.h"

#include "core/run/fenced_desktop.h"
#include "core/run/pace/run_clock.h"
#include "core/run/paint_run.h"
#include "utils/sanitizer_annotations.h"

namespace {

// A run's reports as the worker's signals. The run's time accounts go out before its end is
// reported: whoever waits for the end may be gone right after it.
class SignalReport final : public RunReport {
  public:
    explicit SignalReport(PaintWorker& worker) : w_(worker) {}
    void set_clock(RunClock* clock) { clock_ = clock; }

    void log(const QString& text) override { emit w_.log(text); }
    void progress(int done, int total) override { emit w_.progress(done, total); }
    void cell_done(int row, int col, int index) override { emit w_.cell_done(row, col, index); }
    void cell_kept(int row, int col, int index) override { emit w_.cell_kept(row, col, index); }
    void cell_undone(int row, int col) override { emit w_.cell_undone(row, col); }
    void finished_all() override {
        publish();
        emit w_.finished_all();
    }
    void finished_partial(int remaining) override {
        publish();
        emit w_.finished_partial(remaining);
    }
    void failed(const QString& message) override {
        publish();
        emit w_.failed(message);
    }

  private:
    void publish() {
        if (clock_ != nullptr) {
            clock_->publish();
        }
    }

    PaintWorker& w_;
    RunClock* clock_ = nullptr;
};

}  // namespace

PaintWorker::PaintWorker(PaintPlan plan_, KnownPalette palette_, Region roi_, AppConfig cfg_,
                         QObject* parent, DesktopFactory desktop_factory)
    : QThread(parent),
      plan(std::move(plan_)),
      palette(std::move(palette_)),
      roi(roi_),
      cfg(cfg_),
      desktop_factory_(std::move(desktop_factory)) {}

PaintWorker::~PaintWorker() {
    // Never leave a running thread behind an object that is going away.
    stop();
    wait();
    MORVANE_TSAN_ACQUIRE(this);
}

void PaintWorker::run() {
    // Whatever the run did is ordered before a wait for it that returns (see the header).
    struct MarkEnd {
        PaintWorker* worker;
        ~MarkEnd() { MORVANE_TSAN_RELEASE(worker); }
    } mark_end{this};
    // Before the desktop: an empty plan gets its own message even where the screen cannot be
    // captured.
    if (plan_cell_count(plan) == 0) {
        emit failed(QStringLiteral("落格计划为空（可能所有格子都被跳过了）"));
        return;
    }
    try {
        SignalReport report(*this);
        std::unique_ptr<Desktop> desktop = desktop_factory_();
        std::optional<FencedDesktop> fenced;
        if (fence_) {
            fenced.emplace(*desktop, *fence_, fence_backdrop_);
        }
        const RunInputs in{plan, palette, roi, cfg, test_click_, fence_};
        // The run's time accounts (RunClock) go to their listener when it ends.
        RunClock clock(fenced ? *fenced : *desktop);
        report.set_clock(&clock);
        PaintRun(in, report, token_, clock).execute();
        report.set_clock(nullptr);
    } catch (const FailSafeError& e) {
        // The emergency stop: it ends the run as an error does, marked for the window to tell
        // it as the stop it is.
        stopped_at_corner_ = true;
        emit failed(QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    } catch (...) {
        emit failed(QStringLiteral("未知错误"));
    }
}
