#pragma once

#include <QString>
#include <map>
#include <set>
#include <vector>

#include "core/run/plan/paint_plan.h"
#include "core/run/plan/run_io.h"

// What a run takes as painted and what it says of it: the progress while it paints, and at its
// end the canvas's count with what is left and why. Only planned cells count; a cell is counted
// once, until a look finds it wrong.
class RunCount {
  public:
    // `in` and `report` outlive the count.
    RunCount(const RunInputs& in, RunReport& report);

    int total() const { return total_; }
    int done() const { return static_cast<int>(counted_.size()); }
    bool planned(const Cell& cell) const { return planned_.count(cell) != 0; }

    // A planned cell found right on the canvas without this run pressing it.
    void kept(const Cell& cell, int index) { count(cell, index, false); }
    // A cell press of this run: the cell is taken as painted, and the end tells a cell it
    // pressed and the canvas shows wrong from one it has not painted yet.
    void pressed(const Cell& cell, int index);
    // Cells taken as painted that a look finds wrong.
    void uncount(const std::vector<Cell>& cells);
    // The progress, when it changed since it was last told.
    void report_progress();

    // "画布核对：…" with the count, after `when`, for an end that failed.
    void log_count(const QString& when);
    // The end of a run that read the canvas: `wrong` are the planned cells the last look does
    // not show right, `strays` the cells outside the plan it found changed. Every one right and
    // none changed is the whole picture painted; else it ends partly done, logging what is
    // wrong and `why` (the reasons for what is left when empty).
    void end(const std::vector<Cell>& wrong, const std::vector<Cell>& strays, bool stopped,
             const std::set<int>& ever_seen, const QString& why = QString());
    // The end of a run that never read the canvas: every planned cell is still to paint.
    void end_unread(bool stopped, const std::set<int>& ever_seen);

  private:
    void count(const Cell& cell, int index, bool clicked);
    void log_reasons(const std::vector<Cell>& wrong, bool stopped, const std::set<int>& ever_seen);

    const RunInputs& in_;
    RunReport& report_;
    int total_ = 0;
    std::set<Cell> planned_;
    std::set<Cell> counted_;
    std::map<Cell, int> presses_;  // cell presses of this run, per cell
    int last_progress_ = -1;
};
