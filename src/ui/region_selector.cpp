/*
 * Turns one mouse drag into a screen rectangle and paints the overlay meanwhile. A press sets
 * origin_, moves rebuild rect_ in global coordinates, and the release closes the widget and emits
 * region_selected or cancelled. answered_ is set before each close() made here, because closeEvent
 * runs inside that call and would otherwise emit cancelled as well. It is not cleared again, so
 * each pick needs a new selector.
 */
#include "ui/region_selector.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

QString selection_label(const QRect& rect) {
    return QStringLiteral("%1 × %2").arg(rect.width()).arg(rect.height());
}

QString selection_hint() {
    return QStringLiteral("拖拽框选游戏界面（需同时包含画布和右侧色板），ESC 取消");
}

QRect hint_box(const QRect& screen, const QSize& box, const QRect& selection) {
    constexpr int EDGE = 32;
    const int x = screen.x() + (screen.width() - box.width()) / 2;
    const QRect top(QPoint(x, screen.y() + EDGE), box);
    // bottom() is the last row inside the screen, hence the + 1. On a screen 1080 high at y 0, a
    // box 50 high starts at 1079 - 32 - 50 + 1 = 998 and ends at 1047, leaving 32 rows free.
    const QRect bottom(QPoint(x, screen.bottom() - EDGE - box.height() + 1), box);
    if (selection.isNull() || !top.intersects(selection)) {
        return top;
    }
    const auto covered = [&](const QRect& r) {
        const QRect i = r.intersected(selection);
        return static_cast<long long>(i.width()) * i.height();
    };
    // The strict comparison keeps the box at the top on a tie.
    return covered(bottom) < covered(top) ? bottom : top;
}

RegionSelector::RegionSelector(QImage backdrop, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool),
      backdrop_(std::move(backdrop)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The handlers still emit after close(), so closing must not delete the object; RunController
    // owns it through a unique_ptr.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // The top-left can be negative, when a screen lies left of or above the primary one.
        setGeometry(screen->virtualGeometry());
    }
}

void RegionSelector::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPoint p = event->globalPosition().toPoint();
    origin_ = p;
    // One point makes a 1 × 1 rectangle, not a null one, so the selection is painted from the
    // press on.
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
    // A drag from (100, 100) to (40, 60) gives corners (40, 60) and (100, 100), a 61 × 41
    // selection.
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
    // Both sides must exceed 20: 21 × 21 is accepted, while a plain click or a 300 × 20 strip
    // counts as a cancel.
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
        // Source mode replaces the pixels, alpha included, instead of blending, so the desktop
        // shows through evenly dimmed.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), dim);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

    const QRect r = rect_.translated(-geometry().topLeft());
    if (!rect_.isNull()) {
        if (has_backdrop()) {
            // The same rectangle serves as target and source, so the backdrop must match the
            // widget pixel for pixel from its top-left corner.
            p.drawImage(r.topLeft(), backdrop_, r);
        } else {
            // Clear sets the alpha to 0, which cuts an undimmed hole in the overlay.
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
    draw_hint(p);
}

QRect RegionSelector::hint_rect() const {
    QFont f = font();
    // The same size as in draw_hint; a different one there would no longer fit the measured box.
    f.setPixelSize(HINT_FONT_PX);
    const QFontMetrics fm(f);
    const QSize box(fm.horizontalAdvance(selection_hint()) + 2 * HINT_PADDING_PX,
                    fm.height() + 2 * HINT_PADDING_PX);
    // On the primary screen, where the user started the selection from the main window.
    QRect screen = rect();
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        // From screen to widget coordinates: with a 1920 wide screen to the left, the widget
        // starts at x -1920 and the primary screen lands at x 1920.
        screen = primary->geometry().translated(-geometry().topLeft());
    }
    const QRect sel = rect_.isNull() ? QRect() : rect_.translated(-geometry().topLeft());
    return hint_box(screen, box, sel);
}

void RegionSelector::draw_hint(QPainter& p) const {
    const QRect box = hint_rect();
    QFont f = font();
    f.setPixelSize(HINT_FONT_PX);
    p.setFont(f);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(20, 20, 20, 215));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.drawRoundedRect(box, 8, 8);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, selection_hint());
}
