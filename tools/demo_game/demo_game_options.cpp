/*
 * Turns the argument strings of the practice game into options and then into a finished
 * GameLayout, in two stages. parse_demo_game_args judges each value alone, by syntax and range,
 * and records it in o.layout or beside it. make_layout takes such a request, refuses options that
 * contradict or need one another, has placed_layout work out and check the geometry, and copies
 * the behaviour settings on top. Refusals made here go through fail, with a message that names the
 * option or the sizes to change.
 */
#include "demo_game_options.h"

#include "command_line.h"
#include "game_personality.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <tuple>

// The ranges and defaults are repeated by hand in the code below, for instance 6 to 60 for --cell
// in parse_demo_game_args and 4000 for --cover-ms in make_layout, so a change there needs a change
// here.
const char* const DEMO_GAME_USAGE =
    "用法：morvane-demo-game [选项]\n"
    "\n"
    "Morvane 的练习游戏：左边是 24×24 的白色画布，右边是可以用滚轮滚动的深色色板。\n"
    "点一下色块选色，再点画布上的格子涂色；滚轮在色板上滚动色板，在画布上则算作误操作。\n"
    "没有真正的游戏时，可以拿它练习 Morvane 的整套流程。\n"
    "\n"
    "选项：\n"
    "  --pos X,Y          窗口左上角在屏幕上的位置（像素）；默认靠屏幕右边\n"
    "  --full-hd          1920×1080 的大布局（默认 1150×800，1920×1080 的屏幕上放得下 Morvane "
    "和它）\n"
    "  --cell 像素        画布每格的边长（6 到 60）\n"
    "  --swatch 像素      色块的边长（10 到 200）\n"
    "  --rows 行数        色板一屏显示的行数，可带小数（2 到 30）\n"
    "  --notch-px 像素    滚轮每格让色板移动的距离（1 到 1000）\n"
    "  --settle-ms 毫秒   色板滚动动画的时长（0 到 10000）\n"
    "  --state 文件       把画布（每格的色板序号，未涂为 null）、点空次数和滚到画布上的\n"
    "                     滚轮格数写成 JSON；每次变化和退出时都会重写\n"
    "  --palette 文件     色板文件，默认为程序所在文件夹里的 known_palette.json\n"
    "\n"
    "模拟真实游戏的毛病（默认都没有）：\n"
    "  --lose-cell-press N    每第 N 次点格子不起作用（1 到 1000）\n"
    "  --lose-swatch-press N  每第 N 次点色块不起作用（1 到 1000）\n"
    "  --select-latency 毫秒  点色块后过这么久才换成新颜色，在此之前点格子仍涂上一种颜色\n"
    "                         （0 到 10000，默认 30）\n"
    "  --selected-ring        选中的色块边缘画一圈浅色边框\n"
    "  --short-panel          色板只显示 3.5 行，比画布矮，整窗作为游戏区域时滚动点落在色板\n"
    "                         下方；不能与 --rows 同用\n"
    "  --dead-cells 行,列/…   这些格子怎么点都涂不上色，例如 3,4/10,12（行和列为 0 到 23）\n"
    "  --lose-one-in N        每次点格子或色块都有 N 分之一的机会不起作用（1 到 1000）\n"
    "  --lose-seed 数         决定哪几次点击不起作用的种子（0 到 2147483647，默认 1）\n"
    "  --min-press-ms 毫秒    按下至少这么久才算一次点击（0 到 2000，默认 16）\n"
    "  --min-release-ms 毫秒  松开后至少隔这么久再按下才算数，模拟每帧只读一次输入\n"
    "                         （0 到 2000，默认 0）\n"
    "  --notch-gap 毫秒       滚轮两下之间至少隔这么久，色板才跟着走；来得更快的那一下丢掉\n"
    "                         （0 到 2000，默认 0）\n"
    "  --move-after N         涂好第 N 格后窗口自己在屏幕上挪动一次（1 到 576），需配 --move-by\n"
    "  --move-by DX,DY        挪动的距离（像素），例如 40,20\n"
    "  --cover-after N        涂好第 N 格后弹出一个窗口挡住画布或色板中部（1 到 576）；\n"
    "                         点进它的次数记入状态文件，点击在游戏里不起作用\n"
    "  --cover-ms 毫秒        挡住多久（1 到 600000，默认 4000）\n"
    "  --cover 位置           canvas（画布，默认）、panel（色板）或 "
    "both（横跨画布和色板）\n"
    "  --cover-style 样式     窗口的样子：window（标题栏、浅色窗体和绿色按钮，默认）、dialog\n"
    "                         （标题栏、浅色窗体和两行字，盖住中间三分之一的高度）、notice（深色\n"
    "                         提示，一行浅色字）、toast（白色提示，细灰边、一行字）或 banner\n"
    "                         （一条鲜艳色带组成的横幅）\n"
    "  --cover-colour R,G,B   dialog 标题栏的颜色（0 到 255），例如 64,84,130\n"
    "  --cover-at-start       一开始就有这个窗口，挡住 --cover-ms 毫秒（从游戏窗口出现算起）\n"
    "  --toast-after N        涂好第 N 格后在画布下部弹出一条白色提示（细灰边、一行字）\n"
    "                         （1 到 576）；点进它的次数记入状态文件，点击在游戏里不起作用\n"
    "  --toast-ms 毫秒        提示显示多久（1 到 600000，默认 5000）\n"
    "  --plan 文件            计划：24 行、每行 24 个色板序号或 null 的 JSON（可以是状态文件）；\n"
    "                         状态文件里记下与计划不符的涂色次数\n"
    "\n"
    "真实游戏的其他表现（默认都没有）：\n"
    "  --hover 样式           指针下的格子：ghost（画笔颜色半透明叠在格子上）、outline（格子里\n"
    "                         一圈细框）、darker 或 lighter（格子变暗或变亮）、dot、cross 或\n"
    "                         square（格子中间一个画笔颜色的圆点、十字或小方块）；指针下的色块\n"
    "                         外围一圈浅色框；grow 时格子不变，指针下的色块变大\n"
    "  --hover-pct 百分比     ghost 时画笔颜色占多少，darker、lighter 时暗或亮多少（1 到 100，\n"
    "                         默认 50）\n"
    "  --hover-px 像素        outline 的宽度、dot/cross/square 的大小、grow 每边长大多少\n"
    "                         （1 到 100）\n"
    "  --hover-colour R,G,B   outline 的颜色（0 到 255）；默认为画笔颜色\n"
    "  --fill-anim-ms 毫秒    涂上的格子在这段时间里从原来的颜色变成新颜色（1 到 10000）\n"
    "  --fill-style 样式      变的方式：fade（渐变，默认）、wipe-left、wipe-right、wipe-down、\n"
    "                         "
    "wipe-up（新颜色从左、右、上、下边推过来）、iris（从中间长大的方块）、\n"
    "                         dissolve（像素按固定的散乱次序逐个变色）或 blinds（四条百叶各自从上\n"
    "                         往下填满）；需配 --fill-anim-ms\n"
    "  --drag 方式            按住左键拖动时：none（只算按下的那一格，默认）、paints（每次移动时\n"
    "                         指针所在的格子都涂上）、lines（相邻两次移动的连线经过的格子都涂上）\n"
    "                         或 pans（画布跟着指针移动）；从画布外开始的拖动什么也不做\n"
    "\n"
    "游戏性格：\n"
    "  --personality 种子     按种子（0 到 2147483647）为每种表现各选一种样式和参数：指针下的\n"
    "                         样子、遮挡的窗口、格子变色的方式、拖动和丢失的点击；启动时把等价\n"
    "                         的选项印出来，便于重现；不能与上面这些表现的选项同用\n"
    "\n"
    "色块的画法：\n"
    "  --swatch-style 样式    flat（纯色，默认）、shaded（从上到下的浅浅渐变）或 textured\n"
    "                         （每个像素固定的细微杂纹）\n"
    "  --swatch-levels 级数   渐变上下各偏多少级（默认 3）或杂纹最多偏多少级（默认 2），\n"
    "                         1 到 40；只能与 shaded 或 textured 同用\n"
    "\n"
    "  -h, --help         显示本说明\n"
    "  --version          显示版本号\n"
    "改了格子、色块大小或行数时，画布、色板和窗口大小会重新排布。选项也可写成 --选项=值，\n"
    "每个选项只能给出一次。\n";

