#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "utils/region.h"

inline constexpr int GRID_SIZE = 24;
// How many recently opened files the settings keep.
inline constexpr int RECENT_FILES_MAX = 10;

// Paths, fixed once at start-up. Writable data lives beside the executable.
extern const std::filesystem::path DATA_DIR;
extern const std::filesystem::path CONFIG_PATH;
extern const std::filesystem::path DEBUG_DIR;
extern const std::filesystem::path PALETTE_PATH;

// `name` inside the folder that holds the read-only resources (the executable's own folder),
// as an absolute path.
std::filesystem::path resource_path(const std::string& name);

// A path as UTF-8 text, for messages.
std::string path_to_utf8(const std::filesystem::path& path);
// The bytes of a regular file; absent when it is missing, not a file, or unreadable.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);
// A short Chinese description of a file-system error.
std::string describe_io_error(const std::error_code& ec);

// A JSON document as the program's own files hold it: 2-space indent, CR LF line breaks, no
// final line break, non-ASCII text as UTF-8 rather than escapes. Throws nlohmann's type_error
// for a string that is not valid UTF-8.
std::string json_file_text(const nlohmann::ordered_json& doc);
// Writes `text` to a sibling file and renames that over `path`, so a failed write never leaves
// a truncated file behind and an existing file stays intact. Empty on success.
std::error_code replace_file(const std::filesystem::path& path, const std::string& text);

// The values a numeric setting may take, both ends included. Settings outside are taken as
// the nearest end.
struct SettingRange {
    const char* key;  // as in the settings file; the game area's members as "roi.x" etc.
    double min;
    double max;
};

// Every numeric setting's range, in the file's key order.
const std::vector<SettingRange>& setting_ranges();

// The settings record. Field order is the key order of the settings file.
struct AppConfig {
    Region roi;
    double match_threshold = 12.0;
    double swatch_threshold = 10.0;
    int scroll_step = 15;
    int scroll_pulse_ms = 50;
    int scroll_settle_ms = 400;
    int click_interval_ms = 60;
    int swatch_click_settle_ms = 120;
    int start_delay_s = 3;
    // A run learns the game's pace (shorter waits while presses are confirmed, longer at the
    // first misses); false keeps the waits above as they are. The looks before each press stay.
    bool adaptive_pace = true;
    // "auto": a run probes whether the game paints along a held drag and, where it does,
    // paints runs of same-colour cells in strokes; "never": clicks only.
    std::string strokes = "auto";
    // The pictures and designs last opened or saved, newest first, at most RECENT_FILES_MAX.
    std::vector<std::string> recent_files;

    // The main window as the user last left it: its frame's top-left corner, its size and
    // whether it was maximised; w and h stay 0 until it is first saved.
    struct WindowPlace {
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        bool maximized = false;
        friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
    };
    WindowPlace window;
    // The conversion options last used: fit "stretch", "crop" or "pad"; transparent parts as
    // white; dithering.
    struct Conversion {
        std::string fit = "stretch";
        bool transparent_white = false;
        bool dither = false;
        friend bool operator==(const Conversion&, const Conversion&) = default;
    };
    Conversion conversion;

    // Never fails: a missing or malformed file gives the defaults, and a value of the wrong
    // type keeps that one key's default. A number outside its setting's range is taken as the
    // nearest allowed value, and a "⚠" line saying so is added to `warnings` (when given).
    static AppConfig load(const std::filesystem::path& path = CONFIG_PATH,
                          std::vector<std::string>* warnings = nullptr);

    // Replaces the file with the whole record. Throws std::runtime_error, with a message
    // naming the file and the reason, when it cannot be written; the old file is then intact.
    void save(const std::filesystem::path& path = CONFIG_PATH) const;

    // Whether saving to `path` keeps what the user wrote: the file is missing, or is one that
    // `load` reads (a malformed file is left for the user to mend rather than replaced).
    static bool save_keeps_file(const std::filesystem::path& path = CONFIG_PATH);

    // The exact text `save` writes.
    std::string to_json_text() const;

    friend bool operator==(const AppConfig&, const AppConfig&) = default;
};
