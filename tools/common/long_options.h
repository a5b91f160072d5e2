#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Options without a value, each with what it does.
using OptionFlags = std::map<std::string, std::function<void()>>;
// Options taking one value, as "--name value" or "--name=value"; the setter gets both.
using OptionSetters =
    std::map<std::string, std::function<void(const std::string& option, const std::string& value)>>;

// Walks the arguments of the practice tools. `fail` reports a bad argument and does not
// return (it throws the tool's own error).
inline void parse_long_options(const std::vector<std::string>& args, const OptionFlags& flags,
                               const OptionSetters& with_value,
                               [[noreturn]] void (*fail)(const std::string& message)) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (const auto f = flags.find(arg); f != flags.end()) {
            f->second();
            continue;
        }
        std::string name = arg;
        std::optional<std::string> value;
        if (const std::size_t eq = arg.find('=');
            arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        const auto it = with_value.find(name);
        if (it == with_value.end()) {
            fail(arg.rfind("-", 0) == 0 ? "未知选项 " + arg + "。" : "多余的参数“" + arg + "”。");
        }
        if (!value) {
            // The next option is not a value, even one a file could be named.
            if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0) {
                fail(name + " 缺少取值。");
            }
            value = args[++i];
        }
        it->second(name, *value);
    }
}
