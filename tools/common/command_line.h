#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The command line every Morvane tool shares: long options as "--name value" or "--name=value",
// each given at most once, "--" ending the options, -h/--help and --version. A bad argument is
// refused with a Chinese message that names it; the tool prints the message with a hint to
// --help and exits with BAD_ARGS_EXIT (the autopilot keeps its own refusal status).

// A command line that cannot be used; what() says why, in Chinese, for the user.
class CommandLineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr int BAD_ARGS_EXIT = 2;

class ToolCommandLine {
  public:
    explicit ToolCommandLine(QString program);

    // An option without a value; `names` are given without dashes, the first the main one.
    void add_flag(std::initializer_list<QString> names);
    // An option taking one value.
    void add_value(std::initializer_list<QString> names);

    // `args` without the program name. Throws CommandLineError.
    void parse(const QStringList& args);

    bool is_set(const QString& name) const;
    std::optional<QString> value(const QString& name) const;
    QStringList positional() const;
    bool help_requested() const { return is_set(QStringLiteral("help")); }
    bool version_requested() const { return is_set(QStringLiteral("version")); }

  private:
    struct Known {
        QStringList names;
        bool takes_value;
    };
    const Known* find(const QString& name) const;
    [[noreturn]] void fail_unparsed(const QStringList& args) const;

    QString _program;
    QCommandLineParser _parser;
    std::vector<Known> _known;
};

// "运行“morvane-cli --help”查看用法。"
std::string help_hint(const char* program);
// "morvane-cli 0.1.0"
std::string version_line(const char* program);
// The message, then the hint, on `out`; returns BAD_ARGS_EXIT.
int report_bad_args(const char* program, const std::string& message, std::FILE* out = stderr);

// Arguments as the tests and the parsers of single tools take them, UTF-8 encoded.
QStringList to_qstring_list(const std::vector<std::string>& args);
