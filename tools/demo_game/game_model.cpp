/*
 * Simulates a colouring game: it lays out a canvas and a palette list, turns presses, motions and
 * wheel notches into selections, paints and scrolling, and renders the result. Callers pass the
 * time into each call, and animations, latencies and popups are worked out from stored start
 * times, so nothing runs in the background. Hit testing and drawing share the same rectangles,
 * which keeps what is seen and what is clicked in step. A press is only recorded; the release
 * decides whether it was a click, and paints made by clicks and strokes go through one function
 * that also triggers the timed events.
 */
#include "game_model.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace {

using Bgr = std::array<std::uint8_t, 3>;

// Takes red, green, blue but stores blue first, the byte order of the image's pixels, so that a
// colour can be copied into a frame with memcpy.
constexpr Bgr rgb(int r, int g, int b) {
    return {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)};
}

// Grey levels matter to whoever reads the screen: the background and the top bar are neither
// bright (above 235) nor dark (25 to 115); the canvas, its frame and grid lines are bright;
// the panels are dark.
constexpr Bgr BACKGROUND = rgb(214, 204, 188);
constexpr Bgr TOP_BAR = rgb(118, 138, 168);
constexpr Bgr CANVAS_FRAME = rgb(240, 240, 240);
constexpr Bgr GRID_LINE = rgb(238, 238, 238);
constexpr Bgr UNPAINTED_CELL = rgb(255, 255, 255);
constexpr Bgr PANEL = rgb(44, 48, 56);
constexpr Bgr SCROLL_TRACK = rgb(58, 62, 72);
constexpr Bgr SCROLL_THUMB = rgb(150, 156, 166);
constexpr Bgr SELECTION_RING = rgb(255, 255, 255);
constexpr Bgr SELECTED_BORDER = rgb(232, 232, 232);
constexpr Bgr TOOL_PANEL = rgb(62, 66, 76);
constexpr Bgr PENCIL = rgb(250, 200, 70);
constexpr Bgr ERASER = rgb(236, 140, 160);

constexpr Bgr HOVER_RING = rgb(178, 184, 196);
constexpr Bgr HOVER_OUTLINE_NO_BRUSH = rgb(128, 128, 128);
constexpr Bgr TOAST_BODY = rgb(255, 255, 255);
constexpr Bgr TOAST_BORDER = rgb(190, 190, 190);
constexpr Bgr TOAST_TEXT = rgb(64, 64, 64);

constexpr Bgr COVER_TITLE = rgb(64, 84, 130);
constexpr Bgr COVER_BODY = rgb(236, 228, 208);
constexpr Bgr COVER_BUTTON = rgb(86, 168, 92);
constexpr Bgr COVER_TEXT = rgb(52, 52, 60);
constexpr Bgr NOTICE_BODY = rgb(34, 36, 42);
constexpr Bgr NOTICE_BORDER = rgb(78, 82, 92);
constexpr Bgr NOTICE_TEXT = rgb(228, 228, 232);
// A banner's bands, left to right, over and over.
constexpr Bgr BANNER_BANDS[] = {rgb(228, 36, 40), rgb(246, 146, 20), rgb(240, 218, 24),
                                rgb(36, 176, 64), rgb(30, 92, 224),  rgb(148, 44, 200)};
constexpr int BANNER_BAND_PX = 17;
constexpr int BLIND_SLATS = 4;

constexpr int TOP_BAR_H = 44;
constexpr int COVER_TITLE_H = 28;
constexpr int TOOL_PANEL_W = 72;
constexpr int TOOL_PANEL_H = 180;
constexpr int TOOL_PANEL_SPACING = 38;  // between the tool panel and the canvas
constexpr int SCROLL_BAR_W = 6;
constexpr int SCROLL_THUMB_MIN_H = 20;
constexpr int RING_DISTANCE = 2;  // dark pixels between a swatch and its selection ring
constexpr int RING_PX = 2;
constexpr int SELECTED_BORDER_PX = 3;
// No cell has faded in before the game starts.
constexpr std::int64_t NEVER = std::numeric_limits<std::int64_t>::min() / 4;
// Dark pixels a short panel keeps, as a share of the window: above the 3 % a palette panel
// needs to be found.
constexpr double SHORT_PANEL_DARK_SHARE = 0.035;  // the border over the selected swatch's own edge

