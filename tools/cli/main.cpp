// morvane-cli: the colour pipeline and the screen analysis from the command line.

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "config.h"
#include "core/color_matcher.h"
#include "core/detection_report.h"
#include "core/grid_locator.h"
#include "core/image_processor.h"
#include "core/palette_data.h"
#include "core/palette_scanner.h"
#include "core/qt_image.h"
#include "utils/process.h"

namespace {

// Exit statuses, as listed in the usage text.
enum ExitCode {
    DONE = 0,
    INTERNAL_ERROR = 1,
    BAD_ARGS = 2,
    UNREADABLE = 3,
    WRITE_FAILED = 4,
};

constexpr int PREVIEW_CELL_PX = 16;
constexpr int FRAME_PX = 2;
constexpr unsigned char FRAME_RGB[3] = {220, 60, 60};

const char* const USAGE =
    "用法：\n"
    "  morvane-cli convert 图片 [--palette 文件] [--threshold 色差] [--json 文件|-]\n"
    "                      [--preview 文件.png]\n"
    "  morvane-cli detect 截图.png [--roi X,Y,宽,高] [--palette 文件] [--threshold 色差]\n"
    "                     [--json 文件|-] [--overlay 文件.png]\n"
    "  morvane-cli --help\n"
    "\n"
    "convert：把图片缩成 24×24 格，每格换成色板中 CIEDE2000 色差最小的颜色，\n"
    "按格数从多到少列出所需颜色（每行“名称 ×格数”），并统计色差超过阈值的格子数。\n"
    "\n"
    "detect：在游戏区域的截图里定位白色画布，并像「③ 检测界面」一样扫描一次色板，\n"
    "列出画布的格子大小、色板面板的位置和当前可见的颜色。用它检查 Morvane 能否看懂\n"
    "你的游戏画面。\n"
    "\n"
    "convert 的选项：\n"
    "  --palette 文件      色板文件，默认为程序所在文件夹里的 known_palette.json\n"
    "  --threshold 色差    色差大于此值的格子记为超出阈值（不小于 0 的数）；默认取程序所在\n"
    "                      文件夹里 config.json 的 match_threshold，没有该文件时为 12\n"
    "  --json 文件|-       把像素、色板序号、色差和所需颜色写成 JSON 文件；“-”表示写到\n"
    "                      标准输出，此时摘要改写到标准错误\n"
    "  --preview 文件.png  写出放大的预览图（每格 16 像素，PNG 格式），超出阈值的格子带红框\n"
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
    "选项也可写成 --选项=值。\n"
    "\n"
    "退出码：\n"
    "  0  完成（detect 没找到画布或色块也算完成）\n"
    "  1  内部错误\n"
    "  2  参数错误：未知命令或选项、选项缺少取值、数值无效、没有给出图片，区域无效或与截图\n"
    "     大小不符\n"
    "  3  图片或截图无法读取或解码，截图太小，色板文件不存在或无法使用\n"
    "  4  输出文件无法写入；摘要照常输出，其余输出文件照常写出\n";

const char* const HELP_HINT = "运行“morvane-cli --help”查看用法。\n";

struct BadArgs {
    std::string message;
};

// What both commands share: one input file, a palette, a threshold and a JSON output.
struct CommonArgs {
    std::filesystem::path input;
    std::optional<std::filesystem::path> palette;
    std::optional<double> threshold;
    std::optional<std::filesystem::path> json;
    bool json_to_stdout = false;
    bool help = false;
};

struct ConvertArgs : CommonArgs {
    std::optional<std::filesystem::path> preview;
};

struct DetectArgs : CommonArgs {
    std::optional<Region> roi;
    std::optional<std::filesystem::path> overlay;
};

std::string utf8(const QString& s) {
    return s.toStdString();
}

// QCoreApplication::arguments() decodes the command line properly on every platform, so
// paths with Chinese names survive; going through UTF-16 keeps them intact into the path.
std::filesystem::path to_path(const QString& s) {
    return std::filesystem::path(s.toStdU16String());
}

std::optional<double> parse_threshold(const QString& text) {
    const std::string s = utf8(text);
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value) || value < 0) {
        return std::nullopt;
    }
    return value;
}

