/*
 * Loads the settings record from JSON, checks it value by value, and writes it back by way of a
 * temporary file. load parses the text and lets the helpers overwrite a default only where the
 * stored value is acceptable, so a bad key costs just itself. Going the other way, save builds the
 * whole text first and then swaps it in with a rename. The path constants are set during static
 * initialisation, DATA_DIR first because the others are built from it. save itself does not look
 * at the old file, so a caller that wants to spare a malformed one must ask save_keeps_file
 * beforehand.
 */
#include "config.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <tuple>

#include "utils/process.h"

namespace {

using nlohmann::ordered_json;

// Falls back to the working directory when the executable's folder is not known. The error_code
// form gives an empty path on failure; a throw here would end the program, as this runs during
// static initialisation.
std::filesystem::path find_data_dir() {
    auto dir = executable_dir();
    if (dir.empty()) {
        std::error_code ec;
        dir = std::filesystem::current_path(ec);
    }
    return dir;
}

// Settings are taken as stored, except that a value of the wrong type is not taken at all (one
// mistyped key must not throw away the rest of the file), and a number out of its range is
// taken as the nearest allowed value, with a line saying so.
class Reader {
  public:
    // The list is borrowed, not owned, and must outlive the reader. Null means values are still
    // clamped but nothing is reported.
    explicit Reader(std::vector<std::string>* warnings) : warnings_(warnings) {}

    // Whole numbers are accepted too, so a stored 12 reads as 12.0. With a range of 0 to 100, a
    // stored 150 becomes 100.0 and is reported; a missing key or a non-number leaves the field as
    // it was.
    void take_real(const ordered_json& obj, const char* key, double& field) {
        auto it = obj.find(key);
        if (it == obj.end() || !it->is_number()) {
            return;
        }
        const SettingRange& r = range(key);
        const double v = it->get<double>();
        field = std::clamp(v, r.min, r.max);
        if (field != v) {
            warn(r, false, it->dump(), ordered_json(field).dump());
        }
    }

    // Integers only, of any size; those out of range are taken as the nearest end.
    void take_int(const ordered_json& obj, const char* key, int& field,
                  const char* shown_key = nullptr) {
        auto it = obj.find(key);
        if (it == obj.end() || !(it->is_number_integer() || it->is_number_unsigned())) {
            return;
        }
        // Members of a nested object are looked up by their short key ("x") but ranged and
        // reported under the full one ("roi.x").
        const SettingRange& r = range(shown_key != nullptr ? shown_key : key);
        const auto lo = static_cast<std::int64_t>(r.min);
        const auto hi = static_cast<std::int64_t>(r.max);
        std::int64_t v = 0;
        if (it->is_number_unsigned()) {
            const auto u = it->get<std::uint64_t>();
            // A number above the range may not fit a signed 64-bit integer, so it is replaced by
            // hi + 1, which the clamp below brings to hi while still differing from it. For
            // scroll_step, 18446744073709551615 becomes 101, then 100, and the warning quotes the
            // number as stored. The cast of hi needs a range whose upper end is not negative.
            v = u > static_cast<std::uint64_t>(hi) ? hi + 1 : static_cast<std::int64_t>(u);
        } else {
            v = it->get<std::int64_t>();
        }
        const std::int64_t used = std::clamp(v, lo, hi);
        // The narrowing holds only while both ends of the setting's range fit an int.
        field = static_cast<int>(used);
        if (used != v) {
            warn(r, true, it->dump(), std::to_string(used));
        }
    }

  private:
    // A setting read through this class must have a row in setting_ranges(). The throw marks a
    // programming mistake, and it shows only once a file holds that key with a number of the
    // accepted kind.
    static const SettingRange& range(const char* key) {
        for (const SettingRange& r : setting_ranges()) {
            if (std::string_view(r.key) == key) {
                return r;
            }
        }
        throw std::logic_error(std::string("no range for setting ") + key);
    }

    // Keeps integer bounds free of a decimal point: 100 is shown as "100" for an integer setting
    // and as "100.0" for a real one.
    static std::string bound(double v, bool integer) {
        return integer ? std::to_string(static_cast<std::int64_t>(v)) : ordered_json(v).dump();
    }

