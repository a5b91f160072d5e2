#include "ui/image_view.h"

#include <QPainter>
#include <QPen>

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
    const double cw = double(width()) / n;
    const double ch = double(height()) / n;
    const QPen warn_pen(QColor(220, 60, 60), 2);
    const QColor veil(255, 255, 255, 90);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * n + c;
            // Half a pixel of overlap hides the seams between cells at fractional sizes.
            const QRectF cell(c * cw, r * ch, cw + 0.5, ch + 0.5);
            const Rgb8& rgb = (*colors_)[i];
            p.fillRect(cell, QColor(rgb[0], rgb[1], rgb[2]));
            if (warn_ && (*warn_)[i]) {
                p.setPen(warn_pen);
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(c * cw + 1, r * ch + 1, cw - 2, ch - 2));
            }
            if ((*painted_)[i]) {
                p.fillRect(cell, veil);
            }
        }
    }

    p.setPen(QPen(QColor(0, 0, 0, 36), 1));
    for (int i = 0; i <= n; ++i) {
        p.drawLine(QPointF(0, i * ch), QPointF(width(), i * ch));
        p.drawLine(QPointF(i * cw, 0), QPointF(i * cw, height()));
    }
}
