#pragma once

#include <QUndoCommand>
#include <cstdint>
#include <functional>
#include <vector>

// What the touch-up knows of one cell: its palette index, its colour difference to the
// picture, and whether the user chose it.
struct CellState {
    std::int64_t index = 0;
    double distance = 0.0;
    bool edited = false;
    friend bool operator==(const CellState&, const CellState&) = default;
};

struct CellChange {
    int cell = 0;  // row * size + column
    CellState before;
    CellState after;
};

// One stroke of the brush over the preview, as one step of the undo history. The stroke is
// applied as it is drawn; pushing the command applies it again (it sets, so that is no change).
class CellStroke : public QUndoCommand {
  public:
    // Sets one cell; `changed` runs once after a whole undo or redo.
    using SetCell = std::function<void(int cell, const CellState& state)>;

    CellStroke(std::vector<CellChange> changes, SetCell set_cell, std::function<void()> changed,
               QUndoCommand* parent = nullptr);

    void undo() override;
    void redo() override;

    const std::vector<CellChange>& changes() const { return changes_; }

  private:
    std::vector<CellChange> changes_;
    SetCell set_cell_;
    std::function<void()> changed_;
};
