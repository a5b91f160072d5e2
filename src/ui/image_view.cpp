/*
 * Draws the cell grid and turns mouse input into cell signals. Painting, cell_center and cell_at
 * all work from grid_rect, so what is drawn and what is hit agree at whatever size the widget has.
 * A left press opens a stroke, stroke_to reports its cells one by one, and end_stroke closes it.
 * The view does not change its colours while a stroke runs: whoever receives paint_at hands new
 * ones back through update_data.
 */
#include "ui/image_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdlib>

PixelCanvasView::PixelCanvasView(int size, QWidget* parent) : QWidget(parent), size_(size) {
    setMinimumSize(380, 380);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void PixelCanvasView::set_data(std::vector<Rgb8> colors, std::vector<bool> warn) {
    colors_ = std::move(colors);
    warn_ = std::move(warn);
    painted_ = std::vector<bool>(static_cast<std::size_t>(size_) * size_, false);
    update();
}

void PixelCanvasView::update_data(std::vector<Rgb8> colors, std::vector<bool> warn) {
    // The marks are absent only until the first set_data, which makes them together with the
    // colours; paintEvent relies on that when it reads them unchecked.
    if (!painted_) {
        set_data(std::move(colors), std::move(warn));
        return;
    }
    colors_ = std::move(colors);
    warn_ = std::move(warn);
    update();
}

void PixelCanvasView::mark_painted(int r, int c) {
    set_painted(r, c, true);
}

void PixelCanvasView::unmark_painted(int r, int c) {
    set_painted(r, c, false);
}

void PixelCanvasView::set_painted(int r, int c, bool painted) {
    if (!painted_ || r < 0 || c < 0 || r >= size_ || c >= size_) {
        return;
    }
    (*painted_)[static_cast<std::size_t>(r) * size_ + c] = painted;
    update();
}

void PixelCanvasView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(245, 245, 245));
    if (!colors_) {
        p.setPen(QColor(120, 120, 120));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("导入图片后在此预览 24×24 像素画"));
        return;
    }

    const int n = size_;
    const QRectF grid = grid_rect();
    const double cw = grid.width() / n;
    const double x0 = grid.left();
    const double y0 = grid.top();
    const QPen warn_pen(QColor(220, 60, 60), 2);
    const QColor veil(255, 255, 255, 90);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * n + c;
            const double x = x0 + c * cw;
            const double y = y0 + r * cw;
            const QRectF cell(x, y, cw, cw);
            const Rgb8& rgb = (*colors_)[i];
            p.fillRect(cell, QColor(rgb[0], rgb[1], rgb[2]));
            if (warn_ && (*warn_)[i]) {
                p.setPen(warn_pen);
                p.setBrush(Qt::NoBrush);
                // Pulled in by one pixel on each side, so that the two pixel wide frame stays
                // inside its own cell.
                p.drawRect(QRectF(x + 1, y + 1, cw - 2, cw - 2));
            }
            if ((*painted_)[i]) {
                p.fillRect(cell, veil);
            }
        }
    }

    p.setPen(QPen(QColor(0, 0, 0, 36), 1));
    for (int i = 0; i <= n; ++i) {
        p.drawLine(QPointF(x0, y0 + i * cw), QPointF(grid.right(), y0 + i * cw));
        p.drawLine(QPointF(x0 + i * cw, y0), QPointF(x0 + i * cw, grid.bottom()));
    }
}

QRectF PixelCanvasView::grid_rect() const {
    // A whole number of pixels per cell, so that every cell is drawn the same square.
    const int cell = std::max(1, std::min(width(), height()) / size_);
    const int side = cell * size_;
    // Integer division keeps the corner on whole pixels: a 500x400 widget with 24 cells has 16
    // pixel cells, a side of 384 and its corner at (58, 8).
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

QPointF PixelCanvasView::cell_center(int r, int c) const {
    const QRectF grid = grid_rect();
    const double cw = grid.width() / size_;
    return {grid.left() + (c + 0.5) * cw, grid.top() + (r + 0.5) * cw};
}

void PixelCanvasView::set_editable(bool editable) {
    // A stroke cut off by disabling still ends with stroke_finished, so its receiver is not left
    // with an open one.
    if (!editable && stroking_) {
        end_stroke();
    }
    editable_ = editable;
    setCursor(editable ? Qt::CrossCursor : Qt::ArrowCursor);
}

std::optional<int> PixelCanvasView::cell_at(const QPointF& pos) const {
    const QRectF grid = grid_rect();
    if (grid.width() <= 0) {
        return std::nullopt;
    }
    const double cw = grid.width() / size_;
    // Rounded down rather than cut towards zero: a point just left of the grid gives -0.3, which a
    // plain cast would take for column 0.
    const int c = static_cast<int>(std::floor((pos.x() - grid.left()) / cw));
    const int r = static_cast<int>(std::floor((pos.y() - grid.top()) / cw));
    if (r < 0 || c < 0 || r >= size_ || c >= size_) {
        return std::nullopt;
    }
    return r * size_ + c;
}

void PixelCanvasView::mousePressEvent(QMouseEvent* event) {
    if (!editable_ || !colors_) {
        return;
    }
    const std::optional<int> cell = cell_at(event->position());
    if (event->button() == Qt::RightButton && cell && !stroking_) {
        emit pick_at(*cell / size_, *cell % size_);
    } else if (event->button() == Qt::LeftButton) {
        // A press beside the grid opens a stroke too; its first cell is then the one where the
        // drag enters.
        stroking_ = true;
        stroke_cell_.reset();
        if (cell) {
            stroke_to(*cell);
        }
    }
}

void PixelCanvasView::mouseMoveEvent(QMouseEvent* event) {
    if (!stroking_) {
        return;
    }
    const std::optional<int> cell = cell_at(event->position());
    if (!cell) {
        // Off the grid the stroke pauses; it goes on from where the pointer comes back.
        stroke_cell_.reset();
        return;
    }
    stroke_to(*cell);
}

void PixelCanvasView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && stroking_) {
        end_stroke();
    }
}

void PixelCanvasView::stroke_to(int cell) {
    // Mouse moves within one cell report it once.
    if (stroke_cell_ == cell) {
        return;
    }
    const int r1 = cell / size_;
    const int c1 = cell % size_;
    if (!stroke_cell_) {
        stroke_cell_ = cell;
        emit paint_at(r1, c1);
        return;
    }
    // The cells on the line from the last one, so that a quick drag leaves no gaps.
    int r = *stroke_cell_ / size_;
    int c = *stroke_cell_ % size_;
    const int dr = std::abs(r1 - r);
    const int dc = std::abs(c1 - c);
    const int sr = r < r1 ? 1 : -1;
    const int sc = c < c1 ? 1 : -1;
    // Bresenham's line, which leaves out the starting cell as it was reported before. From (0, 0)
    // to (1, 3), err starts at 2 and the loop reports (0, 1), (1, 2) and (1, 3).
    int err = dc - dr;
    while (r != r1 || c != c1) {
        const int e2 = 2 * err;
        if (e2 > -dr) {
            err -= dr;
            c += sc;
        }
        if (e2 < dc) {
            err += dc;
            r += sr;
        }
        emit paint_at(r, c);
    }
    stroke_cell_ = cell;
}

void PixelCanvasView::end_stroke() {
    // The state is cleared before the signal, so a receiver that calls set_editable(false) does
    // not end the stroke a second time.
    stroking_ = false;
    stroke_cell_.reset();
    emit stroke_finished();
}