// "X,Y,W,H": four integers, the size that of a valid game area.
std::optional<Region> parse_region(const QString& text) {
    const QStringList parts = text.split(',');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    int v[4];
    for (qsizetype i = 0; i < 4; ++i) {
        const std::string s = utf8(parts[i]);
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v[i]);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
            return std::nullopt;
        }
    }
    const Region r{v[0], v[1], v[2], v[3]};
    if (!r.is_valid()) {
        return std::nullopt;
    }
    return r;
}

// Splits a command's arguments into its one input file (named `noun` in messages) and the
// values of the options it accepts, each given at most once.
struct SplitArgs {
    std::optional<QString> input;
    std::vector<std::pair<QString, QString>> options;
    bool help = false;
};

SplitArgs split_args(const QStringList& args, const std::vector<QString>& accepted,
                     const std::string& noun) {
    SplitArgs out;
    std::vector<QString> seen;
    bool options_done = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (options_done || !arg.startsWith('-') || arg == "-") {
            if (arg == "-" && !options_done) {
                throw BadArgs{"不能从标准输入读取" + noun + "，请给出" + noun + "文件"};
            }
            if (out.input) {
                throw BadArgs{"只能给出一张" + noun + "，多余的参数：" + utf8(arg)};
            }
            out.input = arg;
            continue;
        }
        if (arg == "--") {
            options_done = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            out.help = true;
            continue;
        }

        QString name = arg;
        std::optional<QString> value;
        if (const qsizetype eq = arg.indexOf('='); arg.startsWith("--") && eq > 2) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
        }
        if (std::find(accepted.begin(), accepted.end(), name) == accepted.end()) {
            throw BadArgs{"未知选项：" + utf8(name)};
        }
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            throw BadArgs{"选项重复：" + utf8(name)};
        }
        seen.push_back(name);
        if (!value) {
            // A following option is a forgotten value, not a file named "--preview".
            if (i + 1 >= args.size() || args[i + 1].startsWith("--")) {
                throw BadArgs{"选项 " + utf8(name) + " 缺少取值"};
            }
            value = args[++i];
        }
        if (value->isEmpty()) {
            throw BadArgs{"选项 " + utf8(name) + " 的取值为空"};
        }
        out.options.emplace_back(name, *value);
    }
    if (!out.input && !out.help) {
        throw BadArgs{"没有给出" + noun};
    }
    return out;
}

// Takes the options both commands know; false for any other.
bool take_common(CommonArgs& out, const QString& name, const QString& value) {
    if (name == "--palette") {
        out.palette = to_path(value);
    } else if (name == "--threshold") {
        out.threshold = parse_threshold(value);
        if (!out.threshold) {
            throw BadArgs{"阈值必须是不小于 0 的数：" + utf8(value)};
        }
    } else if (name == "--json") {
        out.json_to_stdout = value == "-";
        out.json = to_path(value);
    } else {
        return false;
    }
    return true;
}

void take_input(CommonArgs& out, const SplitArgs& split) {
    out.help = split.help;
    if (split.input) {
        out.input = to_path(*split.input);
    }
}

std::filesystem::path png_output(const QString& value, const std::string& what) {
    if (value == "-") {
        throw BadArgs{what + "不能写到标准输出，请给出 PNG 文件名"};
    }
    return to_path(value);
}

ConvertArgs parse_convert(const QStringList& args) {
    const SplitArgs split =
        split_args(args, {"--palette", "--threshold", "--json", "--preview"}, "图片");
    ConvertArgs out;
    take_input(out, split);
    for (const auto& [name, value] : split.options) {
        if (!take_common(out, name, value)) {
            out.preview = png_output(value, "预览图");
        }
    }
    return out;
}