namespace {

// Shares of the window that the panel and the canvas keep, with room above what Morvane
// requires of a game area (3 % and 5 %).
constexpr double PANEL_SHARE = 0.035;
constexpr double CANVAS_SHARE = 0.06;
// Bounds the padding loop in placed_layout, which would otherwise go on growing the window for
// sizes that never reach PANEL_SHARE.
constexpr int MAX_PANEL_PAD = 120;
// The selected swatch's border takes 3 pixels a side; what is left must still be a swatch.
constexpr int MIN_RINGED_SWATCH_PX = 17;

// Being noreturn, it lets the parsers below go on after a failed check without a dummy return
// value.
[[noreturn]] void fail(const std::string& message) {
    throw DemoGameArgsError(message);
}

// Accepts a whole decimal number from lo to hi, both included. from_chars ignores the locale and
// skips no blanks, so " 5" is refused, as is "+5".
int parse_int(const std::string& option, const std::string& text, int lo, int hi) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // ptr != end catches trailing text: "12px" stops at the p. A number too large for int sets ec,
    // so it is refused rather than wrapped round.
    if (text.empty() || ec != std::errc() || ptr != end || value < lo || value > hi) {
        fail(option + " 的值“" + text + "”无效：应为 " + std::to_string(lo) + " 到 " +
             std::to_string(hi) + " 之间的整数。");
    }
    return value;
}

// The same contract as parse_int for decimals such as 3.5. The message prints the bounds as
// integers, so pass whole numbers for lo and hi.
double parse_real(const std::string& option, const std::string& text, double lo, double hi) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan". A NaN compares false with both bounds and would slip
    // through the range test without isfinite.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value < lo ||
        value > hi) {
        fail(option + " 的值“" + text + "”无效：应为 " + std::to_string(int(lo)) + " 到 " +
             std::to_string(int(hi)) + " 之间的数。");
    }
    return value;
}

