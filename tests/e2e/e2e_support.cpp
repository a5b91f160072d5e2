/*
 * Builds test pictures, runs a game process and an autopilot process on them, and checks what the
 * game recorded against what the conversion predicts. Pictures, plans and canvases share one form,
 * 576 palette indices row by row on a 24 by 24 grid, with the palette's whitest index standing for
 * a cell left unpainted. A picture is written as a PNG and converted to the expected indices; the
 * game then reports its state through a JSON file that is polled here, while the autopilot is
 * judged by its exit code and its log. The expect functions bring these results together.
 */
#include "e2e_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <numeric>
#include <set>

#include <gtest/gtest.h>

#include "core/colour/color_matcher.h"
#include "core/colour/image_processor.h"
#include "core/colour/qt_text.h"

namespace e2e {

// Loaded on the first call and shared from then on, so an index means the same colour in each
// helper.
const KnownPalette& shipped_palette() {
    static const KnownPalette p = *KnownPalette::load(PALETTE_PATH);
    return p;
}

// The shuffled order gives out each cell at most once, so no colour overwrites another. When the
// cells run out, later colours get fewer or none: 30 colours at 20 cells each ask for 600 of 576,
// leaving the last with none and the one before it short.
Picture scattered_picture(const std::vector<int>& colours, int cells_per_colour, unsigned seed) {
    Picture p;
    p.fill(shipped_palette().whitest_index());
    std::vector<int> order(p.size());
    std::iota(order.begin(), order.end(), 0);
    // A fixed shuffle, so that every run of a test paints the same picture.
    unsigned state = seed * 2654435761u + 1;
    for (std::size_t i = order.size() - 1; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
        // The low bits of a generator that wraps at a power of two repeat quickly, so the lowest
        // eight are dropped before the remainder is taken.
        std::swap(order[i], order[(state >> 8) % (i + 1)]);
    }
    std::size_t next = 0;
    for (int colour : colours) {
        for (int k = 0; k < cells_per_colour && next < order.size(); ++k) {
            p[std::size_t(order[next++])] = colour;
        }
    }
    return p;
}

// Step must be positive or the loop does not advance. The set removes duplicates and returns the
// indices in ascending order.
std::vector<int> colours_down_the_list(int first, int step) {
    std::set<int> c;
    for (int i = first; i < shipped_palette().size(); i += step) {
        c.insert(i);
    }
    // Adds one of the last four entries, picked by first: 5 gives 5 % 4 = 1, the last but one. The
    // end of the list is thus covered whatever the step.
    c.insert(shipped_palette().size() - 1 - first % 4);
    // White would count as unpainted in the checks, so it cannot serve as a colour to paint.
    c.erase(shipped_palette().whitest_index());
    return {c.begin(), c.end()};
}

void write_picture(const std::filesystem::path& path, const Picture& picture) {
    QImage image(24, 24, QImage::Format_RGB888);
    for (int i = 0; i < 576; ++i) {
        const Rgb& c = shipped_palette().rgb[std::size_t(picture[std::size_t(i)])];
        // One pixel per cell, column first: cell 25 goes to x 1, y 1. PNG is lossless, so the
        // palette colours reach the converter unchanged.
        image.setPixel(i % 24, i / 24, qRgb(int(c.r), int(c.g), int(c.b)));
    }
    image.save(to_qstring(path), "PNG");
}

// The expected cells come from the core's own loader and matcher, not from the indices the picture
// was drawn with.
std::vector<int> converted(const std::filesystem::path& picture) {
    const PaletteMatcher matcher(shipped_palette().rgb);
    const MatchResult m = matcher.match(load_and_downsample(picture));
    return std::vector<int>(m.indices.begin(), m.indices.end());
}

// With windows_paths set, /tmp/a.png becomes Z:\tmp\a.png.
QString Launch::file(const std::filesystem::path& path) const {
    if (!windows_paths) {
        return to_qstring(path);
    }
    // Wine's drive Z: is the host's root.
    return QStringLiteral("Z:") + to_qstring(path).replace('/', '\\');
}

void Launch::start(QProcess& process, const QStringList& args) const {
    if (!env.isEmpty()) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const QString& kv : env) {
            // Splits at the first equals sign only, so A=b=c sets A to b=c. An entry replaces an
            // inherited variable of the same name.
            e.insert(kv.section('=', 0, 0), kv.section('=', 1));
        }
        process.setProcessEnvironment(e);
    }
    process.start(program, args_before + args);
}