DetectArgs parse_detect(const QStringList& args) {
    const SplitArgs split =
        split_args(args, {"--roi", "--palette", "--threshold", "--json", "--overlay"}, "截图");
    DetectArgs out;
    take_input(out, split);
    for (const auto& [name, value] : split.options) {
        if (take_common(out, name, value)) {
            continue;
        }
        if (name == "--roi") {
            out.roi = parse_region(value);
            if (!out.roi) {
                throw BadArgs{"区域必须写成 X,Y,宽,高 四个整数，宽和高都大于 10：" + utf8(value)};
            }
        } else {
            out.overlay = png_output(value, "叠加图");
        }
    }
    return out;
}

std::string format_number(double v) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

nlohmann::ordered_json to_json(const PixelGrid& pixels, const MatchResult& result,
                               const std::vector<std::pair<int, int>>& needed) {
    using nlohmann::ordered_json;
    ordered_json px = ordered_json::array();
    ordered_json idx = ordered_json::array();
    ordered_json dist = ordered_json::array();
    for (int r = 0; r < pixels.size; ++r) {
        ordered_json px_row = ordered_json::array();
        ordered_json idx_row = ordered_json::array();
        ordered_json dist_row = ordered_json::array();
        for (int c = 0; c < pixels.size; ++c) {
            const Rgb8& p = pixels.at(r, c);
            px_row.push_back({p[0], p[1], p[2]});
            idx_row.push_back(result.index_at(r, c));
            dist_row.push_back(result.distance_at(r, c));
        }
        px.push_back(std::move(px_row));
        idx.push_back(std::move(idx_row));
        dist.push_back(std::move(dist_row));
    }
    ordered_json need = ordered_json::array();
    for (const auto& [index, count] : needed) {
        need.push_back({index, count});
    }
    ordered_json doc;
    doc["pixels"] = std::move(px);
    doc["indices"] = std::move(idx);
    doc["distances"] = std::move(dist);
    doc["needed"] = std::move(need);
    return doc;
}

QImage render_preview(const KnownPalette& palette, const MatchResult& result, double threshold) {
    const int n = result.size;
    QImage img(n * PREVIEW_CELL_PX, n * PREVIEW_CELL_PX, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y) {
        unsigned char* line = img.scanLine(y);
        const int r = y / PREVIEW_CELL_PX;
        const int py = y % PREVIEW_CELL_PX;
        for (int x = 0; x < img.width(); ++x) {
            const int c = x / PREVIEW_CELL_PX;
            const int px = x % PREVIEW_CELL_PX;
            const bool edge = px < FRAME_PX || py < FRAME_PX || px >= PREVIEW_CELL_PX - FRAME_PX ||
                              py >= PREVIEW_CELL_PX - FRAME_PX;
            unsigned char* out = line + static_cast<std::size_t>(x) * 3;
            if (edge && result.distance_at(r, c) > threshold) {
                out[0] = FRAME_RGB[0];
                out[1] = FRAME_RGB[1];
                out[2] = FRAME_RGB[2];
            } else {
                const Rgb& rgb = palette.rgb.at(static_cast<std::size_t>(result.index_at(r, c)));
                out[0] = static_cast<unsigned char>(rgb.r);
                out[1] = static_cast<unsigned char>(rgb.g);
                out[2] = static_cast<unsigned char>(rgb.b);
            }
        }
    }
    return img;
}

// Empty on success, otherwise the Chinese reason.
std::optional<std::string> write_file(const std::filesystem::path& path, const char* data,
                                      std::size_t size) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return describe_io_error(std::error_code(errno ? errno : EIO, std::generic_category()));
    }
    out.write(data, static_cast<std::streamsize>(size));
    out.flush();
    if (!out) {
        return describe_io_error(std::error_code(errno ? errno : EIO, std::generic_category()));
    }
    return std::nullopt;
}

