#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/colour/palette_data.h"
#include "utils/bgr_image.h"

// A stand-in for the doodle screen of the target game, in plain C++: a white 24 x 24 canvas in
// a thin light frame, a dark palette panel to its right whose list of square swatches scrolls
// with the wheel and settles after a short animation, and a small dark tool panel to its left.
// It renders its window at any moment and takes timestamped pointer motion, press, release and
// wheel events in window pixels. Clicks count only when the button stays down long enough; a
// wheel over the canvas would zoom the game, so it is counted instead. Not thread-safe: callers
// serialise.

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

// What a covering window sits over the middle of: the canvas, the palette panel, or both (the
// smallest rectangle holding the two).
enum class CoverPlace { CANVAS, PANEL, BOTH };

// How a covering window looks and where over its place it sits: a reward window (a title bar,
// a light body, a green button; three fifths across, three tenths down, centred); a dialog (a
// title bar of `cover_rgb`, a light body, two lines of text; over the middle third from top
// to bottom, four fifths across); a dark notice with a line of light text; a white toast with
// a grey border and a line of text, three quarters down; a banner of saturated colour bands
// across the whole place, a fifth of its height.
enum class CoverStyle { WINDOW, DIALOG, NOTICE, TOAST, BANNER };

// What the game draws under the pointer. Over a cell: nothing (NONE, GROW); the brush colour
// blended `hover_pct` % into the cell (GHOST); an outline `hover_px` wide in `hover_rgb`, or
// in the brush colour without one (OUTLINE); the cell `hover_pct` % darker or lighter; a dot,
// a cross or a small square `hover_px` across of the brush colour in the middle of the cell.
// Round the swatch under the pointer a light ring, or with GROW the swatch itself drawn
// `hover_px` larger on every side.
enum class HoverStyle { NONE, GHOST, OUTLINE, DARKER, LIGHTER, DOT, CROSS, SQUARE, GROW };

// How a painted cell takes its colour over fill_anim_ms: a fade from its old colour; a wipe
// from one side (the new colour from the left edge, the right, the top or the bottom); a
// square growing from the middle (IRIS); its pixels turning one by one in a fixed scattered
// order (DISSOLVE); four horizontal slats each filling from its top (BLINDS).
enum class FillStyle { FADE, WIPE_LEFT, WIPE_RIGHT, WIPE_DOWN, WIPE_UP, IRIS, DISSOLVE, BLINDS };

// What a drag (the button held while the pointer moves) does when it starts on the canvas:
// nothing but the press point counts (NONE); the cell under each motion takes the colour
// (PAINTS); every cell on the segment between two motions does (LINES); the board moves with
// the pointer (PANS).
enum class DragMode { NONE, PAINTS, LINES, PANS };

// Where everything sits and how input behaves. The defaults are a 1150 x 800 window, narrow
// enough to sit beside Morvane's window on a 1920 x 1080 screen; a game area of the whole
// window puts the scroll point (80 % across, 60 % down) over the palette.
struct GameLayout {
    int window_w = 1150;
    int window_h = 800;

    int canvas_x = 116;  // outer corner of the frame
    int canvas_y = 85;
    int cell_w = 26;
    int cell_h = 26;
    int frame_px = 3;      // keep it within 0.6 % of the canvas side
    int grid_line_px = 1;  // light lines between cells; 0 for none

    int panel_x = 782;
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
    int min_release_ms = 0;         // a press sooner than this after the last release is not
                                    // seen (input read once a frame); 0 for any gap
    int min_notch_gap_ms = 0;       // a wheel notch sooner than this after the last one the
                                    // list took is lost; 0 for any gap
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

    // Events of a busy desktop, off by default. A "paint" is a cell click that painted a cell.
    // The window moves by (move_dx, move_dy) on screen right after the move_after_paints-th
    // paint, once; 0 never.
    int move_after_paints = 0;
    int move_dx = 0;
    int move_dy = 0;
    // A window (a reward dialog) over the middle of the canvas or of the palette panel, from
    // the cover_after_paints-th paint on for cover_ms; 0 never. Presses and wheel turns into it
    // do nothing in the game and are counted.
    int cover_after_paints = 0;
    int cover_ms = 0;
    CoverPlace cover_place = CoverPlace::CANVAS;
    CoverStyle cover_style = CoverStyle::WINDOW;
    std::array<std::uint8_t, 3> cover_rgb{64, 84, 130};  // R, G, B of a dialog's title bar
    // The same window already there when the game starts (GameModel::set_start_ms), for
    // cover_ms.
    bool cover_at_start = false;
    // A white notice with a thin grey border and one line of text over the lower part of the
    // canvas, from the toast_after_paints-th paint on for toast_ms; 0 never. Presses and wheel
    // turns into it do nothing and are counted apart from the cover's.
    int toast_after_paints = 0;
    int toast_ms = 0;

