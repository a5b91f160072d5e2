// morvane-extract-palette: the palette file Morvane needs, from screenshots of a game's palette.

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "command_line.h"
#include "config.h"
#include "core/colour/palette_data.h"
#include "palette_extraction.h"
#include "quiet_decoders.h"
#include "utils/process.h"

namespace {

// Exit statuses, as listed in the usage text.
enum ExitCode {
    DONE = 0,
    INTERNAL_ERROR = 1,
    // The usage text promises status 2 for bad arguments, so BAD_ARGS_EXIT has to agree with it.
    BAD_ARGS = BAD_ARGS_EXIT,
    UNUSABLE_INPUT = 3,
    INCOMPLETE_LIST = 4,
    NOT_WRITTEN = 5,
};

// Option names, defaults and exit statuses are repeated here by hand: a change to parse_args, run
// or ExitCode needs one here too.
const char* const USAGE =
    "用法：\n"
    "  morvane-extract-palette 截图... [--out 文件] [--names 文件] [--force]\n"
    "  morvane-extract-palette --help | --version\n"
    "\n"
    "从游戏色板的截图生成 Morvane 的色板文件 known_palette.json。\n"
    "\n"
    "每张截图里要能看到游戏的色板面板（截整个屏幕也可以）。先把色板列表滚到最顶端截一张，\n"
    "之后每次向下滚动不到一屏再截一张，直到列表最底端；按截图的先后顺序给出文件。相邻两张\n"
    "截图至少要有一整行色块相同，工具在重叠处把它们拼起来。截图须为 PNG 或 BMP 格式：JPEG\n"
    "等有损格式会改变颜色。色块带有明暗渐变或细微纹理时，每个颜色取色块中心区域的中位数。\n"
    "最后一张截图里面板底边截断了一行色块时，照常写出色板文件，并提示列表似乎还没有到底。\n"
    "\n"
    "选项：\n"
    "  --out 文件     写出的色板文件；默认为本工具所在文件夹里的 known_palette.json，\n"
    "                 也就是 Morvane 读取色板的位置\n"
    "  --names 文件   颜色名称，UTF-8 文本，每行一个，按色板列表的顺序（从左到右、从上到下）；\n"
    "                 名称的个数必须与颜色个数相同。不给出时按色相和明暗自动命名，\n"
    "                 例如“浅红”“红”“深红”，重复的名称加上序号\n"
    "  --force        色板文件已存在时替换它；不加此项时不覆盖已有的文件\n"
    "  -h, --help     显示本说明\n"
    "  --version      显示版本号\n"
    "选项也可写成 --选项=值，每个选项只能给出一次；“--”之后的参数都当作截图文件。\n"
    "\n"
    "退出码：\n"
    "  0  已写出色板文件\n"
    "  1  内部错误\n"
    "  2  参数错误：未知选项、选项缺少取值、没有给出截图\n"
    "  3  截图或名称文件无法使用：无法读取或解码、有损压缩、找不到色板面板，\n"
    "     名称文件不是 UTF-8 文本、有空行或名称个数不对\n"
    "  4  截图拼不成完整的列表：相邻两张截图没有相同的行，或中间某行的色块少于每行的个数\n"
    "  5  色板文件未写出：已存在而没有加 --force，或无法写入\n"
    "任何错误都不会写出或改动色板文件。\n";

const char* const PROGRAM = "morvane-extract-palette";

// An empty `out` makes run() take the default path, and empty `names` makes it generate names.
// parse_args lets `screenshots` be empty only together with help or version.
struct Args {
    std::vector<std::filesystem::path> screenshots;
    std::optional<std::filesystem::path> out;
    std::optional<std::filesystem::path> names;
    bool force = false;
    bool help = false;
    bool version = false;
};

// QCoreApplication::arguments() decodes the command line properly on every platform; going
// through UTF-16 keeps Chinese file names intact into the path.
std::filesystem::path to_path(const QString& s) {
    return std::filesystem::path(s.toStdU16String());
}

// For mistakes in the arguments alone: main turns this exception into BAD_ARGS, while run()
// reports unusable files through statuses of its own.
[[noreturn]] void fail(const std::string& message) {
    throw CommandLineError(message);
}

// Declares the options, lets ToolCommandLine parse them, then copies the results into Args and
// adds the checks that belong to this tool. Whether the files exist is left to run().
Args parse_args(const QStringList& args) {
    ToolCommandLine cl(QString::fromLatin1(PROGRAM));
    cl.add_value({QStringLiteral("out")});
    cl.add_value({QStringLiteral("names")});
    cl.add_flag({QStringLiteral("force")});
    cl.parse(args);

    Args out;
    out.help = cl.help_requested();
    out.version = cl.version_requested();
    out.force = cl.is_set(QStringLiteral("force"));
    const bool options_ended = args.contains(QStringLiteral("--"));
    for (const QString& shot : cl.positional()) {
        // After "--" a file may be called "-"; before it, "-" would mean standard input.
        if (shot == QStringLiteral("-") && !options_ended) {
            fail("不能从标准输入读取截图，请给出截图文件。");
        }
        out.screenshots.push_back(to_path(shot));
    }
    // Each option name is paired with the field it fills, so both get the same empty-value check
    // and path conversion.
    for (const auto& [name, target] :
         {std::pair{"out", &out.out}, std::pair{"names", &out.names}}) {
        if (const std::optional<QString> v = cl.value(QString::fromLatin1(name))) {
            if (v->isEmpty()) {
                fail(std::string("--") + name + " 的取值为空。");
            }
            *target = to_path(*v);
        }
    }
    if (out.screenshots.empty() && !out.help && !out.version) {
        fail("没有给出截图。");
    }
    return out;
}

// Needs first + count to be at most names.size(), as the index is not checked. run() meets this
// because its row sizes add up to the number of names.
std::string join_names(const std::vector<std::string>& names, std::size_t first,
                       std::size_t count) {
    std::string line;
    for (std::size_t k = 0; k < count; ++k) {
        line += (k ? "、" : "") + names[first + k];
    }
    return line;
}

// The names from --names; absent, after saying why, when the file cannot be used.
std::optional<std::vector<std::string>> read_names(const std::filesystem::path& path) {
    const std::string name = path_to_utf8(path);
    std::error_code ec;
    // The error_code form does not throw, so a failed lookup ends in a message here and not as an
    // internal error in main. Testing first also tells a missing file from an unreadable one.
    if (!std::filesystem::exists(path, ec)) {
        std::cerr << "找不到名称文件 " << name << "\n";
        return std::nullopt;
    }
    const std::optional<std::string> text = read_whole_file(path);
    if (!text) {
        std::cerr << "无法读取名称文件 " << name << "\n";
        return std::nullopt;
    }
    try {
        // This checks the encoding and the empty lines; the number of names is compared in run(),
        // once the colours are known.
        return parse_names(*text);
    } catch (const NamesFileError& e) {
        std::cerr << "名称文件 " << name << " 无法使用：" << e.what() << "\n";
        return std::nullopt;
    }
}

// Why the palette file may not be written to `path`, or nothing when it may.
std::optional<std::string> refusal_to_write(const std::filesystem::path& path, bool force) {
    std::error_code ec;
    // symlink_status does not follow a link, so a link whose target is gone still counts as
    // existing and needs --force.
    const auto status = std::filesystem::symlink_status(path, ec);
    if (!std::filesystem::exists(status)) {
        return std::nullopt;
    }
    const std::string name = path_to_utf8(path);
    // status follows links, so a link to a folder is refused as well. This comes before the test
    // of `force`, which therefore cannot replace a folder.
    if (std::filesystem::is_directory(std::filesystem::status(path, ec))) {
        return "色板文件 " + name + " 是一个已有的文件夹，请换一个文件名";
    }
    if (!force) {
        return "色板文件 " + name + " 已存在，没有覆盖；要替换它请加 --force";
    }
    return std::nullopt;
}

// Checks the output path and the names first, then reads all screenshots, joins their rows, names
// the colours and writes the file. The write is the last step that can fail, so each earlier
// return leaves an existing palette file as it was.
int run(const Args& args) {
    const std::filesystem::path out = args.out.value_or(resource_path("known_palette.json"));
    if (auto why = refusal_to_write(out, args.force)) {
        std::cerr << *why << "\n";
        return NOT_WRITTEN;
    }
    std::optional<std::vector<std::string>> given_names;
    if (args.names) {
        given_names = read_names(*args.names);
        if (!given_names) {
            return UNUSABLE_INPUT;
        }
    }

    // Every screenshot is read before giving up, so that one run names all the bad ones.
    std::vector<std::vector<ColorRow>> shots;
    bool unusable = false;
    bool last_cut = false;  // the last screenshot's panel edge cuts a row of swatches
    for (const std::filesystem::path& path : args.screenshots) {
        const std::string name = path_to_utf8(path);
        try {
            // The lambda limits QuietDecoders to the decoding: it is destroyed before the panel is
            // searched for.
            const BgrImage shot = [&] {
                const QuietDecoders quiet;
                return load_screenshot(path);
            }();
            const std::optional<PanelSwatches> panel = read_palette_panel(shot);
            if (!panel) {
                std::cerr << "截图 " << name
                          << " 里找不到色板面板：需要一块深色面板，里面至少 4 个同样大小的完整"
                             "方形色块\n";
                unusable = true;
                continue;
            }
            std::size_t count = 0;
            for (const auto& row : panel->rows) {
                count += row.size();
            }
            std::cout << "截图 " << name << "：色板面板在 (" << panel->panel.x << ", "
                      << panel->panel.y << ")，" << panel->rows.size() << " 行共 " << count
                      << " 个完整色块\n";
            if (panel->median_colors > 0) {
                std::cout << "截图 " << name << " 的色块不是纯色（有明暗渐变或纹理）："
                          << panel->median_colors
                          << " 个色块的颜色取的是色块中心区域各通道的中位数\n";
            }
            // Each usable screenshot overwrites this, so the last one's value remains. If the last
            // is unusable, run() returns before the flag is read.
            last_cut = panel->cut_at_bottom;
            // Positions are dropped here, since the same row lies at another height after
            // scrolling; screenshots are matched by colour alone.
            shots.push_back(colors_of(panel->rows));
        } catch (const ScreenshotError& e) {
            // Only trouble with the picture itself is handled per file; other exceptions end the
            // run in main.
            std::cerr << e.what() << "\n";
            unusable = true;
        }
    }
    // A skipped screenshot leaves no entry in `shots`. Past this return none was skipped, so
    // shots[i] belongs to args.screenshots[i], which the messages below rely on.
    if (unusable) {
        return UNUSABLE_INPUT;
    }

    // Screenshots with rows A B C D and C D E join to A B C D E: an overlap of 3 fails (B C D
    // against C D E), and 2 fits (C D), so only E is appended.
    const JoinedList list = join_screenshots(shots);
    for (std::size_t i = 1; i < shots.size(); ++i) {
        // The first screenshot has no overlap entry, so the one for screenshot i is at i - 1.
        std::cout << "截图 " << path_to_utf8(args.screenshots[i]) << " 与前面的截图重叠 "
                  << list.overlaps[i - 1] << " 行\n";
    }

    const int columns = column_count(list.rows);
    bool incomplete = false;
    // A gap holds the index of the later screenshot of the pair, so it is at least 1 and i - 1 is
    // valid.
    for (std::size_t i : list.gaps) {
        std::cerr << "截图 " << path_to_utf8(args.screenshots[i - 1]) << " 和 "
                  << path_to_utf8(args.screenshots[i])
                  << " 没有相同的色块行，两张之间的颜色可能缺失：请在两次截图之间少滚动一些，"
                     "补一张与前后两张都有重叠的截图\n";
        incomplete = true;
    }
    // With rows of 5, 4 and 3 swatches, `columns` is 5 and index 1 is reported as row 2. The last
    // row may be short and is not reported.
    for (std::size_t r : narrow_rows(list.rows, columns)) {
        std::cerr << "拼接后的第 " << r + 1 << " 行只有 " << list.rows[r].size()
                  << " 个色块，少于每行 " << columns
                  << " 个，而它不是最后一行：有色块没有被识别出来（色块须是单一颜色的实心方块，"
                     "与面板颜色不同，截图时鼠标不要停在色板上）\n";
        incomplete = true;
    }
    // Waits until here so that one run reports all gaps and narrow rows together.
    if (incomplete) {
        return INCOMPLETE_LIST;
    }

    // Colours are laid out row by row, the order in which names are matched to them; row_sizes
    // keeps the row limits for the printed list.
    std::vector<SwatchColor> colors;
    std::vector<std::size_t> row_sizes;
    for (const ColorRow& row : list.rows) {
        colors.insert(colors.end(), row.begin(), row.end());
        row_sizes.push_back(row.size());
    }
    std::vector<std::string> names;
    if (given_names) {
        // Names and colours are paired by index, so a differing count would shift names or leave
        // colours without one.
        if (given_names->size() != colors.size()) {
            std::cerr << "名称文件 " << path_to_utf8(*args.names) << " 有 " << given_names->size()
                      << " 个名称，截图里有 " << colors.size() << " 个颜色：两者的个数必须相同\n";
            return UNUSABLE_INPUT;
        }
        names = std::move(*given_names);
    } else {
        names = generated_names(colors);
    }

    const std::string text = palette_file_text(colors, names, columns);
    // What the program will read back: a palette file it cannot load must never be written.
    (void)KnownPalette::from_json_text(text);
    // Reached only if the check above has not thrown. An error_code is true when it holds an
    // error.
    if (const std::error_code ec = replace_file(out, text)) {
        std::cerr << "无法写入色板文件 " << path_to_utf8(out) << "：" << describe_io_error(ec)
                  << "\n";
        return NOT_WRITTEN;
    }

    std::cout << "共 " << colors.size() << " 个颜色，每行 " << columns << " 个，"
              << list.rows.size() << " 行：\n";
    // Index of the row's first name: rows of 5, 5 and 3 start at 0, 5 and 10.
    std::size_t first = 0;
    for (std::size_t r = 0; r < row_sizes.size(); ++r) {
        std::cout << "第 " << r + 1 << " 行：" << join_names(names, first, row_sizes[r]) << "\n";
        first += row_sizes[r];
    }
    std::error_code ec;
    // The file is already written, so a failure here only means that the path is shown as it was
    // given.
    const std::filesystem::path shown = std::filesystem::absolute(out, ec);
    std::cout << "已写入色板文件 " << path_to_utf8(ec ? out : shown) << "\n";
    // Only a warning: the file stays written and the status is still DONE, as the usage text says.
    if (last_cut) {
        std::cerr << "注意：最后一张截图 " << path_to_utf8(args.screenshots.back())
                  << " 的色板面板底边截断了一行色块，列表似乎还没有到底，色板文件可能缺少后面的"
                     "颜色：请把列表再向下滚动（不到一屏）补截一张，加在最后重新运行\n";
    }
    return DONE;
}

}  // namespace

int main(int argc, char** argv) {
    use_utf8_console();
    // Qt's image plugins (WebP and the like) load only once an application object exists.
    QCoreApplication app(argc, argv);
    try {
        Args args;
        // Caught inside the outer try, so that a bad argument gives BAD_ARGS and not
        // INTERNAL_ERROR.
        try {
            args = parse_args(QCoreApplication::arguments().mid(1));
        } catch (const CommandLineError& e) {
            return report_bad_args(PROGRAM, e.what());
        }
        // Help wins when both are given, and neither reaches run(), so no file is read or written.
        if (args.help) {
            std::cout << USAGE;
            return DONE;
        }
        if (args.version) {
            std::cout << version_line(PROGRAM) << "\n";
            return DONE;
        }
        return run(args);
    } catch (const std::exception& e) {
        std::cerr << "内部错误：" << e.what() << "\n";
        return INTERNAL_ERROR;
    }
}
