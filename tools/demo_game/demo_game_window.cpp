/*
 * Feeds Qt input to the game model and puts the model's picture on screen. Each press, release,
 * motion and wheel event gets a time on the event clock's timeline before the model sees it, and
 * painting asks the model for a frame at the clock's present time. A timer compares a small
 * summary of the picture with the one last painted and repaints only on a difference. Changes
 * raise a version number and mark the state dirty, and the next tick writes the state file. A
 * click can make the model's window move, which is then carried out on screen once.
 */
#include "demo_game_window.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>
#include <cstdio>

#include "config.h"

namespace {

constexpr int FRAME_MS = 16;

// The sum of the three outcomes of a completed click. A release raises one of them at most, so
// comparing the sum before and after tells whether that release counted as a click.
int clicks_counted(const GameModel& m) {
    return m.swatch_clicks() + m.cell_clicks() + m.missed_clicks();
}

}  // namespace

DemoGameWindow::DemoGameWindow(GameModel model, std::optional<std::filesystem::path> state_path,
                               QWidget* parent)
    : QWidget(parent), model_(std::move(model)), state_path_(std::move(state_path)) {
    // Started before any event can arrive, because local time 0 stands for the start of the game
    // when event_time() passes the start on to the model.
    since_start_.start();
    setWindowTitle(QStringLiteral("Morvane 练习游戏"));
    setFixedSize(model_.layout().window_w, model_.layout().window_h);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    ticker_.setTimerType(Qt::PreciseTimer);
    ticker_.setInterval(FRAME_MS);
    connect(&ticker_, &QTimer::timeout, this, &DemoGameWindow::on_tick);
    ticker_.start();
}

std::int64_t DemoGameWindow::event_time(std::uint64_t stamp) {
    const std::int64_t t = clock_.on_event(stamp, local_ms());
    // The game started when the window was made, at local time 0: in the events' timeline
    // that is known only once events come, and more closely with each quicker delivery.
    model_.set_start_ms(clock_.model_time(0));
    return t;
}

// Sums up what can change the picture without rendering it. While a cell fades in, the time itself
// is part of the summary, so two ticks never compare equal; otherwise -1 keeps an idle window from
// repainting.
DemoGameWindow::Frame DemoGameWindow::frame_at(std::int64_t t) const {
    return {model_.scroll_offset_px(t),
            model_.selected_color(t).value_or(-1),
            version_,
            model_.cover_rect(t).has_value(),
            model_.toast_rect(t).has_value(),
            model_.fading(t) ? t : -1};
}

std::tuple<int, int, int, std::pair<int, int>> DemoGameWindow::motion_effects() const {
    return {model_.hover_changes(), model_.paints(), model_.pans(), model_.board_shift()};
}

void DemoGameWindow::on_tick() {
    if (!shown_ || frame_at(clock_.now(local_ms())) != *shown_) {
        update();
    }
    // A failed write leaves the flag set, so the write is tried again on the next tick.
    if (state_dirty_) {
        write_state();
    }
}

void DemoGameWindow::changed() {
    ++version_;
    state_dirty_ = true;
}

void DemoGameWindow::paintEvent(QPaintEvent*) {
    const std::int64_t t = clock_.now(local_ms());
    const BgrImage frame = model_.render(t);
    // The image only wraps the frame's pixels, so the frame must outlive the drawing below.
    const QImage image(frame.data.data(), frame.width, frame.height, frame.width * 3,
                       QImage::Format_BGR888);
    QPainter painter(this);
    painter.drawImage(0, 0, image);
    shown_ = frame_at(t);
    if (!painted_once_) {
        // The window's place on screen goes into the state once there is something to see.
        painted_once_ = true;
        state_dirty_ = true;
    }
}

void DemoGameWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF p = event->position();
    // Rounding down matters left of and above the window: a plain cast would turn -0.5 into 0, a
    // point inside, while floor gives -1.
    model_.press(int(std::floor(p.x())), int(std::floor(p.y())), event_time(event->timestamp()));
    changed();
}

void DemoGameWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const QPointF p = event->position();
    const std::int64_t t = event_time(event->timestamp());
    const int before = clicks_counted(model_);
    model_.release(int(std::floor(p.x())), int(std::floor(p.y())), t);
    if (clicks_counted(model_) != before) {
        click_times_.push_back(t);
    }
    changed();
    // This release may have painted the cell after which the window moves.
    follow_model_move();
}

void DemoGameWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = event->position();
    const auto before = motion_effects();
    model_.motion(int(std::floor(p.x())), int(std::floor(p.y())), event_time(event->timestamp()));
    if (motion_effects() != before) {
        changed();
        follow_model_move();
    }
}

void DemoGameWindow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    const auto before = motion_effects();
    model_.pointer_left(clock_.now(local_ms()));
    if (motion_effects() != before) {
        changed();
    }
}

void DemoGameWindow::follow_model_move() {
    if (moved_ || !model_.window_moved()) {
        return;
    }
    moved_ = true;
    const auto [dx, dy] = model_.window_shift();
    move(pos() + QPoint(dx, dy));
    update();
}

void DemoGameWindow::wheelEvent(QWheelEvent* event) {
    event->accept();
    // Less than a whole notch does nothing, as in the game.
    const int notches = event->angleDelta().y() / 120;
    // Taken before the notch test, so that even a partial notch tells the clock about the delivery
    // lag.
    const std::int64_t t = event_time(event->timestamp());
    if (notches == 0) {
        return;
    }
    const QPointF p = event->position();
    model_.wheel(int(std::floor(p.x())), int(std::floor(p.y())), notches, t);
    changed();
}

void DemoGameWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    state_dirty_ = true;
}

GameState DemoGameWindow::state() const {
    GameState s;
    if (painted_once_) {
        const QPoint origin = mapToGlobal(QPoint(0, 0));
        s.window = GameState::Rect{origin.x(), origin.y(), width(), height()};
    }
    s.canvas = model_.cells();
    s.painted_cells = model_.painted_cells();
    s.missed_clicks = model_.missed_clicks();
    s.canvas_wheel_notches = model_.canvas_wheel_notches();
    s.swatch_clicks = model_.swatch_clicks();
    s.cell_clicks = model_.cell_clicks();
    s.short_presses = model_.short_presses();
    s.click_times_ms = click_times_;
    s.cover_presses = model_.cover_presses();
    s.early_presses = model_.early_presses();
    s.stray_presses = model_.stray_presses();
    s.window_moved = model_.window_moved();
    if (model_.has_plan()) {
        s.off_plan_paints = model_.off_plan_paints();
        s.off_plan_paints_after_move = model_.off_plan_paints_after_move();
    }
    s.toast_presses = model_.toast_presses();
    s.drag_strokes = model_.drag_strokes();
    s.drag_paints = model_.drag_paints();
    s.pans = model_.pans();
    s.board_shift = model_.board_shift();
    s.hover_changes = model_.hover_changes();
    return s;
}

// Clears the dirty flag when there is no file, when the text equals what was last written, or
// after a successful write. A failure keeps the flag and is reported on stderr only the first
// time, since the ticks go on retrying.
bool DemoGameWindow::write_state() {
    if (!state_path_) {
        state_dirty_ = false;
        return true;
    }
    const std::string text = state().to_json_text();
    if (text == written_) {
        state_dirty_ = false;
        return true;
    }
    if (const std::error_code ec = replace_file(*state_path_, text)) {
        if (!write_error_reported_) {
            write_error_reported_ = true;
            std::fprintf(stderr, "无法写入状态文件 %s：%s\n", path_to_utf8(*state_path_).c_str(),
                         describe_io_error(ec).c_str());
        }
        return false;
    }
    written_ = text;
    state_dirty_ = false;
    return true;
}
