#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "utils/bgr_image.h"
#include "utils/region.h"

// What the game draws under the pointer, learnt by resting the pointer on a blank cell and on a
// swatch without pressing: a game may preview the brush on the cell under the pointer (the cell
// half-blended with the brush colour, or an outline) and mark the swatch under it (a light
// ring). The run then judges the cell or swatch under the pointer by what the game draws there,
// or moves the pointer off the canvas and panel before it reads them.
class PointerDrawing {
  public:
    // The probe captures the cell or swatch with this margin round it (an outline may lie over
    // the grid lines).
    static constexpr int MARGIN_PX = 3;
    // A pixel this many levels apart in any channel between the two captures changed.
    static constexpr int CHANGED_LEVELS = 8;
    // A cell whose middle half has at least this share of its pixels changed is tinted.
    static constexpr double TINT_SHARE = 0.5;

    // The box the probe captures round `r`.
    static Region box_round(const Region& r);

    // From captures of box_round(cell) with the pointer away and resting on the cell's centre.
    void learn_cell(const Region& cell, const BgrImage& away, const BgrImage& over);
    // From captures of box_round(swatch) the same way.
    void learn_swatch(const BgrImage& away, const BgrImage& over);
    // A look saw the cell under the pointer change and the cell clear once the pointer left,
    // the probe having seen nothing (say the game previews only once a brush is chosen): from
    // now on the whole cell under the pointer is taken as drawn by the game.
    void saw_on_cell();
    // Forgets what was learnt (before a new probe, after a relocation).
    void reset() { *this = PointerDrawing{}; }

    // How the game draws the colour of the cell under the pointer, learnt from the same cell
    // read with the pointer away (`away`) and on it (`over`) while `brush` was chosen (all B,
    // G, R): unchanged (an outline, a small marker), blended toward the brush, darker or
    // lighter, each by the share of the way it was seen to go. What fits none of them is
    // left as it was learnt before.
    enum class Tint { SAME, BRUSH, DARKER, LIGHTER };
    void learn_tint(const std::array<std::uint8_t, 3>& away,
                    const std::array<std::uint8_t, 3>& over,
                    const std::array<std::uint8_t, 3>& brush);
    bool tint_learnt() const { return tint_learnt_; }
    // A check may look at a painted cell with the pointer on it, away and on it again this
    // many times before it stops trying: each costs two moves of the pointer.
    static constexpr int MAX_PAINTED_TRIALS = 3;
    bool may_try_on_painted() const { return painted_trials_ < MAX_PAINTED_TRIALS; }
    void tried_on_painted() { ++painted_trials_; }
    Tint tint() const { return tint_; }
    // Whether `reading` of the cell under the pointer is what the game draws over a cell of
    // colour `base` with `brush` chosen, by the tint learnt.
    bool explains(const std::array<std::uint8_t, 3>& base, const std::array<std::uint8_t, 3>& brush,
                  const std::array<std::uint8_t, 3>& reading) const;

    bool on_cells() const { return on_cells_; }
    // Whether the game changes the middle of the cell (a blend), not just its edge.
    bool tints_cells() const { return tints_; }
    bool on_swatches() const { return on_swatches_; }

    // Whether the game changes pixel (x, y), in screen coordinates, of the cell `cell` when the
    // pointer rests on that cell.
    bool drawn(const Region& cell, int x, int y) const;

  private:
    bool on_cells_ = false;
    bool tints_ = false;
    bool on_swatches_ = false;
    bool whole_cell_ = false;
    int mask_w_ = 0;
    int mask_h_ = 0;
    std::vector<bool> mask_;  // over box_round(cell) of the learning cell
    bool tint_learnt_ = false;
    int painted_trials_ = 0;
    Tint tint_ = Tint::SAME;
    double tint_share_ = 0;  // of the way toward the brush, black or white
};
