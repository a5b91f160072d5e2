#include "game_state_file.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

using nlohmann::ordered_json;

std::string GameState::to_json_text() const {
    ordered_json doc = ordered_json::object();
    if (window) {
        doc["window"] = {{"x", window->x}, {"y", window->y}, {"w", window->w}, {"h", window->h}};
    } else {
        doc["window"] = nullptr;
    }
    ordered_json rows = ordered_json::array();
    for (int r = 0; r < SIZE; ++r) {
        ordered_json row = ordered_json::array();
        for (int c = 0; c < SIZE; ++c) {
            const int v = cell(r, c);
            row.push_back(v == UNPAINTED ? ordered_json(nullptr) : ordered_json(v));
        }
        rows.push_back(std::move(row));
    }
    doc["canvas"] = std::move(rows);
    doc["painted_cells"] = painted_cells;
    doc["missed_clicks"] = missed_clicks;
    doc["canvas_wheel_notches"] = canvas_wheel_notches;
    doc["swatch_clicks"] = swatch_clicks;
    doc["cell_clicks"] = cell_clicks;
    doc["short_presses"] = short_presses;
    doc["click_times_ms"] = click_times_ms;
    // One canvas row per line keeps the file readable by eye.
    std::string text = "{\n";
    bool first = true;
    for (const auto& [key, value] : doc.items()) {
        text += first ? "" : ",\n";
        first = false;
        text += "  " + ordered_json(key).dump() + ": ";
        if (key == "canvas") {
            text += "[\n";
            for (std::size_t r = 0; r < value.size(); ++r) {
                text += "    " + value[r].dump() + (r + 1 < value.size() ? ",\n" : "\n");
            }
            text += "  ]";
        } else {
            text += value.dump();
        }
    }
    text += "\n}\n";
    return text;
}

GameState GameState::from_json_text(const std::string& text) {
    const ordered_json doc = ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        throw std::runtime_error("游戏状态文件不是 JSON 对象");
    }
    GameState s;
    try {
        if (const auto& w = doc.at("window"); !w.is_null()) {
            s.window = Rect{w.at("x").get<int>(), w.at("y").get<int>(), w.at("w").get<int>(),
                            w.at("h").get<int>()};
        }
        const auto& rows = doc.at("canvas");
        if (!rows.is_array() || rows.size() != SIZE) {
            throw std::runtime_error("游戏状态文件的 canvas 不是 24 行");
        }
        for (int r = 0; r < SIZE; ++r) {
            const auto& row = rows[std::size_t(r)];
            if (!row.is_array() || row.size() != SIZE) {
                throw std::runtime_error("游戏状态文件的 canvas 第 " + std::to_string(r + 1) +
                                         " 行不是 24 格");
            }
            for (int c = 0; c < SIZE; ++c) {
                const auto& v = row[std::size_t(c)];
                s.canvas[std::size_t(r) * SIZE + c] = v.is_null() ? UNPAINTED : v.get<int>();
            }
        }
        s.painted_cells = doc.at("painted_cells").get<int>();
        s.missed_clicks = doc.at("missed_clicks").get<int>();
        s.canvas_wheel_notches = doc.at("canvas_wheel_notches").get<int>();
        s.swatch_clicks = doc.at("swatch_clicks").get<int>();
        s.cell_clicks = doc.at("cell_clicks").get<int>();
        s.short_presses = doc.at("short_presses").get<int>();
        s.click_times_ms = doc.at("click_times_ms").get<std::vector<std::int64_t>>();
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(std::string("游戏状态文件缺项或类型不对：") + e.what());
    }
    return s;
}

std::optional<GameState> GameState::read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return from_json_text(text);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}
