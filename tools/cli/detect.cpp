/*
 * Finds the canvas, the palette panel and the visible swatches in a capture and reports them as a
 * summary, JSON and an overlay picture. The palette and capture are read first, then the region is
 * checked against the capture's size, and only then does detection run. The region places the
 * capture on the screen: the panel is found relative to the capture, so the region's origin is
 * added wherever it is reported, while grid and swatch positions are written as they come. Finding
 * nothing still counts as done.
 */
#include "detect.h"

#include <QImage>
#include <charconv>
#include <iostream>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli_shared.h"
#include "config.h"
#include "core/colour/image_processor.h"
#include "core/colour/qt_image.h"
#include "core/screen/detection_report.h"
#include "core/screen/grid_locator.h"
#include "core/screen/palette_scanner.h"
#include "quiet_decoders.h"

namespace {

struct DetectArgs : CommonArgs {
    std::optional<Region> roi;
    std::optional<std::filesystem::path> overlay;
};

// "X,Y,W,H": four integers, the size that of a valid game area.
std::optional<Region> parse_region(const QString& text) {
    // Empty parts are kept by split, so "1,2,,4" passes the count of four and is refused below for
    // its empty third part.
    const QStringList parts = text.split(',');
    if (parts.size() != 4) {
        return std::nullopt;
    }
    int v[4];
    for (qsizetype i = 0; i < 4; ++i) {
        const std::string s = parts[i].toStdString();
        // A minus sign is read, so X may be -1920 for a screen left of the main one. Spaces are
        // not skipped: "0, 0,800,600" is refused, as is a number too large for int.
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

DetectArgs parse_detect(const QStringList& args) {
    ToolCommandLine cl(QString::fromLatin1(CLI_PROGRAM));
    DetectArgs out;
    // As only the base part is assigned, `roi` and `overlay` stay absent unless given. "截图" is the
    // word for the input in the messages of parse_common.
    static_cast<CommonArgs&>(out) =
        parse_common(cl, args, {QStringLiteral("roi"), QStringLiteral("overlay")}, "截图");
    if (const auto v = option_value(cl, QStringLiteral("roi"))) {
        out.roi = parse_region(*v);
        // The option was given, so an empty region here can only mean that its text was unusable.
        if (!out.roi) {
            throw CommandLineError("--roi 的值“" + v->toStdString() +
                                   "”无效：应写成 X,Y,宽,高 四个整数，宽和高都大于 10。");
        }
    }
    if (const auto v = option_value(cl, QStringLiteral("overlay"))) {
        out.overlay = png_output(*v, "叠加图");
    }
    return out;
}

// A capture of the game area as B, G, R pixels; absent, after saying why, when the file is
// missing, unreadable, not a picture, or too small to be a game area.
std::optional<BgrImage> read_capture(const std::filesystem::path& path) {
    BgrImage capture;
    try {
        const QuietDecoders quiet;
        capture = bgr_image_of(decode_picture(path, "截图"));
    } catch (const ImageLoadError& e) {
        std::cerr << e.what() << "\n";
        return std::nullopt;
    }
    // The same test as for --roi. Since run_detect builds its default region from this very size,
    // that region is valid as well.
    if (!Region{0, 0, capture.width, capture.height}.is_valid()) {
        std::cerr << "截图 " << path_to_utf8(path) << " 太小（" << capture.width << "×"
                  << capture.height << " 像素）：游戏区域的宽和高都必须大于 10 像素\n";
        return std::nullopt;
    }
    return capture;
}

// All three keys are present in every document; what was not found is null, and no swatches give
// an empty array. Readers can rely on the keys.
nlohmann::ordered_json detection_json(const std::optional<GridGeometry>& grid,
                                      const std::optional<ImageRect>& panel, const Region& roi,
                                      const VisibleSwatches& visible) {
    using nlohmann::ordered_json;
    ordered_json doc;
    if (grid) {
        // Pairs that begin with a string make nlohmann build an object here, not an array of
        // arrays.
        doc["grid"] = {{"origin_x", grid->origin_x},
                       {"origin_y", grid->origin_y},
                       {"cell_w", grid->cell_w},
                       {"cell_h", grid->cell_h},
                       {"size", grid->size}};
    } else {
        doc["grid"] = nullptr;
    }
    if (panel) {
        // Moves the corner from the capture to the screen and leaves the size alone: a region at
        // (100, 50) with the panel at (20, 30) gives 120 and 80.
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
    // With the origin at 0,0 screen coordinates and pixels of the capture are the same.
    Region roi{0, 0, capture->width, capture->height};
    if (args.roi) {
        // This can be checked only once the capture is decoded, so it is not part of parse_detect.
        // It still counts as a bad argument, and the message and hint are printed here because no
        // exception is thrown.
        if (args.roi->w != capture->width || args.roi->h != capture->height) {
            std::cerr << "区域大小 " << args.roi->w << "×" << args.roi->h << " 与截图大小 "
                      << capture->width << "×" << capture->height << " 不符\n"
                      << help_hint(CLI_PROGRAM) << "\n";
            return BAD_ARGS;
        }
        roi = *args.roi;
    }

    const double threshold = args.threshold ? *args.threshold : AppConfig::load().swatch_threshold;
    // The names bind by position, so their order must follow the members of what detect_screen
    // returns.
    const auto [grid, visible, panel] = detect_screen(*capture, roi, *palette, threshold);

    // Standard output is left to the JSON alone when "-" was given.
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

    // One failed output does not keep the other from being written, and either is enough for
    // WRITE_FAILED.
    int status = DONE;
    if (args.json && !write_json(args, detection_json(grid, panel, roi, visible).dump() + "\n")) {
        status = WRITE_FAILED;
    }
    if (args.overlay) {
        const BgrImage overlay = draw_detection_overlay(*capture, roi, grid, visible);
        if (!write_png(qimage_of(overlay), *args.overlay, "叠加图")) {
            status = WRITE_FAILED;
        }
    }
    return status;
}

}  // namespace

std::optional<int> detect_command(const QStringList& args) {
    const DetectArgs parsed = parse_detect(args);
    if (parsed.help) {
        return std::nullopt;
    }
    return run_detect(parsed);
}