    // Behaviours of real games, off by default.
    HoverStyle hover = HoverStyle::NONE;
    int hover_pct = 50;  // GHOST, DARKER, LIGHTER: how far, 1 to 100
    int hover_px = 2;    // OUTLINE: width; DOT, CROSS, SQUARE: size; GROW: growth per side
    std::optional<std::array<std::uint8_t, 3>> hover_rgb;  // OUTLINE: R, G, B; the brush's if none
    int fill_anim_ms = 0;  // a painted cell takes its colour over this long; 0 at once
    FillStyle fill_style = FillStyle::FADE;
    DragMode drag = DragMode::NONE;
    // Each cell or swatch click lost with a chance of one in lose_one_in, drawn from a fixed
    // sequence seeded with lose_seed (the same presses lose the same clicks); 0 never.
    int lose_one_in = 0;
    std::uint32_t lose_seed = 1;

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
    using Plan = std::array<int, CANVAS_SIZE * CANVAS_SIZE>;

    // Throws std::invalid_argument for a layout without room for its parts.
    explicit GameModel(const KnownPalette& palette, GameLayout layout = {});

    const GameLayout& layout() const { return layout_; }
    int palette_size() const { return static_cast<int>(colors_.size()); }

    // The window as it looks at `now_ms`.
    BgrImage render(std::int64_t now_ms) const;
    // The same drawing into `img`, whose storage is kept when it is large enough.
    void render(std::int64_t now_ms, BgrImage& img) const;

    // Input, in window pixels. A press and a release on the same target at least
    // min_press_ms apart is a click: on a swatch it selects that colour, on a cell it paints
    // the cell with the selected colour, anywhere else it counts as a miss. Positive notches
    // move the list toward index 0.
    //
    // Motions tell the game where the pointer is (for what it draws under the pointer and for
    // drags); a press or release also puts the pointer at its point. With a drag mode, motions
    // while the button is held paint or pan as DragMode says, from the moment the game has seen
    // the button down (see drag_to); a drag that the game saw is no click when released.
    void motion(int x, int y, std::int64_t t_ms);
    void pointer_left(std::int64_t t_ms);  // the pointer left the window
    void press(int x, int y, std::int64_t t_ms);
    void release(int x, int y, std::int64_t t_ms);
    void wheel(int x, int y, int notches, std::int64_t t_ms);

    // When the game started, in the timeline of its events (0 unless set): a cover at start
    // shows from then. The real window sets it once its events' clock is known.
    void set_start_ms(std::int64_t t_ms);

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
    // Notches over the panel lost for coming too soon after the one before (min_notch_gap_ms).
    int lost_notches() const { return lost_notches_; }
    int short_presses() const { return short_presses_; }
    int swatch_clicks() const { return swatch_clicks_; }  // lost presses included
    int cell_clicks() const { return cell_clicks_; }      // lost presses included
    int lost_swatch_presses() const { return lost_swatch_presses_; }
    int lost_cell_presses() const { return lost_cell_presses_; }
    int paints() const { return paints_; }  // cell clicks that painted a cell
    // Presses (and wheel events) into the covering window while it showed.
    int cover_presses() const { return cover_presses_; }
    // Presses (and wheel events) into the toast while it showed.
    int toast_presses() const { return toast_presses_; }
    // Drags the game saw that started on the canvas: strokes (PAINTS, LINES) and pans (PANS),
    // the cells strokes painted, and how far pans have moved the board from its place.
    int drag_strokes() const { return drag_strokes_; }
    int drag_paints() const { return drag_paints_; }
    int pans() const { return pans_; }
    std::pair<int, int> board_shift() const { return {board_dx_, board_dy_}; }
    // Times what the game draws under the pointer changed with a motion (hover on only).
    int hover_changes() const { return hover_changes_; }
    // Where the pointer is in window pixels, absent when it is not over the window.
    std::optional<std::pair<int, int>> pointer() const;
    // Presses too soon after a release to be seen.
    int early_presses() const { return early_presses_; }
    // Presses seen by the game outside both the canvas and the palette panel (into the
    // covering window not included).
    int stray_presses() const { return stray_presses_; }

