// morvane-autopilot: one whole painting run of the real main window, without a hand on it.

#include <QApplication>
#include <QStringList>
#include <cstdio>
#include <string>
#include <vector>

#include "autopilot.h"
#include "autopilot_options.h"
#include "command_line.h"
#include "utils/process.h"

int main(int argc, char** argv) {
    use_utf8_console();
    // As the program itself: capture, input and widgets all in physical pixels.
    enable_per_monitor_dpi_awareness();
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Morvane"));

    std::vector<std::string> args;
    const QStringList qargs = QApplication::arguments();
    for (qsizetype i = 1; i < qargs.size(); ++i) {
        args.push_back(qargs[i].toStdString());
    }
    AutopilotOptions options;
    try {
        options = parse_autopilot_args(args);
    } catch (const AutopilotArgsError& e) {
        // A refusal has the autopilot's own status, as every other refused run.
        report_bad_args("morvane-autopilot", std::string("✗ 拒绝运行：") + e.what());
        return REFUSED;
    }
    if (options.help) {
        std::fputs(AUTOPILOT_USAGE, stdout);
        return ALL_PAINTED;
    }
    if (options.version) {
        std::puts(version_line("morvane-autopilot").c_str());
        return ALL_PAINTED;
    }
    Autopilot pilot(std::move(options));
    return pilot.run();
}
