/*
 * Turns the tool's arguments into an AutopilotOptions, and throws AutopilotArgsError with a
 * message for the user at the first fault it finds. ToolCommandLine splits the arguments; the
 * helpers then convert each value strictly and name the option in their messages. Values are
 * checked even when help or the version is asked for, but a missing picture or area is an error
 * only when neither is.
 */
#include "autopilot_options.h"

#include "command_line.h"

#include <charconv>
#include <cmath>

// Repeats facts fixed in code, such as the 20 pixel limit in parse_roi() and the statuses in
// AutopilotExit; a change there has to be made here too.
const char* const AUTOPILOT_USAGE =
    "用法：morvane-autopilot --picture 图片 --roi X,Y,宽,高 [--config 文件] [--no-skip-white]\n"
    "                        [--drag-area] [--detect] [--timeout 秒] [--verify 状态文件]\n"
    "                        [--screenshot 文件.png]\n"
    "\n"
    "不用手点，让 Morvane 的主窗口完整地跑一次填充：导入图片（代为回答选图对话框），\n"
    "像框选那样设定游戏区域并保存到设置文件，可选地做一次「③ 检测界面」，再按下\n"
    "「④ 开始填充」并等到结束。运行中照常可以按 Esc、点「停止」或把鼠标甩到屏幕角落来中断。\n"
    "主窗口的日志逐行打印到标准输出。\n"
    "\n"
    "选项：\n"
    "  --picture 图片       要画的图片（PNG、JPEG、BMP、WebP）\n"
    "  --roi X,Y,宽,高      游戏区域在屏幕上的位置和大小（像素），须包含画布和色板，\n"
    "                       宽和高都要大于 20\n"
    "  --config 文件        设置文件，默认为程序所在文件夹里的 config.json；游戏区域会写进去\n"
    "  --no-skip-white      纯白格也画（默认跳过，画布本来就是白的）\n"
    "  --drag-area          按「② 框选游戏区域」，用系统鼠标在框选层上拖出 --roi 的区域，\n"
    "                       而不是直接设定\n"
    "  --detect             开始前先做一次「③ 检测界面」，叠加图存到 debug/detect_overlay.png\n"
    "  --timeout 秒         最多等这么久，到时按「停止」并按失败退出；默认 600\n"
    "  --verify 状态文件    结束后读练习游戏（morvane-demo-game --state）的状态文件，\n"
    "                       核对画布上每个计划格的颜色，打印一行结果\n"
    "  --screenshot 文件.png\n"
    "                       结束后把整个屏幕（连同主窗口）存成 PNG\n"
    "  -h, --help           显示本说明\n"
    "  --version            显示版本号\n"
    "选项也可写成 --选项=值，每个选项只能给出一次。\n"
    "\n"
    "退出码：\n"
    "  0  每个计划格都画上了（有 --verify 时须在游戏画布上核对无误）\n"
    "  1  只画了一部分（被中断，包括鼠标被甩到角落，或色板里找不到某些颜色）\n"
    "  2  失败（找不到画布、超时等）\n"
    "  3  拒绝运行：参数有误、设置文件损坏、没有色板、图片无法导入或区域不可用\n";

namespace {

// Being noreturn, it lets the helpers below carry on after a check as if the value were good.
[[noreturn]] void fail(const std::string& message) {
    throw AutopilotArgsError(message);
}

std::filesystem::path file_value(const std::string& option, const std::string& text) {
    if (text.empty()) {
        fail(option + " 需要一个文件名。");
    }
    // Going through u8string makes the path read the bytes as UTF-8; a plain std::string would be
    // taken in the platform's narrow encoding, which on Windows may be a code page.
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

int parse_int(const std::string& option, const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so ptr must have reached the end:
    // “12a” is refused, as are a leading space or plus sign. A number too large for int comes back
    // in ec. Negative values pass, as a screen may lie left of or above the origin.
    if (text.empty() || ec != std::errc() || ptr != end) {
        fail(option + " 里的“" + text + "”不是整数。");
    }
    return value;
}

Region parse_roi(const std::string& option, const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // At the last part comma is npos and the count is huge, which substr cuts to the end of
        // the text. “1,2,3,” yields an empty fourth part, which parse_int() then refuses.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (parts.size() != 4) {
        fail(option + " 的值“" + text + "”无效：应写成 X,Y,宽,高 四个整数，例如 100,80,1280,800。");
    }
    const Region r{parse_int(option, parts[0]), parse_int(option, parts[1]),
                   parse_int(option, parts[2]), parse_int(option, parts[3])};
    // The same limit as a drag on the area overlay.
    if (r.w <= 20 || r.h <= 20) {
        fail(option + " 的区域 " + std::to_string(r.w) + "×" + std::to_string(r.h) +
             " 太小：宽和高都要大于 20 像素。");
    }
    return r;
}

double parse_seconds(const std::string& option, const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also accepts “inf” and “nan”. The isfinite test is needed for the latter, since
    // both range comparisons are false for it.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value) || value <= 0 ||
        value > 86400) {
        fail(option + " 的值“" + text + "”无效：应为大于 0、不超过 86400 的秒数。");
    }
    return value;
}

}  // namespace

AutopilotOptions parse_autopilot_args(const std::vector<std::string>& args) {
    ToolCommandLine cl(QStringLiteral("morvane-autopilot"));
    for (const char* name : {"picture", "roi", "config", "timeout", "verify", "screenshot"}) {
        cl.add_value({QString::fromLatin1(name)});
    }
    cl.add_flag({QStringLiteral("no-skip-white")});
    cl.add_flag({QStringLiteral("detect")});
    cl.add_flag({QStringLiteral("drag-area")});
    cl.parse(to_qstring_list(args));
    if (const QStringList extra = cl.positional(); !extra.isEmpty()) {
        fail("多余的参数“" + extra.front().toStdString() + "”。");
    }

    AutopilotOptions o;
    o.help = cl.help_requested();
    o.version = cl.version_requested();
    o.skip_white = !cl.is_set(QStringLiteral("no-skip-white"));
    o.detect = cl.is_set(QStringLiteral("detect"));
    o.drag_area = cl.is_set(QStringLiteral("drag-area"));
    // Hands the value to take, with the option spelt as the user typed it for use in messages, and
    // returns whether the option was given. Options left out keep the defaults of
    // AutopilotOptions.
    const auto given = [&](const char* name, auto&& take) {
        const std::optional<QString> v = cl.value(QString::fromLatin1(name));
        if (v) {
            take(std::string("--") + name, v->toStdString());
        }
        return v.has_value();
    };
    const bool have_picture = given("picture", [&](const std::string& opt, const std::string& v) {
        o.picture = file_value(opt, v);
    });
    const bool have_roi = given(
        "roi", [&](const std::string& opt, const std::string& v) { o.roi = parse_roi(opt, v); });
    given("config",
          [&](const std::string& opt, const std::string& v) { o.config = file_value(opt, v); });
    given("timeout", [&](const std::string& opt, const std::string& v) {
        o.timeout_s = parse_seconds(opt, v);
    });
    given("verify", [&](const std::string& opt, const std::string& v) {
        o.verify_state = file_value(opt, v);
    });
    given("screenshot",
          [&](const std::string& opt, const std::string& v) { o.screenshot = file_value(opt, v); });
    // Must come before the checks for required options, so that --help works alone.
    if (o.help || o.version) {
        return o;
    }
    if (!have_picture) {
        fail("缺少 --picture：请给出要画的图片。");
    }
    if (!have_roi) {
        fail("缺少 --roi：请给出游戏区域 X,Y,宽,高。");
    }
    return o;
}
