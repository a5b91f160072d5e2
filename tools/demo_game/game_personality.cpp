/*
 * Turns a seed and a base layout into one repeatable variant of the game's look and behaviour, and
 * writes that variant out as a line of "--" options. make_personality copies the base, then
 * overwrites the hover, cover, fill, drag and lost-click fields with draws from a small generator.
 * The finished layout goes to style_options, which takes its words from the name functions and
 * leaves out whatever is switched off. Nothing but the seed and the base feeds the result, so the
 * number and order of draws are part of what a seed means.
 */
#include "game_personality.h"

#include <algorithm>
#include <iterator>

namespace {

// splitmix64: small, fast, and its output fixed by its definition alone.
class Draw {
  public:
    explicit Draw(std::uint64_t seed) : state_(seed) {}

    // The state moves on before it is mixed, and the unsigned arithmetic wraps modulo 2^64 by
    // design. Each call shifts what later calls on the same Draw return.
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // lo to hi, both included.
    int range(int lo, int hi) { return lo + static_cast<int>(next() % std::uint64_t(hi - lo + 1)); }
    // True about once in n draws. n must be at least 1, since range() divides by the size of its
    // interval.
    bool one_in(int n) { return range(1, n) == 1; }

  private:
    std::uint64_t state_;
};

const char* hover_name(HoverStyle h) {
    switch (h) {
        case HoverStyle::NONE:
            return "none";
        case HoverStyle::GHOST:
            return "ghost";
        case HoverStyle::OUTLINE:
            return "outline";
        case HoverStyle::DARKER:
            return "darker";
        case HoverStyle::LIGHTER:
            return "lighter";
        case HoverStyle::DOT:
            return "dot";
        case HoverStyle::CROSS:
            return "cross";
        case HoverStyle::SQUARE:
            return "square";
        case HoverStyle::GROW:
            return "grow";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, compilers
    // can still warn when a new style has no name.
    return "none";
}

const char* cover_style_name(CoverStyle c) {
    switch (c) {
        case CoverStyle::WINDOW:
            return "window";
        case CoverStyle::DIALOG:
            return "dialog";
        case CoverStyle::NOTICE:
            return "notice";
        case CoverStyle::TOAST:
            return "toast";
        case CoverStyle::BANNER:
            return "banner";
    }
    return "window";
}

const char* cover_place_name(CoverPlace p) {
    switch (p) {
        case CoverPlace::CANVAS:
            return "canvas";
        case CoverPlace::PANEL:
            return "panel";
        case CoverPlace::BOTH:
            return "both";
    }
    return "canvas";
}

const char* fill_name(FillStyle f) {
    switch (f) {
        case FillStyle::FADE:
            return "fade";
        case FillStyle::WIPE_LEFT:
            return "wipe-left";
        case FillStyle::WIPE_RIGHT:
            return "wipe-right";
        case FillStyle::WIPE_DOWN:
            return "wipe-down";
        case FillStyle::WIPE_UP:
            return "wipe-up";
        case FillStyle::IRIS:
            return "iris";
        case FillStyle::DISSOLVE:
            return "dissolve";
        case FillStyle::BLINDS:
            return "blinds";
    }
    return "fade";
}

const char* drag_name(DragMode d) {
    switch (d) {
        case DragMode::NONE:
            return "none";
        case DragMode::PAINTS:
            return "paints";
        case DragMode::LINES:
            return "lines";
        case DragMode::PANS:
            return "pans";
    }
    return "none";
}

// The channels print as decimal numbers in stored order: {64, 84, 130} gives "64,84,130".
std::string rgb_text(const std::array<std::uint8_t, 3>& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

}  // namespace

Personality make_personality(std::uint32_t seed, const GameLayout& base) {
    Personality p;
    p.seed = seed;
    GameLayout& l = p.layout;
    // The copy comes first because some ranges below depend on the base's cell_w and swatch_gap.
    // Fields not drawn here, such as the toast's, keep the base's values and don't appear in the
    // options text.
    l = base;
    // Each behaviour from its own stream, so that a new style of one leaves the others' draws
    // as they were.
    Draw hover(std::uint64_t(seed) * 8 + 1), cover(std::uint64_t(seed) * 8 + 2),
        fill(std::uint64_t(seed) * 8 + 3), drag(std::uint64_t(seed) * 8 + 4),
        lose(std::uint64_t(seed) * 8 + 5);

    constexpr HoverStyle HOVERS[] = {HoverStyle::NONE,   HoverStyle::GHOST,   HoverStyle::OUTLINE,
                                     HoverStyle::DARKER, HoverStyle::LIGHTER, HoverStyle::DOT,
                                     HoverStyle::CROSS,  HoverStyle::SQUARE,  HoverStyle::GROW};
    // The range follows the array's length, so adding a style also changes which style existing
    // seeds pick.
    l.hover = HOVERS[hover.range(0, int(std::size(HOVERS)) - 1)];
    // Reset first, so that a style which doesn't draw one of these gets a fixed value instead of
    // the base's.
    l.hover_pct = 50;
    l.hover_px = 2;
    l.hover_rgb.reset();
    switch (l.hover) {
        case HoverStyle::NONE:
            break;
        case HoverStyle::GHOST:
            l.hover_pct = hover.range(20, 80);
            break;
        case HoverStyle::DARKER:
        case HoverStyle::LIGHTER:
            l.hover_pct = hover.range(10, 50);
            break;
        case HoverStyle::OUTLINE:
            l.hover_px = hover.range(1, 4);
            if (hover.one_in(2)) {
                // Braces evaluate left to right, so red, green and blue take their draws in a
                // fixed order.
                l.hover_rgb = std::array<std::uint8_t, 3>{std::uint8_t(hover.range(0, 255)),
                                                          std::uint8_t(hover.range(0, 255)),
                                                          std::uint8_t(hover.range(0, 255))};
            }
            break;
        case HoverStyle::DOT:
        case HoverStyle::CROSS:
        case HoverStyle::SQUARE:
            // A fifth to three fifths of the cell, at least 3: a 26 pixel cell gives 5 to 15.
            l.hover_px = hover.range(std::max(3, l.cell_w / 5), std::max(3, l.cell_w * 3 / 5));
            break;
        case HoverStyle::GROW:
            // At most half the gap: a gap of 10 gives 2 to 5. The inner max keeps the range from
            // inverting when the gap is under 4.
            l.hover_px = hover.range(2, std::max(2, std::min(5, l.swatch_gap / 2)));
            break;
    }

    // WINDOW is not among the choices, so the base's cover style never survives a WINDOW setting.
    constexpr CoverStyle COVERS[] = {CoverStyle::DIALOG, CoverStyle::NOTICE, CoverStyle::TOAST,
                                     CoverStyle::BANNER};
    constexpr CoverPlace PLACES[] = {CoverPlace::CANVAS, CoverPlace::PANEL, CoverPlace::BOTH};
    l.cover_style = COVERS[cover.range(0, int(std::size(COVERS)) - 1)];
    l.cover_place = PLACES[cover.range(0, int(std::size(PLACES)) - 1)];
    l.cover_at_start = cover.one_in(3);
    // A cover at the start takes no draw here, so the duration and colour below then come from one
    // position earlier in the stream.
    l.cover_after_paints = l.cover_at_start ? 0 : cover.range(20, 400);
    // 2000 to 8000 ms in steps of 100.
    l.cover_ms = cover.range(20, 80) * 100;
    l.cover_rgb = {std::uint8_t(cover.range(30, 200)), std::uint8_t(cover.range(30, 200)),
                   std::uint8_t(cover.range(30, 200))};

    constexpr FillStyle WIPES[] = {FillStyle::WIPE_LEFT, FillStyle::WIPE_RIGHT,
                                   FillStyle::WIPE_DOWN, FillStyle::WIPE_UP};
    l.fill_style = FillStyle::FADE;
    l.fill_anim_ms = 0;
    // The four wipes share one of six kinds, so a given wipe is about a quarter as likely as IRIS.
    const int fill_kind = fill.range(0, 5);
    switch (fill_kind) {
        case 0:  // at once
            break;
        case 1:
            l.fill_style = FillStyle::FADE;
            break;
        case 2:
            l.fill_style = WIPES[fill.range(0, 3)];
            break;
        case 3:
            l.fill_style = FillStyle::IRIS;
            break;
        case 4:
            l.fill_style = FillStyle::DISSOLVE;
            break;
        default:
            l.fill_style = FillStyle::BLINDS;
            break;
    }
    // Kind 0 keeps the duration at 0, which is what makes the paint appear at once.
    if (fill_kind != 0) {
        l.fill_anim_ms = fill.range(40, 250);
    }
    // PANS is left out, so no personality moves the board, whatever the base says.
    constexpr DragMode DRAGS[] = {DragMode::NONE, DragMode::PAINTS, DragMode::LINES};
    l.drag = DRAGS[drag.range(0, 2)];

    l.lose_one_in = lose.one_in(3) ? 0 : lose.range(20, 100);
    // Drawn even when no clicks are lost; style_options then omits it.
    l.lose_seed = static_cast<std::uint32_t>(lose.next() % 2147483647u);
    // Must come after the last field is set, as the text is read back from the layout.
    p.options = style_options(l);
    return p;
}

std::string style_options(const GameLayout& l) {
    std::string o;
    // Only the first option goes without a leading space: "--hover ghost --hover-pct 35". An
    // option added without a value stands as a bare flag.
    const auto add = [&o](const std::string& option, const std::string& value = {}) {
        o += (o.empty() ? "--" : " --") + option + (value.empty() ? "" : " " + value);
    };
    if (l.hover != HoverStyle::NONE) {
        add("hover", hover_name(l.hover));
        if (l.hover == HoverStyle::GHOST || l.hover == HoverStyle::DARKER ||
            l.hover == HoverStyle::LIGHTER) {
            add("hover-pct", std::to_string(l.hover_pct));
        } else {
            add("hover-px", std::to_string(l.hover_px));
        }
        if (l.hover == HoverStyle::OUTLINE && l.hover_rgb) {
            add("hover-colour", rgb_text(*l.hover_rgb));
        }
    }
    if (l.cover_at_start || l.cover_after_paints > 0) {
        add("cover-style", cover_style_name(l.cover_style));
        add("cover", cover_place_name(l.cover_place));
        // make_personality sets cover_after_paints to 0 for a cover at the start, so one of the
        // two options is enough.
        if (l.cover_at_start) {
            add("cover-at-start");
        } else {
            add("cover-after", std::to_string(l.cover_after_paints));
        }
        add("cover-ms", std::to_string(l.cover_ms));
        if (l.cover_style == CoverStyle::DIALOG) {
            add("cover-colour", rgb_text(l.cover_rgb));
        }
    }
    // The duration decides whether there is an animation; at 0 the style has no effect and is not
    // written.
    if (l.fill_anim_ms > 0) {
        add("fill-anim-ms", std::to_string(l.fill_anim_ms));
        add("fill-style", fill_name(l.fill_style));
    }
    if (l.drag != DragMode::NONE) {
        add("drag", drag_name(l.drag));
    }
    if (l.lose_one_in > 0) {
        add("lose-one-in", std::to_string(l.lose_one_in));
        add("lose-seed", std::to_string(l.lose_seed));
    }
    return o;
}
