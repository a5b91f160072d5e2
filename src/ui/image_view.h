#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "config.h"
#include "core/colour/image_processor.h"

// The converted picture, cell by cell: each cell in its palette colour, poorly matched cells
// framed in red, and cells already painted in the game veiled in white. The cells are square,
// the grid as large as the widget allows and centred in it, whatever the widget's shape.
//
// While editable, the left button paints: a press and every cell a drag passes over are
// reported by paint_at (a fast drag's skipped cells included, in order), the release by
// stroke_finished; the right button reports the cell under it by pick_at.
class PixelCanvasView : public QWidget {
    Q_OBJECT

  public:
    explicit PixelCanvasView(int size = GRID_SIZE, QWidget* parent = nullptr);

    // `colors` and `warn` hold size x size entries, row-major. Clears the painted marks.
    void set_data(std::vector<Rgb8> colors, std::vector<bool> warn);
    // The same, keeping the painted marks (an edited cell loses its veil through
    // unmark_painted). Without earlier data it is set_data.
    void update_data(std::vector<Rgb8> colors, std::vector<bool> warn);
    // Veils cell (r, c); does nothing before the first set_data.
    void mark_painted(int r, int c);
    // Takes the veil off again: the game does not show the cell painted after all.
    void unmark_painted(int r, int c);

    void set_editable(bool editable);
    bool editable() const { return editable_; }
    // The grid's square in widget coordinates: the largest that fits, centred.
    QRectF grid_rect() const;
    // The centre of cell (r, c) in widget coordinates.
    QPointF cell_center(int r, int c) const;
    // The cell under a point of the widget, as row * size + column; absent outside the grid.
    std::optional<int> cell_at(const QPointF& pos) const;

    int grid_size() const { return size_; }
    bool has_data() const { return colors_.has_value(); }
    const std::optional<std::vector<Rgb8>>& colors() const { return colors_; }
    const std::optional<std::vector<bool>>& warn() const { return warn_; }
    const std::optional<std::vector<bool>>& painted() const { return painted_; }

  signals:
    void paint_at(int row, int col);
    void stroke_finished();
    void pick_at(int row, int col);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void set_painted(int r, int c, bool painted);
    void stroke_to(int cell);
    void end_stroke();

    int size_;
    bool editable_ = false;
    // The last cell of the stroke in progress; absent when the left button is up.
    std::optional<int> stroke_cell_;
    bool stroking_ = false;
    std::optional<std::vector<Rgb8>> colors_;
    std::optional<std::vector<bool>> warn_;
    std::optional<std::vector<bool>> painted_;
};
