#pragma once

#include <QColor>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <vector>

// The whole palette as small swatches in rows, in palette order, each named in its tool tip;
// a click chooses the brush colour for touching up the preview. The chosen swatch is ringed.
class PalettePicker : public QWidget {
    Q_OBJECT

  public:
    static constexpr int SWATCH = 14;
    static constexpr int GAP = 2;

    explicit PalettePicker(QWidget* parent = nullptr);

    void set_palette(std::vector<QColor> colors, QStringList names);
    int count() const { return static_cast<int>(colors_.size()); }
    // -1 when none is chosen.
    int current() const { return current_; }
    // Rings swatch `index` without emitting color_chosen; out of range chooses none.
    void set_current(int index);

    // Where swatch `index` is drawn at the current width.
    QRect swatch_rect(int index) const;
    // The swatch under a point, or -1.
    int index_at(const QPoint& pos) const;
    QString name(int index) const;

    // The height the swatches need at `width`. The picker asks for it as its minimum on each
    // resize rather than through Qt's height-for-width, which would make the whole window
    // grow to its contents' preferred heights.
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  signals:
    void color_chosen(int index);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    int columns_for(int width) const;

    std::vector<QColor> colors_;
    QStringList names_;
    int current_ = -1;
};
