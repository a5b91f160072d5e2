#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "config.h"
#include "core/paint_plan.h"
#include "core/palette_data.h"
#include "utils/desktop.h"

// One painting run on its own thread: works colour by colour on what the palette panel shows,
// clicking each needed visible colour and then its cells, scrolling the list down to reveal
// more, until every cell is painted or the palette's end is reached. It reads the canvas to
// see its own work (PaintRun). Every report is a signal, delivered queued to the receivers'
// thread; exactly one of finished_all, finished_partial and failed ends each run.
class PaintWorker : public QThread {
    Q_OBJECT

  public:
    static constexpr int TOP_MARKER_INDEX = 0;
    static constexpr int MAX_SCROLL_UP = 40;
    static constexpr int STALE_LIMIT = 5;
    static constexpr int STALE_BONUS = 4;
    static constexpr int MAX_ROUNDS = 30;
    static constexpr int SCROLL_HOVER_MS = 60;

    // `desktop_factory` makes the run's Desktop on the worker's own thread when the run
    // begins; by default the real screen and pointer.
    PaintWorker(PaintPlan plan, KnownPalette palette, Region roi, AppConfig cfg,
                QObject* parent = nullptr,
                DesktopFactory desktop_factory = system_desktop_factory());
    ~PaintWorker() override;

    // Asks the run to end after the action in progress; callable from any thread.
    void stop() { stop_.store(true); }
    bool stop_requested() const { return stop_.load(); }

    const PaintPlan plan;
    const KnownPalette palette;
    const Region roi;
    const AppConfig cfg;

  signals:
    void log(const QString& text);
    // done counts the planned cells the run takes as painted: clicked, or found right on the
    // canvas, less those a check has since found wrong.
    void progress(int done, int total);
    // A cell clicked, before its progress.
    void cell_done(int row, int col, int palette_index);
    // A planned cell the canvas shows right without this run clicking it (painted before).
    void cell_kept(int row, int col, int palette_index);
    // A cell counted as painted that a check of the canvas finds wrong; it is painted again.
    void cell_undone(int row, int col);
    // Only when a last look at the canvas shows every planned cell right.
    void finished_all();
    // The number of planned cells the canvas does not show right (or not yet clicked, when
    // stopped).
    void finished_partial(int remaining);
    void failed(const QString& message);

  protected:
    void run() override;

  private:
    DesktopFactory desktop_factory_;
    std::atomic<bool> stop_{false};
};
