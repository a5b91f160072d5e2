#include "convert.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <iostream>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli_shared.h"
#include "config.h"
#include "core/color_matcher.h"
#include "core/image_processor.h"

namespace {

constexpr int PREVIEW_CELL_PX = 16;
constexpr int FRAME_PX = 2;
constexpr unsigned char FRAME_RGB[3] = {220, 60, 60};

struct ConvertArgs : CommonArgs {
    std::optional<std::filesystem::path> preview;
};

ConvertArgs parse_convert(const QStringList& args) {
    ToolCommandLine cl(QString::fromLatin1(CLI_PROGRAM));
    ConvertArgs out;
    static_cast<CommonArgs&>(out) = parse_common(cl, args, {QStringLiteral("preview")}, "图片");
    if (const auto v = option_value(cl, QStringLiteral("preview"))) {
        out.preview = png_output(*v, "预览图");
    }
    return out;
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

}  // namespace

std::optional<int> convert_command(const QStringList& args) {
    const ConvertArgs parsed = parse_convert(args);
    if (parsed.help) {
        return std::nullopt;
    }
    return run_convert(parsed);
}
