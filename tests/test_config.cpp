/*
 * Exercises loading, clamping and saving of the settings through real files in a temporary folder.
 * Most tests write a JSON text, load it and compare the whole record with a default one in which
 * just the expected fields were changed, so a setting that moves by mistake also fails. Problems
 * fall into two groups: unreadable or wrongly typed input falls back to defaults without a
 * warning, while a number outside its range is clamped and reported. The save tests check exact
 * bytes, the round trip through load, and what remains on disk after a failed write.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "config.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

class ConfigFile : public ::testing::Test {
  protected:
    TempDir dir;
    // Built from dir, so it has to stay declared after it: members are initialised in declaration
    // order. The file itself does not exist until write or a save creates it.
    fs::path path = dir.path() / "config.json";

    void write(const std::string& bytes) { write_file(path, bytes); }
};

TEST_F(ConfigFile, MissingFileGivesDefaultsAndNoValidArea) {
    const AppConfig cfg = AppConfig::load(path);
    EXPECT_EQ(cfg, AppConfig{});
    EXPECT_FALSE(cfg.roi.is_valid());
    EXPECT_EQ(cfg.match_threshold, 12.0);
    EXPECT_EQ(cfg.swatch_threshold, 10.0);
    EXPECT_EQ(cfg.scroll_step, 15);
    EXPECT_EQ(cfg.scroll_pulse_ms, 50);
    EXPECT_EQ(cfg.scroll_settle_ms, 400);
    EXPECT_EQ(cfg.click_interval_ms, 60);
    EXPECT_EQ(cfg.swatch_click_settle_ms, 120);
    EXPECT_EQ(cfg.start_delay_s, 3);
    EXPECT_TRUE(cfg.adaptive_pace);
}

TEST_F(ConfigFile, MalformedFilesGiveDefaults) {
    // Several texts carry scroll_step 30 while the default is 15, so a parser that kept the
    // readable part of a broken file would be caught by the comparison with a default record.
    const std::string cases[] = {
        "",
        "not json at all",
        "[1, 2, 3]",
        "\"text\"",
        "{\"scroll_step\": 30",
        "\xEF\xBB\xBF{\"scroll_step\": 30}",  // a byte-order mark makes it malformed
        "{\"scroll_step\": 30} trailing",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        write(text);
        EXPECT_EQ(AppConfig::load(path), AppConfig{});
    }
}

TEST_F(ConfigFile, UnreadablePathGivesDefaults) {
    fs::create_directory(path);  // a folder where the file should be
    EXPECT_EQ(AppConfig::load(path), AppConfig{});
}

TEST_F(ConfigFile, PartialFileKeepsOtherDefaults) {
    write("{\"scroll_step\": 30}");
    AppConfig expected;
    expected.scroll_step = 30;
    EXPECT_EQ(AppConfig::load(path), expected);
}

TEST_F(ConfigFile, WrongTypeForOneKeyKeepsThatDefaultOnly) {
    // Each wrong type is a near miss: a quoted number, a boolean for a real, a fraction for an
    // integer, and null. Inside roi the bad x alone falls back to 0, and its three neighbours are
    // still taken.
    write(R"({"scroll_step": "30", "match_threshold": true, "start_delay_s": 2.5,
              "click_interval_ms": null, "scroll_pulse_ms": 20, "swatch_threshold": 7,
              "roi": {"x": "left", "y": 6, "w": 300, "h": 200}, "extra": 1})");
    std::vector<std::string> warnings;
    const AppConfig cfg = AppConfig::load(path, &warnings);
    AppConfig expected;
    expected.scroll_pulse_ms = 20;
    expected.swatch_threshold = 7.0;  // an integer is a fine real
    expected.roi = Region{0, 6, 300, 200};
    EXPECT_EQ(cfg, expected);
    // A wrong type is passed over silently, and so is the unknown key; the warnings list is for
    // values outside their range.
    EXPECT_TRUE(warnings.empty());
}

TEST_F(ConfigFile, ANumberOutOfItsRangeIsTakenAsTheNearestAllowedAndSaysSo) {
    struct Case {
        const char* text;
        // Reads the one setting under test as a double, so integer and real settings can share the
        // same table and the same comparison.
        std::function<double(const AppConfig&)> field;
        double used;
        const char* warning;  // empty: none
    };
    const auto scroll_step = [](const AppConfig& c) { return double(c.scroll_step); };
    const auto interval = [](const AppConfig& c) { return double(c.click_interval_ms); };
    // The limits themselves must pass without a warning, and one step beyond must clamp. The huge
    // integers are 2^64 - 1 and -2^63: they have to be compared with the range before being
    // narrowed to int, or they would wrap to some unrelated value. The warnings also have to print
    // the number as it stood in the file.
    const Case cases[] = {
        {R"({"scroll_step": 0})", scroll_step, 1,
         "⚠ 设置 scroll_step 的值 0 超出允许范围 1～100，已改用 1"},
        {R"({"scroll_step": 1})", scroll_step, 1, ""},
        {R"({"scroll_step": 100})", scroll_step, 100, ""},
        {R"({"scroll_step": 101})", scroll_step, 100,
         "⚠ 设置 scroll_step 的值 101 超出允许范围 1～100，已改用 100"},
        // Integers beyond what an int holds, either way.
        {R"({"click_interval_ms": 99999999999})", interval, 5000,
         "⚠ 设置 click_interval_ms 的值 99999999999 超出允许范围 0～5000，已改用 5000"},
        {R"({"click_interval_ms": 18446744073709551615})", interval, 5000,
         "的值 18446744073709551615 超出允许范围 0～5000，已改用 5000"},
        {R"({"click_interval_ms": -9223372036854775808})", interval, 0,
         "的值 -9223372036854775808 超出允许范围 0～5000，已改用 0"},
        {R"({"scroll_pulse_ms": -1})", [](const AppConfig& c) { return double(c.scroll_pulse_ms); },
         0, "⚠ 设置 scroll_pulse_ms 的值 -1 超出允许范围 0～1000，已改用 0"},
        {R"({"scroll_settle_ms": 10001})",
         [](const AppConfig& c) { return double(c.scroll_settle_ms); }, 10000,
         "scroll_settle_ms 的值 10001 超出允许范围 0～10000，已改用 10000"},
        {R"({"swatch_click_settle_ms": 5000})",
         [](const AppConfig& c) { return double(c.swatch_click_settle_ms); }, 5000, ""},
        {R"({"start_delay_s": 3600})", [](const AppConfig& c) { return double(c.start_delay_s); },
         60, "⚠ 设置 start_delay_s 的值 3600 超出允许范围 0～60，已改用 60"},
        {R"({"match_threshold": -0.5})", [](const AppConfig& c) { return c.match_threshold; }, 0.0,
         "⚠ 设置 match_threshold 的值 -0.5 超出允许范围 0.0～100.0，已改用 0.0"},
        {R"({"swatch_threshold": 1e300})", [](const AppConfig& c) { return c.swatch_threshold; },
         100.0, "⚠ 设置 swatch_threshold 的值 1e+300 超出允许范围 0.0～100.0，已改用 100.0"},
        {R"({"swatch_threshold": 100.0})", [](const AppConfig& c) { return c.swatch_threshold; },
         100.0, ""},
        {R"({"roi": {"x": -200000, "y": 5, "w": 800, "h": 600}})",
         [](const AppConfig& c) { return double(c.roi.x); }, -100000,
         "⚠ 设置 roi.x 的值 -200000 超出允许范围 -100000～100000，已改用 -100000"},
        {R"({"roi": {"x": 0, "y": 0, "w": -5, "h": 600}})",
         [](const AppConfig& c) { return double(c.roi.w); }, 0,
         "⚠ 设置 roi.w 的值 -5 超出允许范围 0～100000，已改用 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        std::vector<std::string> warnings;
        const AppConfig cfg = AppConfig::load(path, &warnings);
        EXPECT_EQ(c.field(cfg), c.used);
        if (std::string(c.warning).empty()) {
            // The streamed text is evaluated only when the expectation fails, that is when the
            // list has an entry, so front() is never called on an empty list.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            // A substring search, since some table rows give only the tail of the message, without
            // its opening words.
            EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
        }
        // Without a list for the warnings the values are the same.
        EXPECT_EQ(AppConfig::load(path), cfg);
    }
}

TEST_F(ConfigFile, EveryNumericSettingHasARangeHoldingItsDefault) {
    const AppConfig d;
    // A new numeric setting has to be added here as well as to setting_ranges(), or the size check
    // below fails.
    const std::map<std::string, double> defaults = {
        {"roi.x", d.roi.x},
        {"roi.y", d.roi.y},
        {"roi.w", d.roi.w},
        {"roi.h", d.roi.h},
        {"match_threshold", d.match_threshold},
        {"swatch_threshold", d.swatch_threshold},
        {"scroll_step", d.scroll_step},
        {"scroll_pulse_ms", d.scroll_pulse_ms},
        {"scroll_settle_ms", d.scroll_settle_ms},
        {"click_interval_ms", d.click_interval_ms},
        {"swatch_click_settle_ms", d.swatch_click_settle_ms},
        {"start_delay_s", d.start_delay_s},
    };
    // Equal sizes, together with the lookup of each range key below, show that no setting lacks a
    // range and that no range belongs to an unknown setting, as long as no key is listed twice.
    ASSERT_EQ(setting_ranges().size(), defaults.size());
    for (const SettingRange& r : setting_ranges()) {
        SCOPED_TRACE(r.key);
        ASSERT_EQ(defaults.count(r.key), 1u);
        EXPECT_LE(r.min, defaults.at(r.key));
        EXPECT_GE(r.max, defaults.at(r.key));
    }
    // A file of every setting at both ends of its range: taken as it is, without a warning.
    for (const bool top : {false, true}) {
        std::string roi, rest;
        for (const SettingRange& r : setting_ranges()) {
            const std::string key = r.key;
            // The cast writes real limits as whole numbers, 100.0 as 100, which load accepts for a
            // real setting. It would cut a fractional limit short, so this loop relies on whole
            // limits.
            const std::string v = std::to_string(static_cast<long long>(top ? r.max : r.min));
            if (key.starts_with("roi.")) {
                // Dropping the four characters of "roi." turns "roi.x" into "x". The first member
                // opens with a quote only, and later ones bring their own comma.
                roi += (roi.empty() ? "\"" : ", \"") + key.substr(4) + "\": " + v;
            } else {
                // Each entry starts with a comma because the roi object is always written before
                // it.
                rest += ", \"" + key + "\": " + v;
            }
        }
        write("{\"roi\": {" + roi + "}" + rest + "}");
        std::vector<std::string> warnings;
        AppConfig::load(path, &warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
}

TEST_F(ConfigFile, AdaptivePaceTakesOnlyABoolean) {
    struct Case {
        const char* text;
        bool expected;
    };
    // The default is true, so only a real false can change the record; 0 and "false" must not be
    // read as false.
    const Case cases[] = {
        {R"({"adaptive_pace": false})", false},  {R"({"adaptive_pace": true})", true},
        {R"({"adaptive_pace": 0})", true},  // not a boolean: the default
        {R"({"adaptive_pace": "false"})", true}, {R"({"adaptive_pace": null})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        AppConfig expected;
        expected.adaptive_pace = c.expected;
        EXPECT_EQ(AppConfig::load(path), expected);
    }
    // Saves the value that differs from the default, since a save that left the key out would
    // still load as true and go unnoticed.
    AppConfig fixed;
    fixed.adaptive_pace = false;
    fixed.save(path);
    EXPECT_NE(read_file(path).find("\"adaptive_pace\": false,\r\n"), std::string::npos);
    EXPECT_EQ(AppConfig::load(path), fixed);
}

TEST_F(ConfigFile, StrokesTakesAutoOrNever) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The match is exact and case-sensitive: "Never" is not "never" and falls back to "auto", as
    // does a value that is not a string.
    const Case cases[] = {
        {R"({"strokes": "never"})", "never"}, {R"({"strokes": "auto"})", "auto"},
        {R"({"strokes": "always"})", "auto"},  // not a choice: the default
        {R"({"strokes": false})", "auto"},    {R"({"strokes": "Never"})", "auto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        EXPECT_EQ(AppConfig::load(path).strokes, c.expected);
    }
    AppConfig clicks;
    clicks.strokes = "never";
    clicks.save(path);
    EXPECT_EQ(AppConfig::load(path), clicks);
}

TEST_F(ConfigFile, AreaRules) {
    struct Case {
        const char* roi;
        Region expected;
        bool valid;
    };
    // A side of 10 is too small and 11 by 11 is enough, so both sides must exceed 10. Negative
    // positions are allowed, missing members count as 0, and a roi that is not an object leaves
    // the default area.
    const Case cases[] = {
        {R"({"x": 5, "y": 6, "w": 10, "h": 200})", {5, 6, 10, 200}, false},
        {R"({"x": 5, "y": 6, "w": 11, "h": 11})", {5, 6, 11, 11}, true},
        {R"({"x": -1920, "y": -10, "w": 800, "h": 600})", {-1920, -10, 800, 600}, true},
        {R"({"w": 300, "h": 200})", {0, 0, 300, 200}, true},
        {R"({})", {}, false},
        {R"(null)", {}, false},
        {R"([1, 2, 3, 4])", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roi);
        // scroll_step follows the area in the text, so reading 21 shows that a bad roi does not
        // stop the rest from being loaded.
        write(std::string("{\"roi\": ") + c.roi + ", \"scroll_step\": 21}");
        const AppConfig cfg = AppConfig::load(path);
        EXPECT_EQ(cfg.roi, c.expected);
        EXPECT_EQ(cfg.roi.is_valid(), c.valid);
        EXPECT_EQ(cfg.scroll_step, 21);
    }
}

TEST_F(ConfigFile, SaveWritesTheExactFormat) {
    AppConfig cfg;
    cfg.roi = Region{100, -50, 800, 600};
    cfg.swatch_threshold = 0.1;
    cfg.scroll_step = 18;
    cfg.save(path);
    // Fixes the key order, the two-space indent, the CRLF line ends and the lack of a line break
    // after the last brace. A new setting changes this text. The 0.1 has no exact binary form and
    // must still be written as 0.1.
    const std::string expected =
        "{\r\n"
        "  \"roi\": {\r\n"
        "    \"x\": 100,\r\n"
        "    \"y\": -50,\r\n"
        "    \"w\": 800,\r\n"
        "    \"h\": 600\r\n"
        "  },\r\n"
        "  \"match_threshold\": 12.0,\r\n"
        "  \"swatch_threshold\": 0.1,\r\n"
        "  \"scroll_step\": 18,\r\n"
        "  \"scroll_pulse_ms\": 50,\r\n"
        "  \"scroll_settle_ms\": 400,\r\n"
        "  \"click_interval_ms\": 60,\r\n"
        "  \"swatch_click_settle_ms\": 120,\r\n"
        "  \"start_delay_s\": 3,\r\n"
        "  \"adaptive_pace\": true,\r\n"
        "  \"strokes\": \"auto\",\r\n"
        "  \"window\": {\r\n"
        "    \"x\": 0,\r\n"
        "    \"y\": 0,\r\n"
        "    \"w\": 0,\r\n"
        "    \"h\": 0,\r\n"
        "    \"maximized\": false\r\n"
        "  },\r\n"
        "  \"conversion\": {\r\n"
        "    \"fit\": \"stretch\",\r\n"
        "    \"transparent_white\": false,\r\n"
        "    \"dither\": false\r\n"
        "  }\r\n"
        "}";
    EXPECT_EQ(read_file(path), expected);
}

// The window's place and the conversion options come back as saved; a member of the wrong
// type or an unknown fit keeps its default, the others are still taken.
TEST_F(ConfigFile, WindowPlaceAndConversionRoundTrip) {
    AppConfig cfg;
    cfg.window = {-1500, 40, 900, 620, true};
    cfg.conversion = {"pad", true, true};
    cfg.save(path);
    EXPECT_EQ(AppConfig::load(path), cfg);

    // Five members have the wrong type: the quoted x, the fractional w, the numeric maximized, the
    // unknown fit and the textual dither. The members beside them must still be read.
    write(R"({"window": {"x": "12", "y": 30, "w": 800.5, "h": 500, "maximized": 1},
              "conversion": {"fit": "zoom", "transparent_white": true, "dither": "yes"}})");
    const AppConfig odd = AppConfig::load(path);
    // The extra parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments.
    EXPECT_EQ(odd.window, (AppConfig::WindowPlace{0, 30, 0, 500, false}));
    EXPECT_EQ(odd.conversion, (AppConfig::Conversion{"stretch", true, false}));
    write(R"({"window": [1, 2], "conversion": null})");
    EXPECT_EQ(AppConfig::load(path), AppConfig{});
}

// The window saves at its close only over a file that load reads, or none.
TEST_F(ConfigFile, SavingKeepsOnlyAFileLoadReads) {
    EXPECT_TRUE(AppConfig::save_keeps_file(path));  // none yet
    write(R"({"scroll_step": 30})");
    EXPECT_TRUE(AppConfig::save_keeps_file(path));
    // These are the kinds of text that load answers with plain defaults, so saving over them would
    // replace whatever the user had written with those defaults.
    for (const char* bad : {"{\"scroll_step\": 30,", "[1]", "\xEF\xBB\xBF{}"}) {
        write(bad);
        EXPECT_FALSE(AppConfig::save_keeps_file(path)) << bad;
    }
}

TEST_F(ConfigFile, RealsRoundTripInShortestForm) {
    struct Case {
        double value;
        const char* text;
    };
    // Shortest means the fewest digits that read back as the same double: a third needs 16 of them
    // and 0.30000000000000004 needs 17. A whole number keeps its ".0".
    const Case cases[] = {{10.0, "10.0"},
                          {12.5, "12.5"},
                          {1.0 / 3.0, "0.3333333333333333"},
                          {0.30000000000000004, "0.30000000000000004"},
                          {99.99, "99.99"}};
    for (const auto& c : cases) {
        AppConfig cfg;
        cfg.match_threshold = c.value;
        cfg.save(path);
        const std::string text = read_file(path);
        EXPECT_NE(text.find(std::string("\"match_threshold\": ") + c.text + ",\r\n"),
                  std::string::npos)
            << text;
        EXPECT_EQ(AppConfig::load(path).match_threshold, c.value);
    }
}

TEST_F(ConfigFile, SaveThenLoadRestoresTheRecordAndDropsUnknownKeys) {
    write(R"({"roi": {"x": 1, "y": 2, "w": 30, "h": 40}, "mine": "kept?"})");
    AppConfig cfg = AppConfig::load(path);
    cfg.roi = Region{7, 8, 900, 700};
    cfg.start_delay_s = 0;
    cfg.save(path);
    EXPECT_EQ(AppConfig::load(path), cfg);
    EXPECT_EQ(read_file(path).find("mine"), std::string::npos);
    // The save writes a sibling with this suffix first and renames it into place, so nothing may
    // be left of it after success.
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
}

TEST_F(ConfigFile, FailedSaveReportsAndKeepsTheOldFile) {
    write("{\"scroll_step\": 30}");
    AppConfig cfg;
    const fs::path blocked = dir.path() / "no-such-dir" / "config.json";
    // Only a runtime_error is caught; another exception type escapes and fails the test. The
    // message must name the folder as well as the failure, so the user can see which path was
    // meant.
    try {
        cfg.save(blocked);
        FAIL() << "saving into a missing folder must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("无法写入设置文件"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("no-such-dir"), std::string::npos);
    }
    // A folder in the file's place: the write goes to a sibling, and the rename fails.
    const fs::path taken = dir.path() / "taken.json";
    // A folder with something inside cannot be replaced by renaming a file over it, which lets the
    // write succeed and the last step fail. The save then has to remove its temporary file and
    // leave the folder as it was.
    fs::create_directories(taken / "inside");
    EXPECT_THROW(cfg.save(taken), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(taken / "inside"));
    EXPECT_FALSE(fs::exists(taken.string() + ".tmp"));
    EXPECT_EQ(read_file(path), "{\"scroll_step\": 30}");
}

// Needs the program to be built under the name test_config, without a suffix, and the palette file
// to lie in the same folder as it.
TEST(Paths, LiveBesideTheExecutable) {
    EXPECT_TRUE(DATA_DIR.is_absolute());
    EXPECT_TRUE(fs::exists(DATA_DIR / "test_config"));
    EXPECT_EQ(CONFIG_PATH, DATA_DIR / "config.json");
    EXPECT_EQ(DEBUG_DIR, DATA_DIR / "debug");
    EXPECT_EQ(PALETTE_PATH, DATA_DIR / "known_palette.json");
    EXPECT_TRUE(fs::exists(PALETTE_PATH));
    EXPECT_TRUE(resource_path("x.json").is_absolute());
}

}  // namespace