// The palette given or the default one; absent, after saying why, when it cannot be used.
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

// Writes `text` where --json asked; false, after saying why, when it could not.
bool write_json(const CommonArgs& args, const std::string& text) {
    if (args.json_to_stdout) {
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

int run_convert(const ConvertArgs& args) {
    const std::optional<KnownPalette> palette = load_palette(args.palette);
    if (!palette) {
        return UNREADABLE;
    }

    PixelGrid pixels;
    try {
        pixels = load_and_downsample(args.input);
    } catch (const ImageLoadError& e) {
        std::cerr << e.what() << "\n";
        return UNREADABLE;
    }

    const double threshold = args.threshold ? *args.threshold : AppConfig::load().match_threshold;
    const PaletteMatcher matcher(palette->rgb);
    const MatchResult result = matcher.match(pixels);
    const auto needed = PaletteMatcher::needed_colors(result);
    int flagged = 0;
    for (double d : result.distances) {
        flagged += d > threshold ? 1 : 0;
    }

    const bool json_to_stdout = args.json_to_stdout;
    std::ostream& summary = json_to_stdout ? std::cerr : std::cout;
    summary << "需要 " << needed.size() << " 种颜色：\n";
    for (const auto& [index, count] : needed) {
        summary << palette->name(index) << " ×" << count << "\n";
    }
    summary << "色差超过 " << format_number(threshold) << " 的格子：" << flagged << " 个\n";
    summary.flush();

    int status = DONE;
    if (args.json && !write_json(args, to_json(pixels, result, needed).dump() + "\n")) {
        status = WRITE_FAILED;
    }
    if (args.preview) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!render_preview(*palette, result, threshold).save(&buffer, "PNG")) {
            std::cerr << "无法生成预览图\n";
            status = WRITE_FAILED;
        } else if (auto err = write_file(*args.preview, png.constData(),
                                         static_cast<std::size_t>(png.size()))) {
            std::cerr << "无法写入预览图 " << path_to_utf8(*args.preview) << "：" << *err << "\n";
            status = WRITE_FAILED;
        }
    }
    return status;
}

// A capture of the game area as B, G, R pixels; absent, after saying why, when the file is
// missing, unreadable, not a picture, or too small to be a game area.
std::optional<BgrImage> read_capture(const std::filesystem::path& path) {
    BgrImage capture;
    try {
        capture = bgr_image_of(decode_picture(path, "截图"));
    } catch (const ImageLoadError& e) {
        std::cerr << e.what() << "\n";
        return std::nullopt;
    }
    if (!Region{0, 0, capture.width, capture.height}.is_valid()) {
        std::cerr << "截图 " << path_to_utf8(path) << " 太小（" << capture.width << "×"
                  << capture.height << " 像素）：游戏区域的宽和高都必须大于 10 像素\n";
        return std::nullopt;
    }
    return capture;
}

nlohmann::ordered_json detection_json(const std::optional<GridGeometry>& grid,
                                      const std::optional<ImageRect>& panel, const Region& roi,
                                      const VisibleSwatches& visible) {
    using nlohmann::ordered_json;
    ordered_json doc;
    if (grid) {
        doc["grid"] = {{"origin_x", grid->origin_x},
                       {"origin_y", grid->origin_y},
                       {"cell_w", grid->cell_w},
                       {"cell_h", grid->cell_h},
                       {"size", grid->size}};
    } else {
        doc["grid"] = nullptr;
    }
    if (panel) {
        doc["panel"] = {roi.x + panel->x, roi.y + panel->y, panel->w, panel->h};
    } else {
        doc["panel"] = nullptr;
    }
    ordered_json seen = ordered_json::array();
    for (const auto& [index, point] : visible) {
        seen.push_back({index, point.x, point.y});
    }
    doc["visible"] = std::move(seen);
    return doc;
}

