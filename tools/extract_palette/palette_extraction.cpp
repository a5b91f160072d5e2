#include "palette_extraction.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <utility>

#include "config.h"
#include "core/colour/color_math.h"
#include "core/colour/image_processor.h"
#include "core/colour/qt_image.h"
#include "core/screen/palette_scanner.h"

namespace {

constexpr int SWATCH_MIN_SIDE = 10;
constexpr int SWATCH_MAX_SIDE = 300;

// Neighbouring pixels of one swatch differ by at most this many levels per channel, when no
// exact colour gives the swatches: a texture of 2 levels either way, or a shading of any depth
// spread over the swatch's height. The edge between a swatch and its panel is a larger step.
constexpr int SMOOTH_STEP = 4;

// Below a swatch, a pixel this many levels off the panel's colour in some channel is not the
// panel; a swatch cut by the panel's edge covers this share of a swatch's width.
constexpr int PANEL_COLOR_SLACK = 4;
constexpr double CUT_ROW_SHARE = 0.6;

constexpr double FLAT_SHARE = 0.8;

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

namespace {

struct FrequentColor {
    std::uint32_t key = 0;  // 0xRRGGBB
    int count = -1;         // -1 for an empty rectangle
    int pixels = 0;
};

// The most frequent colour of the rectangle clipped to the image; the lowest value on a tie.
FrequentColor most_frequent(const BgrImage& image, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, image.width);
    y1 = std::min(y1, image.height);
    std::unordered_map<std::uint32_t, int> counts;
    FrequentColor best;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            ++counts[std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0]];
            ++best.pixels;
        }
    }
    for (const auto& [key, count] : counts) {
        if (count > best.count || (count == best.count && key < best.key)) {
            best.key = key;
            best.count = count;
        }
    }
    return best;
}

// The centroid of a whole box lies (side - 1) / 2 from its first pixel.
int box_left(const SwatchBox& b) {
    return b.cx - (b.w - 1) / 2;
}
int box_top(const SwatchBox& b) {
    return b.cy - (b.h - 1) / 2;
}

FrequentColor box_color(const BgrImage& image, const SwatchBox& box) {
    const int x0 = std::max(box_left(box), 0);
    const int y0 = std::max(box_top(box), 0);
    return most_frequent(image, x0, y0, x0 + box.w, y0 + box.h);
}

}  // namespace

SwatchColor exact_color(const BgrImage& image, const SwatchBox& box) {
    const FrequentColor best = box_color(image, box);
    if (best.count < 0) {
        return box.rgb;
    }
    return {int(best.key >> 16), int(best.key >> 8 & 0xFF), int(best.key & 0xFF)};
}

bool is_flat(const BgrImage& image, const SwatchBox& box) {
    const FrequentColor best = box_color(image, box);
    return best.count >= 0 && double(best.count) >= FLAT_SHARE * double(best.pixels);
}

SwatchColor median_color(const BgrImage& image, const SwatchBox& box) {
    const int r = std::max(2, std::min(box.w, box.h) / 6);
    const int y0 = std::max(box.cy - r, 0), y1 = std::min(box.cy + r, image.height - 1);
    const int x0 = std::max(box.cx - r, 0), x1 = std::min(box.cx + r, image.width - 1);
    std::vector<int> channels[3];
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const std::uint8_t* p = image.pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                channels[c].push_back(p[c]);
            }
        }
    }
    if (channels[0].empty()) {
        return box.rgb;
    }
    int median[3];
    for (int c = 0; c < 3; ++c) {
        auto mid = channels[c].begin() + static_cast<std::ptrdiff_t>(channels[c].size() / 2);
        std::nth_element(channels[c].begin(), mid, channels[c].end());
        median[c] = *mid;
    }
    return {median[2], median[1], median[0]};
}