// Rectangles that merely touch give an empty result with both sides zero, so callers need to test
// only the width.
GameRect intersect(const GameRect& a, const GameRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0) {
        return {};
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

// Clips to the image first, so callers may pass rectangles that are partly or wholly outside, or
// that have no area. The first row is set pixel by pixel and the other rows are copied from it.
void fill(BgrImage& img, const GameRect& r, const Bgr& c) {
    const GameRect clip = intersect(r, GameRect{0, 0, img.width, img.height});
    if (clip.w == 0) {
        return;
    }
    std::uint8_t* first = img.pixel(clip.x, clip.y);
    for (int x = 0; x < clip.w; ++x) {
        std::memcpy(first + std::size_t(x) * 3, c.data(), 3);
    }
    for (int y = 1; y < clip.h; ++y) {
        std::memcpy(img.pixel(clip.x, clip.y + y), first, std::size_t(clip.w) * 3);
    }
}

// A ring `px` thick just outside `r` grown by `distance`, clipped to `clip`.
void ring(BgrImage& img, const GameRect& r, int distance, int px, const GameRect& clip,
          const Bgr& c) {
    // With a distance of 2 and a thickness of 2, a 72 px swatch at x = 100 gets an outer box from
    // x = 96, 80 px wide: columns 96 and 97 are the ring, 98 and 99 stay as they were.
    const int g = distance + px;
    const GameRect outer{r.x - g, r.y - g, r.w + 2 * g, r.h + 2 * g};
    const GameRect sides[] = {
        {outer.x, outer.y, outer.w, px},
        {outer.x, outer.y + outer.h - px, outer.w, px},
        {outer.x, outer.y, px, outer.h},
        {outer.x + outer.w - px, outer.y, px, outer.h},
    };
    for (const GameRect& s : sides) {
        fill(img, intersect(s, clip), c);
    }
}

// Saturates instead of wrapping: 250 raised by 10 becomes 255, not 4.
std::uint8_t offset_level(std::uint8_t v, int d) {
    return static_cast<std::uint8_t>(std::clamp(int(v) + d, 0, 255));
}

// Mixes each channel, with u = 0 giving a and u = 1 giving b: from 200 to 100 at 0.25 is 175.
// Callers keep u between 0 and 1, so the result fits a byte.
Bgr blend(const Bgr& a, const Bgr& b, double u) {
    Bgr out;
    for (int ch = 0; ch < 3; ++ch) {
        out[std::size_t(ch)] = static_cast<std::uint8_t>(
            std::lround(a[std::size_t(ch)] + (b[std::size_t(ch)] - a[std::size_t(ch)]) * u));
    }
    return out;
}

// The lines of text the popups show, in a 5 x 7 pixel font of just their letters.
constexpr std::string_view TOAST_TEXT_LINE = "Progress saved";
constexpr std::string_view DIALOG_LINES[] = {"Level up", "New reward"};
constexpr std::string_view NOTICE_LINE = "Saving";
constexpr int GLYPH_W = 5, GLYPH_H = 7, GLYPH_ADVANCE = 6;

// A letter is 35 characters, seven rows of five from the top, where '1' is a set pixel. Only the
// letters of the popup lines exist; others, the space included, give null, so a new line of text
// may need new letters here.
const char* glyph(char c) {
    switch (c) {
        case 'P':
            return "1111.1...11...11111.1....1....1....";
        case 'r':
            return "..........1.11.11..11....1....1....";
        case 'o':
            return "...........111.1...11...11...1.111.";
        case 'g':
            return "......11111...11...1.1111....1.111.";
        case 'e':
            return "...........111.1...1111111.....111.";
        case 's':
            return "...........11111.....111.....11111.";
        case 'a':
            return "...........111.....1.11111...1.1111";
        case 'v':
            return "..........1...11...11...1.1.1...1..";
        case 'd':
            return "....1....1.11.11..111...11...1.1111";
        case 'L':
            return "1...."
                   "1...."
                   "1...."
                   "1...."
                   "1...."
                   "1...."
                   "11111";
        case 'N':
            return "1...1"
                   "11..1"
                   "1.1.1"
                   "1..11"
                   "1...1"
                   "1...1"
                   "1...1";
        case 'S':
            return ".1111"
                   "1...."
                   "1...."
                   ".111."
                   "....1"
                   "....1"
                   "1111.";
        case 'l':
            return ".11.."
                   "..1.."
                   "..1.."
                   "..1.."
                   "..1.."
                   "..1.."
                   ".111.";
        case 'i':
            return "..1.."
                   "....."
                   ".11.."
                   "..1.."
                   "..1.."
                   "..1.."
                   ".111.";
        case 'n':
            return "....."
                   "....."
                   "1.11."
                   "11..1"
                   "1...1"
                   "1...1"
                   "1...1";
        case 'u':
            return "....."
                   "....."
                   "1...1"
                   "1...1"
                   "1...1"
                   "1..11"
                   ".11.1";
        case 'p':
            return "....."
                   "....."
                   "1111."
                   "1...1"
                   "1111."
                   "1...."
                   "1....";
        case 'w':
            return "....."
                   "....."
                   "1...1"
                   "1...1"
                   "1.1.1"
                   "1.1.1"
                   ".1.1.";
        default:
            return nullptr;
    }
}

// The gap after the last letter is not counted: six letters take 6 * 6 - 1 = 35 pixels at scale 1
// and 105 at scale 3.
int text_width(std::string_view text, int scale) {
    return (int(text.size()) * GLYPH_ADVANCE - (GLYPH_ADVANCE - GLYPH_W)) * scale;
}

void draw_text(BgrImage& img, std::string_view text, int x, int y, int scale, const Bgr& c) {
    for (const char ch : text) {
        if (const char* g = glyph(ch)) {
            for (int gy = 0; gy < GLYPH_H; ++gy) {
                for (int gx = 0; gx < GLYPH_W; ++gx) {
                    if (g[gy * GLYPH_W + gx] == '1') {
                        fill(img, {x + gx * scale, y + gy * scale, scale, scale}, c);
                    }
                }
            }
        }
        // Advances for a character without a glyph too, which is how a space gets its width.
        x += GLYPH_ADVANCE * scale;
    }
}

// A fixed hash of a swatch's pixel: the same pixel of the same swatch gets the same value.
std::uint32_t pixel_hash(int index, int x, int y) {
    std::uint32_t h = std::uint32_t(index) * 0x9E3779B1u ^ std::uint32_t(x) * 0x85EBCA77u ^
                      std::uint32_t(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Whether the count-th press is one of every n-th; n = 0 is never.
bool every_nth(int count, int n) {
    // The test of n comes first and keeps the remainder from dividing by zero. Callers count the
    // press before asking, so n = 3 picks the 3rd, 6th and 9th.
    return n > 0 && count % n == 0;
}

// Throws std::invalid_argument, so a model with an unusable layout is never constructed.
void require(bool ok, const char* what) {
    if (!ok) {
        throw std::invalid_argument(std::string("game layout: ") + what);
    }
}

}  // namespace

GameLayout GameLayout::full_hd() {
    GameLayout l;
    l.window_w = 1920;
    l.window_h = 1080;
    l.canvas_x = 330;
    l.canvas_y = 104;
    l.cell_w = 36;
    l.cell_h = 36;
    l.frame_px = 4;
    l.panel_x = 1380;
    l.panel_y = 104;
    l.panel_pad = 18;
    l.swatch_px = 72;
    l.swatch_gap = 12;
    l.visible_rows = 9.95;
    l.notch_px = 30;
    return l;
}

// Works on its own copy of the layout and returns it. The list is cut to 3.5 rows and starts level
// with the canvas; the padding then grows until enough dark panel is left around the swatches.
GameLayout GameLayout::short_panel(GameLayout l) {
    l.visible_rows = 3.5;
    l.panel_y = l.canvas_y;
    const int pitch = l.swatch_px + l.swatch_gap;
    const int list_w = l.columns * l.swatch_px + (l.columns - 1) * l.swatch_gap;
    const int list_h = static_cast<int>(std::lround(l.visible_rows * pitch));
    const double swatches = l.visible_rows * l.columns * l.swatch_px * l.swatch_px;
    // Panel area less swatch area is the dark part. In the full HD layout the target is 0.035 *
    // 1920 * 1080 = 72576 pixels; with five columns, for instance, a padding of 18 leaves 55800,
    // and the loop stops at 30 with 74952. Each turn enlarges the panel both ways, so the loop
    // ends.
    while (double(list_w + 2 * l.panel_pad) * (list_h + 2 * l.panel_pad) - swatches <
           SHORT_PANEL_DARK_SHARE * l.window_w * l.window_h) {
        l.panel_pad += 2;
    }
    return l;
}

GameModel::GameModel(const KnownPalette& palette, GameLayout layout) : layout_(layout) {
    // The checks come before anything is derived from the layout, because later code divides by
    // the cell size, the column count and the swatch pitch without testing them again.
    const GameLayout& l = layout_;
    require(l.window_w > 0 && l.window_h > 0, "window size must be positive");
    require(l.cell_w > 0 && l.cell_h > 0, "cell size must be positive");
    require(l.frame_px >= 0 && l.panel_pad >= 0 && l.swatch_gap >= 0, "negative spacing");
    // Cell interiors lose the line's width on their left and top sides, so a line as wide as the
    // cell would leave nothing to draw on.
    require(l.grid_line_px >= 0 && l.grid_line_px < std::min(l.cell_w, l.cell_h),
            "grid lines must be thinner than a cell");
    require(l.swatch_px > 0 && l.columns > 0 && l.visible_rows > 0, "empty palette list");
    require(l.notch_px > 0, "a wheel notch must move the list");
    require(l.lose_every_nth_cell_press >= 0 && l.lose_every_nth_swatch_press >= 0,
            "a lost press is every Nth, N >= 1, or never");
    require(l.shade_levels >= 1 && l.shade_levels <= 40 && l.texture_levels >= 1 &&
                l.texture_levels <= 40,
            "a shading or texture of 1 to 40 levels");
    require(l.min_press_ms >= 0 && l.min_release_ms >= 0, "negative press or release time");
    require(l.min_notch_gap_ms >= 0, "negative gap between wheel notches");
    require(l.move_after_paints >= 0 && l.cover_after_paints >= 0,
            "an event after a negative number of paints");
    // The duration matters only when a cover was asked for, after some paints or at the start;
    // otherwise its value is not looked at.
    require((l.cover_after_paints == 0 && !l.cover_at_start) || l.cover_ms > 0,
            "a covering window must show a while");
    require(l.toast_after_paints >= 0, "a toast after a negative number of paints");
    require(l.toast_after_paints == 0 || l.toast_ms > 0, "a toast must show a while");
    require(l.fill_anim_ms >= 0, "a negative fill animation");
    require(l.hover_pct >= 1 && l.hover_pct <= 100, "a hover of 1 to 100 %");
    require(l.hover_px >= 1, "a hover of at least one pixel");
    require(l.lose_one_in >= 0, "a lost click one in N, N >= 1, or never");
    // The border takes 3 px on each side, so a swatch must be at least 17 px wide, which leaves 11
    // px of its colour visible.
    require(!l.selected_ring || l.swatch_px > 2 * SELECTED_BORDER_PX + 10,
            "swatches too small for a selected border");
    for (const auto& [row, col] : l.dead_cells) {
        require(row >= 0 && row < CANVAS_SIZE && col >= 0 && col < CANVAS_SIZE,
                "a dead cell outside the canvas");
        // Cells are numbered row by row, here and in the other arrays: row * CANVAS_SIZE + col.
        dead_[std::size_t(row) * CANVAS_SIZE + std::size_t(col)] = true;
    }
    // The order of the palette is kept, as a colour's position in it is the index that cells, the
    // selection and the plan refer to.
    colors_.reserve(palette.rgb.size());
    for (const Rgb& c : palette.rgb) {
        colors_.push_back(rgb(static_cast<int>(c.r), static_cast<int>(c.g), static_cast<int>(c.b)));
    }
    cells_.fill(UNPAINTED);
    // NEVER is a quarter of the lowest 64-bit value, so subtracting it from a time gives a huge
    // age rather than an overflow, and such a cell counts as fully filled.
    fade_start_.fill(NEVER);
    lose_state_ = l.lose_seed;
    last_paint_ms_ = NEVER;
    if (l.cover_at_start) {
        // Time 0 is provisional; set_start_ms() replaces it once the start is known in the
        // timeline of the events.
        cover_since_ms_ = 0;
        start_cover_ = true;
    }
}

// May be called again as the estimate of the start improves. It moves only a cover that belongs to
// the start: once a paint has opened a cover, painted() clears the flag and that cover keeps its
// own time.
void GameModel::set_start_ms(std::int64_t t_ms) {
    if (start_cover_) {
        cover_since_ms_ = t_ms;
    }
}

// Where the canvas lies before any pan. Popups are placed by this rectangle and so stay put when
// the board is dragged, while cells and hit tests use canvas_rect(), which adds the pan.
GameRect GameModel::base_canvas_rect() const {
    const GameLayout& l = layout_;
    return {l.canvas_x, l.canvas_y, CANVAS_SIZE * l.cell_w + 2 * l.frame_px,
            CANVAS_SIZE * l.cell_h + 2 * l.frame_px};
}

GameRect GameModel::canvas_rect() const {
    GameRect r = base_canvas_rect();
    r.x += board_dx_;
    r.y += board_dy_;
    return r;
}

GameRect GameModel::cell_rect(int row, int col) const {
    const GameLayout& l = layout_;
    const GameRect c = canvas_rect();
    return {c.x + l.frame_px + col * l.cell_w, c.y + l.frame_px + row * l.cell_h, l.cell_w,
            l.cell_h};
}

// The part of a cell that its grid lines leave free. Lines lie along the left and top edges inside
// a cell, and the first column and row have none: with 36 px cells and 1 px lines, column 0 is 36
// px wide inside, column 1 only 35 and starts 1 px later.
GameRect GameModel::cell_interior(int row, int col) const {
    GameRect r = cell_rect(row, col);
    const int line = layout_.grid_line_px;
    if (col > 0) {
        r.x += line;
        r.w -= line;
    }
    if (row > 0) {
        r.y += line;
        r.h -= line;
    }
    return r;
}

// The window through which the list is seen. There is a gap between columns but none after the
// last, and the height is kept to at least one pixel when the share of a row rounds to zero.
GameRect GameModel::list_viewport() const {
    const GameLayout& l = layout_;
    const int pitch = l.swatch_px + l.swatch_gap;
    return {l.panel_x + l.panel_pad, l.panel_y + l.panel_pad,
            l.columns * l.swatch_px + (l.columns - 1) * l.swatch_gap,
            std::max(1, static_cast<int>(std::lround(l.visible_rows * pitch)))};
}

GameRect GameModel::panel_rect() const {
    const GameRect v = list_viewport();
    return {layout_.panel_x, layout_.panel_y, v.w + 2 * layout_.panel_pad,
            v.h + 2 * layout_.panel_pad};
}

// Sits to the left of the canvas: at a canvas x of 330 it starts at 330 - 38 - 72 = 220. An empty
// rectangle means that it is switched off or has no room, and render() then leaves it out.
GameRect GameModel::tool_panel_rect() const {
    const GameLayout& l = layout_;
    const GameRect r{l.canvas_x - TOOL_PANEL_SPACING - TOOL_PANEL_W, l.canvas_y, TOOL_PANEL_W,
                     TOOL_PANEL_H};
    if (!l.tool_panel || r.x < 0 || r.y + r.h > l.window_h) {
        return {};
    }
    return r;
}

// A started row counts as a whole one: 12 colours in 5 columns make (12 + 4) / 5 = 3 rows, at a
// pitch of 84 px 3 * 84 - 12 = 240 px. The last row has no gap below it, and an empty palette has
// height 0.
int GameModel::list_content_height() const {
    const int rows = (palette_size() + layout_.columns - 1) / layout_.columns;
    return rows > 0 ? rows * (layout_.swatch_px + layout_.swatch_gap) - layout_.swatch_gap : 0;
}

// Zero when the whole list fits, which pins the scroll position to the top.
int GameModel::max_scroll_px() const {
    return std::max(0, list_content_height() - list_viewport().h);
}

// Works the position out from the last wheel event's start, end and time, and stores nothing, so
// it can be asked for different times in any order. The first test also covers a settle time of 0,
// so the division below never sees it.
int GameModel::scroll_offset_px(std::int64_t now_ms) const {
    const std::int64_t elapsed = now_ms - anim_start_ms_;
    if (elapsed >= layout_.settle_ms) {
        return anim_to_;
    }
    if (elapsed <= 0) {
        return anim_from_;
    }
    // Ease out: fast at first, slowing into place.
    const double u = double(elapsed) / layout_.settle_ms;
    // Half the time covers three quarters of the way: u = 0.5 gives 1 - 0.25 = 0.75, so a 30 px
    // notch has moved 23 px by then.
    const double eased = 1.0 - (1.0 - u) * (1.0 - u);
    return anim_from_ + static_cast<int>(std::lround((anim_to_ - anim_from_) * eased));
}

// The whole swatch at its scrolled place, even where the viewport cuts it off or hides it. The
// index is not checked here; swatch_visible_rect() does that and clips.
GameRect GameModel::swatch_rect(int index, std::int64_t now_ms) const {
    const GameRect v = list_viewport();
    const int pitch = layout_.swatch_px + layout_.swatch_gap;
    const int row = index / layout_.columns, col = index % layout_.columns;
    return {v.x + col * pitch, v.y + row * pitch - scroll_offset_px(now_ms), layout_.swatch_px,
            layout_.swatch_px};
}

std::optional<GameRect> GameModel::swatch_visible_rect(int index, std::int64_t now_ms) const {
    if (index < 0 || index >= palette_size()) {
        return std::nullopt;
    }
    const GameRect r = intersect(swatch_rect(index, now_ms), list_viewport());
    if (r.w == 0) {
        return std::nullopt;
    }
    return r;
}

bool GameModel::swatch_fully_visible(int index, std::int64_t now_ms) const {
    const auto r = swatch_visible_rect(index, now_ms);
    return r && *r == swatch_rect(index, now_ms);
}

int GameModel::cell(int row, int col) const {
    if (row < 0 || row >= CANVAS_SIZE || col < 0 || col >= CANVAS_SIZE) {
        throw std::out_of_range("cell outside the canvas");
    }
    return cells_[std::size_t(row) * CANVAS_SIZE + col];
}

int GameModel::painted_cells() const {
    return static_cast<int>(
        std::count_if(cells_.begin(), cells_.end(), [](int c) { return c != UNPAINTED; }));
}

// A clicked colour takes effect only after the select latency, and until then the former one is
// returned: with a latency of 100 ms, a click at 1000 shows the old colour at 1099 and the new one
// at 1100. The stored fields stay as they are; release() folds a due colour in.
std::optional<int> GameModel::selected_color(std::int64_t now_ms) const {
    if (pending_select_ && now_ms >= pending_since_ms_ + layout_.select_latency_ms) {
        return pending_select_;
    }
    return selected_;
}

// Sets a cell directly, without counting a paint, so it triggers no move, cover or toast. Clearing
// the fade start makes the new colour show at once. UNPAINTED is allowed and empties the cell.
void GameModel::set_cell(int row, int col, int index) {
    if (row < 0 || row >= CANVAS_SIZE || col < 0 || col >= CANVAS_SIZE) {
        throw std::out_of_range("cell outside the canvas");
    }
    if (index != UNPAINTED && (index < 0 || index >= palette_size())) {
        throw std::out_of_range("not a palette index");
    }
    cells_[std::size_t(row) * CANVAS_SIZE + col] = index;
    fade_start_[std::size_t(row) * CANVAS_SIZE + col] = NEVER;
}

void GameModel::select_color(int index) {
    if (index < 0 || index >= palette_size()) {
        throw std::out_of_range("not a palette index");
    }
    selected_ = index;
    // A click still waiting out its latency would otherwise replace this choice a moment later.
    pending_select_.reset();
}

void GameModel::set_scroll_px(int offset) {
    // With start and end equal, the position is the same at any time, so a scroll still running
    // ends here.
    anim_from_ = anim_to_ = std::clamp(offset, 0, max_scroll_px());
}

// Finds what lies under a point at a given time; the time matters because the list may be moving.
// The list is tried before the board, as the panel is drawn over a board that was dragged beneath
// it.
GameModel::Target GameModel::hit(int x, int y, std::int64_t t_ms) const {
    const GameRect v = list_viewport();
    if (v.contains(x, y)) {
        const int pitch = layout_.swatch_px + layout_.swatch_gap;
        // Adding the scroll offset turns the point into a position in the whole list. At a pitch
        // of 84 and swatches of 72, a remainder of 75 lies in the gap and hits nothing. The index
        // test rejects the empty places of an unfinished last row.
        const int cx = x - v.x, cy = y - v.y + scroll_offset_px(t_ms);
        const int col = cx / pitch, row = cy / pitch;
        const int index = row * layout_.columns + col;
        if (cx % pitch < layout_.swatch_px && cy % pitch < layout_.swatch_px &&
            col < layout_.columns && index < palette_size()) {
            return {Target::SWATCH, index};
        }
        return {};
    }
    if (const int cell = cell_at(x, y); cell >= 0) {
        return {Target::CELL, cell};
    }
    return {};
}

// Returns the cell number, or -1 on the frame and outside. Grid lines belong to the cell they lie
// in. With the grid starting at x = 334 and 36 px cells, x = 410 is (410 - 334) / 36 = column 2.
// The contains test first keeps the divisions off negative values.
int GameModel::cell_at(int x, int y) const {
    const GameRect c = canvas_rect();
    const GameRect grid{c.x + layout_.frame_px, c.y + layout_.frame_px,
                        CANVAS_SIZE * layout_.cell_w, CANVAS_SIZE * layout_.cell_h};
    if (!grid.contains(x, y)) {
        return -1;
    }
    const int col = (x - grid.x) / layout_.cell_w, row = (y - grid.y) / layout_.cell_h;
    return row * CANVAS_SIZE + col;
}

std::pair<int, int> GameModel::window_shift() const {
    return moved_ ? std::pair{layout_.move_dx, layout_.move_dy} : std::pair{0, 0};
}

// The popup exists from its start time up to, but not including, start plus duration. Presses,
// hover and drawing all ask this function, so the area that swallows input is the area drawn.
std::optional<GameRect> GameModel::cover_rect(std::int64_t now_ms) const {
    if (!cover_since_ms_ || now_ms < *cover_since_ms_ ||
        now_ms >= *cover_since_ms_ + layout_.cover_ms) {
        return std::nullopt;
    }
    GameRect under = base_canvas_rect();
    if (layout_.cover_place == CoverPlace::PANEL) {
        under = panel_rect();
    } else if (layout_.cover_place == CoverPlace::BOTH) {
        const GameRect p = panel_rect();
        // The smallest box around the canvas and the panel, with the space between them included.
        const int x0 = std::min(under.x, p.x), y0 = std::min(under.y, p.y);
        const int x1 = std::max(under.x + under.w, p.x + p.w);
        const int y1 = std::max(under.y + under.h, p.y + p.h);
        under = {x0, y0, x1 - x0, y1 - y0};
    }
    const auto centred = [&](int w, int h) {
        return GameRect{under.x + (under.w - w) / 2, under.y + (under.h - h) / 2, w, h};
    };
    // Text grows with the cells: 36 px cells give a scale of 3, and cells under 24 px a scale of
    // 1.
    const int scale = std::max(1, layout_.cell_w / 12);
    switch (layout_.cover_style) {
        case CoverStyle::WINDOW:
            break;
        case CoverStyle::DIALOG:
            return centred(under.w * 4 / 5, std::max(under.h / 3, COVER_TITLE_H + 40));
        case CoverStyle::NOTICE:
            return centred(std::max(under.w / 2, text_width(NOTICE_LINE, scale) + 16 * scale),
                           std::max(under.h / 6, GLYPH_H * scale + 16 * scale));
        case CoverStyle::TOAST: {
            const int w = std::min(under.w, text_width(TOAST_TEXT_LINE, scale) + 16 * scale);
            const int h = GLYPH_H * scale + 12 * scale;
            return GameRect{under.x + (under.w - w) / 2, under.y + under.h * 3 / 4 - h / 2, w, h};
        }
        case CoverStyle::BANNER:
            return centred(under.w, std::max(under.h / 5, 20));
    }
    // Three fifths of the width and three tenths of the height of what it covers, centred.
    return centred(under.w * 3 / 5, std::max(under.h * 3 / 10, COVER_TITLE_H + 40));
}

std::optional<GameRect> GameModel::toast_rect(std::int64_t now_ms) const {
    if (!toast_since_ms_ || now_ms < *toast_since_ms_ ||
        now_ms >= *toast_since_ms_ + layout_.toast_ms) {
        return std::nullopt;
    }
    // Just large enough for its line, centred across the canvas three quarters down.
    const GameRect under = base_canvas_rect();
    const int scale = std::max(1, layout_.cell_w / 12);
    // At scale 3 the 14 characters are 83 * 3 = 249 px wide; with the margins the toast measures
    // 297 by 57 px. It never gets wider than the canvas.
    const int w = std::min(under.w, text_width(TOAST_TEXT_LINE, scale) + 16 * scale);
    const int h = GLYPH_H * scale + 12 * scale;
    return GameRect{under.x + (under.w - w) / 2, under.y + under.h * 3 / 4 - h / 2, w, h};
}

bool GameModel::over_popup(int x, int y, std::int64_t t_ms) const {
    const auto cover = cover_rect(t_ms), toast = toast_rect(t_ms);
    return (cover && cover->contains(x, y)) || (toast && toast->contains(x, y));
}

// Looking at the latest paint is enough: the fills all take equally long, so its fill is the last
// to finish.
bool GameModel::fading(std::int64_t now_ms) const {
    return layout_.fill_anim_ms > 0 && now_ms >= last_paint_ms_ &&
           now_ms < last_paint_ms_ + layout_.fill_anim_ms;
}

std::optional<std::pair<int, int>> GameModel::pointer() const {
    return pointer_;
}

// The whole plan is checked before it is stored, so a bad index throws and leaves the former plan
// in place.
void GameModel::set_plan(const Plan& plan) {
    for (const int c : plan) {
        if (c != UNPAINTED && (c < 0 || c >= palette_size())) {
            throw std::out_of_range("not a palette index");
        }
    }
    plan_ = plan;
}

// The one colour that stands for a cell at a given time, also in the middle of a fill. Patterned
// fills have no single colour, so they switch from old to new halfway. A time at or before the
// paint gives the old colour.
Bgr GameModel::cell_colour(int cell, std::int64_t now_ms) const {
    const int c = cells_[std::size_t(cell)];
    const Bgr to = c == UNPAINTED ? UNPAINTED_CELL : colors_[std::size_t(c)];
    const std::int64_t since = now_ms - fade_start_[std::size_t(cell)];
    if (layout_.fill_anim_ms <= 0 || since >= layout_.fill_anim_ms) {
        return to;
    }
    if (since <= 0) {
        return fade_from_[std::size_t(cell)];
    }
    const double u = double(since) / layout_.fill_anim_ms;
    if (layout_.fill_style != FillStyle::FADE) {
        return u < 0.5 ? fade_from_[std::size_t(cell)] : to;  // the colour most of it shows
    }
    return blend(fade_from_[std::size_t(cell)], to, u);
}

void GameModel::draw_cell(BgrImage& img, int cell, std::int64_t now_ms) const {
    const GameRect r = cell_rect(cell / CANVAS_SIZE, cell % CANVAS_SIZE);
    const std::int64_t since = now_ms - fade_start_[std::size_t(cell)];
    // A plain fade, a finished fill and one not yet begun are each a single colour; the patterns
    // below are needed only strictly in between.
    if (layout_.fill_style == FillStyle::FADE || layout_.fill_anim_ms <= 0 || since <= 0 ||
        since >= layout_.fill_anim_ms) {
        fill(img, r, cell_colour(cell, now_ms));
        return;
    }
    const int c = cells_[std::size_t(cell)];
    const Bgr to = c == UNPAINTED ? UNPAINTED_CELL : colors_[std::size_t(c)];
    const double u = double(since) / layout_.fill_anim_ms;
    const auto part = [u](int n) { return static_cast<int>(std::lround(n * u)); };
    fill(img, r, fade_from_[std::size_t(cell)]);
    switch (layout_.fill_style) {
        case FillStyle::FADE:
            break;
        case FillStyle::WIPE_LEFT:
            fill(img, {r.x, r.y, part(r.w), r.h}, to);
            break;
        case FillStyle::WIPE_RIGHT:
            // Measured back from the right edge, so the new colour enters there and grows
            // leftwards.
            fill(img, {r.x + r.w - part(r.w), r.y, part(r.w), r.h}, to);
            break;
        case FillStyle::WIPE_DOWN:
            fill(img, {r.x, r.y, r.w, part(r.h)}, to);
            break;
        case FillStyle::WIPE_UP:
            fill(img, {r.x, r.y + r.h - part(r.h), r.w, part(r.h)}, to);
            break;
        case FillStyle::IRIS:
            fill(img,
                 {r.x + (r.w - part(r.w)) / 2, r.y + (r.h - part(r.h)) / 2, part(r.w), part(r.h)},
                 to);
            break;
        case FillStyle::DISSOLVE: {
            // Each pixel has a fixed number from 0 to 1023 and turns once the rising threshold
            // passes it, 512 at half time. As the number never changes, a turned pixel stays
            // turned from frame to frame.
            const auto turned = static_cast<std::uint32_t>(std::lround(u * 1024));
            for (int y = 0; y < r.h; ++y) {
                for (int x = 0; x < r.w; ++x) {
                    // Pixels are written directly here, without the clipping that fill() does, so
                    // the image bounds are tested first.
                    if (pixel_hash(cell, x, y) % 1024 < turned && r.x + x >= 0 && r.y + y >= 0 &&
                        r.x + x < img.width && r.y + y < img.height) {
                        std::memcpy(img.pixel(r.x + x, r.y + y), to.data(), 3);
                    }
                }
            }
            break;
        }
        case FillStyle::BLINDS: {
            // Rounded up so that four slats cover the cell: 38 px give a slat of 10 and thus 10,
            // 10, 10 and a last one of 8, which the minimum below cuts to size.
            const int slat = (r.h + BLIND_SLATS - 1) / BLIND_SLATS;
            for (int k = 0; k * slat < r.h; ++k) {
                fill(img, {r.x, r.y + k * slat, r.w, part(std::min(slat, r.h - k * slat))}, to);
            }
            break;
        }
    }
}

void GameModel::draw_hover_cell(BgrImage& img, int cell, std::optional<int> brush,
                                std::int64_t now_ms) const {
    const GameLayout& l = layout_;
    // Clipped to the image at the start because several styles below write pixels directly. Using
    // the interior keeps the grid lines visible around the marker.
    const GameRect r = intersect(cell_interior(cell / CANVAS_SIZE, cell % CANVAS_SIZE),
                                 {0, 0, img.width, img.height});
    if (r.w == 0) {
        return;
    }
    const double share = l.hover_pct / 100.0;
    const auto marker = [&](int w, int h) {
        w = std::min(w, r.w);
        h = std::min(h, r.h);
        return GameRect{r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
    };
    switch (l.hover) {
        case HoverStyle::NONE:
        case HoverStyle::GROW:
            break;
        case HoverStyle::GHOST:
            // Styles that preview the brush draw nothing while no colour is selected.
            if (brush) {
                fill(img, r, blend(cell_colour(cell, now_ms), colors_[std::size_t(*brush)], share));
            }
            break;
        case HoverStyle::OUTLINE: {
            const Bgr c = l.hover_rgb ? rgb((*l.hover_rgb)[0], (*l.hover_rgb)[1], (*l.hover_rgb)[2])
                          : brush     ? colors_[std::size_t(*brush)]
                                      : HOVER_OUTLINE_NO_BRUSH;
            // At most a third of the shorter side, so that the middle stays visible: 35 px allow
            // 11. The inner maximum keeps the upper limit from falling below the lower one in tiny
            // cells, as std::clamp requires.
            const int px = std::clamp(l.hover_px, 1, std::max(1, std::min(r.w, r.h) / 3));
            // ring() draws outside the rectangle it is given, so the cell is shrunk by the
            // thickness first and the ring ends exactly at its edge.
            ring(img, {r.x + px, r.y + px, r.w - 2 * px, r.h - 2 * px}, 0, px, r, c);
            break;
        }
        case HoverStyle::DARKER:
        case HoverStyle::LIGHTER: {
            const Bgr toward = l.hover == HoverStyle::DARKER ? rgb(0, 0, 0) : rgb(255, 255, 255);
            for (int y = r.y; y < r.y + r.h; ++y) {
                for (int x = r.x; x < r.x + r.w; ++x) {
                    std::uint8_t* p = img.pixel(x, y);
                    // Tints the pixels already in the frame, so a fill pattern in progress shows
                    // through.
                    const Bgr tinted = blend({p[0], p[1], p[2]}, toward, share);
                    std::memcpy(p, tinted.data(), 3);
                }
            }
            break;
        }
        case HoverStyle::DOT:
            if (brush) {
                const GameRect box = marker(l.hover_px, l.hover_px);
                const double radius = box.w / 2.0, cx = box.x + radius, cy = box.y + radius;
                for (int y = box.y; y < box.y + box.h; ++y) {
                    for (int x = box.x; x < box.x + box.w; ++x) {
                        // Measured from the centre of each pixel. For a 4 px dot the radius is 2
                        // and a corner pixel is 1.5 away both ways: 4.5 exceeds 4, so the corners
                        // stay out and the dot looks round.
                        const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                        if (dx * dx + dy * dy <= radius * radius) {
                            std::memcpy(img.pixel(x, y), colors_[std::size_t(*brush)].data(), 3);
                        }
                    }
                }
            }
            break;
        case HoverStyle::CROSS:
            if (brush) {
                const int bar = std::max(2, l.hover_px / 5);
                fill(img, marker(l.hover_px, bar), colors_[std::size_t(*brush)]);
                fill(img, marker(bar, l.hover_px), colors_[std::size_t(*brush)]);
            }
            break;
        case HoverStyle::SQUARE:
            if (brush) {
                fill(img, marker(l.hover_px, l.hover_px), colors_[std::size_t(*brush)]);
            }
            break;
    }
}

// Expects the rectangle from cover_rect(), whose minimum sizes leave room for the title bar and
// the text of the same style.
void GameModel::draw_cover(BgrImage& img, const GameRect& c) const {
    const int scale = std::max(1, layout_.cell_w / 12);
    const auto line = [&](std::string_view text, int centre_y, const Bgr& colour) {
        draw_text(img, text, c.x + (c.w - text_width(text, scale)) / 2,
                  centre_y - GLYPH_H * scale / 2, scale, colour);
    };
    switch (layout_.cover_style) {
        case CoverStyle::WINDOW: {
            fill(img, c, COVER_BODY);
            fill(img, {c.x, c.y, c.w, COVER_TITLE_H}, COVER_TITLE);
            // The button is at most 36 px high and at most half of the body. In the smallest
            // window, 68 px high, it is (68 - 28) / 2 = 20 px and starts at 38, still below the 28
            // px title.
            const int bw = c.w * 2 / 5, bh = std::min(36, (c.h - COVER_TITLE_H) / 2);
            fill(img, {c.x + (c.w - bw) / 2, c.y + c.h - bh - 10, bw, bh}, COVER_BUTTON);
            break;
        }
        case CoverStyle::DIALOG: {
            const auto& t = layout_.cover_rgb;
            fill(img, c, COVER_BODY);
            fill(img, {c.x, c.y, c.w, COVER_TITLE_H}, rgb(t[0], t[1], t[2]));
            const int body = c.h - COVER_TITLE_H;
            line(DIALOG_LINES[0], c.y + COVER_TITLE_H + body / 3, COVER_TEXT);
            line(DIALOG_LINES[1], c.y + COVER_TITLE_H + body * 2 / 3, COVER_TEXT);
            break;
        }
        case CoverStyle::NOTICE:
            fill(img, c, NOTICE_BORDER);
            // Filling the whole popup and then all but one pixel on each side leaves a border one
            // pixel wide.
            fill(img, {c.x + 1, c.y + 1, c.w - 2, c.h - 2}, NOTICE_BODY);
            line(NOTICE_LINE, c.y + c.h / 2, NOTICE_TEXT);
            break;
        case CoverStyle::TOAST:
            fill(img, c, TOAST_BORDER);
            fill(img, {c.x + 1, c.y + 1, c.w - 2, c.h - 2}, TOAST_BODY);
            line(TOAST_TEXT_LINE, c.y + c.h / 2, TOAST_TEXT);
            break;
        case CoverStyle::BANNER:
            // Six bands of 17 px repeat after 102 px, and the last one is cut off at the popup's
            // edge.
            for (int x = 0, k = 0; x < c.w; x += BANNER_BAND_PX, ++k) {
                fill(img, {c.x + x, c.y, std::min(BANNER_BAND_PX, c.w - x), c.h},
                     BANNER_BANDS[std::size_t(k) % std::size(BANNER_BANDS)]);
            }
            break;
    }
}

// Moves the random state on by one step for each call, starting from the seed, so the same seed
// and the same clicks lose the same ones. With the feature off the state stays untouched. One in 1
// loses every click asked about.
bool GameModel::lost_at_random() {
    if (layout_.lose_one_in <= 0) {
        return false;
    }
    // splitmix64: the same on every platform and standard library.
    std::uint64_t z = (lose_state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z % std::uint64_t(layout_.lose_one_in) == 0;
}

// Both clicks and strokes end here. It records the fill animation, sets the cell, compares it with
// the plan and starts the events that are due after a number of paints.
void GameModel::painted(int cell, int color, std::int64_t t_ms) {
    if (layout_.fill_anim_ms > 0) {
        // From whatever the cell shows now, mid-fade included.
        fade_from_[std::size_t(cell)] = cell_colour(cell, t_ms);
        fade_start_[std::size_t(cell)] = t_ms;
        last_paint_ms_ = std::max(last_paint_ms_, t_ms);
    }
    cells_[std::size_t(cell)] = color;
    ++paints_;
    if (plan_ && (*plan_)[std::size_t(cell)] != color) {
        ++off_plan_paints_;
        // Adds one if the window has moved or the board was panned before. The move itself is
        // triggered further down, so the paint that causes it does not count as made after it.
        off_plan_paints_after_move_ += moved_ || pans_ > 0;
    }
    // The count is at least 1 by now, so a setting of 0 never matches and leaves the event off;
    // the same holds for the cover and the toast.
    if (paints_ == layout_.move_after_paints) {
        moved_ = true;
    }
    if (paints_ == layout_.cover_after_paints) {
        cover_since_ms_ = t_ms;
        start_cover_ = false;
    }
    if (paints_ == layout_.toast_after_paints) {
        toast_since_ms_ = t_ms;
    }
}

// What the game highlights at a given time. The bounds test matters because the pointer can be
// reported outside the window while a button is held. A popup hides whatever lies beneath it.
GameModel::Target GameModel::hovered(std::int64_t t_ms) const {
    if (layout_.hover == HoverStyle::NONE || !pointer_) {
        return {};
    }
    const auto [x, y] = *pointer_;
    if (x < 0 || y < 0 || x >= layout_.window_w || y >= layout_.window_h ||
        over_popup(x, y, t_ms)) {
        return {};
    }
    const Target t = hit(x, y, t_ms);
    if (layout_.hover == HoverStyle::GROW && t.kind == Target::CELL) {
        return {};  // it draws only round swatches
    }
    return t;
}

// Counts only a change of target, so moving about within one cell adds nothing and the window can
// skip a repaint.
void GameModel::track_hover(std::int64_t t_ms) {
    const Target now = hovered(t_ms);
    if (now != hover_shown_) {
        hover_shown_ = now;
        ++hover_changes_;
    }
}

void GameModel::motion(int x, int y, std::int64_t t_ms) {
    pointer_ = {x, y};
    track_hover(t_ms);
    if (pressed_) {
        drag_to(x, y, t_ms);
    }
}

// A held press is kept, so a drag can go on after the pointer has left.
void GameModel::pointer_left(std::int64_t t_ms) {
    pointer_.reset();
    track_hover(t_ms);
}

// Uses the colour in effect at this moment, so a selection that comes due during a stroke changes
// the rest of it. Without a colour, or on a dead cell, neither counter moves.
void GameModel::stroke_paint(int cell, std::int64_t t_ms) {
    const auto color = selected_color(t_ms);
    if (!color || dead_[std::size_t(cell)]) {
        return;
    }
    painted(cell, *color, t_ms);
    ++drag_paints_;
}

// A drag as the game sees it. The game reads the button once a frame, like a click: until the
// button has been down min_press_ms it has not seen the press, so motions before then move
// the pointer and nothing else (the next seen motion, or the release, carries the drag on
// from the press point). A press released sooner is a short press, whatever it crossed, and
// paints nothing. Once seen, the drag starts when the pointer leaves the press cell (a pan
// when it moves at all), and the release ends it without a click. A pointer that stays on the
// press cell makes an ordinary click at the release, with its lost presses, so a game with a
// drag mode takes clicks exactly as one without. Strokes take the colour selected at each
// motion and skip dead cells; their cells are not presses and are never lost. Motions into a
// cover or toast go to that window, not the game. Without a drag mode, or for a press off the
// canvas, motions do nothing here.
void GameModel::drag_to(int x, int y, std::int64_t t_ms) {
    Press& p = *pressed_;
    // The caller makes sure that a press is held. Nothing is stored on this return, so the next
    // motion that passes these tests still measures from the press point or the last point taken.
    if (layout_.drag == DragMode::NONE || !p.seen || !p.on_canvas ||
        t_ms - p.t_ms < layout_.min_press_ms || over_popup(x, y, t_ms)) {
        return;
    }
    if (layout_.drag == DragMode::PANS) {
        const int dx = x - p.x, dy = y - p.y;
        if (!p.dragged && dx == 0 && dy == 0) {
            return;
        }
        if (!p.dragged) {
            p.dragged = true;
            ++pans_;
        }
        // The board follows the pointer, kept whole inside the window.
        const GameRect base = base_canvas_rect();
        // Offsets count from the press point and from the board's place at that time, not from the
        // previous motion, so clamping loses nothing on the way back. With the canvas at x = 330,
        // dragging 500 px left stops at -330, where its edge meets the window's.
        board_dx_ = std::clamp(p.board_dx + dx, -base.x, layout_.window_w - base.x - base.w);
        board_dy_ = std::clamp(p.board_dy + dy, -base.y, layout_.window_h - base.y - base.h);
        return;
    }
    const int press_cell = cell_at(p.x, p.y);
    const int cell = cell_at(x, y);
    if (!p.dragged) {
        if (cell == press_cell) {
            return;  // still on the press cell: a click, if it ends here
        }
        // From here on the release makes no click. The press cell is painted first, so the stroke
        // includes the cell it began on, and remembering it keeps it from being painted twice.
        p.dragged = true;
        ++drag_strokes_;
        if (press_cell >= 0) {
            stroke_paint(press_cell, t_ms);
        }
        p.last_cell = press_cell;
    }
    if (layout_.drag == DragMode::PAINTS) {
        // Only the cells under reported points are painted, so a fast motion may skip some in
        // between. Leaving the grid sets the last cell to -1, and coming back to the same cell
        // paints it again.
        if (cell >= 0 && cell != p.last_cell) {
            stroke_paint(cell, t_ms);
        }
        p.last_cell = cell;
    } else {
        // Every pixel of the segment from the last point seen, and the cells they lie in.
        const int dx = x - p.last_x, dy = y - p.last_y;
        // One step per pixel along the longer axis leaves no holes: from (0, 0) to (4, 2) the
        // points are (1, 1), (2, 1), (3, 2) and (4, 2). With no movement there are no steps and
        // hence no division.
        const int steps = std::max(std::abs(dx), std::abs(dy));
        for (int i = 1; i <= steps; ++i) {
            const int px = p.last_x + static_cast<int>(std::lround(double(dx) * i / steps));
            const int py = p.last_y + static_cast<int>(std::lround(double(dy) * i / steps));
            const int c = cell_at(px, py);
            if (c >= 0 && c != p.last_cell) {
                stroke_paint(c, t_ms);
            }
            p.last_cell = c;
        }
    }
    p.last_x = x;
    p.last_y = y;
}

// Records the press and sorts it, but selects and paints nothing; release() does that. The tests
// run in order and the first match decides, so a press on a popup is never also counted as early
// or stray.
void GameModel::press(int x, int y, std::int64_t t_ms) {
    pointer_ = {x, y};
    track_hover(t_ms);
    pressed_ = Press{x, y, t_ms};
    pressed_->last_x = x;
    pressed_->last_y = y;
    // The board's place at the press is the base that a pan adds its movement to.
    pressed_->board_dx = board_dx_;
    pressed_->board_dy = board_dy_;
    if (const auto cover = cover_rect(t_ms); cover && cover->contains(x, y)) {
        ++cover_presses_;
        pressed_->seen = false;
    } else if (const auto toast = toast_rect(t_ms); toast && toast->contains(x, y)) {
        ++toast_presses_;
        pressed_->seen = false;
    } else if (layout_.min_release_ms > 0 && last_release_ms_ &&
               t_ms - *last_release_ms_ < layout_.min_release_ms) {
        // With a minimum gap of 50 ms, a release at 1000 and a press at 1030 fall into this case.
        // The press is marked unseen, so its release does nothing either.
        ++early_presses_;
        pressed_->seen = false;
    } else if (!canvas_rect().contains(x, y) && !panel_rect().contains(x, y)) {
        ++stray_presses_;
    } else {
        // Where the board was dragged under the panel, the panel takes the press and no drag can
        // start.
        pressed_->on_canvas = canvas_rect().contains(x, y) && !panel_rect().contains(x, y);
    }
}

void GameModel::release(int x, int y, std::int64_t t_ms) {
    // Noted before anything can return, so the gap to the next press counts from this release even
    // when the press was ignored.
    last_release_ms_ = t_ms;
    pointer_ = {x, y};
    track_hover(t_ms);
    if (!pressed_) {
        return;
    }
    // Runs before the press is copied, because it may be what turns the press into a drag; this
    // happens when no motion was taken in between.
    drag_to(x, y, t_ms);  // the drag ends where the button comes up
    const Press p = *pressed_;
    pressed_.reset();
    if (!p.seen) {
        return;
    }
    // With a minimum of 30 ms, 29 is too short and 30 counts. drag_to() applies the same limit, so
    // a short press has not painted anything.
    if (t_ms - p.t_ms < layout_.min_press_ms) {
        ++short_presses_;
        return;
    }
    if (p.dragged) {
        return;  // a stroke or a pan, no click
    }
    // The press point is looked up at the press time and the release point at the release time. A
    // list that scrolled in between can thus put another swatch under a still pointer, and then
    // there is no click. Two points that both hit nothing do match and count as a missed click.
    const Target target = hit(p.x, p.y, p.t_ms);
    if (hit(x, y, t_ms) != target) {
        return;  // dragged off: no click
    }
    switch (target.kind) {
        case Target::NONE:
            ++missed_clicks_;
            break;
        case Target::SWATCH:
            ++swatch_clicks_;
            // A lost press still counts as a click. The random test runs only if the regular one
            // did not already lose the press, so it takes no random step otherwise.
            if (every_nth(swatch_clicks_, layout_.lose_every_nth_swatch_press) ||
                lost_at_random()) {
                ++lost_swatch_presses_;
                break;
            }
            // Settles the previous choice before the new one replaces it: an earlier click whose
            // latency is over becomes the selected colour, and one still waiting is dropped.
            selected_ = selected_color(t_ms);
            pending_select_ = target.value;
            pending_since_ms_ = t_ms;
            break;
        case Target::CELL:
            ++cell_clicks_;
            if (every_nth(cell_clicks_, layout_.lose_every_nth_cell_press) || lost_at_random()) {
                ++lost_cell_presses_;
                break;
            }
            // The click is counted even if no colour is selected or the cell is dead; only the
            // paint is left out.
            if (const auto color = selected_color(t_ms);
                color && !dead_[std::size_t(target.value)]) {
                painted(target.value, *color, t_ms);
            }
            break;
    }
}

void GameModel::wheel(int x, int y, int notches, std::int64_t t_ms) {
    if (notches == 0) {
        return;
    }
    if (const auto cover = cover_rect(t_ms); cover && cover->contains(x, y)) {
        ++cover_presses_;
        return;
    }
    if (const auto toast = toast_rect(t_ms); toast && toast->contains(x, y)) {
        ++toast_presses_;
        return;
    }
    if (canvas_rect().contains(x, y)) {
        // The game does not scroll here; the notches are only counted, by amount and not by
        // direction.
        canvas_wheel_notches_ += std::abs(notches);
        return;
    }
    if (!panel_rect().contains(x, y)) {
        return;
    }
    // The gap runs from the last notch accepted, as a lost one does not update the time: with 50
    // ms, notches at 0, 30 and 60 are taken, lost and taken.
    if (layout_.min_notch_gap_ms > 0 && last_notch_ms_ &&
        t_ms - *last_notch_ms_ < layout_.min_notch_gap_ms) {
        lost_notches_ += std::abs(notches);
        return;
    }
    last_notch_ms_ = t_ms;
    // A limit of 0 means none; otherwise a larger event is cut down in either direction.
    if (layout_.max_notches_per_event > 0) {
        notches =
            std::clamp(notches, -layout_.max_notches_per_event, layout_.max_notches_per_event);
    }
    // Counts from where the list is heading, not from where it is now, so quick notches add up in
    // full: two of 30 px end 60 px away. A positive notch moves towards the top.
    const int target = std::clamp(anim_to_ - notches * layout_.notch_px, 0, max_scroll_px());
    // Reads the present position from the old animation, so it must come before the end and start
    // time are replaced; the list then carries on from there without a jump.
    anim_from_ = scroll_offset_px(t_ms);
    anim_to_ = target;
    anim_start_ms_ = t_ms;
}

// How many levels a pixel of a swatch is lighter or darker than its palette colour, with the
// position measured from the swatch's own corner.
int GameModel::swatch_offset(int index, int x, int y) const {
    const GameLayout& l = layout_;
    switch (l.swatch_style) {
        case SwatchStyle::FLAT:
            return 0;
        case SwatchStyle::SHADED: {
            // From +levels at the top row to -levels at the bottom one, evenly.
            const int last = std::max(1, l.swatch_px - 1);
            // With 72 px and 10 levels, row 0 gets +10, row 35 gets 0 and row 71 gets -10. Rows
            // beyond the last, which a swatch grown by the hover has, keep the bottom value.
            return static_cast<int>(
                std::lround(l.shade_levels * (1.0 - 2.0 * double(std::clamp(y, 0, last)) / last)));
        }
        case SwatchStyle::TEXTURED: {
            // With 3 levels the remainder of 7 runs from 0 to 6, which gives -3 to +3.
            const int span = 2 * l.texture_levels + 1;
            return static_cast<int>(pixel_hash(index, x, y) % std::uint32_t(span)) -
                   l.texture_levels;
        }
    }
    return 0;
}

void GameModel::draw_swatch(BgrImage& img, int index, const GameRect& whole,
                            const GameRect& shown) const {
    const Bgr& c = colors_[std::size_t(index)];
    if (layout_.swatch_style == SwatchStyle::FLAT) {
        fill(img, shown, c);
        return;
    }
    const GameRect clip = intersect(shown, GameRect{0, 0, img.width, img.height});
    for (int y = clip.y; y < clip.y + clip.h; ++y) {
        for (int x = clip.x; x < clip.x + clip.w; ++x) {
            // Counted from the whole swatch and not from its visible part, so the pattern moves
            // with the swatch when the list scrolls.
            const int d = swatch_offset(index, x - whole.x, y - whole.y);
            std::uint8_t* p = img.pixel(x, y);
            p[0] = offset_level(c[0], d);
            p[1] = offset_level(c[1], d);
            p[2] = offset_level(c[2], d);
        }
    }
}

BgrImage GameModel::render(std::int64_t now_ms) const {
    BgrImage img;
    render(now_ms, img);
    return img;
}

// Paints from back to front, and the order carries meaning: the panel covers a board dragged under
// it, rings lie over the swatches, and popups come last. The image is reshaped to the window and
// filled completely, so a reused one keeps nothing of its former picture.
void GameModel::render(std::int64_t now_ms, BgrImage& img) const {
    const GameLayout& l = layout_;
    img.reshape(l.window_w, l.window_h);
    fill(img, {0, 0, l.window_w, l.window_h}, BACKGROUND);
    // The bar is drawn only if the canvas and the panel both start at 64 px or lower, 20 px clear
    // of it.
    if (l.canvas_y >= TOP_BAR_H + 20 && l.panel_y >= TOP_BAR_H + 20) {
        fill(img, {0, 0, l.window_w, TOP_BAR_H}, TOP_BAR);
    }
    const std::optional<int> selected = selected_color(now_ms);

    if (const GameRect t = tool_panel_rect(); t.w > 0) {
        fill(img, t, TOOL_PANEL);
        if (selected) {
            fill(img, {t.x + 12, t.y + 12, 48, 48}, colors_[std::size_t(*selected)]);
        }
        fill(img, {t.x + 16, t.y + 76, 40, 40}, PENCIL);
        fill(img, {t.x + 16, t.y + 128, 40, 40}, ERASER);
    }

    fill(img, canvas_rect(), CANVAS_FRAME);
    for (int row = 0; row < CANVAS_SIZE; ++row) {
        for (int col = 0; col < CANVAS_SIZE; ++col) {
            draw_cell(img, row * CANVAS_SIZE + col, now_ms);
        }
    }
    // Drawn after the cells, whose fills cover their full rectangles and would hide the lines.
    // Counting from 1 leaves out the outer edge, where the frame is.
    if (l.grid_line_px > 0) {
        const GameRect first = cell_rect(0, 0);
        for (int k = 1; k < CANVAS_SIZE; ++k) {
            fill(img, {first.x + k * l.cell_w, first.y, l.grid_line_px, CANVAS_SIZE * l.cell_h},
                 GRID_LINE);
            fill(img, {first.x, first.y + k * l.cell_h, CANVAS_SIZE * l.cell_w, l.grid_line_px},
                 GRID_LINE);
        }
    }

    const Target hover = hovered(now_ms);
    if (hover.kind == Target::CELL) {
        draw_hover_cell(img, hover.value, selected, now_ms);
    }

    const GameRect panel = panel_rect();
    const GameRect view = list_viewport();
    fill(img, panel, PANEL);
    if (l.panel_pad >= SCROLL_BAR_W + 4) {
        // Centred in the right padding: with 18 px the bar starts (18 + 6) / 2 = 12 px from the
        // panel's edge and has 6 px free on each side.
        const GameRect track{panel.x + panel.w - (l.panel_pad + SCROLL_BAR_W) / 2, view.y,
                             SCROLL_BAR_W, view.h};
        fill(img, track, SCROLL_TRACK);
        const int content = std::max(list_content_height(), 1);
        // The thumb's share of the track is the visible share of the list: a view of 836 px over
        // 1000 px of content gives 698. A list that fits fills the track, and a very long one
        // keeps a thumb of 20 px.
        const int thumb_h =
            std::clamp(view.h * view.h / std::max(content, view.h), SCROLL_THUMB_MIN_H, view.h);
        const int max_scroll = max_scroll_px();
        const int thumb_y =
            max_scroll > 0 ? (view.h - thumb_h) * scroll_offset_px(now_ms) / max_scroll : 0;
        fill(img, {track.x, track.y + thumb_y, SCROLL_BAR_W, thumb_h}, SCROLL_THUMB);
    }
    for (int i = 0; i < palette_size(); ++i) {
        if (const auto r = swatch_visible_rect(i, now_ms)) {
            draw_swatch(img, i, swatch_rect(i, now_ms), *r);
        }
    }
    if (hover.kind == Target::SWATCH && l.hover == HoverStyle::GROW) {
        const GameRect r = swatch_rect(hover.value, now_ms);
        const int g = l.hover_px;
        // Drawn after the other swatches so that it lies over its neighbours, and cut off at the
        // edge of the list.
        const GameRect grown{r.x - g, r.y - g, r.w + 2 * g, r.h + 2 * g};
        draw_swatch(img, hover.value, grown, intersect(grown, view));
    } else if (hover.kind == Target::SWATCH && hover.value != selected.value_or(-1) &&
               l.swatch_gap >= 2 * (RING_DISTANCE + RING_PX)) {
        ring(img, swatch_rect(hover.value, now_ms), RING_DISTANCE, RING_PX, view, HOVER_RING);
    }
    if (selected && l.swatch_gap >= 2 * (RING_DISTANCE + RING_PX)) {
        ring(img, swatch_rect(*selected, now_ms), RING_DISTANCE, RING_PX, view, SELECTION_RING);
    }
    if (selected && l.selected_ring) {
        const GameRect r = swatch_rect(*selected, now_ms);
        const int b = SELECTED_BORDER_PX;
        // Shrinking the swatch by the border's width first puts the border on its edge instead of
        // around it, so it needs no gap between swatches.
        ring(img, {r.x + b, r.y + b, r.w - 2 * b, r.h - 2 * b}, 0, b, view, SELECTED_BORDER);
    }
    if (const auto cover = cover_rect(now_ms)) {
        draw_cover(img, *cover);
    }
    if (const auto toast = toast_rect(now_ms)) {
        const GameRect& t = *toast;
        fill(img, t, TOAST_BORDER);
        fill(img, {t.x + 1, t.y + 1, t.w - 2, t.h - 2}, TOAST_BODY);
        const int scale = std::max(1, l.cell_w / 12);
        draw_text(img, TOAST_TEXT_LINE, t.x + (t.w - text_width(TOAST_TEXT_LINE, scale)) / 2,
                  t.y + (t.h - GLYPH_H * scale) / 2, scale, TOAST_TEXT);
    }
}