// Splits at the first comma and leaves the rest to parse_int. "1,2,3" is therefore refused,
// because "2,3" is not a whole number, and so is "5,", whose second half is empty.
std::pair<int, int> parse_point(const std::string& option, const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) {
        fail(option + " 的值“" + text + "”无效：应写成 X,Y，例如 100,80。");
    }
    // Both signs are allowed: a window may sit left of or above the main screen, and --move-by may
    // go backwards.
    constexpr int LIMIT = 100000;
    return {parse_int(option, text.substr(0, comma), -LIMIT, LIMIT),
            parse_int(option, text.substr(comma + 1), -LIMIT, LIMIT)};
}

// "行,列/行,列/…", each 0 to 23.
std::vector<std::pair<int, int>> parse_cells(const std::string& option, const std::string& text) {
    std::vector<std::pair<int, int>> cells;
    std::size_t start = 0;
    while (true) {
        // With no further slash, find gives npos and min turns it into the end of the text, which
        // marks the last piece. "3,4/10,12" yields "3,4" with end 3, then from 4 the piece "10,12"
        // with end 9, the text's length.
        const std::size_t end = std::min(text.find('/', start), text.size());
        const std::string one = text.substr(start, end - start);
        const std::size_t comma = one.find(',');
        // An empty piece has no comma either, so an empty value, a doubled slash and a trailing
        // slash all end here.
        if (comma == std::string::npos) {
            fail(option + " 的值“" + one + "”无效：每个格子应写成 行,列，多个格子用 / 隔开，" +
                 "例如 3,4/10,12。");
        }
        const int last = GameModel::CANVAS_SIZE - 1;
        // Row first, then column, both counted from 0. Repeated cells are kept as given.
        cells.emplace_back(parse_int(option, one.substr(0, comma), 0, last),
                           parse_int(option, one.substr(comma + 1), 0, last));
        if (end == text.size()) {
            return cells;
        }
        start = end + 1;
    }
}

// Reads exactly three parts from 0 to 255; the range check in parse_int is what makes the cast to
// a byte lossless.
std::array<std::uint8_t, 3> parse_rgb(const std::string& option, const std::string& text) {
    std::array<std::uint8_t, 3> c{};
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? text.find(',', start) : text.size();
        // Too few parts show as a missing comma: "64,84" fails at i = 1. Too many show as a comma
        // left in the last part: "1,2,3,4" fails at i = 2.
        if (end == std::string::npos || (i == 2 && text.find(',', start) != std::string::npos)) {
            fail(option + " 的值“" + text + "”无效：应写成 R,G,B，例如 64,84,130。");
        }
        c[std::size_t(i)] =
            static_cast<std::uint8_t>(parse_int(option, text.substr(start, end - start), 0, 255));
        start = end + 1;
    }
    return c;
}

// Checks only that a name was given; the file is not opened here, so one that does not exist is
// not noticed at this point.
std::filesystem::path file_value(const std::string& option, const std::string& text) {
    if (text.empty()) {
        fail(option + " 需要一个文件名。");
    }
    // The char8_t string makes path read the bytes as UTF-8. From a plain std::string, Windows
    // would use the active code page and garble Chinese file names.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Outer side in pixels, with the frame on both sides: 24 cells of 20 and a frame of 2 give 484. It
// uses cell_w alone, which relies on square cells.
int canvas_side(const GameLayout& l) {
    return GameModel::CANVAS_SIZE * l.cell_w + 2 * l.frame_px;
}

// In window coordinates, and without the dark padding of the panel around it.
struct ListBox {
    int x, y, w, h;  // the viewport of the list
};

// Across, the gap after the last column is left out. Down, a row counts as swatch plus gap, so
// that fractional rows scale evenly: 3.5 rows of 40 with gaps of 6 make 3.5 × 46 = 161 pixels.
ListBox list_box(const GameLayout& l) {
    const int pitch = l.swatch_px + l.swatch_gap;
    return {l.panel_x + l.panel_pad, l.panel_y + l.panel_pad,
            l.columns * l.swatch_px + (l.columns - 1) * l.swatch_gap,
            std::max(1, static_cast<int>(std::lround(l.visible_rows * pitch)))};
}

// Where a painting run rests the pointer to scroll, for a game area of the whole window.
bool scroll_point_over_list(const GameLayout& l) {
    const ListBox v = list_box(l);
    // In a window of 1150×800 the point is (920, 480). The test below keeps it 2 pixels inside the
    // list, so that rounding cannot put it on the edge.
    const int sx = static_cast<int>(l.window_w * 0.8);
    const int sy = static_cast<int>(l.window_h * 0.6);
    return sx >= v.x + 2 && sx < v.x + v.w - 2 && sy >= v.y + 2 && sy < v.y + v.h - 2;
}

// With margins round it: the panel at `spacing` right of the canvas, the window wide enough
// that 80 % across falls on the middle of the list, and a list shorter than the canvas moved
// down until 60 % down is over its middle.
void place_around_canvas(GameLayout& l, int spacing) {
    // Needs the cell, frame, swatch, gap, row and padding values of l to be final, as the sizes
    // here follow from them. It overwrites the panel position and the window size.
    l.panel_x = l.canvas_x + canvas_side(l) + spacing;
    l.panel_y = l.canvas_y;
    ListBox v = list_box(l);
    const int panel_right = v.x + v.w + l.panel_pad;
    const int panel_bottom = v.y + v.h + l.panel_pad;
    // The first term leaves 10 pixels right of the panel; the second solves window_w × 0.8 ≥
    // middle of the list. A list from 700 to 900 has its middle at 800, which asks for 800 / 0.8 +
    // 1 = 1001, and 80 % of that truncates to 800.
    l.window_w =
        std::max(panel_right + 10, static_cast<int>(std::ceil((v.x + v.w * 0.5) / 0.8)) + 1);
    // Whichever of canvas and panel reaches lower decides, with the same margin below as above the
    // canvas.
    l.window_h = std::max(l.canvas_y + canvas_side(l), panel_bottom) + l.canvas_y;
    const int sy = static_cast<int>(l.window_h * 0.6);
    // True only when the point falls past the lower end of the list. Otherwise the panel stays
    // level with the top of the canvas.
    if (sy >= v.y + v.h - 2) {
        l.panel_y = sy - l.panel_pad - v.h / 2;
        // The box is a copy, so it has to be taken again after the panel moved.
        v = list_box(l);
        // This may make the window taller than the height sy was taken from, which shifts the 60 %
        // point down again. placed_layout therefore tests the final result with
        // scroll_point_over_list.
        l.window_h = std::max(l.window_h, v.y + v.h + l.panel_pad + 20);
    }
}

}  // namespace