    void warn(const SettingRange& r, bool integer, const std::string& value,
              const std::string& used) {
        if (warnings_ != nullptr) {
            warnings_->push_back("⚠ 设置 " + std::string(r.key) + " 的值 " + value +
                                 " 超出允许范围 " + bound(r.min, integer) + "～" +
                                 bound(r.max, integer) + "，已改用 " + used);
        }
    }

    std::vector<std::string>* warnings_;
};

// Only JSON true and false count; 0, 1 or "true" leave the field unchanged.
void take_bool(const ordered_json& obj, const char* key, bool& field) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_boolean()) {
        field = it->get<bool>();
    }
}

// The recent files as stored, newest first: texts only, each once, at most RECENT_FILES_MAX.
void take_recent_files(const ordered_json& obj, std::vector<std::string>& field) {
    auto it = obj.find("recent_files");
    if (it == obj.end() || !it->is_array()) {
        return;
    }
    // Cleared only once an array is known to be there, so a value of another type leaves the list
    // as it was.
    field.clear();
    for (const ordered_json& entry : *it) {
        // The limit counts accepted entries, so duplicates, empty texts and non-texts use up no
        // place. The first of two equal entries stays, which keeps the newest position.
        if (field.size() >= static_cast<std::size_t>(RECENT_FILES_MAX)) {
            break;
        }
        if (entry.is_string() && !entry.get_ref<const std::string&>().empty() &&
            std::find(field.begin(), field.end(), entry.get<std::string>()) == field.end()) {
            field.push_back(entry.get<std::string>());
        }
    }
}

// For values with no row in setting_ranges(): nothing is clamped to a setting's range and no
// warning is given. Reals such as 10.0 are not taken.
void take_plain_int(const ordered_json& obj, const char* key, int& field) {
    auto it = obj.find(key);
    if (it != obj.end() && it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
            field = static_cast<int>(v);
        }
    }
}

// The window's place and the conversion options, each member taken when it has the right type.
void take_window_and_conversion(const ordered_json& doc, AppConfig& cfg) {
    if (auto w = doc.find("window"); w != doc.end() && w->is_object()) {
        take_plain_int(*w, "x", cfg.window.x);
        take_plain_int(*w, "y", cfg.window.y);
        take_plain_int(*w, "w", cfg.window.w);
        take_plain_int(*w, "h", cfg.window.h);
        take_bool(*w, "maximized", cfg.window.maximized);
    }
    if (auto c = doc.find("conversion"); c != doc.end() && c->is_object()) {
        // An unknown fit keeps the default, so later code sees one of these three words after a
        // load.
        if (auto fit = c->find("fit"); fit != c->end() && fit->is_string() &&
                                       (*fit == "stretch" || *fit == "crop" || *fit == "pad")) {
            cfg.conversion.fit = fit->get<std::string>();
        }
        take_bool(*c, "transparent_white", cfg.conversion.transparent_white);
        take_bool(*c, "dither", cfg.conversion.dither);
    }
}

}  // namespace

// These four are initialised from top to bottom, and resource_path reads DATA_DIR, so DATA_DIR
// must stay first. Static initialisers in other source files cannot count on any of them being set
// yet.
const std::filesystem::path DATA_DIR = find_data_dir();
const std::filesystem::path CONFIG_PATH = DATA_DIR / "config.json";
const std::filesystem::path DEBUG_DIR = DATA_DIR / "debug";
const std::filesystem::path PALETTE_PATH = resource_path("known_palette.json");

// The name is taken as UTF-8 through a char8_t string; a plain char string would be read in the
// system code page on Windows. A relative DATA_DIR is resolved against the working directory.
std::filesystem::path resource_path(const std::string& name) {
    // The build puts the resources beside the executables.
    return std::filesystem::absolute(
        DATA_DIR / std::filesystem::path(std::u8string(name.begin(), name.end())));
}