bool bottom_row_cut(const BgrImage& image, const PanelRect& panel,
                    const std::vector<std::vector<SwatchBox>>& rows) {
    if (rows.empty() || rows.back().empty()) {
        return false;
    }
    const std::vector<SwatchBox>& last = rows.back();
    // The gap between rows, from the row pitch, or else from the column pitch.
    std::vector<int> heights, widths, pitches;
    for (const auto& row : rows) {
        for (const SwatchBox& b : row) {
            heights.push_back(b.h);
            widths.push_back(b.w);
        }
    }
    for (std::size_t r = 1; r < rows.size(); ++r) {
        pitches.push_back(box_top(rows[r].front()) - box_top(rows[r - 1].front()));
    }
    double gap = 0;
    if (!pitches.empty()) {
        gap = median_of(pitches) - median_of(heights);
    } else if (last.size() >= 2) {
        std::vector<int> steps;
        for (std::size_t i = 1; i < last.size(); ++i) {
            steps.push_back(box_left(last[i]) - box_left(last[i - 1]));
        }
        gap = median_of(steps) - median_of(widths);
    }
    int last_bottom = 0;
    for (const SwatchBox& b : last) {
        last_bottom = std::max(last_bottom, box_top(b) + b.h - 1);
    }
    // A pixel early, for layouts that round their rows.
    const int y_start = last_bottom + std::max(1, static_cast<int>(gap));
    const int y_end = std::min(panel.y + panel.h, image.height);
    if (y_start >= y_end) {
        return false;
    }
    const FrequentColor back =
        most_frequent(image, panel.x, panel.y, panel.x + panel.w, panel.y + panel.h);
    const int bg[3] = {int(back.key & 0xFF), int(back.key >> 8 & 0xFF), int(back.key >> 16)};
    for (const SwatchBox& b : last) {
        const int x0 = std::max(box_left(b), 0), x1 = std::min(box_left(b) + b.w, image.width);
        for (int y = y_start; y < y_end; ++y) {
            int off_panel = 0;
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = image.pixel(x, y);
                for (int c = 0; c < 3; ++c) {
                    if (std::abs(int(p[c]) - bg[c]) > PANEL_COLOR_SLACK) {
                        ++off_panel;
                        break;
                    }
                }
            }
            if (double(off_panel) >= CUT_ROW_SHARE * b.w) {
                return true;
            }
        }
    }
    return false;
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
    PaletteScanner::PanelPick pick = PaletteScanner::pick_palette_panel(
        screenshot, find_swatch_boxes(screenshot, SWATCH_MIN_SIDE, SWATCH_MAX_SIDE));
    const bool smooth = !pick.panel;
    if (smooth) {
        pick = PaletteScanner::pick_palette_panel(
            screenshot, find_smooth_swatch_boxes(as_mat(screenshot), SMOOTH_STEP, SWATCH_MIN_SIDE,
                                                 SWATCH_MAX_SIDE));
    }
    if (!pick.panel) {
        return std::nullopt;
    }
    // The scanner's census stops at 80 colours over the whole screenshot, which a busy desktop
    // round the game could fill; inside the panel every colour is taken. Swatches that cross
    // the panel's edge come out cut and are dropped below.
    const PanelRect& p = *pick.panel;
    const cv::Mat crop = as_mat(screenshot)(cv::Rect(p.x, p.y, p.w, p.h));
    std::vector<SwatchBox> boxes =
        smooth ? find_smooth_swatch_boxes(crop, SMOOTH_STEP, SWATCH_MIN_SIDE, SWATCH_MAX_SIDE)
               : find_swatch_boxes(crop, SWATCH_MIN_SIDE, SWATCH_MAX_SIDE, INT_MAX);
    for (SwatchBox& b : boxes) {
        b.cx += p.x;
        b.cy += p.y;
    }
    boxes = drop_cut_swatches(PaletteScanner::filter_consistent_size(std::move(boxes)));
    std::size_t medians = 0;
    for (SwatchBox& b : boxes) {
        if (smooth && !is_flat(screenshot, b)) {
            b.rgb = median_color(screenshot, b);
            ++medians;
        } else {
            b.rgb = exact_color(screenshot, b);
        }
    }
    PanelSwatches out{p, group_rows(std::move(boxes)), medians, false};
    if (out.rows.empty()) {
        return std::nullopt;
    }
    out.cut_at_bottom = bottom_row_cut(screenshot, p, out.rows);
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