// Throws at the first bad argument and otherwise returns what was asked for, without checking how
// options go together; that is left to make_layout.
DemoGameOptions parse_demo_game_args(const std::vector<std::string>& args) {
    ToolCommandLine cl(QStringLiteral("morvane-demo-game"));
    // Registering a name only makes the parser accept it. Without a matching `given` call below,
    // the option would be taken and silently ignored.
    for (const char* name : {"pos",
                             "cell",
                             "swatch",
                             "rows",
                             "notch-px",
                             "settle-ms",
                             "state",
                             "palette",
                             "lose-cell-press",
                             "lose-swatch-press",
                             "select-latency",
                             "dead-cells",
                             "swatch-style",
                             "swatch-levels",
                             "min-press-ms",
                             "min-release-ms",
                             "notch-gap",
                             "move-after",
                             "move-by",
                             "cover-after",
                             "cover-ms",
                             "cover",
                             "toast-after",
                             "toast-ms",
                             "hover",
                             "fill-anim-ms",
                             "drag",
                             "plan",
                             "cover-style",
                             "cover-colour",
                             "hover-pct",
                             "hover-px",
                             "hover-colour",
                             "fill-style",
                             "lose-one-in",
                             "lose-seed",
                             "personality"}) {
        cl.add_value({QString::fromLatin1(name)});
    }
    // Options without a value; these are read with is_set rather than through `given`.
    for (const char* name : {"full-hd", "selected-ring", "short-panel", "cover-at-start"}) {
        cl.add_flag({QString::fromLatin1(name)});
    }
    cl.parse(to_qstring_list(args));
    // The game takes no positional arguments. Whatever follows a bare "--" also ends up here, and
    // the first one is named.
    if (const QStringList extra = cl.positional(); !extra.isEmpty()) {
        fail("多余的参数“" + extra.front().toStdString() + "”。");
    }

    DemoGameOptions o;
    // Help and version are only noted, and the values below are still checked: "--help --cell 5"
    // is refused because of the 5.
    o.help = cl.help_requested();
    o.version = cl.version_requested();
    o.layout.full_hd = cl.is_set(QStringLiteral("full-hd"));
    o.layout.selected_ring = cl.is_set(QStringLiteral("selected-ring"));
    o.layout.short_panel = cl.is_set(QStringLiteral("short-panel"));
    o.layout.cover_at_start = cl.is_set(QStringLiteral("cover-at-start"));
    // Each value with the option's name as the user typed it, for the messages.
    const auto given = [&](const char* name, auto&& take) {
        // An absent option leaves its member untouched. Values are checked in the order of the
        // calls below, not as typed, so "--rows 1 --cell 5" complains about --cell.
        if (const std::optional<QString> v = cl.value(QString::fromLatin1(name))) {
            take(std::string("--") + name, v->toStdString());
        }
    };
    given("pos",
          [&](const std::string& opt, const std::string& v) { o.pos = parse_point(opt, v); });
    given("cell", [&](const std::string& opt, const std::string& v) {
        o.layout.cell_px = parse_int(opt, v, 6, 60);
    });
    given("swatch", [&](const std::string& opt, const std::string& v) {
        o.layout.swatch_px = parse_int(opt, v, 10, 200);
    });
    // The one option that takes a fraction, so that a cut-off row can show at the bottom of the
    // list.
    given("rows", [&](const std::string& opt, const std::string& v) {
        o.layout.visible_rows = parse_real(opt, v, 2, 30);
    });
    given("notch-px", [&](const std::string& opt, const std::string& v) {
        o.layout.notch_px = parse_int(opt, v, 1, 1000);
    });
    given("settle-ms", [&](const std::string& opt, const std::string& v) {
        o.layout.settle_ms = parse_int(opt, v, 0, 10000);
    });
    given("lose-cell-press", [&](const std::string& opt, const std::string& v) {
        o.layout.lose_every_nth_cell_press = parse_int(opt, v, 1, 1000);
    });
    given("lose-swatch-press", [&](const std::string& opt, const std::string& v) {
        o.layout.lose_every_nth_swatch_press = parse_int(opt, v, 1, 1000);
    });
    given("select-latency", [&](const std::string& opt, const std::string& v) {
        o.layout.select_latency_ms = parse_int(opt, v, 0, 10000);
    });
    given("dead-cells", [&](const std::string& opt, const std::string& v) {
        o.layout.dead_cells = parse_cells(opt, v);
    });
    // Names match exactly, in lower case, here and for the other styles below.
    given("swatch-style", [&](const std::string& opt, const std::string& v) {
        if (v == "flat") {
            o.layout.swatch_style = SwatchStyle::FLAT;
        } else if (v == "shaded") {
            o.layout.swatch_style = SwatchStyle::SHADED;
        } else if (v == "textured") {
            o.layout.swatch_style = SwatchStyle::TEXTURED;
        } else {
            fail(opt + " 的值“" + v + "”无效：应为 flat、shaded 或 textured。");
        }
    });
    given("swatch-levels", [&](const std::string& opt, const std::string& v) {
        o.layout.swatch_levels = parse_int(opt, v, 1, 40);
    });
    // Zero is a real value here. The field can tell it from an absent option, so make_layout lets
    // it replace the layout's own minimum.
    given("min-press-ms", [&](const std::string& opt, const std::string& v) {
        o.layout.min_press_ms = parse_int(opt, v, 0, 2000);
    });
    given("min-release-ms", [&](const std::string& opt, const std::string& v) {
        o.layout.min_release_ms = parse_int(opt, v, 0, 2000);
    });
    given("notch-gap", [&](const std::string& opt, const std::string& v) {
        o.layout.min_notch_gap_ms = parse_int(opt, v, 0, 2000);
    });
    // At most 576 because the canvas has 24 × 24 cells. The range starts at 1 because make_layout
    // takes 0 as "not asked for"; the same holds for --cover-after and --toast-after.
    given("move-after", [&](const std::string& opt, const std::string& v) {
        o.layout.move_after_paints = parse_int(opt, v, 1, 576);
    });
    given("move-by", [&](const std::string& opt, const std::string& v) {
        o.layout.move_by = parse_point(opt, v);
    });
    given("cover-after", [&](const std::string& opt, const std::string& v) {
        o.layout.cover_after_paints = parse_int(opt, v, 1, 576);
    });
    given("cover-ms", [&](const std::string& opt, const std::string& v) {
        o.layout.cover_ms = parse_int(opt, v, 1, 600000);
    });
    // The field stays empty unless the option is given, which lets make_layout refuse even
    // "--cover canvas" when no cover was asked for, although canvas is the default.
    given("cover", [&](const std::string& opt, const std::string& v) {
        if (v == "canvas") {
            o.layout.cover_place = CoverPlace::CANVAS;
        } else if (v == "panel") {
            o.layout.cover_place = CoverPlace::PANEL;
        } else if (v == "both") {
            o.layout.cover_place = CoverPlace::BOTH;
        } else {
            fail(opt + " 的值“" + v + "”无效：应为 canvas、panel 或 both。");
        }
    });
    given("toast-after", [&](const std::string& opt, const std::string& v) {
        o.layout.toast_after_paints = parse_int(opt, v, 1, 576);
    });
    given("toast-ms", [&](const std::string& opt, const std::string& v) {
        o.layout.toast_ms = parse_int(opt, v, 1, 600000);
    });
    // A match returns from the lambda, so the refusal after the loop is reached only by an unknown
    // name. A new style needs an entry in the table, in the message and in the usage text.
    given("hover", [&](const std::string& opt, const std::string& v) {
        static const std::pair<const char*, HoverStyle> STYLES[] = {
            {"ghost", HoverStyle::GHOST},   {"outline", HoverStyle::OUTLINE},
            {"darker", HoverStyle::DARKER}, {"lighter", HoverStyle::LIGHTER},
            {"dot", HoverStyle::DOT},       {"cross", HoverStyle::CROSS},
            {"square", HoverStyle::SQUARE}, {"grow", HoverStyle::GROW}};
        for (const auto& [name, style] : STYLES) {
            if (v == name) {
                o.layout.hover = style;
                return;
            }
        }
        fail(opt + " 的值“" + v +
             "”无效：应为 ghost、outline、darker、lighter、dot、cross、square 或 grow。");
    });
    // Zero is refused because make_layout reads it as no animation at all.
    given("fill-anim-ms", [&](const std::string& opt, const std::string& v) {
        o.layout.fill_anim_ms = parse_int(opt, v, 1, 10000);
    });
    // "none" leaves DragMode::NONE, which make_layout does not count as a conflict with
    // --personality.
    given("drag", [&](const std::string& opt, const std::string& v) {
        if (v == "none") {
            o.layout.drag = DragMode::NONE;
        } else if (v == "paints") {
            o.layout.drag = DragMode::PAINTS;
        } else if (v == "lines") {
            o.layout.drag = DragMode::LINES;
        } else if (v == "pans") {
            o.layout.drag = DragMode::PANS;
        } else {
            fail(opt + " 的值“" + v + "”无效：应为 none、paints、lines 或 pans。");
        }
    });
    given("cover-style", [&](const std::string& opt, const std::string& v) {
        if (v == "window") {
            o.layout.cover_style = CoverStyle::WINDOW;
        } else if (v == "dialog") {
            o.layout.cover_style = CoverStyle::DIALOG;
        } else if (v == "notice") {
            o.layout.cover_style = CoverStyle::NOTICE;
        } else if (v == "toast") {
            o.layout.cover_style = CoverStyle::TOAST;
        } else if (v == "banner") {
            o.layout.cover_style = CoverStyle::BANNER;
        } else {
            fail(opt + " 的值“" + v + "”无效：应为 window、dialog、notice、toast 或 banner。");
        }
    });
    // Whether the chosen cover has a title bar to colour is not known yet, as the options may come
    // in any order; make_layout checks it.
    given("cover-colour", [&](const std::string& opt, const std::string& v) {
        o.layout.cover_rgb = parse_rgb(opt, v);
    });
    given("hover-pct", [&](const std::string& opt, const std::string& v) {
        o.layout.hover_pct = parse_int(opt, v, 1, 100);
    });
    given("hover-px", [&](const std::string& opt, const std::string& v) {
        o.layout.hover_px = parse_int(opt, v, 1, 100);
    });
    given("hover-colour", [&](const std::string& opt, const std::string& v) {
        o.layout.hover_rgb = parse_rgb(opt, v);
    });
    // Works like the table for --hover. An explicit "fade" still fills the field, so make_layout
    // refuses it without --fill-anim-ms.
    given("fill-style", [&](const std::string& opt, const std::string& v) {
        static const std::pair<const char*, FillStyle> STYLES[] = {
            {"fade", FillStyle::FADE},
            {"wipe-left", FillStyle::WIPE_LEFT},
            {"wipe-right", FillStyle::WIPE_RIGHT},
            {"wipe-down", FillStyle::WIPE_DOWN},
            {"wipe-up", FillStyle::WIPE_UP},
            {"iris", FillStyle::IRIS},
            {"dissolve", FillStyle::DISSOLVE},
            {"blinds", FillStyle::BLINDS}};
        for (const auto& [name, style] : STYLES) {
            if (v == name) {
                o.layout.fill_style = style;
                return;
            }
        }
        fail(opt + " 的值“" + v +
             "”无效：应为 fade、wipe-left、wipe-right、wipe-down、wipe-up、iris、dissolve 或 "
             "blinds。");
    });
    given("lose-one-in", [&](const std::string& opt, const std::string& v) {
        o.layout.lose_one_in = parse_int(opt, v, 1, 1000);
    });
    // The upper limit is the largest 32-bit int, the most parse_int can return, so the cast to
    // unsigned loses nothing. Zero is a valid seed, and the field stays empty when none is given.
    given("lose-seed", [&](const std::string& opt, const std::string& v) {
        o.layout.lose_seed = static_cast<std::uint32_t>(parse_int(opt, v, 0, 2147483647));
    });
    given("personality", [&](const std::string& opt, const std::string& v) {
        o.layout.personality = static_cast<std::uint32_t>(parse_int(opt, v, 0, 2147483647));
    });
    given("plan",
          [&](const std::string& opt, const std::string& v) { o.plan_path = file_value(opt, v); });
    given("state",
          [&](const std::string& opt, const std::string& v) { o.state_path = file_value(opt, v); });
    given("palette", [&](const std::string& opt, const std::string& v) {
        o.palette_path = file_value(opt, v);
    });
    return o;
}

