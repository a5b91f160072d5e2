#include "palette_extraction.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

#include "config.h"
#include "core/color_math.h"
#include "core/image_processor.h"
#include "core/palette_scanner.h"
#include "core/qt_image.h"

namespace {

constexpr int SWATCH_MIN_SIDE = 10;
constexpr int SWATCH_MAX_SIDE = 300;

// A swatch may be this many pixels smaller than the common size and still count as whole:
// screens that scale their layout round some swatches one pixel smaller than others.
constexpr double CUT_TOLERANCE_PX = 1.0;

// Naming. Below GREY_CHROMA (CIELAB chroma) a colour is a grey, below MUTED_CHROMA a greyish
// tint of its hue. Lightness is HSL's, so that a fully saturated yellow is "黄", not "浅黄".
constexpr double GREY_CHROMA = 8.0;
constexpr double MUTED_CHROMA = 20.0;
constexpr double LIGHT_HSL = 0.72;
constexpr double DARK_HSL = 0.40;
constexpr double DARKEST_HSL = 0.25;
constexpr double BROWN_HSL = 0.47;  // orange and yellow darker than this are brown

struct HueFamily {
    double below_deg;  // HSL hue, from the previous entry's limit up to this one
    const char* name;
};
constexpr HueFamily HUE_FAMILIES[] = {
    {15, "红"},  {40, "橙"},  {70, "黄"},  {100, "黄绿"}, {160, "绿"},
    {195, "青"}, {250, "蓝"}, {290, "紫"}, {335, "品红"}, {360, "红"},
};
const std::string ORANGE = "橙";
const std::string YELLOW = "黄";

double median_of(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? double(values[n / 2])
                 : (double(values[n / 2 - 1]) + double(values[n / 2])) / 2.0;
}

std::uint32_t read_le32(const std::string& s, std::size_t at) {
    return std::uint32_t(std::uint8_t(s[at])) | std::uint32_t(std::uint8_t(s[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(s[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(s[at + 3])) << 24;
}

// Walks the RIFF chunks of a WebP file (and the frames of an animated one) for a VP8 chunk, the
// lossy bitstream; VP8L is the lossless one.
bool webp_has_lossy_bitstream(const std::string& s, std::size_t at, std::size_t end) {
    while (at + 8 <= end) {
        const std::string fourcc = s.substr(at, 4);
        const std::size_t size = read_le32(s, at + 4);
        const std::size_t body = at + 8;
        if (fourcc == "VP8 ") {
            return true;
        }
        // An animation frame: 16 bytes of frame header, then the frame's own chunks.
        if (fourcc == "ANMF" && size >= 16 &&
            webp_has_lossy_bitstream(s, body + 16, std::min(end, body + size))) {
            return true;
        }
        if (size > end - body) {
            break;
        }
        at = body + size + (size & 1);
    }
    return false;
}

}  // namespace

std::optional<std::string> lossy_format(const std::string& head) {
    if (head.size() >= 3 && std::memcmp(head.data(), "\xFF\xD8\xFF", 3) == 0) {
        return "JPEG";
    }
    if (head.size() >= 12 && head.compare(0, 4, "RIFF") == 0 && head.compare(8, 4, "WEBP") == 0 &&
        webp_has_lossy_bitstream(head, 12, head.size())) {
        return "WebP";
    }
    return std::nullopt;
}

BgrImage load_screenshot(const std::filesystem::path& path) {
    const std::string name = path_to_utf8(path);
    if (const std::optional<std::string> bytes = read_whole_file(path)) {
        if (const auto format = lossy_format(*bytes)) {
            throw ScreenshotError("截图 " + name + " 是有损压缩的 " + *format +
                                  " 图片，色块的颜色已经变了，读不出准确的颜色：请用 PNG 或 BMP "
                                  "格式保存截图");
        }
    }
    try {
        return bgr_image_of(decode_picture(path, "截图"));
    } catch (const ImageLoadError& e) {
        throw ScreenshotError(e.what());
    }
}

SwatchColor exact_color(const BgrImage& image, const SwatchBox& box) {
    // The centroid of a whole box lies (side - 1) / 2 from its first pixel.
    const int x0 = std::max(box.cx - (box.w - 1) / 2, 0);
    const int y0 = std::max(box.cy - (box.h - 1) / 2, 0);
    const int x1 = std::min(x0 + box.w, image.width);
    const int y1 = std::min(y0 + box.h, image.height);
    std::unordered_map<std::uint32_t, int> counts;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            ++counts[std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]];
        }
    }
    std::uint32_t best = 0;
    int best_count = -1;
    for (const auto& [key, count] : counts) {
        if (count > best_count || (count == best_count && key < best)) {
            best = key;
            best_count = count;
        }
    }
    if (best_count < 0) {
        return box.rgb;
    }
    return {int(best >> 16), int(best >> 8 & 0xFF), int(best & 0xFF)};
}

std::vector<SwatchBox> drop_cut_swatches(std::vector<SwatchBox> boxes) {
    if (boxes.empty()) {
        return boxes;
    }
    std::vector<int> widths, heights;
    for (const SwatchBox& b : boxes) {
        widths.push_back(b.w);
        heights.push_back(b.h);
    }
    const double w = median_of(widths);
    const double h = median_of(heights);
    std::erase_if(boxes, [&](const SwatchBox& b) {
        return b.w < w - CUT_TOLERANCE_PX || b.h < h - CUT_TOLERANCE_PX;
    });
    return boxes;
}

std::vector<std::vector<SwatchBox>> group_rows(std::vector<SwatchBox> boxes) {
    std::vector<std::vector<SwatchBox>> rows;
    if (boxes.empty()) {
        return rows;
    }
    std::vector<int> heights;
    for (const SwatchBox& b : boxes) {
        heights.push_back(b.h);
    }
    const double half = median_of(heights) / 2.0;
    std::stable_sort(boxes.begin(), boxes.end(), [](const SwatchBox& a, const SwatchBox& b) {
        return a.cy != b.cy ? a.cy < b.cy : a.cx < b.cx;
    });
    for (const SwatchBox& b : boxes) {
        if (rows.empty() || b.cy - rows.back().front().cy > half) {
            rows.emplace_back();
        }
        rows.back().push_back(b);
    }
    for (auto& row : rows) {
        std::stable_sort(row.begin(), row.end(),
                         [](const SwatchBox& a, const SwatchBox& b) { return a.cx < b.cx; });
    }
    return rows;
}

std::optional<PanelSwatches> read_palette_panel(const BgrImage& screenshot) {
    if (screenshot.empty()) {
        return std::nullopt;
    }
    const PaletteScanner::PanelPick pick = PaletteScanner::pick_palette_panel(
        screenshot, find_swatch_boxes(screenshot, SWATCH_MIN_SIDE, SWATCH_MAX_SIDE));
    if (!pick.panel) {
        return std::nullopt;
    }
    // The scanner's census stops at 80 colours over the whole screenshot, which a busy desktop
    // round the game could fill; inside the panel every colour is taken. Swatches that cross
    // the panel's edge come out cut and are dropped below.
    const PanelRect& p = *pick.panel;
    const cv::Mat crop = as_mat(screenshot)(cv::Rect(p.x, p.y, p.w, p.h));
    std::vector<SwatchBox> boxes =
        find_swatch_boxes(crop, SWATCH_MIN_SIDE, SWATCH_MAX_SIDE, INT_MAX);
    for (SwatchBox& b : boxes) {
        b.cx += p.x;
        b.cy += p.y;
    }
    boxes = drop_cut_swatches(PaletteScanner::filter_consistent_size(std::move(boxes)));
    for (SwatchBox& b : boxes) {
        b.rgb = exact_color(screenshot, b);
    }
    PanelSwatches out{p, group_rows(std::move(boxes))};
    if (out.rows.empty()) {
        return std::nullopt;
    }
    return out;
}

std::vector<ColorRow> colors_of(const std::vector<std::vector<SwatchBox>>& rows) {
    std::vector<ColorRow> out;
    for (const auto& row : rows) {
        ColorRow colors;
        for (const SwatchBox& b : row) {
            colors.push_back(b.rgb);
        }
        out.push_back(std::move(colors));
    }
    return out;
}

std::size_t overlap_rows(const std::vector<ColorRow>& above, const std::vector<ColorRow>& below) {
    for (std::size_t k = std::min(above.size(), below.size()); k > 0; --k) {
        if (std::equal(above.end() - static_cast<std::ptrdiff_t>(k), above.end(), below.begin())) {
            return k;
        }
    }
    return 0;
}

JoinedList join_screenshots(const std::vector<std::vector<ColorRow>>& shots) {
    JoinedList out;
    for (std::size_t i = 0; i < shots.size(); ++i) {
        const std::vector<ColorRow>& shot = shots[i];
        std::size_t k = 0;
        if (i > 0) {
            k = overlap_rows(out.rows, shot);
            out.overlaps.push_back(k);
            if (k == 0) {
                out.gaps.push_back(i);
            }
        }
        out.rows.insert(out.rows.end(), shot.begin() + static_cast<std::ptrdiff_t>(k), shot.end());
    }
    return out;
}

int column_count(const std::vector<ColorRow>& rows) {
    std::size_t widest = 0;
    for (const ColorRow& row : rows) {
        widest = std::max(widest, row.size());
    }
    return static_cast<int>(widest);
}

std::vector<std::size_t> narrow_rows(const std::vector<ColorRow>& rows, int columns) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
        if (static_cast<int>(rows[i].size()) < columns) {
            out.push_back(i);
        }
    }
    return out;
}