// Expected needs an entry for each plan cell. A failed open ends only this function, as
// ASSERT_TRUE merely returns; the caller carries on with the test failed.
void write_plan(const std::filesystem::path& path, const std::vector<int>& expected) {
    GamePlan plan;
    const int white = shipped_palette().whitest_index();
    for (std::size_t i = 0; i < plan.size(); ++i) {
        plan[i] = expected[i] == white ? GameState::UNPAINTED : expected[i];
    }
    const std::string text = plan_json_text(plan);
    QFile f(to_qstring(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path;
    f.write(text.data(), qint64(text.size()));
}

int count_not(const std::vector<int>& v, int value) {
    return static_cast<int>(std::count_if(v.begin(), v.end(), [&](int x) { return x != value; }));
}

// Unpainted cells are skipped, so this also suits a half-finished canvas. It can't show that cells
// are missing; callers compare painted_cells for that.
void expect_painted_as_converted(const GameState& s, const std::vector<int>& expected) {
    const int white = shipped_palette().whitest_index();
    for (int i = 0; i < 576; ++i) {
        const int shown = s.canvas[std::size_t(i)];
        if (shown == GameState::UNPAINTED) {
            continue;
        }
        EXPECT_NE(expected[std::size_t(i)], white) << "white cell " << i << " was painted";
        EXPECT_EQ(shown, expected[std::size_t(i)]) << "cell " << i / 24 << "," << i % 24;
    }
}

DemoGame::DemoGame(const std::filesystem::path& dir, int x, int y, const QStringList& layout_args,
                   const Launch& launch)
    : state_path_(dir / "game_state.json") {
    QStringList args{QStringLiteral("--pos"), QStringLiteral("%1,%2").arg(x).arg(y),
                     QStringLiteral("--state"), launch.file(state_path_)};
    args += layout_args;
    // Merged so that output() returns error messages along with normal output.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    launch.start(process_, args);
    process_.waitForStarted(SHOWN_BOUND_MS);
}

// Asks the game to close first and kills it only after five seconds without an exit.
DemoGame::~DemoGame() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

std::optional<GameState::Rect> DemoGame::wait_shown() {
    const auto s =
        wait_for([](const GameState& s) { return s.window.has_value(); }, SHOWN_BOUND_MS);
    // A wait that timed out can still return a state, one without a window, so both are tested.
    if (!s || !s->window) {
        return std::nullopt;
    }
    // One more frame, so that the first picture has surely reached the screen.
    QThread::msleep(100);
    return s->window;
}

std::optional<GameState> DemoGame::state() const {
    return GameState::read(state_path_);
}

// Returns the last state read even when done never held, and nothing if none could be read, so
// callers must test the condition again. The state is read before the limits are checked, so even
// a bound of zero gets one look.
std::optional<GameState> DemoGame::wait_for(const std::function<bool(const GameState&)>& done,
                                            int bound_ms) {
    QElapsedTimer t;
    t.start();
    std::optional<GameState> last;
    for (;;) {
        if (auto s = state()) {
            last = std::move(s);
            if (done(*last)) {
                return last;
            }
        }
        if (t.elapsed() >= bound_ms || process_.state() == QProcess::NotRunning) {
            return last;
        }
        QThread::msleep(30);
    }
}

// The state counts as settled once its text has stayed the same for quiet_ms: with 200, a change
// seen at 100 ms allows a return from 300 ms on. A failed read doesn't restart that time. At
// SETTLE_BOUND_MS the latest state is returned though it may still be changing.
std::optional<GameState> DemoGame::settled(int quiet_ms) {
    QElapsedTimer t;
    t.start();
    std::string last_text;
    qint64 since = 0;
    std::optional<GameState> last;
    while (t.elapsed() < SETTLE_BOUND_MS) {
        if (auto s = state()) {
            const std::string text = s->to_json_text();
            if (text != last_text) {
                last_text = text;
                since = t.elapsed();
            } else if (t.elapsed() - since >= quiet_ms) {
                return s;
            }
            last = std::move(s);
        }
        QThread::msleep(50);
    }
    return last;
}

// Reading drains the buffer, so each call returns only what arrived since the one before.
QString DemoGame::output() {
    return QString::fromUtf8(process_.readAll());
}

AutopilotRun::AutopilotRun(const QStringList& args, const Launch& launch) {
    launch.start(process_, args);
    process_.waitForStarted(SHOWN_BOUND_MS);
}

AutopilotRun::~AutopilotRun() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool AutopilotRun::running() {
    // The short wait lets QProcess notice an exit without a running event loop, and it also paces
    // a caller that polls.
    return process_.state() != QProcess::NotRunning && !process_.waitForFinished(10);
}

// Gives -1 for a timeout or a crash. A timeout leaves the process running, and output is appended,
// so a later call can go on waiting.
int AutopilotRun::wait(int bound_ms) {
    const bool ended =
        process_.state() == QProcess::NotRunning || process_.waitForFinished(bound_ms);
    // Windows programs end their lines with CR LF.
    out_ += QString::fromUtf8(process_.readAllStandardOutput())
                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    err_ += QString::fromUtf8(process_.readAllStandardError())
                .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!ended || process_.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process_.exitCode();
}

QString roi_arg(const GameState::Rect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x).arg(r.y).arg(r.w).arg(r.h);
}

// Neither cell check is enough alone: the count shows that nothing is missing, the comparison that
// each painted cell has its colour.
void expect_whole_painting(int code, const AutopilotRun& run, const GameState& s,
                           const std::vector<int>& expected, bool short_presses_repaired) {
    const int planned = count_not(expected, shipped_palette().whitest_index());
    EXPECT_EQ(code, 0) << run.out().toStdString() << run.err().toStdString();
    EXPECT_EQ(s.painted_cells, planned);
    expect_painted_as_converted(s, expected);
    EXPECT_EQ(s.missed_clicks, 0);
    EXPECT_EQ(s.canvas_wheel_notches, 0);
    if (!short_presses_repaired) {
        EXPECT_EQ(s.short_presses, 0);
    }
    EXPECT_TRUE(run.out_lines().contains(
        QString::fromUtf8("✓ 全部格子填充完成！请在游戏中检查并手动保存/发布。")));
    EXPECT_TRUE(run.out().contains(
        QString::fromUtf8("结果：计划 %1 格，游戏画布上画对 %1 格，用时").arg(planned)))
        << run.out().toStdString();
    // One arg call fills both %1 markers, so 120 planned cells look for 120 / 120.
    EXPECT_TRUE(
        run.out_lines().contains(QString::fromUtf8("画布核对：%1 / %1 格与计划一致").arg(planned)));
}

void expect_painted_round_the_fault(int code, const AutopilotRun& run, const GameState& s,
                                    const std::vector<int>& expected) {
    const int planned = count_not(expected, shipped_palette().whitest_index());
    const std::string log = run.out().toStdString() + run.err().toStdString();
    EXPECT_EQ(code, 0) << log;
    EXPECT_EQ(s.painted_cells, planned) << log;
    expect_painted_as_converted(s, expected);
    EXPECT_EQ(s.canvas_wheel_notches, 0);
    EXPECT_LE(s.cover_presses, 1);
    EXPECT_LE(s.toast_presses, 1);
    // The two counters are optional and dereferenced below, so the function returns here when they
    // are absent.
    ASSERT_TRUE(s.off_plan_paints && s.off_plan_paints_after_move) << "the game had no plan";
    // The one press allowed at an old place lands on a cell (off the plan) or beside the
    // canvas (stray); before the move, and without one, no press is stray.
    if (s.window_moved) {
        EXPECT_LE(*s.off_plan_paints_after_move + s.stray_presses, 1);
    } else {
        EXPECT_EQ(s.stray_presses, 0);
    }
    EXPECT_TRUE(run.out_lines().contains(
        QString::fromUtf8("✓ 全部格子填充完成！请在游戏中检查并手动保存/发布。")))
        << log;
    EXPECT_TRUE(
        run.out_lines().contains(QString::fromUtf8("画布核对：%1 / %1 格与计划一致").arg(planned)))
        << log;
}

void expect_stopped_part_way(int code, const AutopilotRun& run, const GameState& s,
                             const std::vector<int>& expected, int planned) {
    EXPECT_EQ(code, 1) << run.out().toStdString() << run.err().toStdString();
    EXPECT_TRUE(run.out_lines().contains(
        QString::fromUtf8("ESC 或点击「停止」可中断；鼠标推到屏幕角落也可紧急中断")));
    EXPECT_TRUE(run.out_lines().contains(QString::fromUtf8("正在停止…（当前点击完成后即停）")));
    // The multiline option lets ^ match at the start of any log line, not just at the start of the
    // whole output.
    const QRegularExpression end(QString::fromUtf8("^结束：剩余 (\\d+) 格未填"),
                                 QRegularExpression::MultilineOption);
    const auto m = end.match(run.out());
    ASSERT_TRUE(m.hasMatch()) << run.out().toStdString();
    const int remaining = m.captured(1).toInt();
    EXPECT_GT(remaining, 0);
    // The log and the game must agree: with 200 planned and 150 reported as remaining, the game
    // must show 50 painted.
    EXPECT_EQ(s.painted_cells, planned - remaining);
    expect_painted_as_converted(s, expected);
    EXPECT_EQ(s.missed_clicks, 0);
}

}  // namespace e2e
