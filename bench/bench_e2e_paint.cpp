// A whole 576-cell painting at default settings into the stand-in game on a real X display,
// through morvane-autopilot: its wall time against the bound the settings imply (every wait
// the same run makes at the settings' fixed waits, summed on the simulated desktop), and the
// time one round's capture and palette scan take on that display. Needs DISPLAY;
// bench/e2e_paint.sh gives it a private one.
//
//   bench_e2e_paint [--one-frame] [--picture full|logo|photo] [--game "OPTIONS"] [--game-arg A]...
//     --picture    the whole list a cell each (full, the default), or the flat or the detailed
//                  seeded picture of same-colour runs that bench_paint paints
//     --game-arg A  passes A on to the practice game (repeat for each), e.g. its swatch style
//     --one-frame  a game that takes a press held for one 60 Hz frame after the button was up
//                  for one (17 ms down, 17 ms up), on the display and in the simulation
//     --game       further options of the practice game on the display, such as
//                  "--hover ghost --lose-cell-press 29" (the bound stays that of the plain game)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "config.h"
#include "core/colour/color_matcher.h"
#include "core/colour/image_processor.h"
#include "core/colour/qt_text.h"
#include "core/run/painter.h"
#include "core/run/plan/paint_plan.h"
#include "core/screen/palette_scanner.h"
#include "game_model.h"
#include "game_state_file.h"
#include "run_pictures.h"
#include "sim_desktop.h"
#include "utils/screenshot.h"

namespace {

constexpr int WINDOW_X = 40;
constexpr int WINDOW_Y = 40;
constexpr int SCAN_ROUNDS = 40;

std::optional<GameState> wait_for_state(const std::filesystem::path& path,
                                        bool (*done)(const GameState&), int bound_ms) {
    QElapsedTimer t;
    t.start();
    std::optional<GameState> s;
    while (t.elapsed() < bound_ms) {
        s = GameState::read(path);
        if (s && done(*s)) {
            break;
        }
        QThread::msleep(50);
    }
    return s;
}

// The same plan on the simulated desktop, whose clock only moves by the run's own waits.
std::pair<double, int> bound_ms_and_rounds(const PaintPlan& plan, const KnownPalette& palette,
                                           const AppConfig& cfg, const GameLayout& layout) {
    GameModel model(palette, layout);
    SimDesktop::Shared sim;
    sim.model = &model;
    sim.window_origin = {WINDOW_X, WINDOW_Y};
    sim.screen_w = 3840;
    sim.screen_h = 1200;
    const Region roi{WINDOW_X, WINDOW_Y, model.layout().window_w, model.layout().window_h};
    int rounds = 0;
    PaintWorker worker(plan, palette, roi, cfg, nullptr, SimDesktop::factory(sim));
    QObject::connect(&worker, &PaintWorker::log, [&](const QString& line) {
        rounds += line.startsWith(QString::fromUtf8("第 ")) ? 1 : 0;
    });
    worker.start();
    worker.wait();
    QCoreApplication::processEvents();
    return {double(sim.now_ms), rounds};
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fputs("需要 X 显示：请用 bench/e2e_paint.sh 运行\n", stderr);
        return 2;
    }
    const KnownPalette palette = *KnownPalette::load(PALETTE_PATH);
    QTemporaryDir dir;
    const std::filesystem::path base = to_path(dir.path());