std::string color_family_name(const SwatchColor& rgb) {
    const Lab lab = rgb_to_lab(Rgb{double(rgb[0]), double(rgb[1]), double(rgb[2])});
    const double chroma = std::hypot(lab.a, lab.b);
    if (chroma < GREY_CHROMA) {
        if (lab.L >= 97) {
            return "白";
        }
        if (lab.L >= 75) {
            return "浅灰";
        }
        if (lab.L >= 45) {
            return "灰";
        }
        if (lab.L >= 12) {
            return "深灰";
        }
        return "黑";
    }

    const double r = rgb[0] / 255.0, g = rgb[1] / 255.0, b = rgb[2] / 255.0;
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    const double lightness = (hi + lo) / 2.0;
    const double span = hi - lo;
    double hue = 0.0;
    if (span > 0) {
        if (hi == r) {
            hue = 60.0 * std::fmod((g - b) / span + 6.0, 6.0);
        } else if (hi == g) {
            hue = 60.0 * ((b - r) / span + 2.0);
        } else {
            hue = 60.0 * ((r - g) / span + 4.0);
        }
    }
    std::string family = HUE_FAMILIES[std::size(HUE_FAMILIES) - 1].name;
    for (const HueFamily& f : HUE_FAMILIES) {
        if (hue < f.below_deg) {
            family = f.name;
            break;
        }
    }
    if ((family == ORANGE || family == YELLOW) && lightness < BROWN_HSL) {
        family = "棕";
    } else if (chroma < MUTED_CHROMA) {
        family = "灰" + family;
    }
    if (lightness >= LIGHT_HSL) {
        return "浅" + family;
    }
    if (lightness < DARKEST_HSL) {
        return "暗" + family;
    }
    if (lightness < DARK_HSL) {
        return "深" + family;
    }
    return family;
}