namespace {

// Begins with one of the two stock layouts. The wheel and animation values can change without
// touching the geometry; a new cell size, swatch size or row count has the whole window laid out
// again and checked.
GameLayout placed_layout(const LayoutRequest& r) {
    const GameLayout base = r.full_hd ? GameLayout::full_hd() : GameLayout{};
    GameLayout l = base;
    if (r.notch_px) {
        l.notch_px = *r.notch_px;
    }
    if (r.settle_ms) {
        l.settle_ms = *r.settle_ms;
    }
    // The stock geometry is returned as it stands, without the checks below. Naming a size is
    // enough to leave this path, even if it equals the stock one.
    if (!r.cell_px && !r.swatch_px && !r.visible_rows) {
        return l;
    }

    // Sizes not given come from the chosen base, so --full-hd with --rows keeps the large cells
    // and swatches.
    const int cell = r.cell_px.value_or(base.cell_w);
    l.cell_w = l.cell_h = cell;
    // Thin enough for a locator that trims 0.6 % of the canvas side.
    l.frame_px = std::max(1, GameModel::CANVAS_SIZE * cell / 200);
    // Below 8 pixels a grid line would take more than an eighth of the cell's width, so it is left
    // out.
    l.grid_line_px = cell >= 8 ? 1 : 0;
    // The gap keeps its proportion to the swatch but never drops below 6. If the base had swatches
    // of 40 with gaps of 8, a swatch of 60 would get 12, and one of 20 would get 4, raised to 6.
    // The cast to double avoids an integer division.
    l.swatch_px = r.swatch_px.value_or(base.swatch_px);
    l.swatch_gap = std::max(
        6, static_cast<int>(std::lround(l.swatch_px * double(base.swatch_gap) / base.swatch_px)));
    l.visible_rows = r.visible_rows.value_or(base.visible_rows);

    // Morvane tells the palette panel from other dark areas by its size: dark pixels over at
    // least 3 % of the game area. A panel of small swatches gets a wider dark border until it is
    // large enough.
    const int spacing = base.panel_x - (base.canvas_x + canvas_side(base));
    // Wider padding also enlarges the window, and with it the area to reach, so each step has to
    // place everything afresh before measuring. The base padding is tried first and kept if it is
    // enough.
    for (l.panel_pad = base.panel_pad;; l.panel_pad += 2) {
        place_around_canvas(l, spacing);
        const ListBox v = list_box(l);
        // Only the dark part counts, the gaps and the border, not the swatches.
        const double dark_area = double(v.w + 2 * l.panel_pad) * (v.h + 2 * l.panel_pad) -
                                 l.visible_rows * l.columns * l.swatch_px * l.swatch_px;
        // For a window of 1150×800, or 920000 pixels, this asks for 32200 dark ones.
        if (dark_area >= PANEL_SHARE * l.window_w * l.window_h) {
            break;
        }
        // Tested after the area, so the first padding beyond the limit still gets its chance
        // before the sizes are refused.
        if (l.panel_pad > MAX_PANEL_PAD) {
            fail("这组格子、色块大小和行数下色板太小，Morvane 认不出它：请加大色块或行数。");
        }
    }
    const double canvas_area = double(canvas_side(l)) * canvas_side(l);
    // A window of 1150×800 needs 55200 pixels of canvas, a side of about 235. The second test
    // keeps a swatch to half the side: cells of 6 make a side of 146, so swatches may be 73 at
    // most.
    if (canvas_area < CANVAS_SHARE * l.window_w * l.window_h || l.swatch_px * 2 > canvas_side(l)) {
        fail("这组格子、色块大小和行数下画布太小，Morvane 认不出它：请加大格子或减小色块、行数。");
    }
    // Comes last because it needs the final window size and panel position.
    if (!scroll_point_over_list(l)) {
        fail(
            "这组格子、色块大小和行数排不出可用的布局：整窗作为游戏区域时，滚动点落不到色板上。"
            "请换一组数值。");
    }
    return l;
}

}  // namespace

