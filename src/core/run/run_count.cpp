/*
 * Keeps the set of planned cells taken as painted and passes each change to the report. Finds and
 * presses both go through count(), which lets a cell in once; uncount() takes it out, so a later
 * press can report it again. Press numbers per cell are kept apart and never go down, which lets
 * the end tell badly painted cells from unpainted ones. end() works from the lists it is given,
 * not from the counted set.
 */
#include "core/run/run_count.h"

#include "core/run/look/canvas_check.h"

RunCount::RunCount(const RunInputs& in, RunReport& report)
    : in_(in), report_(report), total_(plan_cell_count(in.plan)) {
    for (const auto& entry : in.plan) {
        planned_.insert(entry.second.begin(), entry.second.end());
    }
}

void RunCount::count(const Cell& cell, int index, bool clicked) {
    // Cells outside the plan (painted back to blank) are no part of the progress.
    if (!planned(cell) || !counted_.insert(cell).second) {
        return;
    }
    if (clicked) {
        report_.cell_done(cell.row, cell.col, index);
    } else {
        report_.cell_kept(cell.row, cell.col, index);
    }
}

void RunCount::pressed(const Cell& cell, int index) {
    // Counted even when count() then ignores the cell, so a repeat press or one outside the plan
    // still adds up here.
    ++presses_[cell];
    count(cell, index, true);
}

void RunCount::uncount(const std::vector<Cell>& cells) {
    for (const Cell& c : cells) {
        // A cell not counted, or listed twice, erases nothing and is not reported again.
        if (counted_.erase(c) != 0) {
            report_.cell_undone(c.row, c.col);
        }
    }
}

void RunCount::report_progress() {
    const int now = done();
    // The start value of -1 makes the first call report even a count of 0.
    if (now != last_progress_) {
        last_progress_ = now;
        report_.progress(now, total_);
    }
}

void RunCount::log_count(const QString& when) {
    report_.log(
        QStringLiteral("%1画布核对：%2 / %3 格与计划一致").arg(when).arg(done()).arg(total_));
}

void RunCount::end(const std::vector<Cell>& wrong, const std::vector<Cell>& strays, bool stopped,
                   const std::set<int>& ever_seen, const QString& why) {
    report_.log(QStringLiteral("画布核对：%1 / %2 格与计划一致")
                    .arg(total_ - int(wrong.size()))
                    .arg(total_));
    if (!strays.empty()) {
        report_.log(QStringLiteral("⚠ 计划外的格子被改动：%1").arg(describe_cells(strays)));
    }
    // Checked before `stopped` is looked at: a stop that comes once everything is right still ends
    // as finished.
    if (wrong.empty() && strays.empty()) {
        report_.finished_all();
        return;
    }
    // Cells the run pressed that the canvas does not show right are painted wrong; the others
    // it has not painted yet.
    std::vector<Cell> painted_wrong;
    int to_paint = 0;
    for (const Cell& c : wrong) {
        if (presses_.count(c) != 0) {
            painted_wrong.push_back(c);
        } else {
            ++to_paint;
        }
    }
    if (!painted_wrong.empty()) {
        report_.log(QStringLiteral("⚠ 与计划不符的格子：%1").arg(describe_cells(painted_wrong)));
    }
    if (to_paint > 0) {
        report_.log(QStringLiteral("还没画的格子：%1 格").arg(to_paint));
    }
    if (!why.isEmpty()) {
        report_.log(why);
    } else {
        log_reasons(wrong, stopped, ever_seen);
    }
    // Strays add to what is left: 3 wrong and 2 strays give 5.
    report_.finished_partial(static_cast<int>(wrong.size() + strays.size()));
}

void RunCount::end_unread(bool stopped, const std::set<int>& ever_seen) {
    log_reasons({}, stopped, ever_seen);
    report_progress();  // nothing counted: the canvas has not been read
    report_.finished_partial(total_);
}

void RunCount::log_reasons(const std::vector<Cell>& wrong, bool stopped,
                           const std::set<int>& ever_seen) {
    // A requested stop is the only reason given, ahead of those worked out below.
    if (stopped) {
        report_.log(QStringLiteral(
            "已按要求停止：再次点击「④ 开始填充」会从画布现状接着画，只补还没画好的格子"));
        return;
    }
    std::set<Cell> pressed_often;
    for (const auto& [cell, presses] : presses_) {
        // One press and one repair make 2, enough to be listed, whether or not the cell is right
        // now.
        if (presses > 1) {
            pressed_often.insert(cell);
        }
    }
    for (const QString& line :
         partial_end_reasons(wrong, in_.plan, in_.palette, ever_seen, pressed_often)) {
        report_.log(line);
    }
}