// An empty file gives an empty string, which is different from no value. Binary mode keeps the
// bytes as they are on disk, including CR LF.
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    try {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return std::nullopt;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return std::nullopt;
        }
        // Running out of memory while reading is also turned into "absent" by the handler below,
        // so callers have one failure case to deal with.
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Built on first use, so it does not depend on the order of static initialisation. Reader finds
// rows by exact key, and the integer settings cast these bounds to whole numbers.
const std::vector<SettingRange>& setting_ranges() {
    static const std::vector<SettingRange> ranges = {
        {"roi.x", -100000, 100000},
        {"roi.y", -100000, 100000},
        {"roi.w", 0, 100000},
        {"roi.h", 0, 100000},
        {"match_threshold", 0.0, 100.0},
        {"swatch_threshold", 0.0, 100.0},
        {"scroll_step", 1, 100},
        {"scroll_pulse_ms", 0, 1000},
        {"scroll_settle_ms", 0, 10000},
        {"click_interval_ms", 0, 5000},
        {"swatch_click_settle_ms", 0, 5000},
        {"start_delay_s", 0, 60},
    };
    return ranges;
}

// Every early return hands back the untouched defaults, without a warning; warnings are for
// clamped numbers only.
AppConfig AppConfig::load(const std::filesystem::path& path, std::vector<std::string>* warnings) {
    AppConfig cfg;
    const auto text = read_whole_file(path);
    if (!text) {
        return cfg;
    }
    // The JSON reader would skip a byte-order mark; the settings file must not have one.
    if (text->starts_with("\xEF\xBB\xBF")) {
        return cfg;
    }
    // With exceptions off, a syntax error gives a discarded value instead of a throw. Comments are
    // not accepted, so a single one makes the whole file count as malformed.
    ordered_json doc = ordered_json::parse(*text, nullptr, /*allow_exceptions=*/false,
                                           /*ignore_comments=*/false);
    if (doc.is_discarded() || !doc.is_object()) {
        return cfg;
    }

    Reader in(warnings);
    auto roi = doc.find("roi");
    if (roi != doc.end() && roi->is_object() && !roi->empty()) {
        // Starts from a fresh Region, so a member that is missing or mistyped keeps that Region's
        // own default. An empty object does not get here.
        Region r;
        const std::tuple<const char*, const char*, int*> members[] = {
            {"x", "roi.x", &r.x}, {"y", "roi.y", &r.y}, {"w", "roi.w", &r.w}, {"h", "roi.h", &r.h}};
        for (auto [key, shown, field] : members) {
            in.take_int(*roi, key, *field, shown);
        }
        cfg.roi = r;
    }
    in.take_real(doc, "match_threshold", cfg.match_threshold);
    in.take_real(doc, "swatch_threshold", cfg.swatch_threshold);
    in.take_int(doc, "scroll_step", cfg.scroll_step);
    in.take_int(doc, "scroll_pulse_ms", cfg.scroll_pulse_ms);
    in.take_int(doc, "scroll_settle_ms", cfg.scroll_settle_ms);
    in.take_int(doc, "click_interval_ms", cfg.click_interval_ms);
    in.take_int(doc, "swatch_click_settle_ms", cfg.swatch_click_settle_ms);
    in.take_int(doc, "start_delay_s", cfg.start_delay_s);
    take_bool(doc, "adaptive_pace", cfg.adaptive_pace);
    // Any text other than these two keeps the default "auto".
    if (auto it = doc.find("strokes");
        it != doc.end() && it->is_string() && (*it == "auto" || *it == "never")) {
        cfg.strokes = it->get<std::string>();
    }
    take_recent_files(doc, cfg.recent_files);
    take_window_and_conversion(doc, cfg);
    return cfg;
}

// Accepts and refuses the same files as load, so the two sets of checks must change together.
bool AppConfig::save_keeps_file(const std::filesystem::path& path) {
    std::error_code ec;
    // Only a definite "not there" counts as missing. If the lookup itself fails, the read below
    // decides, and an unreadable file gives false.
    if (!std::filesystem::exists(path, ec) && !ec) {
        return true;
    }
    const auto text = read_whole_file(path);
    if (!text || text->starts_with("\xEF\xBB\xBF")) {
        return false;
    }
    const ordered_json doc = ordered_json::parse(*text, nullptr, /*allow_exceptions=*/false,
                                                 /*ignore_comments=*/false);
    return !doc.is_discarded() && doc.is_object();
}