// Works in a fixed order: refuse bad combinations, place the window, copy the behaviour, and let a
// personality have the last word. Nothing is computed before the checks have passed, and the first
// one that fails decides the message.
GameLayout make_layout(const LayoutRequest& r) {
    if (r.short_panel && r.visible_rows) {
        fail("--short-panel 与 --rows 不能同时使用：短色板的行数是固定的。");
    }
    // Looks only at a size the user gave. With 3 pixels of border a side, the smallest one allowed
    // keeps 17 − 6 = 11 pixels of colour.
    if (r.selected_ring && r.swatch_px && *r.swatch_px < MIN_RINGED_SWATCH_PX) {
        fail("--selected-ring 需要色块边长至少 " + std::to_string(MIN_RINGED_SWATCH_PX) +
             " 像素。");
    }
    if (r.swatch_levels && r.swatch_style == SwatchStyle::FLAT) {
        fail("--swatch-levels 只能与 --swatch-style shaded 或 textured 同用：纯色色块没有渐变。");
    }
    // True when exactly one of the two was given. Both or neither pass.
    if ((r.move_after_paints > 0) != r.move_by.has_value()) {
        fail("--move-after 与 --move-by 要一起给出：涂好第几格后挪动、挪多远。");
    }
    // Either trigger will do. Without one, the duration and place would have no effect, so they
    // are refused rather than ignored.
    if (r.cover_after_paints == 0 && !r.cover_at_start && (r.cover_ms || r.cover_place)) {
        fail(
            "--cover-ms 和 --cover 需要与 --cover-after 或 --cover-at-start "
            "同用：先说窗口何时出现。");
    }
    if (r.cover_after_paints == 0 && !r.cover_at_start && (r.cover_style || r.cover_rgb)) {
        fail("--cover-style 和 --cover-colour 需要与 --cover-after 或 --cover-at-start 同用。");
    }
    // An absent style does not compare equal to DIALOG, so a colour without --cover-style is
    // refused as well.
    if (r.cover_rgb && r.cover_style != CoverStyle::DIALOG) {
        fail("--cover-colour 只能与 --cover-style dialog 同用：只有对话框有标题栏。");
    }
    // Has to come before the next three checks: they assume that a style was chosen and would
    // otherwise blame the wrong option.
    if (r.hover == HoverStyle::NONE && (r.hover_pct || r.hover_px || r.hover_rgb)) {
        fail("--hover-pct、--hover-px 和 --hover-colour 需要与 --hover 同用。");
    }
    if (r.hover_pct && r.hover != HoverStyle::GHOST && r.hover != HoverStyle::DARKER &&
        r.hover != HoverStyle::LIGHTER) {
        fail("--hover-pct 只能与 --hover ghost、darker 或 lighter 同用。");
    }
    // NONE is already ruled out, so the styles that pass are outline, dot, cross, square and grow,
    // which have a size in pixels.
    if (r.hover_px && (r.hover == HoverStyle::GHOST || r.hover == HoverStyle::DARKER ||
                       r.hover == HoverStyle::LIGHTER)) {
        fail("--hover-px 只能与 --hover outline、dot、cross、square 或 grow 同用。");
    }
    if (r.hover_rgb && r.hover != HoverStyle::OUTLINE) {
        fail("--hover-colour 只能与 --hover outline 同用。");
    }
    // A zero duration means that the option was not given, since parsing accepts nothing below 1.
    if (r.fill_style && r.fill_anim_ms == 0) {
        fail("--fill-style 需要与 --fill-anim-ms 同用：先说变色要多久。");
    }
    if (r.lose_seed && r.lose_one_in == 0) {
        fail("--lose-seed 需要与 --lose-one-in 同用。");
    }
    // Options that depend on these, such as --hover-pct, --fill-style or --cover-style, need no
    // mention: without their main option they were refused above.
    if (r.personality &&
        (r.hover != HoverStyle::NONE || r.fill_anim_ms > 0 || r.drag != DragMode::NONE ||
         r.lose_one_in > 0 || r.cover_after_paints > 0 || r.cover_at_start)) {
        fail(
            "--personality 不能与 --hover、--fill-anim-ms、--drag、--lose-one-in、--cover-after "
            "或 --cover-at-start 同用：这些表现由种子决定。");
    }
    if (r.toast_after_paints == 0 && r.toast_ms) {
        fail("--toast-ms 需要与 --toast-after 同用：先说涂好第几格后弹出提示。");
    }
    GameLayout l = placed_layout(r);
    // Applied to the placed layout, so it combines with --cell and --swatch. The checks in
    // placed_layout saw the taller panel; here the scroll point is meant to fall below the list,
    // as the usage text says.
    if (r.short_panel) {
        l = GameLayout::short_panel(l);
    }
    // An absent value keeps what the layout already holds, also for the other `if` copies below.
    if (r.select_latency_ms) {
        l.select_latency_ms = *r.select_latency_ms;
    }
    // Copied without a test, since zero in these counters stands for an option not given.
    l.lose_every_nth_cell_press = r.lose_every_nth_cell_press;
    l.lose_every_nth_swatch_press = r.lose_every_nth_swatch_press;
    l.selected_ring = r.selected_ring;
    l.dead_cells = r.dead_cells;
    if (r.min_press_ms) {
        l.min_press_ms = *r.min_press_ms;
    }
    l.min_release_ms = r.min_release_ms;
    l.min_notch_gap_ms = r.min_notch_gap_ms;
    l.move_after_paints = r.move_after_paints;
    // The checks above guarantee that the distance is there whenever move_after_paints is above
    // zero.
    if (r.move_by) {
        std::tie(l.move_dx, l.move_dy) = *r.move_by;
    }
    l.cover_after_paints = r.cover_after_paints;
    l.cover_at_start = r.cover_at_start;
    // The defaults are filled in only when a cover will appear; otherwise the layout keeps its own
    // cover values. They have to agree with the usage text.
    if (r.cover_after_paints > 0 || r.cover_at_start) {
        l.cover_ms = r.cover_ms.value_or(4000);
        l.cover_place = r.cover_place.value_or(CoverPlace::CANVAS);
        l.cover_style = r.cover_style.value_or(CoverStyle::WINDOW);
        if (r.cover_rgb) {
            l.cover_rgb = *r.cover_rgb;
        }
    }
    l.toast_after_paints = r.toast_after_paints;
    if (r.toast_after_paints > 0) {
        l.toast_ms = r.toast_ms.value_or(5000);
    }
    l.hover = r.hover;
    if (r.hover_pct) {
        l.hover_pct = *r.hover_pct;
    }
    // An explicit size wins. An outline without one keeps the layout's width, while markers and
    // growing swatches get a size chosen here.
    if (r.hover_px) {
        l.hover_px = *r.hover_px;
    } else if (r.hover == HoverStyle::DOT || r.hover == HoverStyle::CROSS ||
               r.hover == HoverStyle::SQUARE) {
        // Two fifths of the cell, at least 3 pixels: a cell of 20 gives 8, and one of 6 gives 12 /
        // 5 = 2, raised to 3.
        l.hover_px = std::max(3, l.cell_w * 2 / 5);  // a marker that shows
    } else if (r.hover == HoverStyle::GROW) {
        l.hover_px = 3;
    }
    l.hover_rgb = r.hover_rgb;
    l.fill_anim_ms = r.fill_anim_ms;
    l.fill_style = r.fill_style.value_or(FillStyle::FADE);
    l.drag = r.drag;
    l.lose_one_in = r.lose_one_in;
    // A fixed default rather than a random one, so that a run without --lose-seed can be repeated.
    l.lose_seed = r.lose_seed.value_or(1);
    l.swatch_style = r.swatch_style;
    // The conditional picks the member to be written. FLAT with levels was refused above, so
    // anything but SHADED is TEXTURED here.
    if (r.swatch_levels) {
        (r.swatch_style == SwatchStyle::SHADED ? l.shade_levels : l.texture_levels) =
            *r.swatch_levels;
    }
    // Must stay last: it receives the finished layout and its result replaces l as a whole, so an
    // assignment after it could overwrite what the seed chose.
    if (r.personality) {
        l = make_personality(*r.personality, l).layout;
    }
    return l;
}
