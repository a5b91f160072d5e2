#include "e2e_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>
#include <numeric>

#include "core/color_matcher.h"
#include "core/image_processor.h"
#include "core/qt_text.h"

namespace e2e {

const KnownPalette& shipped_palette() {
    static const KnownPalette p = *KnownPalette::load(PALETTE_PATH);
    return p;
}

Picture scattered_picture(const std::vector<int>& colours, int cells_per_colour, unsigned seed) {
    Picture p;
    p.fill(shipped_palette().whitest_index());
    std::vector<int> order(p.size());
    std::iota(order.begin(), order.end(), 0);
    // A fixed shuffle, so that every run of a test paints the same picture.
    unsigned state = seed * 2654435761u + 1;
    for (std::size_t i = order.size() - 1; i > 0; --i) {
        state = state * 1664525u + 1013904223u;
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

void write_picture(const std::filesystem::path& path, const Picture& picture) {
    QImage image(24, 24, QImage::Format_RGB888);
    for (int i = 0; i < 576; ++i) {
        const Rgb& c = shipped_palette().rgb[std::size_t(picture[std::size_t(i)])];
        image.setPixel(i % 24, i / 24, qRgb(int(c.r), int(c.g), int(c.b)));
    }
    image.save(to_qstring(path), "PNG");
}

std::vector<int> converted(const std::filesystem::path& picture) {
    const PaletteMatcher matcher(shipped_palette().rgb);
    const MatchResult m = matcher.match(load_and_downsample(picture));
    return std::vector<int>(m.indices.begin(), m.indices.end());
}

DemoGame::DemoGame(const std::filesystem::path& dir, int x, int y, const QStringList& layout_args)
    : state_path_(dir / "game_state.json") {
    QStringList args{QStringLiteral("--pos"), QStringLiteral("%1,%2").arg(x).arg(y),
                     QStringLiteral("--state"), to_qstring(state_path_)};
    args += layout_args;
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral(MORVANE_DEMO_GAME_PATH), args);
    process_.waitForStarted(SHOWN_BOUND_MS);
}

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

QString DemoGame::output() {
    return QString::fromUtf8(process_.readAll());
}

AutopilotRun::AutopilotRun(const QStringList& args) {
    process_.start(QStringLiteral(MORVANE_AUTOPILOT_PATH), args);
    process_.waitForStarted(SHOWN_BOUND_MS);
}

AutopilotRun::~AutopilotRun() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool AutopilotRun::running() {
    return process_.state() != QProcess::NotRunning && !process_.waitForFinished(10);
}

int AutopilotRun::wait(int bound_ms) {
    const bool ended =
        process_.state() == QProcess::NotRunning || process_.waitForFinished(bound_ms);
    out_ += QString::fromUtf8(process_.readAllStandardOutput());
    err_ += QString::fromUtf8(process_.readAllStandardError());
    if (!ended || process_.exitStatus() != QProcess::NormalExit) {
        return -1;
    }
    return process_.exitCode();
}

QString roi_arg(const GameState::Rect& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x).arg(r.y).arg(r.w).arg(r.h);
}

}  // namespace e2e