std::vector<std::string> generated_names(const std::vector<SwatchColor>& colors) {
    std::vector<std::string> names;
    std::map<std::string, int> uses;
    for (const SwatchColor& c : colors) {
        names.push_back(color_family_name(c));
        ++uses[names.back()];
    }
    // No family name ends in a digit, so a numbered name never meets another.
    std::map<std::string, int> next;
    for (std::string& name : names) {
        if (uses[name] > 1) {
            name += std::to_string(++next[name]);
        }
    }
    return names;
}

std::vector<std::string> parse_names(const std::string& raw) {
    std::string text = raw;
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.erase(0, 3);
    }
    // Invalid sequences decode to replacement characters and so do not encode back the same.
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (decoded.toUtf8() != QByteArray(text.data(), static_cast<qsizetype>(text.size()))) {
        throw NamesFileError("不是 UTF-8 文本");
    }
    std::vector<std::string> names;
    std::size_t first_empty = 0;  // 1-based line of an empty line not yet followed by a name
    std::size_t line_no = 0;
    for (const QString& line : decoded.split('\n')) {
        ++line_no;
        const QString name = line.trimmed();
        if (name.isEmpty()) {
            if (first_empty == 0) {
                first_empty = line_no;
            }
            continue;
        }
        if (first_empty != 0) {
            throw NamesFileError("第 " + std::to_string(first_empty) +
                                 " 行是空的：每行写一个名称，中间不能有空行");
        }
        names.push_back(name.toStdString());
    }
    return names;
}

std::string palette_file_text(const std::vector<SwatchColor>& colors,
                              const std::vector<std::string>& names, int columns) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < colors.size(); ++i) {
        list.push_back(
            {{"rgb", {colors[i][0], colors[i][1], colors[i][2]}}, {"name", names.at(i)}});
    }
    nlohmann::ordered_json doc;
    doc["grid_columns"] = columns;
    doc["colors"] = std::move(list);
    return json_file_text(doc);
}
