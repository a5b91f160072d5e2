/*
 * Turns a GameState into JSON text and back, and does the same for paint plans, which share the
 * state file's canvas form. The canvas goes through two helpers that undo each other: rows_json
 * splits the flat row-major array into rows with null for unpainted cells, and canvas_rows checks
 * such rows and flattens them again. Bad content raises std::runtime_error; GameState::read turns
 * that into an absent value, while read_plan_file lets it reach the caller.
 */
#include "game_state_file.h"

#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

using nlohmann::ordered_json;

namespace {

// 24 rows of 24 cells, each a palette index (0 or more) or null.
GamePlan canvas_rows(const ordered_json& rows, const std::string& what) {
    constexpr int SIZE = GameState::SIZE;
    // An object with 24 keys also has size 24, hence the array test. Sizes are settled before
    // indexing because operator[] on a const JSON value does not check the range.
    if (!rows.is_array() || rows.size() != SIZE) {
        throw std::runtime_error(what + "的 canvas 不是 24 行");
    }
    GamePlan out;
    for (int r = 0; r < SIZE; ++r) {
        const auto& row = rows[std::size_t(r)];
        if (!row.is_array() || row.size() != SIZE) {
            throw std::runtime_error(what + "的 canvas 第 " + std::to_string(r + 1) +
                                     " 行不是 24 格");
        }
        for (int c = 0; c < SIZE; ++c) {
            const auto& v = row[std::size_t(c)];
            // Only integers reach get<int>(), so 3.0 or "3" is refused here with its row and
            // column. A literal -1 is refused too: null is the one way to write an unpainted cell.
            // The palette's size is not known here, so an index has no upper limit.
            if (!v.is_null() && !(v.is_number_integer() && v.get<int>() >= 0)) {
                throw std::runtime_error(what + "的 canvas 第 " + std::to_string(r + 1) + " 行第 " +
                                         std::to_string(c + 1) + " 格不是色板序号或 null");
            }
            // Row-major: row 2, column 3 lands at 2 * 24 + 3 = 51.
            out[std::size_t(r) * SIZE + c] = v.is_null() ? GameState::UNPAINTED : v.get<int>();
        }
    }
    return out;
}

std::string rows_text(const ordered_json& rows) {
    std::string text = "[\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // dump() without an indent keeps a row on one line. The comma follows each row but the
        // last, as JSON allows no trailing one.
        text += "    " + rows[r].dump() + (r + 1 < rows.size() ? ",\n" : "\n");
    }
    return text + "  ]";
}

