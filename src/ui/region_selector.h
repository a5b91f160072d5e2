#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <optional>

class QPainter;

// A dimmed overlay over the whole virtual desktop on which the user drags the game area.
// Where the desktop cannot show translucent windows, `backdrop` (a capture of the virtual
// desktop taken just before the overlay opens) is painted under the dimming instead, so the
// user sees the same either way.
class RegionSelector : public QWidget {
    Q_OBJECT

  public:
    explicit RegionSelector(QImage backdrop = QImage(), QWidget* parent = nullptr);

    // Where the left button went down; absent when no drag is in progress.
    const std::optional<QPoint>& origin() const { return origin_; }
    // The current selection in screen coordinates; null until the first press.
    const QRect& selection() const { return rect_; }
    // Where the instructions are drawn, in widget coordinates, for the current selection.
    QRect hint_rect() const;
    bool has_backdrop() const { return !backdrop_.isNull(); }

  signals:
    void region_selected(QRect rect);
    void cancelled();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    static constexpr int HINT_FONT_PX = 22;
    static constexpr int HINT_PADDING_PX = 14;

    void draw_hint(QPainter& p) const;

    std::optional<QPoint> origin_;
    bool answered_ = false;  // region_selected or cancelled has been emitted
    QRect rect_;
    QImage backdrop_;
};

// The text shown next to a selection of `rect`.
QString selection_label(const QRect& rect);

// The instructions drawn on the overlay.
QString selection_hint();

// Where the instructions' box of `box` size goes on `screen` (both in the same coordinates):
// centred near the screen's top, or near its bottom when the selection covers the top spot;
// of two covered spots the less covered one.
QRect hint_box(const QRect& screen, const QSize& box, const QRect& selection);