// ordered_json keeps insertion order, so the order of these assignments is the key order in the
// file. The document is built from the record alone: keys that load does not know are lost at the
// next save.
std::string AppConfig::to_json_text() const {
    ordered_json doc;
    doc["roi"] = ordered_json{{"x", roi.x}, {"y", roi.y}, {"w", roi.w}, {"h", roi.h}};
    doc["match_threshold"] = match_threshold;
    doc["swatch_threshold"] = swatch_threshold;
    doc["scroll_step"] = scroll_step;
    doc["scroll_pulse_ms"] = scroll_pulse_ms;
    doc["scroll_settle_ms"] = scroll_settle_ms;
    doc["click_interval_ms"] = click_interval_ms;
    doc["swatch_click_settle_ms"] = swatch_click_settle_ms;
    doc["start_delay_s"] = start_delay_s;
    doc["adaptive_pace"] = adaptive_pace;
    doc["strokes"] = strokes;
    if (!recent_files.empty()) {  // none: no key
        doc["recent_files"] = recent_files;
    }
    doc["window"] = ordered_json{{"x", window.x},
                                 {"y", window.y},
                                 {"w", window.w},
                                 {"h", window.h},
                                 {"maximized", window.maximized}};
    doc["conversion"] = ordered_json{{"fit", conversion.fit},
                                     {"transparent_white", conversion.transparent_white},
                                     {"dither", conversion.dither}};

    return json_file_text(doc);
}

std::string json_file_text(const ordered_json& doc) {
    // nlohmann writes reals in shortest round-trip form with ".0" on whole values and leaves
    // UTF-8 unescaped; only its LF line breaks need turning into CR LF. Raw line breaks can
    // only be structural, since strings carry theirs escaped.
    const std::string lf = doc.dump(2, ' ', /*ensure_ascii=*/false);
    std::string out;
    out.reserve(lf.size() + 32);
    for (char c : lf) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// u8string gives UTF-8 on every platform, whereas string() would use the system code page on
// Windows. The bytes are copied over unchanged.
std::string path_to_utf8(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

// Comparing with std::errc matches by meaning, so both the errno codes from the stream steps and
// the system codes from the rename land in the same branches.
std::string describe_io_error(const std::error_code& ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
        return "没有写入权限";
    }
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        return "所在文件夹不存在";
    }
    if (ec == std::errc::read_only_file_system) {
        return "磁盘为只读";
    }
    if (ec == std::errc::no_space_on_device) {
        return "磁盘空间不足";
    }
    if (ec == std::errc::is_a_directory) {
        return "同名文件夹已存在";
    }
    return "系统错误（" + ec.message() + "）";
}

std::error_code replace_file(const std::filesystem::path& path, const std::string& text) {
    auto tmp = path;
    // Appended to the full name, as in config.json.tmp, so the file sits in the same folder and
    // the rename need not cross volumes.
    tmp += ".tmp";
    {
        // Streams do not promise to set errno. Clearing it keeps an older error from being
        // reported, and EIO stands in when it is still zero.
        errno = 0;
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            return std::error_code(errno ? errno : EIO, std::generic_category());
        }
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Pushes the buffered bytes out now, so that a full disk shows up in the check below and
        // not after the old file has been replaced.
        out.flush();
        if (!out) {
            // Saved before close and remove, which may change errno. The stream is closed first
            // because Windows does not normally delete an open file.
            const int err = errno ? errno : EIO;
            out.close();
            std::error_code ignored;
            std::filesystem::remove(tmp, ignored);
            return std::error_code(err, std::generic_category());
        }
    }
    std::error_code ec;
    // Runs after the block above has closed the stream, since an open file may block the rename on
    // Windows. If it fails, the temporary file is removed and the rename's own error is returned.
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
    }
    return ec;
}

// The text is complete before replace_file opens anything, so a failure while building it leaves
// the disk untouched.
void AppConfig::save(const std::filesystem::path& path) const {
    if (const std::error_code ec = replace_file(path, to_json_text())) {
        throw std::runtime_error("无法写入设置文件 " + path_to_utf8(path) + "：" +
                                 describe_io_error(ec));
    }
}
