/*
 * Reduces a picture to a grid of cells, matches the cells to palette colours and reports the
 * colours needed. Arguments are parsed in full before any palette or picture is opened; then come
 * palette, picture, threshold, matching, summary and the optional outputs. Summary, JSON and
 * preview draw on one MatchResult, so they agree on indices and distances. An unreadable input
 * ends the run before the summary, while a failed output changes only the exit status.
 */
#include "convert.h"

#include <QImage>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "cli_shared.h"
#include "config.h"
#include "core/colour/color_matcher.h"
#include "core/colour/conversion_options.h"
#include "core/colour/image_processor.h"
#include "quiet_decoders.h"

namespace {

constexpr int PREVIEW_CELL_PX = 16;
// Taken from each side of a cell: columns and rows 0, 1, 14 and 15 of 16 form the frame, leaving
// 12 x 12 pixels of the cell's colour.
constexpr int FRAME_PX = 2;
constexpr unsigned char FRAME_RGB[3] = {220, 60, 60};

// Deriving from CommonArgs lets the result of parse_common be assigned to the base part and the
// whole be passed to write_json.
struct ConvertArgs : CommonArgs {
    std::optional<std::filesystem::path> preview;
    ConversionOptions options;
};

// The option's word read by `parse`, or a CommandLineError listing the words it takes.
template <typename Mode>
void read_mode(const ToolCommandLine& cl, const char* name,
               std::optional<Mode> (*parse)(std::string_view), const char* words, Mode& out) {
    // An absent option leaves `out` as it was, so the default set in ConversionOptions stands.
    const auto v = option_value(cl, QString::fromLatin1(name));
    if (!v) {
        return;
    }
    const std::string word = v->toStdString();
    const std::optional<Mode> mode = parse(word);
    if (!mode) {
        throw CommandLineError(std::string("--") + name + " 的值“" + word + "”无效：应为 " + words +
                               "。");
    }
    out = *mode;
}

ConvertArgs parse_convert(const QStringList& args) {
    ToolCommandLine cl(QString::fromLatin1(CLI_PROGRAM));
    ConvertArgs out;
    // Only the inherited part is replaced; `preview` and `options` keep their defaults until the
    // lines below. An option read below must also be listed in this call, which registers it
    // before parsing.
    static_cast<CommonArgs&>(out) =
        parse_common(cl, args,
                     {QStringLiteral("preview"), QStringLiteral("fit"),
                      QStringLiteral("transparent"), QStringLiteral("dither")},
                     "图片");
    if (const auto v = option_value(cl, QStringLiteral("preview"))) {
        out.preview = png_output(*v, "预览图");
    }
    read_mode(cl, "fit", parse_fit_mode, "stretch、crop 或 pad", out.options.fit);
    read_mode(cl, "transparent", parse_alpha_mode, "keep 或 white", out.options.transparent);
    read_mode(cl, "dither", parse_dither_mode, "none 或 fs", out.options.dither);
    return out;
}

// The three grids have the same shape and are addressed as [row][column], so one pair of numbers
// finds a cell's colour, palette index and distance. The ordered type keeps the keys in the order
// they are assigned.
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
        // Two numbers in braces become an array: index 3 used by 40 cells is written as [3,40].
        need.push_back({index, count});
    }
    ordered_json doc;
    doc["pixel_art_block"] = pixels.pixel_art_block;
    doc["pixels"] = std::move(px);
    doc["indices"] = std::move(idx);
    doc["distances"] = std::move(dist);
    doc["needed"] = std::move(need);
    return doc;
}

// Works pixel by pixel, finding the cell by division and the place inside it by remainder: y = 37
// lies in row 2 at offset 5. A grid of 24 gives a picture of 384 x 384 pixels.
QImage render_preview(const KnownPalette& palette, const MatchResult& result, double threshold) {
    const int n = result.size;
    QImage img(n * PREVIEW_CELL_PX, n * PREVIEW_CELL_PX, QImage::Format_RGB888);
    for (int y = 0; y < img.height(); ++y) {
        // The start of each row is asked for anew because QImage may pad rows to a multiple of
        // four bytes.
        unsigned char* line = img.scanLine(y);
        const int r = y / PREVIEW_CELL_PX;
        const int py = y % PREVIEW_CELL_PX;
        for (int x = 0; x < img.width(); ++x) {
            const int c = x / PREVIEW_CELL_PX;
            const int px = x % PREVIEW_CELL_PX;
            const bool edge = px < FRAME_PX || py < FRAME_PX || px >= PREVIEW_CELL_PX - FRAME_PX ||
                              py >= PREVIEW_CELL_PX - FRAME_PX;
            unsigned char* out = line + static_cast<std::size_t>(x) * 3;
            // The comparison is strict, as in the count of run_convert: with a threshold of 12 a
            // distance of exactly 12 gets no frame and is not counted.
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
        // The guard needs a name to last until the end of the try block; an unnamed temporary
        // would be gone before the picture is loaded.
        const QuietDecoders quiet;
        pixels = load_and_downsample(args.input, args.options);
    } catch (const ImageLoadError& e) {
        std::cerr << e.what() << "\n";
        return UNREADABLE;
    }

    // The settings are loaded only when --threshold is absent. This command takes match_threshold,
    // whereas detect takes swatch_threshold.
    const double threshold = args.threshold ? *args.threshold : AppConfig::load().match_threshold;
    const PaletteMatcher matcher(palette->rgb);
    // The JSON's "pixels" stay the reduced colours; dithering shows in the indices only, and
    // the distances (so the cells counted below) are those of the plain match.
    const MatchResult result = matcher.match(pixels, args.options.dither);
    const auto needed = PaletteMatcher::needed_colors(result);
    int flagged = 0;
    for (double d : result.distances) {
        flagged += d > threshold ? 1 : 0;
    }

    const bool json_to_stdout = args.json_to_stdout;
    // When JSON goes to standard output, nothing else may be printed there or a program reading it
    // could not parse it. The summary then moves to standard error.
    std::ostream& summary = json_to_stdout ? std::cerr : std::cout;
    if (pixels.pixel_art_block > 0) {
        summary << pixel_art_note(pixels.pixel_art_block) << "\n";
    }
    summary << "需要 " << needed.size() << " 种颜色：\n";
    for (const auto& [index, count] : needed) {
        summary << palette->name(index) << " ×" << count << "\n";
    }
    summary << "色差超过 " << format_number(threshold) << " 的格子：" << flagged << " 个\n";
    summary.flush();

    // The outputs are independent: if the JSON fails the preview is still tried, and a later
    // success does not reset the status.
    int status = DONE;
    if (args.json && !write_json(args, to_json(pixels, result, needed).dump() + "\n")) {
        status = WRITE_FAILED;
    }
    if (args.preview) {
        if (!write_png(render_preview(*palette, result, threshold), *args.preview, "预览图")) {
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
