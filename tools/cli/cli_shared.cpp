/*
 * Turns a command's arguments into a CommonArgs and carries its results out to files or standard
 * output. Unusable arguments leave as a CommandLineError, while trouble with files is printed to
 * standard error and returned as an empty optional or false, so that the caller picks the exit
 * status. A command's own options are named to parse_common before parsing and read afterwards
 * from the same ToolCommandLine through option_value. JSON and PNG results are complete in memory
 * before write_file opens their target.
 */
#include "cli_shared.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iostream>
#include <system_error>

#include "config.h"
#include "core/colour/qt_text.h"

// This text repeats facts held in code: the exit codes of CliExit, the 16 pixels of
// PREVIEW_CELL_PX and the words the mode options take. A change to one of those has to be made
// here as well.
const char* const CLI_USAGE =
    "用法：\n"
    "  morvane-cli convert 图片 [--palette 文件] [--threshold 色差] [--json 文件|-]\n"
    "                      [--preview 文件.png] [--fit stretch|crop|pad]\n"
    "                      [--transparent keep|white] [--dither none|fs]\n"
    "  morvane-cli detect 截图.png [--roi X,Y,宽,高] [--palette 文件] [--threshold 色差]\n"
    "                     [--json 文件|-] [--overlay 文件.png]\n"
    "  morvane-cli --help | --version\n"
    "\n"
    "convert：把图片缩成 24×24 格，每格换成色板中 CIEDE2000 色差最小的颜色，\n"
    "按格数从多到少列出所需颜色（每行“名称 ×格数”），并统计色差超过阈值的格子数。\n"
    "边长为 24×k 像素（k ≥ 2）、每个 k×k 的块只有一种颜色的正方形图片是放大的像素画：\n"
    "每格直接取其块的颜色，不经缩小，摘要的第一行写明“按像素画导入：每 k×k 像素一格”。\n"
    "\n"
    "detect：在游戏区域的截图里定位白色画布，并像「③ 检测界面」一样扫描一次色板，\n"
    "列出画布的格子大小、色板面板的位置和当前可见的颜色。用它检查 Morvane 能否看懂\n"
    "你的游戏画面。\n"
    "\n"
    "convert 的选项：\n"
    "  --palette 文件      色板文件，默认为程序所在文件夹里的 known_palette.json\n"
    "  --threshold 色差    色差大于此值的格子记为超出阈值（不小于 0 的数）；默认取程序所在\n"
    "                      文件夹里 config.json 的 match_threshold，没有该文件时为 12\n"
    "  --json 文件|-       把像素、色板序号、色差和所需颜色写成 JSON 文件，pixel_art_block\n"
    "                      为像素画的 k（不是像素画时为 0）；“-”表示写到标准输出，此时摘要\n"
    "                      改写到标准错误\n"
    "  --preview 文件.png  写出放大的预览图（每格 16 像素，PNG 格式），超出阈值的格子带红框\n"
    "  --fit 方式          不是正方形的图片怎样放进 24×24 格：stretch 整张拉伸（默认），\n"
    "                      crop 裁出居中的正方形，pad 整张按比例缩小、居中放在白底上\n"
    "  --transparent 方式  透明处的颜色：keep 取文件里存的颜色（默认），white 当作叠在白底上\n"
    "  --dither 方式       none 每格各取最近的颜色（默认），fs 用 Floyd–Steinberg 抖动把\n"
    "                      误差分给相邻的格子，渐变不再成块；纯白的格子保持原样，不收也不传\n"
    "                      误差；色差和超出阈值的格子按不抖动时计算，JSON 的 pixels 仍是\n"
    "                      抖动前的颜色\n"
    "\n"
    "detect 的选项：\n"
    "  --roi X,Y,宽,高     截图所拍区域在屏幕上的位置和大小（像素），宽和高须与截图一致；\n"
    "                      默认位置为 0,0，大小为截图的大小\n"
    "  --palette 文件      同 convert\n"
    "  --threshold 色差    色块与色板颜色的色差不超过此值才算识别到；默认取 config.json 的\n"
    "                      swatch_threshold，没有该文件时为 10\n"
    "  --json 文件|-       写出 {\"grid\": 画布格子或 null, \"panel\": [x, y, 宽, 高] 或 null,\n"
    "                      \"visible\": [[色板序号, x, y], …]}，均为屏幕坐标，色块按识别顺序；\n"
    "                      “-”表示写到标准输出，此时摘要改写到标准错误\n"
    "  --overlay 文件.png  写出叠加图：绿框为画布，绿点为每隔四格的格子中心，黄圈为识别到的\n"
    "                      色块（PNG 格式）\n"
    "\n"
    "  -h, --help          显示本说明\n"
    "  --version           显示版本号\n"
    "选项也可写成 --选项=值，每个选项只能给出一次；“--”之后的参数都当作文件名。\n"
    "\n"
    "退出码：\n"
    "  0  完成（detect 没找到画布或色块也算完成）\n"
    "  1  内部错误\n"
    "  2  参数错误：未知命令或选项、选项缺少取值、数值无效、没有给出图片，区域无效或与截图\n"
    "     大小不符\n"
    "  3  图片或截图无法读取或解码，截图太小，色板文件不存在或无法使用\n"
    "  4  输出文件无法写入；摘要照常输出，其余输出文件照常写出\n";

