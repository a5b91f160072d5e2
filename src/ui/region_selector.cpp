#include "ui/region_selector.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

QString selection_label(const QRect& rect) {
    return QStringLiteral("%1 × %2").arg(rect.width()).arg(rect.height());
}

RegionSelector::RegionSelector(QImage backdrop, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      backdrop_(std::move(backdrop)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        setGeometry(screen->virtualGeometry());
    }
}

void RegionSelector::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint p = event->globalPosition().toPoint();
    origin_ = p;
    rect_ = QRect(p, p);
    update();
}

void RegionSelector::mouseMoveEvent(QMouseEvent* event) {
    if (!origin_) {
        return;
    }
    // Both corner pixels belong to the selection whichever way the drag goes. (QRect's own
    // normalized() drops them when the drag runs up or left.)
    const QPoint p = event->globalPosition().toPoint();
    rect_ = QRect(QPoint(std::min(origin_->x(), p.x()), std::min(origin_->y(), p.y())),
                  QPoint(std::max(origin_->x(), p.x()), std::max(origin_->y(), p.y())));
    update();
}

void RegionSelector::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !origin_) {
        return;
    }
    const QRect chosen = rect_;
    origin_.reset();
    answered_ = true;
    close();
    if (chosen.width() > 20 && chosen.height() > 20) {
        emit region_selected(chosen);
    } else {
        emit cancelled();
    }
}

void RegionSelector::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        answered_ = true;
        close();
        emit cancelled();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegionSelector::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Closed from outside, by the window manager (Alt+F4) or the session: a cancel like Esc,
    // so the main window comes back.
    if (!answered_) {
        answered_ = true;
        emit cancelled();
    }
}

void RegionSelector::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor dim(0, 0, 0, 100);
    if (has_backdrop()) {
        p.drawImage(0, 0, backdrop_);
        p.fillRect(rect(), dim);
    } else {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), dim);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    p.setPen(Qt::white);
    p.drawText(QPoint(24, 40),
               QStringLiteral("拖拽框选游戏界面（需同时包含画布和右侧色板），ESC 取消"));

    if (rect_.isNull()) {
        return;
    }
    const QRect r = rect_.translated(-geometry().topLeft());
    if (has_backdrop()) {
        p.drawImage(r.topLeft(), backdrop_, r);
    } else {
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(r, Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.setPen(QPen(QColor(23, 162, 184), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.setPen(Qt::white);
    p.drawText(r.bottomLeft() + QPoint(4, 18), selection_label(rect_));
}