int run_detect(const DetectArgs& args) {
    const std::optional<KnownPalette> palette = load_palette(args.palette);
    if (!palette) {
        return UNREADABLE;
    }
    const std::optional<BgrImage> capture = read_capture(args.input);
    if (!capture) {
        return UNREADABLE;
    }
    Region roi{0, 0, capture->width, capture->height};
    if (args.roi) {
        if (args.roi->w != capture->width || args.roi->h != capture->height) {
            std::cerr << "区域大小 " << args.roi->w << "×" << args.roi->h << " 与截图大小 "
                      << capture->width << "×" << capture->height << " 不符\n"
                      << HELP_HINT;
            return BAD_ARGS;
        }
        roi = *args.roi;
    }

    const double threshold = args.threshold ? *args.threshold : AppConfig::load().swatch_threshold;
    const std::optional<GridGeometry> grid = locate_grid(*capture, roi);
    PaletteScanner scanner(*palette, roi, threshold);
    const VisibleSwatches visible = scanner.scan(*capture);
    const std::optional<ImageRect>& panel = scanner.panel_rect();

    std::ostream& summary = args.json_to_stdout ? std::cerr : std::cout;
    summary << canvas_summary(grid) << "\n";
    if (panel) {
        summary << "✓ 色板面板：(" << roi.x + panel->x << ", " << roi.y + panel->y << ") 起 "
                << panel->w << "×" << panel->h << " px\n";
    } else {
        summary << "⚠ 未找到色板面板（需要一块深色面板里至少 8 个同样大小的色块），"
                   "已在整个区域里识别色块\n";
    }
    summary << swatches_summary(visible, *palette) << "\n";
    summary.flush();

    int status = DONE;
    if (args.json && !write_json(args, detection_json(grid, panel, roi, visible).dump() + "\n")) {
        status = WRITE_FAILED;
    }
    if (args.overlay) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        const BgrImage overlay = draw_detection_overlay(*capture, roi, grid, visible);
        if (!qimage_of(overlay).save(&buffer, "PNG")) {
            std::cerr << "无法生成叠加图\n";
            status = WRITE_FAILED;
        } else if (auto err = write_file(*args.overlay, png.constData(),
                                         static_cast<std::size_t>(png.size()))) {
            std::cerr << "无法写入叠加图 " << path_to_utf8(*args.overlay) << "：" << *err << "\n";
            status = WRITE_FAILED;
        }
    }
    return status;
}

// Parses a command's arguments and runs it.
template <class Args>
int parse_and_run(const QStringList& args, Args (*parse)(const QStringList&),
                  int (*run_command)(const Args&)) {
    Args parsed;
    try {
        parsed = parse(args);
    } catch (const BadArgs& e) {
        std::cerr << e.message << "\n" << HELP_HINT;
        return BAD_ARGS;
    }
    if (parsed.help) {
        std::cout << USAGE;
        return DONE;
    }
    return run_command(parsed);
}

int run(const QStringList& argv) {
    if (argv.size() < 2) {
        std::cerr << "缺少命令\n\n" << USAGE;
        return BAD_ARGS;
    }
    const QString& command = argv[1];
    if (command == "-h" || command == "--help" || command == "help") {
        std::cout << USAGE;
        return DONE;
    }
    if (command == "convert") {
        return parse_and_run(argv.mid(2), parse_convert, run_convert);
    }
    if (command == "detect") {
        return parse_and_run(argv.mid(2), parse_detect, run_detect);
    }
    std::cerr << "未知命令：" << utf8(command) << "\n" << HELP_HINT;
    return BAD_ARGS;
}

}  // namespace

int main(int argc, char** argv) {
    use_utf8_console();
    // Qt's image plugins (JPEG, WebP, ...) load only once an application object exists.
    QCoreApplication app(argc, argv);
    try {
        return run(QCoreApplication::arguments());
    } catch (const std::exception& e) {
        std::cerr << "内部错误：" << e.what() << "\n";
        return INTERNAL_ERROR;
    }
}
