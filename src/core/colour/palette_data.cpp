/*
 * Turns the JSON text of a palette into a KnownPalette, or throws PaletteFileError with the
 * reason. load reads the file and passes its text to from_json_text, which checks the document's
 * outer shape and leaves each entry to parse_color. The constructor then splits the colours into
 * the parallel vectors rgb and names, so one index serves both.
 */
#include "core/colour/palette_data.h"

#include <nlohmann/json.hpp>
#include <system_error>

namespace {

using nlohmann::json;

[[noreturn]] void broken(const std::string& why) {
    throw PaletteFileError(why);
}

PaletteColor parse_color(const json& entry, std::size_t i) {
    const std::string where = "第 " + std::to_string(i + 1) + " 个颜色";
    if (!entry.is_object()) {
        broken(where + "不是对象");
    }
    auto rgb = entry.find("rgb");
    if (rgb == entry.end() || !rgb->is_array() || rgb->size() != 3) {
        broken(where + "缺少由三个整数组成的 \"rgb\"");
    }
    int channel[3];
    for (std::size_t k = 0; k < 3; ++k) {
        const json& v = (*rgb)[k];
        // Floats such as 255.0 are refused as well. The range is tested on the 64-bit value,
        // before the narrowing to int, so 4294967296 is rejected instead of wrapping to 0.
        if (!v.is_number_integer() || v.get<std::int64_t>() < 0 || v.get<std::int64_t>() > 255) {
            broken(where + "的 \"rgb\" 必须是 0–255 的整数");
        }
        channel[k] = v.get<int>();
    }
    auto name = entry.find("name");
    if (name == entry.end() || !name->is_string()) {
        broken(where + "缺少字符串 \"name\"");
    }
    return PaletteColor{Rgb{double(channel[0]), double(channel[1]), double(channel[2])},
                        name->get<std::string>()};
}

}  // namespace

KnownPalette::KnownPalette(std::vector<PaletteColor> colors, int columns_) : columns(columns_) {
    rgb.reserve(colors.size());
    names.reserve(colors.size());
    // Lies below the sum of pure black (0), so the first colour is taken whatever it is and only
    // an empty palette keeps index -1.
    double best = -1.0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
        const Rgb& c = colors[i].rgb;
        rgb.push_back(c);
        names.push_back(std::move(colors[i].name));
        const double sum = c.r + c.g + c.b;
        if (sum > best) {
            best = sum;
            whitest_index_ = static_cast<int>(i);
        }
    }
}

std::vector<int> KnownPalette::bottom_row_indices() const {
    std::vector<int> out;
    if (size() == 0) {
        return out;
    }
    // Rows hold `columns` colours each, counted as index / columns: a last row that is not
    // full holds fewer.
    const int cols = std::max(1, columns);
    // The integer division finds the start of the last row: 10 colours in 4 columns give 9 / 4 * 4
    // = 8, so indices 8 and 9; 8 colours give 4 to 7.
    for (int i = (size() - 1) / cols * cols; i < size(); ++i) {
        out.push_back(i);
    }
    return out;
}

KnownPalette KnownPalette::from_json_text(const std::string& text) {
    // Without exceptions a syntax error comes back as a discarded value, so callers get
    // PaletteFileError rather than the JSON library's own type.
    json doc = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) {
        broken("不是有效的 JSON");
    }
    if (!doc.is_object()) {
        broken("顶层不是对象");
    }
    int cols = 4;
    if (auto it = doc.find("grid_columns"); it != doc.end()) {
        if (!it->is_number_integer() || it->get<std::int64_t>() < 1 ||
            it->get<std::int64_t>() > 1000) {
            broken("\"grid_columns\" 必须是不小于 1 的整数");
        }
        cols = it->get<int>();
    }
    auto colors = doc.find("colors");
    if (colors == doc.end() || !colors->is_array()) {
        broken("缺少颜色列表 \"colors\"");
    }
    if (colors->empty()) {
        broken("颜色列表 \"colors\" 为空");
    }
    std::vector<PaletteColor> list;
    list.reserve(colors->size());
    for (std::size_t i = 0; i < colors->size(); ++i) {
        list.push_back(parse_color((*colors)[i], i));
    }
    return KnownPalette(std::move(list), cols);
}

std::optional<KnownPalette> KnownPalette::load(const std::filesystem::path& path) {
    std::error_code ec;
    // With the error code, a failed query does not throw: it counts as no file and gives nullopt.
    if (!std::filesystem::exists(path, ec)) {
        return std::nullopt;
    }
    const auto text = read_whole_file(path);
    if (!text) {
        broken("无法读取文件");
    }
    return from_json_text(*text);
}
