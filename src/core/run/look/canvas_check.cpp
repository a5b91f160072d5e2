/*
 * Compares canvas readings with the colours a run planned, and words the outcome for the player.
 * The cell checks look up each cell's reading and ask shows_color about it, one colour at a time
 * or over the whole plan. partial_end_reasons takes the cells still wrong at the end and sorts
 * them by cause. Apart from the readings, canvas_cut_by_area compares two located grids axis by
 * axis to tell a canvas cut by the game area's edge from other changes of size. Nothing here keeps
 * state between calls.
 */
#include "core/run/look/canvas_check.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>

#include "core/colour/qt_text.h"

namespace {

// Row-major lookup: in a grid of 10, row 2 and column 3 read entry 23. An index past the readings
// throws, but a column past the grid's width would quietly read a cell of a later row.
const CellReading& reading_of(const std::vector<CellReading>& readings, int grid_size,
                              const Cell& c) {
    return readings.at(static_cast<std::size_t>(c.row) * grid_size + c.col);
}

}  // namespace

std::vector<Cell> cells_not_showing(const std::vector<CellReading>& readings, int grid_size,
                                    const KnownPalette& palette, int index,
                                    const std::vector<Cell>& cells, double threshold) {
    std::vector<Cell> out;
    for (const Cell& c : cells) {
        if (!shows_color(reading_of(readings, grid_size, c), palette, index, threshold)) {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<Cell> plan_cells_not_showing(const std::vector<CellReading>& readings, int grid_size,
                                         const KnownPalette& palette, const PaintPlan& plan,
                                         double threshold) {
    std::vector<Cell> out;
    for (const auto& [idx, cells] : plan) {
        const std::vector<Cell> wrong =
            cells_not_showing(readings, grid_size, palette, idx, cells, threshold);
        out.insert(out.end(), wrong.begin(), wrong.end());
    }
    // The plan is walked colour by colour, so the cells arrive grouped by colour and need sorting
    // to follow the grid.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<Cell> plan_cells_already_right(const std::vector<CellReading>& readings, int grid_size,
                                           const KnownPalette& palette, const PaintPlan& plan,
                                           double threshold) {
    std::vector<Cell> out;
    for (const auto& [idx, cells] : plan) {
        for (const Cell& c : cells) {
            const CellReading& r = reading_of(readings, grid_size, c);
            if (!r.blank && shows_color(r, palette, idx, threshold)) {
                out.push_back(c);
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

QString describe_cells(const std::vector<Cell>& cells, int max_listed) {
    QStringList parts;
    for (std::size_t i = 0; i < cells.size() && int(i) < max_listed; ++i) {
        parts << QStringLiteral("第 %1 行第 %2 列").arg(cells[i].row + 1).arg(cells[i].col + 1);
    }
    QString out = parts.join(QStringLiteral("、"));
    if (int(cells.size()) > max_listed) {
        out += QStringLiteral(" 等");
    }
    return out;
}

QStringList partial_end_reasons(const std::vector<Cell>& wrong, const PaintPlan& plan,
                                const KnownPalette& palette, const std::set<int>& seen,
                                const std::set<Cell>& pressed_often) {
    // The plan turned round, from cell to colour, so that each wrong cell finds its colour
    // directly. A cell planned under two colours would keep the one walked last.
    std::map<Cell, int> planned;
    for (const auto& entry : plan) {
        for (const Cell& c : entry.second) {
            planned[c] = entry.first;
        }
    }
    std::map<int, int> unseen;  // colour -> its wrong cells
    std::vector<Cell> untaken;
    for (const Cell& c : wrong) {
        const auto it = planned.find(c);
        if (it == planned.end()) {
            continue;
        }
        // A colour the list never showed explains its cells whatever their presses. A wrong cell
        // of a colour that did show is named only when it was pressed often; otherwise it appears
        // in neither line.
        if (seen.count(it->second) == 0) {
            ++unseen[it->second];
        } else if (pressed_often.count(c) != 0) {
            untaken.push_back(c);
        }
    }
    QStringList lines;
    if (!unseen.empty()) {
        QStringList names;
        int cells = 0;
        for (const auto& entry : unseen) {
            if (names.size() < 10) {
                names << QStringLiteral("「%1」").arg(to_qstring(palette.name(entry.first)));
            }
            // Counted for every unseen colour, beyond the ten named too: with 12 colours the line
            // lists ten, while both totals cover all 12.
            cells += entry.second;
        }
        QString list = names.join(QStringLiteral("、"));
        if (unseen.size() > 10) {
            list += QStringLiteral(" 等");
        }
        lines << QStringLiteral("⚠ 色板中一直没有出现这些颜色（%1 种，共 %2 格）：%3")
                     .arg(QString::number(unseen.size()), QString::number(cells), list);
    }
    if (!untaken.empty()) {
        lines << QStringLiteral("⚠ 这些格子点了多次，游戏仍没有画上：%1")
                     .arg(describe_cells(untaken));
    }
    return lines;
}

namespace {

// How one axis of a canvas found again compares with the located one.
enum class Extent { KEPT, CUT, OTHER };

// Relative size difference within which an axis keeps the located size.
constexpr double KEPT_RATIO = 0.05;

// Judges one axis. The kept size is tested first, so a loss of up to 5 % is never a cut, even
// against an edge. A length of zero or less on either side is OTHER, which also keeps the ratio
// from dividing by zero.
Extent extent_of(double was_cell, double now_origin, double now_cell, int size, int roi_start,
                 int roi_len) {
    const double was_len = was_cell * size;
    const double now_len = now_cell * size;
    if (was_len <= 0 || now_len <= 0) {
        return Extent::OTHER;
    }
    if (std::abs(now_len / was_len - 1) <= KEPT_RATIO) {
        return Extent::KEPT;
    }
    // The grid lies a little inside the bright rectangle it was found as (its frame, the inset
    // off the frame): that much from an edge still lies against it.
    const double slack = 2 + 0.02 * now_len;
    const bool at_start = now_origin - roi_start <= slack;
    const bool at_end = double(roi_start) + roi_len - (now_origin + now_len) <= slack;
    // Exactly one edge may touch. The half cell matters on small grids: 8 cells of 50 px are 400
    // px, 380 to 420 is kept, and a cut needs 375 or less, so the sizes between are OTHER.
    if (at_start != at_end && now_len <= was_len - 0.5 * was_cell) {
        return Extent::CUT;
    }
    return Extent::OTHER;
}

}  // namespace

// The found grid's cell count is used for both lengths, so the two grids are compared as having
// equally many cells.
bool canvas_cut_by_area(const GridGeometry& was, const GridGeometry& found, const Region& roi) {
    const Extent x = extent_of(was.cell_w, found.origin_x, found.cell_w, found.size, roi.x, roi.w);
    const Extent y = extent_of(was.cell_h, found.origin_y, found.cell_h, found.size, roi.y, roi.h);
    // One axis of another size rules out a cut whatever the other shows, and two kept axes are no
    // cut either.
    return x != Extent::OTHER && y != Extent::OTHER && (x == Extent::CUT || y == Extent::CUT);
}
