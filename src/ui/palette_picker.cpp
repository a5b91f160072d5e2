/*
 * Lays colours out as a wrapping grid, paints them, and turns points back into palette indices.
 * The column count is not stored: it is worked out from the width when needed, so painting, hit
 * testing and the height calculation agree. A left click goes through the hit test to set_current
 * and then the signal, while set_current alone only moves the ring. A new palette, or a width that
 * changes the rows needed, makes the layout ask for the size again.
 */
#include "ui/palette_picker.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>
#include <algorithm>

namespace {

constexpr int PITCH = PalettePicker::SWATCH + PalettePicker::GAP;
// Room round the swatches for the ring of the chosen one.
constexpr int MARGIN = 2;

}  // namespace

PalettePicker::PalettePicker(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void PalettePicker::set_palette(std::vector<QColor> colors, QStringList names) {
    colors_ = std::move(colors);
    names_ = std::move(names);
    // A choice beyond the end of a shorter palette is dropped; one still in range keeps its index.
    if (current_ >= count()) {
        current_ = -1;
    }
    updateGeometry();
    update();
}

void PalettePicker::set_current(int index) {
    current_ = index >= 0 && index < count() ? index : -1;
    update();
}

int PalettePicker::columns_for(int width) const {
    // The last column needs no gap after it, so one GAP is added back: width 162 gives (162 - 4 +
    // 2) / 16 = 10 columns, 161 gives 9. The minimum of 1 keeps the divisions by the column count
    // valid in a very narrow widget.
    return std::max(1, (width - 2 * MARGIN + GAP) / PITCH);
}

QRect PalettePicker::swatch_rect(int index) const {
    const int columns = columns_for(width());
    return {MARGIN + (index % columns) * PITCH, MARGIN + (index / columns) * PITCH, SWATCH, SWATCH};
}

int PalettePicker::index_at(const QPoint& pos) const {
    const int columns = columns_for(width());
    const int x = pos.x() - MARGIN;
    const int y = pos.y() - MARGIN;
    // Remainders 14 and 15 fall in the gap between swatches. Negative offsets are refused first,
    // since their remainders would pass the gap test. Without the column test, a point right of
    // the last column would hit the next row's first swatch.
    if (x < 0 || y < 0 || x % PITCH >= SWATCH || y % PITCH >= SWATCH || x / PITCH >= columns) {
        return -1;
    }
    const int index = (y / PITCH) * columns + x / PITCH;
    return index < count() ? index : -1;
}

QString PalettePicker::name(int index) const {
    return index >= 0 && index < names_.size() ? names_[index] : QString();
}

int PalettePicker::heightForWidth(int width) const {
    const int columns = columns_for(width);
    // Rounds up: 33 colours in 32 columns take (33 + 31) / 32 = 2 rows. An empty palette still
    // gets the height of one row.
    const int rows = std::max(1, (count() + columns - 1) / columns);
    return 2 * MARGIN + rows * PITCH - GAP;
}

QSize PalettePicker::sizeHint() const {
    const int w = 2 * MARGIN + 32 * PITCH - GAP;
    // Before the first layout the width is a default far below any real one; counting rows
    // at it would ask for a tall picker and make the window grow.
    return {w, heightForWidth(testAttribute(Qt::WA_Resized) || isVisible() ? width() : w)};
}

QSize PalettePicker::minimumSizeHint() const {
    return {2 * MARGIN + 8 * PITCH, sizeHint().height()};
}

void PalettePicker::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Fewer or more rows at the new width: the layout gives the height they need.
    if (heightForWidth(width()) != height()) {
        updateGeometry();
    }
}

bool PalettePicker::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int index = index_at(help->pos());
        if (index >= 0) {
            QToolTip::showText(help->globalPos(), name(index), this, swatch_rect(index));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QWidget::event(event);
}

void PalettePicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (int i = 0; i < count(); ++i) {
        const QRect r = swatch_rect(i);
        p.fillRect(r, colors_[static_cast<std::size_t>(i)]);
        p.setPen(QColor(150, 150, 150));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    // Drawn after the loop so that no later swatch paints over the ring, which reaches out into
    // the gap and the margin.
    if (current_ >= 0) {
        const QRect r = swatch_rect(current_);
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.setPen(QPen(QColor(20, 20, 20), 2));
        p.drawRect(r.adjusted(-1, -1, 0, 0));
    }
}

void PalettePicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const int index = index_at(event->position().toPoint());
    if (index >= 0) {
        set_current(index);
        emit color_chosen(index);
    }
}
