// morvane-demo-game: a stand-in for the game's doodle screen, to paint into with Morvane.

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_line.h"
#include "config.h"
#include "core/colour/palette_data.h"
#include "demo_game_options.h"
#include "demo_game_window.h"
#include "game_model.h"
#include "game_personality.h"
#include "game_state_file.h"
#include "utils/process.h"

namespace {

enum ExitCode { DONE = 0, BAD_ARGS = BAD_ARGS_EXIT, NO_PALETTE = 3, WRITE_FAILED = 4 };

const char* const PROGRAM = "morvane-demo-game";

// Room for a window manager's frame.
constexpr int FRAME_ALLOWANCE = 16;
// Room for a title bar and the frame's gap to the screen's top.
constexpr int TITLE_BAR_ALLOWANCE = 56;

std::atomic<bool> quit_requested{false};

void request_quit(int) {
    quit_requested = true;
}

}  // namespace

int main(int argc, char** argv) {
    use_utf8_console();
    // The game's pixels are the screen's pixels, as Morvane expects of every window it reads.
    enable_per_monitor_dpi_awareness();
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");

    // The command line first, with no display: --help, --version and a bad option need none.
    // QCoreApplication decodes the arguments as every platform has them.
    std::vector<std::string> args;
    {
        const QCoreApplication decoder(argc, argv);
        const QStringList qargs = QCoreApplication::arguments();
        for (qsizetype i = 1; i < qargs.size(); ++i) {
            args.push_back(qargs[i].toStdString());
        }
    }
    DemoGameOptions options;
    GameLayout layout;
    try {
        options = parse_demo_game_args(args);
        if (options.help) {
            std::fputs(DEMO_GAME_USAGE, stdout);
            return DONE;
        }
        if (options.version) {
            std::puts(version_line(PROGRAM).c_str());
            return DONE;
        }
        layout = make_layout(options.layout);
        if (options.layout.personality) {
            // The seed's styles as options, to read and to replay a run that failed on it.
            std::printf("游戏性格 %u：%s\n", unsigned(*options.layout.personality),
                        style_options(layout).c_str());
            std::fflush(stdout);
        }
    } catch (const DemoGameArgsError& e) {
        return report_bad_args(PROGRAM, e.what());
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("morvane-demo-game"));

    const std::filesystem::path palette_path = options.palette_path.value_or(PALETTE_PATH);
    std::optional<KnownPalette> palette;
    try {
        palette = KnownPalette::load(palette_path);
    } catch (const PaletteFileError& e) {
        std::fprintf(stderr, "色板文件 %s 无法使用：%s\n", path_to_utf8(palette_path).c_str(),
                     e.what());
        return NO_PALETTE;
    }
    if (!palette || palette->size() == 0) {
        std::fprintf(stderr, "找不到可用的色板文件 %s。\n", path_to_utf8(palette_path).c_str());
        return NO_PALETTE;
    }

    std::optional<GameModel> model;
    try {
        model.emplace(*palette, layout);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "布局无法使用：%s\n", e.what());
        return BAD_ARGS;
    }

    if (options.plan_path) {
        try {
            model->set_plan(read_plan_file(*options.plan_path));
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "计划文件 %s 无法使用：%s\n",
                         path_to_utf8(*options.plan_path).c_str(), e.what());
            return BAD_ARGS;
        } catch (const std::out_of_range&) {
            std::fprintf(stderr, "计划文件 %s 无法使用：其中的色板序号超出了色板的 %d 种颜色\n",
                         path_to_utf8(*options.plan_path).c_str(), model->palette_size());
            return BAD_ARGS;
        }
    }

    DemoGameWindow window(std::move(*model), options.state_path);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A window with a title bar taller or wider than the screen's free part shows borderless
    // at the screen's corner, as a game at full screen does, so that all of it stays on screen.
    const bool borderless =
        screen != nullptr &&
        (window.height() + TITLE_BAR_ALLOWANCE > screen->availableGeometry().height() ||
         window.width() + FRAME_ALLOWANCE > screen->availableGeometry().width());
    if (borderless) {
        window.setWindowFlag(Qt::FramelessWindowHint);
    }
    if (options.pos) {
        window.move(options.pos->first, options.pos->second);
    } else if (borderless) {
        window.move(screen->availableGeometry().topLeft());
    } else if (screen != nullptr) {
        // At the screen's right edge, clear of a Morvane window opened at its left.
        const QRect free = screen->availableGeometry();
        window.move(std::max(free.left(), free.right() + 1 - window.width() - FRAME_ALLOWANCE),
                    free.top() + FRAME_ALLOWANCE);
    }
    window.show();

    // A terminated game still leaves its final state behind.
    std::signal(SIGTERM, request_quit);
    std::signal(SIGINT, request_quit);
    QTimer quit_check;
    QObject::connect(&quit_check, &QTimer::timeout, [] {
        if (quit_requested) {
            QApplication::quit();
        }
    });
    quit_check.start(50);

    const int code = QApplication::exec();
    if (!window.write_state()) {
        return WRITE_FAILED;
    }
    return code;
}