namespace {

std::string utf8(const QString& s) {
    return s.toStdString();
}

[[noreturn]] void fail(const std::string& message) {
    throw CommandLineError(message);
}

// The whole text must be one number: "12.5" gives 12.5, while "12x" stops at the x and is refused,
// as are "+5", " 5" and an empty text. "inf" and "nan" do parse, which is why finiteness is tested
// separately. from_chars ignores the locale, so the decimal sign is a point on every system.
std::optional<double> parse_threshold(const QString& text) {
    const std::string s = utf8(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value) || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Because an empty value throws, an empty result here means just one thing to callers: the option
// was not given and its default applies.
std::optional<QString> option_value(const ToolCommandLine& cl, const QString& name) {
    std::optional<QString> v = cl.value(name);
    if (v && v->isEmpty()) {
        fail("--" + utf8(name) + " 的取值为空。");
    }
    return v;
}

// Fills the shared part of a command's arguments. The values of `own_options` are not looked at
// here; they stay in `cl`, which the caller must keep and query after this returns.
CommonArgs parse_common(ToolCommandLine& cl, const QStringList& args,
                        std::initializer_list<QString> own_options, const std::string& noun) {
    // Every option has to be registered before cl.parse below, the command's own ones included.
    for (const char* name : {"palette", "threshold", "json"}) {
        cl.add_value({QString::fromLatin1(name)});
    }
    for (const QString& name : own_options) {
        cl.add_value({name});
    }
    cl.parse(args);

    CommonArgs out;
    out.help = cl.help_requested();
    const QStringList inputs = cl.positional();
    // A lone "-" after "--" is a file of that name; before it, a wish to read standard input.
    if (!inputs.isEmpty() && inputs.front() == QStringLiteral("-") &&
        !args.contains(QStringLiteral("--"))) {
        fail("不能从标准输入读取" + noun + "，请给出" + noun + "文件。");
    }
    // The second input is the one quoted: for "a.png b.png" the message names b.png.
    if (inputs.size() > 1) {
        fail("只能给出一张" + noun + "，多余的参数“" + utf8(inputs[1]) + "”。");
    }
    // Help lifts only the demand for an input. A second input or a bad threshold is still refused
    // when --help is present.
    if (inputs.isEmpty() && !out.help) {
        fail("没有给出" + noun + "。");
    }
    if (!inputs.isEmpty()) {
        out.input = to_path(inputs.front());
    }
    if (const auto v = option_value(cl, QStringLiteral("palette"))) {
        out.palette = to_path(*v);
    }
    if (const auto v = option_value(cl, QStringLiteral("threshold"))) {
        // The optional serves as the parse result too: empty after this line means the text was
        // not a usable number, since the case of no option has been ruled out by the enclosing if.
        out.threshold = parse_threshold(*v);
        if (!out.threshold) {
            fail("--threshold 的值“" + utf8(*v) + "”无效：应为不小于 0 的数。");
        }
    }
    if (const auto v = option_value(cl, QStringLiteral("json"))) {
        // With "-" both members are set: `json` says that JSON was asked for, and the flag says
        // where it goes. The path "-" is then never opened, because write_json tests the flag
        // first.
        out.json_to_stdout = *v == QStringLiteral("-");
        out.json = to_path(*v);
    }
    return out;
}

std::filesystem::path png_output(const QString& value, const std::string& what) {
    if (value == QStringLiteral("-")) {
        fail(what + "不能写到标准输出，请给出 PNG 文件名。");
    }
    return to_path(value);
}

std::string format_number(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::optional<std::string> write_file(const std::filesystem::path& path, const char* data,
                                      std::size_t size) {
    // Streams report only that they failed, so the reason is taken from errno. It is cleared
    // first, or a value left by some earlier call could be reported; if it is still zero after a
    // failure, EIO stands in.
    errno = 0;
    // Binary mode keeps the bytes as given; text mode on Windows would turn each line feed in a
    // PNG into two bytes.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return describe_io_error(std::error_code(errno ? errno : EIO, std::generic_category()));
    }
    out.write(data, static_cast<std::streamsize>(size));
    // Data may still sit in the stream's buffer after write. Flushing here brings a full disk to
    // light while it can be reported, rather than in the destructor, which tells nobody.
    out.flush();
    if (!out) {
        return describe_io_error(std::error_code(errno ? errno : EIO, std::generic_category()));
    }
    return std::nullopt;
}

// Two failures are told apart: an exception from load means the file cannot be used, an empty
// result is reported as a file that was not found. Both end as an empty optional.
std::optional<KnownPalette> load_palette(const std::optional<std::filesystem::path>& given) {
    const std::filesystem::path palette_path = given.value_or(PALETTE_PATH);
    std::optional<KnownPalette> palette;
    try {
        palette = KnownPalette::load(palette_path);
    } catch (const PaletteFileError& e) {
        std::cerr << "色板文件 " << path_to_utf8(palette_path) << " 无法使用：" << e.what() << "\n";
        return std::nullopt;
    }
    if (!palette) {
        std::cerr << "找不到色板文件 " << path_to_utf8(palette_path) << "\n";
    }
    return palette;
}

// Unless the flag for standard output is set, `args.json` must hold a path, as it is dereferenced
// unchecked. Both commands call this only after testing it.
bool write_json(const CommonArgs& args, const std::string& text) {
    if (args.json_to_stdout) {
        // The flush comes before the test so that a failed write to a pipe or redirected file
        // shows in the stream's state.
        std::cout << text << std::flush;
        if (!std::cout) {
            std::cerr << "无法把 JSON 写到标准输出\n";
            return false;
        }
    } else if (auto err = write_file(*args.json, text.data(), text.size())) {
        std::cerr << "无法写入 JSON 文件 " << path_to_utf8(*args.json) << "：" << *err << "\n";
        return false;
    }
    return true;
}

bool write_png(const QImage& image, const std::filesystem::path& path, const char* what) {
    // Encoding goes to memory first. A picture that cannot be encoded thus leaves an existing file
    // untouched, and a failed write gets its reason from write_file. The format is fixed to PNG
    // whatever the file name's extension.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) {
        std::cerr << "无法生成" << what << "\n";
        return false;
    }
    if (auto err = write_file(path, png.constData(), static_cast<std::size_t>(png.size()))) {
        std::cerr << "无法写入" << what << " " << path_to_utf8(path) << "：" << *err << "\n";
        return false;
    }
    return true;
}
