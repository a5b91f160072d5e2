// morvane-cli: the colour pipeline and the screen analysis from the command line.

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <exception>

#include "cli_shared.h"
#include "command_line.h"
#include "convert.h"
#include "detect.h"
#include "utils/process.h"

namespace {

int usage() {
    std::fputs(CLI_USAGE, stdout);
    return DONE;
}

// The program's name is at index 0 and the command at 1. Unusable arguments are answered here with
// the status for bad arguments; other exceptions pass on to main.
int run(const QStringList& argv) {
    if (argv.size() < 2) {
        return report_bad_args(CLI_PROGRAM, "缺少命令：convert 或 detect。");
    }
    const QString& command = argv[1];
    if (command == QStringLiteral("-h") || command == QStringLiteral("--help") ||
        command == QStringLiteral("help")) {
        return usage();
    }
    if (command == QStringLiteral("--version")) {
        std::puts(version_line(CLI_PROGRAM).c_str());
        return DONE;
    }
    // Both commands share one signature, so the name only selects a pointer. A new command needs a
    // branch here and an entry in the usage text.
    std::optional<int> (*const run_command)(const QStringList&) =
        command == QStringLiteral("convert")  ? convert_command
        : command == QStringLiteral("detect") ? detect_command
                                              : nullptr;
    if (run_command == nullptr) {
        return report_bad_args(CLI_PROGRAM, "未知命令“" + command.toStdString() + "”。");
    }
    try {
        // For "morvane-cli convert a.png" the command receives just "a.png". An empty status means
        // help was asked for after the command's name, which prints the same text as a bare
        // --help.
        const std::optional<int> status = run_command(argv.mid(2));
        return status ? *status : usage();
    } catch (const CommandLineError& e) {
        return report_bad_args(CLI_PROGRAM, e.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    use_utf8_console();
    // Qt's image plugins (JPEG, WebP, ...) load only once an application object exists.
    QCoreApplication app(argc, argv);
    // The last stop for exceptions: they become a message and status 1 instead of ending the
    // process abnormally.
    try {
        return run(QCoreApplication::arguments());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "内部错误：%s\n", e.what());
        return INTERNAL_ERROR;
    }
}
