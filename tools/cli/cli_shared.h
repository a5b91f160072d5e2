#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

#include "command_line.h"
#include "core/colour/palette_data.h"

class QImage;

// What the commands of morvane-cli share: exit statuses, the usage text, the options both
// commands take and the way results are written.

// Exit statuses, as listed in the usage text.
enum CliExit {
    DONE = 0,
    INTERNAL_ERROR = 1,
    BAD_ARGS = BAD_ARGS_EXIT,
    UNREADABLE = 3,
    WRITE_FAILED = 4,
};

inline constexpr const char* CLI_PROGRAM = "morvane-cli";
extern const char* const CLI_USAGE;

// What both commands take: one input file, a palette, a threshold and a JSON output.
struct CommonArgs {
    std::filesystem::path input;
    std::optional<std::filesystem::path> palette;
    std::optional<double> threshold;
    std::optional<std::filesystem::path> json;
    bool json_to_stdout = false;
    bool help = false;
};

// Parses a command's arguments (after the command's name) with the options both commands take
// plus `own_options`, each taking a value. The one input file is named `noun` in messages.
// Throws CommandLineError.
CommonArgs parse_common(ToolCommandLine& cl, const QStringList& args,
                        std::initializer_list<QString> own_options, const std::string& noun);
// A non-empty option value; throws CommandLineError naming the option when it is empty.
std::optional<QString> option_value(const ToolCommandLine& cl, const QString& name);
// A PNG output: a file, not standard output.
std::filesystem::path png_output(const QString& value, const std::string& what);

// The palette given or the default one; absent, after saying why, when it cannot be used.
std::optional<KnownPalette> load_palette(const std::optional<std::filesystem::path>& given);
// Empty on success, otherwise the Chinese reason.
std::optional<std::string> write_file(const std::filesystem::path& path, const char* data,
                                      std::size_t size);
// Writes `image` as a PNG file; false, after saying why, when it could not. `what` names the
// picture in the message ("预览图").
bool write_png(const QImage& image, const std::filesystem::path& path, const char* what);
// Writes `text` where --json asked; false, after saying why, when it could not.
bool write_json(const CommonArgs& args, const std::string& text);
// Shortest text that reads back as the same double.
std::string format_number(double v);