ordered_json rows_json(const GamePlan& cells) {
    ordered_json rows = ordered_json::array();
    for (int r = 0; r < GameState::SIZE; ++r) {
        ordered_json row = ordered_json::array();
        for (int c = 0; c < GameState::SIZE; ++c) {
            const int v = cells[std::size_t(r) * GameState::SIZE + c];
            // UNPAINTED is negative, which canvas_rows would refuse, so it has to leave as null.
            row.push_back(v == GameState::UNPAINTED ? ordered_json(nullptr) : ordered_json(v));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

// ordered_json keeps insertion order, so the keys appear in the file in the order they are
// assigned here. A key renamed here must be renamed in from_json_text as well.
std::string GameState::to_json_text() const {
    ordered_json doc = ordered_json::object();
    if (window) {
        doc["window"] = {{"x", window->x}, {"y", window->y}, {"w", window->w}, {"h", window->h}};
    } else {
        doc["window"] = nullptr;
    }
    doc["canvas"] = rows_json(canvas);
    doc["painted_cells"] = painted_cells;
    doc["missed_clicks"] = missed_clicks;
    doc["canvas_wheel_notches"] = canvas_wheel_notches;
    doc["swatch_clicks"] = swatch_clicks;
    doc["cell_clicks"] = cell_clicks;
    doc["short_presses"] = short_presses;
    doc["click_times_ms"] = click_times_ms;
    doc["cover_presses"] = cover_presses;
    doc["early_presses"] = early_presses;
    doc["stray_presses"] = stray_presses;
    doc["window_moved"] = window_moved;
    // An empty optional becomes null, which from_json_text reads back as empty, so "no plan" never
    // turns into a count of 0.
    const auto optional_count = [](const std::optional<int>& v) {
        return v ? ordered_json(*v) : ordered_json(nullptr);
    };
    doc["off_plan_paints"] = optional_count(off_plan_paints);
    doc["off_plan_paints_after_move"] = optional_count(off_plan_paints_after_move);
    doc["toast_presses"] = toast_presses;
    doc["drag_strokes"] = drag_strokes;
    doc["drag_paints"] = drag_paints;
    doc["pans"] = pans;
    doc["board_shift"] = {{"x", board_shift.first}, {"y", board_shift.second}};
    doc["hover_changes"] = hover_changes;
    // One canvas row per line keeps the file readable by eye.
    std::string text = "{\n";
    bool first = true;
    for (const auto& [key, value] : doc.items()) {
        text += first ? "" : ",\n";
        first = false;
        text += "  " + ordered_json(key).dump() + ": ";
        if (key == "canvas") {
            text += rows_text(value);
        } else {
            text += value.dump();
        }
    }
    text += "\n}\n";
    return text;
}

GameState GameState::from_json_text(const std::string& text) {
    // With exceptions switched off, malformed or half-written text comes back as a discarded
    // value, tested next.
    const ordered_json doc = ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        throw std::runtime_error("游戏状态文件不是 JSON 对象");
    }
    GameState s;
    try {
        // at() throws for a missing key, so "window" has to be present even when it is null.
        if (const auto& w = doc.at("window"); !w.is_null()) {
            s.window = Rect{w.at("x").get<int>(), w.at("y").get<int>(), w.at("w").get<int>(),
                            w.at("h").get<int>()};
        }
        // The std::runtime_error from canvas_rows is not a JSON exception, so it passes the catch
        // below with its own message.
        s.canvas = canvas_rows(doc.at("canvas"), "游戏状态文件");
        s.painted_cells = doc.at("painted_cells").get<int>();
        s.missed_clicks = doc.at("missed_clicks").get<int>();
        s.canvas_wheel_notches = doc.at("canvas_wheel_notches").get<int>();
        s.swatch_clicks = doc.at("swatch_clicks").get<int>();
        s.cell_clicks = doc.at("cell_clicks").get<int>();
        s.short_presses = doc.at("short_presses").get<int>();
        s.click_times_ms = doc.at("click_times_ms").get<std::vector<std::int64_t>>();
        // value() falls back only when the key is missing; a null or a wrong type still throws.
        s.cover_presses = doc.value("cover_presses", 0);
        s.early_presses = doc.value("early_presses", 0);
        s.stray_presses = doc.value("stray_presses", 0);
        s.window_moved = doc.value("window_moved", false);
        // For these two keys a missing entry and a null both leave the optional empty.
        for (const auto& [key, field] :
             {std::pair{"off_plan_paints", &s.off_plan_paints},
              std::pair{"off_plan_paints_after_move", &s.off_plan_paints_after_move}}) {
            if (const auto it = doc.find(key); it != doc.end() && !it->is_null()) {
                *field = it->get<int>();
            }
        }
        s.toast_presses = doc.value("toast_presses", 0);
        s.drag_strokes = doc.value("drag_strokes", 0);
        s.drag_paints = doc.value("drag_paints", 0);
        s.pans = doc.value("pans", 0);
        // A board_shift that is present must hold both x and y.
        if (const auto it = doc.find("board_shift"); it != doc.end() && !it->is_null()) {
            s.board_shift = {it->at("x").get<int>(), it->at("y").get<int>()};
        }
        s.hover_changes = doc.value("hover_changes", 0);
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
    // The extra parentheses stop this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return from_json_text(text);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

GamePlan read_plan_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("无法打开计划文件");
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const ordered_json doc = ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        throw std::runtime_error("计划文件不是 JSON");
    }
    // Other keys of the object are ignored. Whatever is not an object goes to canvas_rows, which
    // refuses all but an array of rows.
    if (doc.is_object()) {
        const auto it = doc.find("canvas");
        if (it == doc.end()) {
            throw std::runtime_error("计划文件缺少 canvas");
        }
        return canvas_rows(*it, "计划文件");
    }
    return canvas_rows(doc, "计划文件");
}

std::string plan_json_text(const GamePlan& plan) {
    return "{\n  \"canvas\": " + rows_text(rows_json(plan)) + "\n}\n";
}
