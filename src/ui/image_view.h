#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "config.h"
#include "core/image_processor.h"

// The converted picture, cell by cell: each cell in its palette colour, poorly matched cells
// framed in red, and cells already painted in the game veiled in white. Cells stretch with
// the widget and need not be square.
class PixelCanvasView : public QWidget {
    Q_OBJECT

  public:
    explicit PixelCanvasView(int size = GRID_SIZE, QWidget* parent = nullptr);

    // `colors` and `warn` hold size x size entries, row-major. Clears the painted marks.
    void set_data(std::vector<Rgb8> colors, std::vector<bool> warn);
    // Veils cell (r, c); does nothing before the first set_data.
    void mark_painted(int r, int c);
    // Takes the veil off again: the game does not show the cell painted after all.
    void unmark_painted(int r, int c);

    int grid_size() const { return size_; }
    bool has_data() const { return colors_.has_value(); }
    const std::optional<std::vector<Rgb8>>& colors() const { return colors_; }
    const std::optional<std::vector<bool>>& warn() const { return warn_; }
    const std::optional<std::vector<bool>>& painted() const { return painted_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void set_painted(int r, int c, bool painted);

    int size_;
    std::optional<std::vector<Rgb8>> colors_;
    std::optional<std::vector<bool>> warn_;
    std::optional<std::vector<bool>> painted_;
};
