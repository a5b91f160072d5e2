// morvane-cli: the colour pipeline from the command line.

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>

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
#include "core/image_processor.h"
#include "core/palette_data.h"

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
    "  morvane-cli --help\n"
    "\n"
    "convert：把图片缩成 24×24 格，每格换成色板中 CIEDE2000 色差最小的颜色，\n"
    "按格数从多到少列出所需颜色（每行“名称 ×格数”），并统计色差超过阈值的格子数。\n"
    "\n"
    "选项：\n"
    "  --palette 文件      色板文件，默认为程序所在文件夹里的 known_palette.json\n"
    "  --threshold 色差    色差大于此值的格子记为超出阈值（不小于 0 的数）；默认取程序所在\n"
    "                      文件夹里 config.json 的 match_threshold，没有该文件时为 12\n"
    "  --json 文件|-       把像素、色板序号、色差和所需颜色写成 JSON 文件；“-”表示写到\n"
    "                      标准输出，此时摘要改写到标准错误\n"
    "  --preview 文件.png  写出放大的预览图（每格 16 像素，PNG 格式），超出阈值的格子带红框\n"
    "  -h, --help          显示本说明\n"
    "选项也可写成 --选项=值。\n"
    "\n"
    "退出码：\n"
    "  0  完成\n"
    "  1  内部错误\n"
    "  2  参数错误：未知命令或选项、选项缺少取值、数值无效、没有给出图片\n"
    "  3  图片无法读取或解码，色板文件不存在或无法使用\n"
    "  4  输出文件无法写入；摘要照常输出，其余输出文件照常写出\n";

const char* const HELP_HINT = "运行“morvane-cli --help”查看用法。\n";

struct BadArgs {
    std::string message;
};

struct ConvertArgs {
    std::filesystem::path picture;
    std::optional<std::filesystem::path> palette;
    std::optional<double> threshold;
    std::optional<std::filesystem::path> json;
    bool json_to_stdout = false;
    std::optional<std::filesystem::path> preview;
    bool help = false;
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

ConvertArgs parse_convert(const QStringList& args) {
    ConvertArgs out;
    std::optional<QString> picture;
    bool seen_palette = false, seen_threshold = false, seen_json = false, seen_preview = false;
    bool options_done = false;

    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (options_done || !arg.startsWith('-') || arg == "-") {
            if (arg == "-" && !options_done) {
                throw BadArgs{"不能从标准输入读取图片，请给出图片文件"};
            }
            if (picture) {
                throw BadArgs{"只能给出一张图片，多余的参数：" + utf8(arg)};
            }
            picture = arg;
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
        bool* seen = nullptr;
        if (name == "--palette") {
            seen = &seen_palette;
        } else if (name == "--threshold") {
            seen = &seen_threshold;
        } else if (name == "--json") {
            seen = &seen_json;
        } else if (name == "--preview") {
            seen = &seen_preview;
        } else {
            throw BadArgs{"未知选项：" + utf8(name)};
        }
        if (*seen) {
            throw BadArgs{"选项重复：" + utf8(name)};
        }
        *seen = true;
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

        if (name == "--palette") {
            out.palette = to_path(*value);
        } else if (name == "--threshold") {
            out.threshold = parse_threshold(*value);
            if (!out.threshold) {
                throw BadArgs{"阈值必须是不小于 0 的数：" + utf8(*value)};
            }
        } else if (name == "--json") {
            out.json_to_stdout = *value == "-";
            out.json = to_path(*value);
        } else {
            if (*value == "-") {
                throw BadArgs{"预览图不能写到标准输出，请给出 PNG 文件名"};
            }
            out.preview = to_path(*value);
        }
    }
    if (!picture && !out.help) {
        throw BadArgs{"没有给出图片"};
    }
    if (picture) {
        out.picture = to_path(*picture);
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

int run_convert(const ConvertArgs& args) {
    const std::filesystem::path palette_path = args.palette.value_or(PALETTE_PATH);
    std::optional<KnownPalette> palette;
    try {
        palette = KnownPalette::load(palette_path);
    } catch (const PaletteFileError& e) {
        std::cerr << "色板文件 " << path_to_utf8(palette_path) << " 无法使用：" << e.what() << "\n";
        return UNREADABLE;
    }
    if (!palette) {
        std::cerr << "找不到色板文件 " << path_to_utf8(palette_path) << "\n";
        return UNREADABLE;
    }

    PixelGrid pixels;
    try {
        pixels = load_and_downsample(args.picture);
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
    if (args.json) {
        const std::string text = to_json(pixels, result, needed).dump() + "\n";
        if (json_to_stdout) {
            std::cout << text << std::flush;
            if (!std::cout) {
                std::cerr << "无法把 JSON 写到标准输出\n";
                status = WRITE_FAILED;
            }
        } else if (auto err = write_file(*args.json, text.data(), text.size())) {
            std::cerr << "无法写入 JSON 文件 " << path_to_utf8(*args.json) << "：" << *err << "\n";
            status = WRITE_FAILED;
        }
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
    if (command != "convert") {
        std::cerr << "未知命令：" << utf8(command) << "\n" << HELP_HINT;
        return BAD_ARGS;
    }
    ConvertArgs args;
    try {
        args = parse_convert(argv.mid(2));
    } catch (const BadArgs& e) {
        std::cerr << e.message << "\n" << HELP_HINT;
        return BAD_ARGS;
    }
    if (args.help) {
        std::cout << USAGE;
        return DONE;
    }
    return run_convert(args);
}

}  // namespace

int main(int argc, char** argv) {
    // Qt's image plugins (JPEG, WebP, ...) load only once an application object exists.
    QCoreApplication app(argc, argv);
    try {
        return run(QCoreApplication::arguments());
    } catch (const std::exception& e) {
        std::cerr << "内部错误：" << e.what() << "\n";
        return INTERNAL_ERROR;
    }
}
