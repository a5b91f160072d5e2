/*
 * Registers options both with Qt's parser and in _known, then checks a command line against the
 * two and throws CommandLineError with a Chinese message when it does not fit. Options have to be
 * added before parse, and is_set, value and positional read what parse left in _parser. parse
 * looks for forgotten values in the raw arguments, lets Qt do the real parsing, then refuses
 * repeats; fail_unparsed works out which argument to blame when Qt gives up.
 */
#include "command_line.h"

#include <QCommandLineOption>

namespace {

QString dashed(const QString& name) {
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

}  // namespace

ToolCommandLine::ToolCommandLine(QString program) : _program(std::move(program)) {
    // A single dash introduces one-letter options, so "-hx" is read as h and x, never as one
    // option "hx".
    _parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    _parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // Plain flags, so parsing merely records them; the tool itself decides what to print.
    add_flag({QStringLiteral("help"), QStringLiteral("h")});
    add_flag({QStringLiteral("version")});
}

void ToolCommandLine::add_flag(std::initializer_list<QString> names) {
    _parser.addOption(QCommandLineOption(QStringList(names)));
    // Must mirror the addOption above: parse dereferences find() for whatever option Qt
    // recognised.
    _known.push_back({QStringList(names), false});
}

void ToolCommandLine::add_value(std::initializer_list<QString> names) {
    // The non-empty value name is what tells Qt that the option takes a value.
    _parser.addOption(QCommandLineOption(QStringList(names), QString(), QStringLiteral("value")));
    _known.push_back({QStringList(names), true});
}

// Null for an unknown name. The pointer leads into _known, so a later add_flag or add_value may
// invalidate it.
const ToolCommandLine::Known* ToolCommandLine::find(const QString& name) const {
    for (const Known& k : _known) {
        if (k.names.contains(name)) {
            return &k;
        }
    }
    return nullptr;
}

void ToolCommandLine::parse(const QStringList& args) {
    // QCommandLineParser takes whatever follows as the value; a following option is rather a
    // forgotten value than a file named "--force".
    for (qsizetype i = 0; i < args.size() && args[i] != QStringLiteral("--"); ++i) {
        const QString& arg = args[i];
        if (!arg.startsWith(QStringLiteral("--")) || arg.contains('=')) {
            continue;
        }
        const Known* k = find(arg.mid(2));
        // "--pos --full-hd" stops here, while "--move-by -5,10" passes: a single dash may begin a
        // negative number.
        if (k && k->takes_value &&
            (i + 1 >= args.size() || args[i + 1].startsWith(QStringLiteral("--")))) {
            throw CommandLineError(utf8(arg) + " 缺少取值。");
        }
        if (k && k->takes_value) {
            ++i;
        }
    }

    // Qt skips the first element as the program name, so it has to be put in front.
    if (!_parser.parse(QStringList{_program} + args)) {
        fail_unparsed(args);
    }
    QStringList seen;
    for (const QString& name : _parser.optionNames()) {
        // Aliases are reduced to the main name, so "-h --help" counts as help given twice.
        const QString main = find(name)->names.front();
        if (seen.contains(main)) {
            throw CommandLineError(utf8(dashed(main)) + " 只能给出一次。");
        }
        seen.push_back(main);
    }
}

void ToolCommandLine::fail_unparsed(const QStringList& args) const {
    const QStringList unknown = _parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // The parser drops the dashes; show the option as it was typed.
        const QString& name = unknown.front();
        // A guess from the name's length, kept if no argument matches below. For "--x=1" it would
        // say "-x", and the loop corrects it to "--x".
        QString shown = dashed(name);
        for (const QString& arg : args) {
            if (arg == QStringLiteral("--") + name ||
                arg.startsWith(QStringLiteral("--") + name + '=')) {
                shown = QStringLiteral("--") + name;
                break;
            }
            // One letter out of a compacted group: an unknown x in "-hx" is shown as "-x".
            if (arg.startsWith('-') && !arg.startsWith(QStringLiteral("--")) &&
                arg.contains(name)) {
                shown = QStringLiteral("-") + name;
                break;
            }
        }
        throw CommandLineError("未知选项 " + utf8(shown) + "。");
    }
    for (const QString& arg : args) {
        if (arg == QStringLiteral("--")) {
            break;
        }
        const qsizetype eq = arg.indexOf('=');
        // A flag given a value: "--help=1" has eq at 6, so the name is the 4 characters after the
        // dashes. eq > 2 skips "--=1", which has no name.
        if (arg.startsWith(QStringLiteral("--")) && eq > 2) {
            const Known* k = find(arg.mid(2, eq - 2));
            if (k && !k->takes_value) {
                throw CommandLineError(utf8(arg.left(eq)) + " 不带取值。");
            }
        }
    }
    throw CommandLineError("命令行无法解析：" + utf8(_parser.errorText()));
}

bool ToolCommandLine::is_set(const QString& name) const {
    return _parser.isSet(name);
}

// nullopt means the option was absent; "--state=" gives an empty string instead.
std::optional<QString> ToolCommandLine::value(const QString& name) const {
    if (!_parser.isSet(name)) {
        return std::nullopt;
    }
    return _parser.value(name);
}

QStringList ToolCommandLine::positional() const {
    return _parser.positionalArguments();
}

std::string help_hint(const char* program) {
    return std::string("运行“") + program + " --help”查看用法。";
}

std::string version_line(const char* program) {
    return std::string(program) + " " + MORVANE_VERSION;
}

int report_bad_args(const char* program, const std::string& message, std::FILE* out) {
    std::fprintf(out, "%s\n%s\n", message.c_str(), help_hint(program).c_str());
    return BAD_ARGS_EXIT;
}

QStringList to_qstring_list(const std::vector<std::string>& args) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(args.size()));
    for (const std::string& a : args) {
        out.push_back(QString::fromStdString(a));
    }
    return out;
}
