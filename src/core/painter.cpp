#include "core/painter.h"

#include "core/paint_run.h"
#include "utils/sanitizer_annotations.h"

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
        std::unique_ptr<Desktop> desktop = desktop_factory_();
        PaintRun(*this, *desktop).execute();
    } catch (const std::exception& e) {
        emit failed(QString::fromUtf8(e.what()));
    } catch (...) {
        emit failed(QStringLiteral("未知错误"));
    }
}
