#include "ui/cell_stroke.h"

CellStroke::CellStroke(std::vector<CellChange> changes, SetCell set_cell,
                       std::function<void()> changed, QUndoCommand* parent)
    : QUndoCommand(parent),
      changes_(std::move(changes)),
      set_cell_(std::move(set_cell)),
      changed_(std::move(changed)) {
    setText(QStringLiteral("涂色 %1 格").arg(changes_.size()));
}

void CellStroke::undo() {
    // Backwards, so a cell a stroke passed twice ends as it was before the stroke.
    for (auto it = changes_.rbegin(); it != changes_.rend(); ++it) {
        set_cell_(it->cell, it->before);
    }
    changed_();
}

void CellStroke::redo() {
    for (const CellChange& c : changes_) {
        set_cell_(c.cell, c.after);
    }
    changed_();
}
