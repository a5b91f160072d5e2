/*
 * Rebuilds a grid of colour cells from a list and reports clicks on them. A cell that can be
 * chosen carries its palette index as a dynamic property and has this view as its event filter, so
 * a click needs no lookup and cells can be replaced freely. Other cells get neither.
 */
#include "ui/palette_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

NeededColorsView::NeededColorsView(QWidget* parent)
    : QWidget(parent), grid_(new QGridLayout(this)) {
    grid_->setSpacing(6);
    grid_->setContentsMargins(4, 4, 4, 4);
}

void NeededColorsView::set_items(const std::vector<Item>& items) {
    // takeAt hands over the layout item but not its widget, so both are disposed of here.
    // deleteLater keeps a cell alive until control is back in the event loop, so a slot of
    // color_chosen may call set_items while the clicked cell's event is still being handled.
    while (QLayoutItem* old = grid_->takeAt(0)) {
        if (QWidget* w = old->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete old;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        auto* cell = new QWidget(this);
        if (item.index >= 0) {
            cell->setProperty("palette_index", item.index);
            cell->setCursor(Qt::PointingHandCursor);
            cell->setToolTip(
                item.skipped
                    ? QStringLiteral("「跳过纯白格」已勾选：这种颜色的格子不填（画布本是白色）。"
                                     "点击选作画笔颜色")
                    : QStringLiteral("点击选作画笔颜色"));
            // The chip and caption are plain labels that ignore mouse presses, so a press on them
            // passes up to the cell, where the filter sees it.
            cell->installEventFilter(this);
        }
        auto* box = new QVBoxLayout(cell);
        box->setContentsMargins(2, 2, 2, 2);
        box->setSpacing(2);

        auto* chip = new QLabel(cell);
        chip->setFixedSize(42, 42);
        chip->setStyleSheet(
            QStringLiteral("background-color: rgb(%1,%2,%3);border: 1px solid #999; "
                           "border-radius: 4px;")
                .arg(item.rgb[0])
                .arg(item.rgb[1])
                .arg(item.rgb[2]));
        box->addWidget(chip, 0, Qt::AlignCenter);

        QString text = item.name + QStringLiteral("\n×%1").arg(item.count);
        if (item.skipped) {
            text += QStringLiteral("（跳过）");
        }
        auto* caption = new QLabel(text, cell);
        caption->setTextFormat(Qt::PlainText);  // a colour's name is not markup
        caption->setAlignment(Qt::AlignCenter);
        caption->setStyleSheet(QStringLiteral("font-size: 11px; color: #444;"));
        box->addWidget(caption);

        // Fills row by row: item 5 lands in row 1, column 1.
        const int row = static_cast<int>(i) / COLUMNS;
        const int col = static_cast<int>(i) % COLUMNS;
        grid_->addWidget(cell, row, col);
        // Shown now rather than on the next event loop pass, so the view's size hint
        // already counts it.
        cell->show();
    }
}

bool NeededColorsView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QVariant index = watched->property("palette_index");
        if (index.isValid()) {
            emit color_chosen(index.toInt());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
