#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/palette_data.h"
#include "utils/bgr_image.h"

// A stand-in for the doodle screen of the target game, in plain C++: a white 24 x 24 canvas in
// a thin light frame, a dark palette panel to its right whose list of square swatches scrolls
// with the wheel and settles after a short animation, and a small dark tool panel to its left.
// It renders its window at any moment and takes timestamped press, release and wheel events in
// window pixels. Clicks count only when the button stays down long enough; a wheel over the
// canvas would zoom the game, so it is counted instead. Not thread-safe: callers serialise.

struct GameRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;

    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    friend bool operator==(const GameRect&, const GameRect&) = default;
};

// How a swatch is drawn: one flat colour; a vertical shading, `shade_levels` lighter at the
// top edge down to as many darker at the bottom; or a fixed pseudo-random texture of up to
// `texture_levels` either way per pixel. The same offset goes to all three channels, and the
// same swatch always looks the same, wherever the list is scrolled.
enum class SwatchStyle { FLAT, SHADED, TEXTURED };

// Where everything sits and how input behaves. The defaults are a 1280 x 800 window; a game
// area of the whole window puts the scroll point (80 % across, 60 % down) over the palette.
struct GameLayout {
    int window_w = 1280;
    int window_h = 800;

    int canvas_x = 150;  // outer corner of the frame
    int canvas_y = 85;
    int cell_w = 26;
    int cell_h = 26;
    int frame_px = 3;      // keep it within 0.6 % of the canvas side
    int grid_line_px = 1;  // light lines between cells; 0 for none

    int panel_x = 880;
    int panel_y = 85;
    int panel_pad = 14;  // dark border round the list
    int swatch_px = 56;
    int swatch_gap = 10;
    int columns = 4;
    double visible_rows = 9.1;  // list height in rows of swatch plus gap

    int notch_px = 24;              // list movement per wheel notch
    int max_notches_per_event = 1;  // a larger wheel delta is clamped to this
    int settle_ms = 200;            // the list's scroll animation
    int min_press_ms = 16;          // one frame: shorter presses are not clicks
    int select_latency_ms = 30;     // a clicked swatch becomes the colour this much later;
                                    // until then cell clicks paint the previous colour

    bool tool_panel = true;  // a small dark panel left of the canvas, if it fits

    SwatchStyle swatch_style = SwatchStyle::FLAT;
    int shade_levels = 3;    // SHADED: levels up at the top edge and down at the bottom, 1 to 40
    int texture_levels = 2;  // TEXTURED: the most a pixel differs from the colour, 1 to 40

    // Faults of real games under load, all off by default.
    int lose_every_nth_cell_press = 0;    // every Nth click on a cell does nothing; 0 never
    int lose_every_nth_swatch_press = 0;  // every Nth click on a swatch does nothing; 0 never
    bool selected_ring = false;  // a light border over the edge of the selected swatch itself
    std::vector<std::pair<int, int>> dead_cells;  // (row, col) of cells that never take paint

    // A 1920 x 1080 window with everything larger.
    static GameLayout full_hd();
    // `base` with a palette list shorter than the canvas, level with the canvas's top: a game
    // area of the whole window puts the scroll point (80 % across, 60 % down) below the list.
    // The panel's dark border widens until the panel still covers the share of the window a
    // palette panel needs.
    static GameLayout short_panel(GameLayout base);
    static GameLayout short_panel() { return short_panel(GameLayout{}); }
};

class GameModel {
  public:
    static constexpr int CANVAS_SIZE = 24;
    static constexpr int UNPAINTED = -1;

    // Throws std::invalid_argument for a layout without room for its parts.
    explicit GameModel(const KnownPalette& palette, GameLayout layout = {});

    const GameLayout& layout() const { return layout_; }
    int palette_size() const { return static_cast<int>(colors_.size()); }

    // The window as it looks at `now_ms`.
    BgrImage render(std::int64_t now_ms) const;

    // Input, in window pixels. A press and a release on the same target at least
    // min_press_ms apart is a click: on a swatch it selects that colour, on a cell it paints
    // the cell with the selected colour, anywhere else it counts as a miss. Positive notches
    // move the list toward index 0.
    void press(int x, int y, std::int64_t t_ms);
    void release(int x, int y, std::int64_t t_ms);
    void wheel(int x, int y, int notches, std::int64_t t_ms);

    // State.
    int cell(int row, int col) const;  // palette index or UNPAINTED
    const std::array<int, CANVAS_SIZE * CANVAS_SIZE>& cells() const { return cells_; }
    int painted_cells() const;
    std::optional<int> selected_color(std::int64_t now_ms) const;
    int scroll_offset_px(std::int64_t now_ms) const;  // as shown, mid-animation included
    int target_scroll_px() const { return anim_to_; }
    int max_scroll_px() const;
    int missed_clicks() const { return missed_clicks_; }
    int canvas_wheel_notches() const { return canvas_wheel_notches_; }
    int short_presses() const { return short_presses_; }
    int swatch_clicks() const { return swatch_clicks_; }  // lost presses included
    int cell_clicks() const { return cell_clicks_; }      // lost presses included
    int lost_swatch_presses() const { return lost_swatch_presses_; }
    int lost_cell_presses() const { return lost_cell_presses_; }

    // Scene set-up for tests and demos.
    void set_cell(int row, int col, int index);
    void select_color(int index);
    void set_scroll_px(int offset);  // clamped, no animation

    // Geometry, in window pixels.
    GameRect canvas_rect() const;  // frame included
    GameRect cell_rect(int row, int col) const;
    GameRect cell_interior(int row, int col) const;  // without its grid lines
    GameRect panel_rect() const;
    GameRect list_viewport() const;
    GameRect tool_panel_rect() const;  // empty when there is none
    // Where swatch `index` sits in the list at `now_ms`, possibly outside the viewport, and
    // the part of it the viewport shows (absent when none).
    GameRect swatch_rect(int index, std::int64_t now_ms) const;
    std::optional<GameRect> swatch_visible_rect(int index, std::int64_t now_ms) const;
    bool swatch_fully_visible(int index, std::int64_t now_ms) const;

  private:
    struct Target {
        enum Kind { NONE, SWATCH, CELL } kind = NONE;
        int value = 0;  // palette index or row * 24 + col
        friend bool operator==(const Target&, const Target&) = default;
    };
    struct Press {
        int x, y;
        std::int64_t t_ms;
    };

    Target hit(int x, int y, std::int64_t t_ms) const;
    // How many levels pixel (x, y) of swatch `index`, counted from its top-left corner, differs
    // from the swatch's colour in its style.
    int swatch_offset(int index, int x, int y) const;
    void draw_swatch(BgrImage& img, int index, const GameRect& whole, const GameRect& shown) const;
    int list_content_height() const;

    GameLayout layout_;
    std::vector<std::array<std::uint8_t, 3>> colors_;  // B, G, R per palette index
    std::array<int, CANVAS_SIZE * CANVAS_SIZE> cells_;

    std::optional<int> selected_;
    std::optional<int> pending_select_;
    std::int64_t pending_since_ms_ = 0;

    int anim_from_ = 0;
    int anim_to_ = 0;
    std::int64_t anim_start_ms_ = 0;

    std::optional<Press> pressed_;
    int missed_clicks_ = 0;
    int canvas_wheel_notches_ = 0;
    int short_presses_ = 0;
    int swatch_clicks_ = 0;
    int cell_clicks_ = 0;
    int lost_swatch_presses_ = 0;
    int lost_cell_presses_ = 0;
    std::array<bool, CANVAS_SIZE * CANVAS_SIZE> dead_{};
};