    // Where the window's top-left corner is on screen relative to where it started: (0, 0)
    // until it moves.
    std::pair<int, int> window_shift() const;
    bool window_moved() const { return moved_; }
    // The covering window at `now_ms`, in window pixels; absent when none shows.
    std::optional<GameRect> cover_rect(std::int64_t now_ms) const;
    // The toast at `now_ms`, in window pixels; absent when none shows.
    std::optional<GameRect> toast_rect(std::int64_t now_ms) const;
    // Whether a painted cell is still fading in at `now_ms`.
    bool fading(std::int64_t now_ms) const;

    // The plan a run is meant to paint: a palette index per cell, UNPAINTED for a cell that
    // should stay blank. With a plan the model counts the paints that differ from it: a cell
    // painted in a colour other than its planned one (or painted when it should stay blank),
    // and of those the ones after the window moved or the board was panned. Throws
    // std::out_of_range for an index outside the palette.
    void set_plan(const Plan& plan);
    bool has_plan() const { return plan_.has_value(); }
    int off_plan_paints() const { return off_plan_paints_; }
    int off_plan_paints_after_move() const { return off_plan_paints_after_move_; }

    // Scene set-up for tests and demos.
    void set_cell(int row, int col, int index);
    void select_color(int index);
    void set_scroll_px(int offset);  // clamped, no animation

    // Geometry, in window pixels. The canvas and its cells move with the board (pans); the
    // tool panel, the cover and the toast keep to where the canvas started.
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
        bool seen = true;            // false for a press the game ignores: its release does nothing
        bool on_canvas = false;      // a drag from here paints or pans
        bool dragged = false;        // the game saw a drag: the release is no click
        int last_x = 0, last_y = 0;  // the last point the game saw while held
        int last_cell = -1;          // the cell a stroke painted last
        int board_dx = 0, board_dy = 0;  // the board's shift at the press
    };

    Target hit(int x, int y, std::int64_t t_ms) const;
    // What the game highlights under the pointer at `t_ms`: nothing with hover off, under a
    // cover or toast, or off every cell and swatch.
    Target hovered(std::int64_t t_ms) const;
    void track_hover(std::int64_t t_ms);
    // A window of the desktop's over (x, y) at `t_ms`, which takes input meant for the game.
    bool over_popup(int x, int y, std::int64_t t_ms) const;
    int cell_at(int x, int y) const;  // row * 24 + col, or -1 off the cells
    void drag_to(int x, int y, std::int64_t t_ms);
    void stroke_paint(int cell, std::int64_t t_ms);
    void painted(int cell, int color, std::int64_t t_ms);
    GameRect base_canvas_rect() const;  // where the canvas is before any pan
    std::array<std::uint8_t, 3> cell_colour(int cell, std::int64_t now_ms) const;  // as shown
    void draw_cell(BgrImage& img, int cell, std::int64_t now_ms) const;
    void draw_hover_cell(BgrImage& img, int cell, std::optional<int> brush,
                         std::int64_t now_ms) const;
    void draw_cover(BgrImage& img, const GameRect& c) const;
    bool lost_at_random();  // the next click is lost (lose_one_in)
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
    int lost_notches_ = 0;
    std::optional<std::int64_t> last_notch_ms_;
    int short_presses_ = 0;
    int swatch_clicks_ = 0;
    int cell_clicks_ = 0;
    int lost_swatch_presses_ = 0;
    int lost_cell_presses_ = 0;
    std::array<bool, CANVAS_SIZE * CANVAS_SIZE> dead_{};

    std::optional<std::int64_t> last_release_ms_;
    int paints_ = 0;
    int cover_presses_ = 0;
    int toast_presses_ = 0;
    int drag_strokes_ = 0;
    int drag_paints_ = 0;
    int pans_ = 0;
    int board_dx_ = 0, board_dy_ = 0;
    int hover_changes_ = 0;
    std::optional<std::pair<int, int>> pointer_;
    Target hover_shown_;
    int early_presses_ = 0;
    int stray_presses_ = 0;
    bool moved_ = false;
    std::optional<std::int64_t> cover_since_ms_;
    bool start_cover_ = false;  // the cover showing is the one there at the start
    std::optional<std::int64_t> toast_since_ms_;
    // Fill animation: what each cell showed when last painted, and when.
    std::array<std::array<std::uint8_t, 3>, CANVAS_SIZE * CANVAS_SIZE> fade_from_{};
    std::array<std::int64_t, CANVAS_SIZE * CANVAS_SIZE> fade_start_{};
    std::int64_t last_paint_ms_ = 0;
    std::optional<Plan> plan_;
    int off_plan_paints_ = 0;
    int off_plan_paints_after_move_ = 0;
    std::uint64_t lose_state_ = 0;
};
