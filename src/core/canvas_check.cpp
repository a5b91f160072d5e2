/*
 * Compares readings of the canvas with the colours a plan wants, and words the resulting cells for
 * messages. The readings are one per cell in row-major order, and each check looks its cells up
 * there and leaves the colour decision to shows_color.
 */
#include "core/canvas_check.h"

#include <QStringList>
#include <algorithm>

namespace {

// Row 2, column 3 on a grid of 24 is entry 51. at() throws std::out_of_range when the readings are
// too few for the cell.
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
    // The plan is grouped by colour, so the cells are sorted to come out in grid order whatever
    // their colour.
    std::sort(out.begin(), out.end());
    return out;
}

// Not the exact opposite of plan_cells_not_showing: a blank cell whose reading passes shows_color
// is in neither list.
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

// Rows and columns are shown counting from 1. With five cells and a limit of three, three are
// listed and " 等" follows; no cells give an empty text.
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