    bool one_frame = false;
    std::string picture_kind = "full";
    QStringList extra_game_args;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--one-frame") {
            one_frame = true;
        } else if (std::string(argv[i]) == "--picture" && i + 1 < argc &&
                   (std::string(argv[i + 1]) == "full" || std::string(argv[i + 1]) == "logo" ||
                    std::string(argv[i + 1]) == "photo")) {
            picture_kind = argv[++i];
        } else if (std::string(argv[i]) == "--game" && i + 1 < argc) {
            extra_game_args << QString::fromUtf8(argv[++i]).split(' ', Qt::SkipEmptyParts);
        } else if (std::string(argv[i]) == "--game-arg" && i + 1 < argc) {
            extra_game_args << QString::fromLocal8Bit(argv[++i]);  // passed to the practice game
        } else {
            std::fprintf(stderr,
                         "未知选项 %s（可用：--one-frame、--picture full|logo|photo、--game "
                         "\"游戏选项\"、--game-arg 参数）\n",
                         argv[i]);
            return 2;
        }
    }
    // Every cell painted: with colours from the whole list, or one of the seeded pictures of
    // same-colour runs that bench_paint paints.
    const int white = palette.whitest_index();
    std::array<int, 576> cells{};
    for (int i = 0; i < 576; ++i) {
        const int idx = (i * 7) % palette.size();
        cells[std::size_t(i)] = idx == white ? (idx + 1) % palette.size() : idx;
    }
    if (picture_kind != "full") {
        const PaintPlan runs =
            picture_kind == "logo" ? logo_picture(palette) : photo_picture(palette);
        for (const auto& [idx, planned] : runs) {
            for (const Cell& c : planned) {
                cells[std::size_t(c.row * 24 + c.col)] = idx;
            }
        }
    }
    QImage image(24, 24, QImage::Format_RGB888);
    for (int i = 0; i < 576; ++i) {
        const Rgb& c = palette.rgb[std::size_t(cells[std::size_t(i)])];
        image.setPixel(i % 24, i / 24, qRgb(int(c.r), int(c.g), int(c.b)));
    }
    const std::filesystem::path picture = base / "full.png";
    image.save(to_qstring(picture), "PNG");
    const PaletteMatcher matcher(palette.rgb);
    const PaintPlan plan = build_paint_plan(matcher.match(load_and_downsample(picture)), white);

    GameLayout layout;
    QStringList game_args = extra_game_args;
    if (one_frame) {
        layout.min_press_ms = 17;
        layout.min_release_ms = 17;
        game_args << QStringLiteral("--min-press-ms") << QStringLiteral("17")
                  << QStringLiteral("--min-release-ms") << QStringLiteral("17");
    }

    // The bound: the settings' defaults (the 3 s countdown included) at their fixed waits. A
    // settings file is read so that a build whose run sets its own pace keeps it fixed here; a
    // build without that key ignores it.
    const std::filesystem::path fixed_config = base / "fixed.json";
    std::ofstream(fixed_config, std::ios::binary) << R"({"adaptive_pace": false})";
    const AppConfig cfg = AppConfig::load(fixed_config);
    const auto [bound_ms, sim_rounds] = bound_ms_and_rounds(plan, palette, cfg, layout);

    const std::filesystem::path state = base / "state.json";
    QProcess game;
    game.start(
        QStringLiteral(MORVANE_DEMO_GAME_PATH),
        QStringList{QStringLiteral("--pos"), QStringLiteral("%1,%2").arg(WINDOW_X).arg(WINDOW_Y),
                    QStringLiteral("--state"), to_qstring(state)} +
            game_args);
    const auto shown = wait_for_state(
        state, [](const GameState& s) { return s.window.has_value(); }, 20000);
    if (!shown || !shown->window) {
        std::fputs("练习游戏没有出现\n", stderr);
        return 1;
    }
    QThread::msleep(300);
    const GameState::Rect w = *shown->window;
    const Region roi{w.x, w.y, w.w, w.h};

    const std::filesystem::path config = base / "config.json";
    std::ofstream(config, std::ios::binary) << "{}";
    QProcess pilot;
    // The run's own accounts of where its time went, one line a run.
    const std::filesystem::path times = base / "run_times.txt";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MORVANE_RUN_TIMES"), to_qstring(times));
    pilot.setProcessEnvironment(env);
    QElapsedTimer wall;
    wall.start();
    pilot.start(QStringLiteral(MORVANE_AUTOPILOT_PATH),
                {QStringLiteral("--picture"), to_qstring(picture), QStringLiteral("--roi"),
                 QStringLiteral("%1,%2,%3,%4").arg(w.x).arg(w.y).arg(w.w).arg(w.h),
                 QStringLiteral("--config"), to_qstring(config), QStringLiteral("--verify"),
                 to_qstring(state)});
    pilot.waitForFinished(600000);
    const double process_s = wall.elapsed() / 1000.0;
    const QString out = QString::fromUtf8(pilot.readAllStandardOutput());
    const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
    int rounds = 0;
    for (const QString& l : lines) {
        rounds += l.startsWith(QString::fromUtf8("第 ")) ? 1 : 0;
    }
    const QRegularExpression took(QString::fromUtf8("用时 ([0-9.]+) 秒"));
    const auto m = took.match(out);
    const double run_s = m.hasMatch() ? m.captured(1).toDouble() : -1;

    // One round's capture and scan, on the list as the run left it.
    ScreenCapturer capturer;
    PaletteScanner scanner(palette, roi, cfg.swatch_threshold);
    QElapsedTimer first;
    first.start();
    scanner.scan(capturer.grab_region(roi));  // finds and remembers the panel, as a run's first
    const double first_ms = first.nsecsElapsed() / 1e6;
    std::vector<double> grab_ms, scan_ms;
    for (int i = 0; i < SCAN_ROUNDS; ++i) {
        QElapsedTimer t;
        t.start();
        const BgrImage shot = capturer.grab_region(roi);
        grab_ms.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        scanner.scan(shot);
        scan_ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(grab_ms.begin(), grab_ms.end());
    std::sort(scan_ms.begin(), scan_ms.end());

    const std::optional<GameState> end_state = GameState::read(state);
    game.terminate();
    game.waitForFinished(5000);

    std::printf("picture (%s): 576 cells, %zu colours; game area %dx%d; default settings; %s%s%s\n",
                picture_kind.c_str(), plan.size(), w.w, w.h,
                one_frame ? "a game that sees one-frame presses (17 ms down, 17 ms up)"
                          : "the default game",
                extra_game_args.isEmpty() ? "" : "; game options: ",
                extra_game_args.join(' ').toUtf8().constData());
    std::printf("autopilot exit %d, last line: %s\n", pilot.exitCode(),
                lines.isEmpty() ? "" : lines.back().toUtf8().constData());
    std::printf("rounds: %d on the display, %d simulated\n", rounds, sim_rounds);
    if (end_state) {
        std::printf("presses the game did not take: %d too short, %d too soon after a release\n",
                    end_state->short_presses, end_state->early_presses);
        std::printf(
            "presses into a covering window: %d, into the toast: %d; stray presses: %d; "
            "cells painted: %d\n",
            end_state->cover_presses, end_state->toast_presses, end_state->stray_presses,
            end_state->painted_cells);
    }
    if (qEnvironmentVariableIsSet("MORVANE_BENCH_LOG")) {
        std::printf("%s\n", out.toUtf8().constData());  // the run's whole log
    }
    for (const QString& l : lines) {
        // The run's changes of pace, what it learnt the game draws and its waits for a cover,
        // in its own words.
        if (l.contains(QString::fromUtf8("按住")) || l.contains(QString::fromUtf8("选色后等")) ||
            l.contains(QString::fromUtf8("指针下")) || l.contains(QString::fromUtf8("遮挡"))) {
            std::printf("  %s\n", l.toUtf8().constData());
        }
    }
    std::printf("bound (sum of the run's waits): %.1f s\n", bound_ms / 1000.0);
    std::printf("run (start pressed to end):     %.1f s  = %.2f x the bound\n", run_s,
                run_s * 1000.0 / bound_ms);
    std::printf("whole autopilot process:        %.1f s\n", process_s);
    std::printf("capture per round: median %.2f ms, max %.2f ms\n", grab_ms[grab_ms.size() / 2],
                grab_ms.back());
    std::printf("scan per round:    median %.2f ms, max %.2f ms\n", scan_ms[scan_ms.size() / 2],
                scan_ms.back());
    std::printf("first capture and scan of a run (whole area, panel found): %.1f ms\n", first_ms);
    std::string shares;
    std::ifstream in(times);
    for (std::string line; std::getline(in, line);) {
        shares = line;  // the last run's
    }
    std::printf("where the run's time went: %s\n",
                shares.empty() ? "(no accounts written)" : shares.c_str());
    return pilot.exitCode();
}
