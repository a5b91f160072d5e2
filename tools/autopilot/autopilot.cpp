/*
 * Takes the real main window through one whole painting with nobody at the keyboard: it answers
 * the window's dialogs, imports the picture, sets the game area, presses start and turns the
 * outcome into an exit status and a result line. The waits keep processing Qt events instead of
 * sleeping, because the window lives in the same thread. The order in run() matters: the settings
 * file is checked before the window is built, the dialog hooks are set before the first click, and
 * the worker's plan is read once the run has ended. When a state file is given, that plan is
 * compared with the game's own canvas.
 */
#include "autopilot.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "config.h"
#include "core/colour/qt_text.h"
#include "core/run/painter.h"
#include "ui/image_view.h"
#include "ui/main_window.h"
#include "ui/region_selector.h"
#include "utils/input.h"

namespace {

// How long the stand-in game may take to show the last clicks in its state file.
constexpr int STATE_SETTLE_BOUND_MS = 10000;
// A canvas that has not changed for this long is taken as final, even if it does not match the
// plan.
constexpr int STATE_QUIET_MS = 1500;
// After a timeout's stop request, how long the run may take to end.
constexpr int STOP_GRACE_MS = 60000;
// Room for a window manager's frame round the main window.
constexpr QSize FRAME_ALLOWANCE{16, 48};

void say(const QString& line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // When standard output is a pipe it is buffered in blocks; without the flush a reader would
    // see the log late.
    std::fflush(stdout);
}

void say_err(const QString& line) {
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Waits without freezing the window or its timers. processEvents() may return early when nothing
// is pending, so the elapsed time ends the loop, not a number of rounds.
void pump_for(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

}  // namespace

// Tries the four sides in a fixed order and takes the first that fits. QRect::right() is the last
// pixel inside, hence the + 1: for an area at x 100 with width 1280, right() is 1379, and a gap of
// 16 puts the window at 1396. On a desktop 1920 wide, a window of 500 then ends at 1896 and fits.
std::optional<QPoint> spot_beside(const QRect& desktop, const QRect& area, const QSize& size,
                                  int gap) {
    // std::clamp needs a lower bound no greater than the upper one. The inner max ensures that for
    // a window wider than the desktop, which is pinned to the left edge and then turned down by
    // contains().
    const auto clamp_x = [&](int x) {
        return std::clamp(x, desktop.left(),
                          std::max(desktop.left(), desktop.right() - size.width() + 1));
    };
    const auto clamp_y = [&](int y) {
        return std::clamp(y, desktop.top(),
                          std::max(desktop.top(), desktop.bottom() - size.height() + 1));
    };
    const QPoint candidates[] = {
        {area.right() + 1 + gap, clamp_y(area.top())},
        {area.left() - gap - size.width(), clamp_y(area.top())},
        {clamp_x(area.left()), area.bottom() + 1 + gap},
        {clamp_x(area.left()), area.top() - gap - size.height()},
    };
    for (const QPoint& p : candidates) {
        const QRect r(p, size);
        if (desktop.contains(r) && !r.intersects(area)) {
            return p;
        }
    }
    return std::nullopt;
}

// Compares palette indices cell by cell. Rows and columns in the plan must be below
// GameState::SIZE, as the mask is indexed without a check, and state.canvas must be laid out row
// by row like the mask for the second loop to pair them up. A planned cell still blank counts as
// neither right nor wrong.
PaintCheck check_painting(const PaintPlan& plan, const GameState& state) {
    PaintCheck c;
    std::array<bool, GameState::SIZE * GameState::SIZE> planned{};
    for (const auto& [idx, cells] : plan) {
        for (const Cell& cell : cells) {
            planned[std::size_t(cell.row) * GameState::SIZE + cell.col] = true;
            ++c.planned;
            const int shown = state.cell(cell.row, cell.col);
            if (shown == idx) {
                ++c.right;
            } else if (shown != GameState::UNPAINTED) {
                ++c.wrong_colour;
            }
        }
    }
    for (std::size_t i = 0; i < planned.size(); ++i) {
        if (!planned[i] && state.canvas[i] != GameState::UNPAINTED) {
            ++c.unplanned;
        }
    }
    c.missed_clicks = state.missed_clicks;
    c.canvas_wheel_notches = state.canvas_wheel_notches;
    return c;
}

QString check_summary(const PaintCheck& c, double seconds) {
    QString line = QStringLiteral("结果：计划 %1 格，游戏画布上画对 %2 格，用时 %3 秒")
                       .arg(c.planned)
                       .arg(c.right)
                       .arg(seconds, 0, 'f', 1);
    if (c.right < c.planned) {
        // Blank cells are what the other two counts leave over: 100 planned, 90 right and 4 wrong
        // give 6.
        line += QStringLiteral("，%1 格没画上").arg(c.planned - c.right - c.wrong_colour);
    }
    if (c.wrong_colour > 0) {
        line += QStringLiteral("，%1 格颜色不对").arg(c.wrong_colour);
    }
    if (c.unplanned > 0) {
        line += QStringLiteral("，%1 格不在计划内却被涂了").arg(c.unplanned);
    }
    if (c.missed_clicks > 0) {
        line += QStringLiteral("，点空 %1 次").arg(c.missed_clicks);
    }
    if (c.canvas_wheel_notches > 0) {
        line += QStringLiteral("，滚轮在画布上滚了 %1 格").arg(c.canvas_wheel_notches);
    }
    return line;
}

Autopilot::Autopilot(AutopilotOptions options) : o_(std::move(options)) {}

Autopilot::~Autopilot() = default;

// The window's log goes out first, so that its own account stands before the refusal. w_ is still
// null when the settings check refuses.
int Autopilot::refuse(const QString& why) {
    if (w_) {
        flush_log();
    }
    say_err(QStringLiteral("✗ 拒绝运行：") + why);
    return REFUSED;
}

bool Autopilot::settings_file_usable() {
    // Choosing the area rewrites the whole file; one the window cannot read would be replaced
    // by the defaults and whatever it held lost.
    const std::filesystem::path path = o_.config.value_or(CONFIG_PATH);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        // With no file there is nothing to lose when the area is saved.
        return true;
    }
    const QString shown = native_path(path);
    const std::optional<std::string> bytes = read_whole_file(path);
    if (!bytes) {
        refuse(QStringLiteral("设置文件 %1 无法读取。").arg(shown));
        return false;
    }
    // The JSON parser skips a leading BOM without complaint, so it has to be looked for
    // separately.
    const bool bom = bytes->rfind("\xEF\xBB\xBF", 0) == 0;
    // The false turns exceptions off; a syntax error then shows as a discarded value.
    const nlohmann::json doc = nlohmann::json::parse(*bytes, nullptr, false);
    if (bom || doc.is_discarded() || !doc.is_object()) {
        refuse(QStringLiteral("设置文件 %1 不是有效的 JSON 对象%2。设定游戏区域时它会被整个重写，"
                              "为免丢掉其中的内容，请先修正或删除它。")
                   .arg(shown, bom ? QStringLiteral("（开头有 BOM）") : QString()));
        return false;
    }
    return true;
}

// Starts from the window's present width and takes off 10 pixels a round until spot_beside() finds
// room; the height stays as it is.
void Autopilot::place_window() {
    const QRect area(o_.roi.x, o_.roi.y, o_.roi.w, o_.roi.h);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // Narrower if need be, down to the least width the window's contents allow.
    const int least = std::max(w_->minimumSizeHint().width(), w_->minimumWidth());
    std::optional<QPoint> spot;
    QSize size = w_->size();
    while (size.width() >= least) {
        // The frame counts in the search but not in the resize below: resize() sets the size
        // without the frame, while move() places the frame's corner.
        spot = spot_beside(desktop, area, size + FRAME_ALLOWANCE);
        if (spot) {
            break;
        }
        size.rwidth() -= 10;
    }
    if (spot) {
        w_->resize(size);
        w_->move(*spot);
    } else {
        say(
            QStringLiteral("⚠ 屏幕上找不到不挡住游戏区域的位置放主窗口；填充时它会最小化，"
                           "没有窗口管理器时可能挡住游戏"));
    }
}

// Prints the blocks added since the last call; printed_blocks_ is the number already out. This
// relies on the log only growing at its end, as a block is not printed again if its text changes
// later.
void Autopilot::flush_log() {
    const QTextDocument* doc = w_->log_view->document();
    // An empty document still has one block. Counting it would print a blank line and then skip
    // the first real one, which fills that same block.
    if (doc->isEmpty()) {
        return;
    }
    const int blocks = doc->blockCount();
    for (int i = printed_blocks_; i < blocks; ++i) {
        say(doc->findBlockByNumber(i).text());
    }
    printed_blocks_ = blocks;
}

int Autopilot::run() {
    if (!settings_file_usable()) {
        return REFUSED;
    }
    w_ = std::make_unique<MainWindow>(o_.config.value_or(CONFIG_PATH), PALETTE_PATH);
    const QString picture = QFileInfo(to_qstring(o_.picture)).absoluteFilePath();
    // These hooks replace dialogs that would otherwise wait for a person to answer.
    w_->get_open_file_name = [picture](QWidget*, const QString&, const QString&, const QString&) {
        return picture;
    };
    w_->warn = [this](QWidget*, const QString& title, const QString& text) {
        // The title before the bar later tells whether the painting failed; the text after it
        // serves as the reason for a refusal.
        boxes_ << title + QLatin1Char('|') + text;
        say_err(QStringLiteral("【%1】%2").arg(title, text));
    };
    w_->inform = [](QWidget*, const QString& title, const QString& text) {
        say_err(QStringLiteral("【%1】%2").arg(title, text));
    };
    // The detection result shows for a moment and closes by itself.
    w_->exec_dialog = [](QDialog& dialog) {
        // Set up before exec(), which blocks until the dialog closes. With the dialog as context,
        // the timer cannot fire on one already destroyed.
        QTimer::singleShot(300, &dialog, &QDialog::accept);
        dialog.exec();
    };
    QTimer log_timer;
    QObject::connect(&log_timer, &QTimer::timeout, [this] { flush_log(); });
    log_timer.start(100);

    if (!w_->palette_ || !w_->btn_start->isEnabled()) {
        return refuse(QStringLiteral("没有可用的色板（known_palette.json），不能填充。"));
    }
    const QRect area(o_.roi.x, o_.roi.y, o_.roi.w, o_.roi.h);
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    if (!desktop.contains(area)) {
        return refuse(
            QStringLiteral("游戏区域 %1×%2 @ (%3, %4) 不全在屏幕（%5×%6 @ (%7, %8)）之内。")
                .arg(area.width())
                .arg(area.height())
                .arg(area.x())
                .arg(area.y())
                .arg(desktop.width())
                .arg(desktop.height())
                .arg(desktop.x())
                .arg(desktop.y()));
    }

    // Coordinates are physical pixels at any display scaling; say which one the run had.
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    // 96 DPI counts as 100 %, so 144 DPI is shown as 150 %.
    say(QStringLiteral("显示缩放：%1 %（%2 DPI）").arg(qRound(dpi * 100 / 96)).arg(qRound(dpi)));
    place_window();
    w_->show();
    QElapsedTimer shown;
    shown.start();
    // Clicks and the drag need a window that is really up. The wait is bounded; after five seconds
    // the run goes on regardless.
    while (w_->windowHandle() != nullptr && !w_->windowHandle()->isExposed() &&
           shown.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    pump_for(100);

    w_->chk_skip_white->setChecked(o_.skip_white);
    w_->btn_import->click();
    // No warning is expected up to here, so one from any earlier step also refuses the run.
    // section('|', 1) returns all that follows the first bar, so bars within the message survive.
    if (!w_->design->match || !boxes_.isEmpty()) {
        return refuse(boxes_.isEmpty()
                          ? QStringLiteral("图片没有导入。")
                          : QStringLiteral("图片无法导入：%1").arg(boxes_.back().section('|', 1)));
    }
    if (!o_.drag_area) {
        w_->run->on_roi_selected(area);
    } else if (!drag_area(area)) {
        return refuse(
            QStringLiteral("在框选层上拖出的区域不是 %1×%2 @ (%3, %4)，而是 %5×%6 @ (%7, %8)。")
                .arg(area.width())
                .arg(area.height())
                .arg(area.x())
                .arg(area.y())
                .arg(w_->cfg.roi.w)
                .arg(w_->cfg.roi.h)
                .arg(w_->cfg.roi.x)
                .arg(w_->cfg.roi.y));
    }
    if (o_.detect) {
        w_->btn_detect->click();
    }

    QEventLoop loop;
    bool finished = false;
    // Connected before the click so that an early end is not missed. quit() has no effect on a
    // loop that is not yet running, so the flag also keeps the later exec() from waiting for a
    // signal that has already come.
    QObject::connect(w_.get(), &MainWindow::run_finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // Warnings from the detection step lie before this mark and do not count against the painting.
    const qsizetype boxes_before = boxes_.size();
    QElapsedTimer clock;
    clock.start();
    w_->btn_start->click();
    // Without a worker the window declined to start; the warning it raised with the click, if
    // there was one, becomes the reason.
    if (!w_->run->worker) {
        return refuse(boxes_.size() > boxes_before ? boxes_.back().section('|', 1)
                                                   : QStringLiteral("填充没有开始。"));
    }
    QTimer timeout;
    timeout.setSingleShot(true);
    // Pressing stop does not end the loop by itself: run_finished does, or else the grace timer,
    // which leaves finished false and so leads to RUN_FAILED.
    QObject::connect(&timeout, &QTimer::timeout, [&] {
        if (finished) {
            return;
        }
        timed_out_ = true;
        say(QStringLiteral("⚠ 超过 %1 秒仍未结束，已按「停止」").arg(o_.timeout_s));
        w_->btn_stop->click();
        QTimer::singleShot(STOP_GRACE_MS, &loop, &QEventLoop::quit);
    });
    // QTimer takes an int of milliseconds. 600 s becomes 600000, and the cap keeps larger values
    // below the int limit of about 2.147e9.
    timeout.start(static_cast<int>(std::min(o_.timeout_s * 1000.0, 2.0e9)));
    if (!finished) {
        loop.exec();
    }
    const double seconds = clock.elapsed() / 1000.0;
    flush_log();
    if (!finished) {
        say(QStringLiteral("✗ 停止后 %1 秒仍未结束").arg(STOP_GRACE_MS / 1000));
        return RUN_FAILED;
    }
    bool failed = false;
    for (qsizetype i = boxes_before; i < boxes_.size(); ++i) {
        // The title must match the one the window passes to warn, or a failed run would be judged
        // by its painted cells alone.
        failed = failed || boxes_[i].startsWith(QStringLiteral("填充失败|"));
    }
    const auto [code, summary] =
        failed ? std::pair{int(RUN_FAILED),
                           QStringLiteral("结果：失败，用时 %1 秒").arg(seconds, 0, 'f', 1)}
               : outcome_after_run(seconds);
    if (o_.screenshot) {
        save_screenshot(*o_.screenshot);
    }
    say(summary);
    return code;
}

// Drags out the area with the system pointer and succeeds only if the window's settings then hold
// exactly that area. The overlay runs in this thread, so it sees the press, moves and release only
// while the pauses between them process events.
bool Autopilot::drag_area(const QRect& area) {
    w_->btn_roi->click();
    const RegionSelector* overlay = w_->run->selector();
    QElapsedTimer t;
    t.start();
    while (overlay != nullptr &&
           (overlay->windowHandle() == nullptr || !overlay->windowHandle()->isExposed()) &&
           t.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    pump_for(200);
    // From the area's top-left pixel to its bottom-right one, in steps as a hand drags.
    PointerDevice& hand = system_pointer();
    const QPoint from = area.topLeft();
    const QPoint to = area.bottomRight();
    constexpr int STEPS = 12;
    hand.move_pointer(from.x(), from.y());
    pump_for(50);
    hand.press_left();
    pump_for(50);
    for (int step = 1; step <= STEPS; ++step) {
        // Multiplying before dividing makes the last step land exactly on the corner. From x 100
        // to 1379, step 12 gives 1279 * 12 / 12 = 1279; dividing first would round 106.58 to 107
        // and end at 1384.
        const QPoint p = from + (to - from) * step / STEPS;
        hand.move_pointer(p.x(), p.y());
        pump_for(20);
    }
    hand.release_left();
    const Region wanted{area.x(), area.y(), area.width(), area.height()};
    t.restart();
    // The release reaches the overlay through the event queue, so the new area shows up in the
    // settings some time after release_left() returns.
    while (w_->cfg.roi != wanted && t.elapsed() < 5000) {
        pump_for(20);
    }
    return w_->cfg.roi == wanted;
}

void Autopilot::save_screenshot(const std::filesystem::path& path) {
    // Let the restored window draw its last state first.
    pump_for(500);
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QRect desktop = primary->virtualGeometry();
    QImage shot(desktop.size(), QImage::Format_RGB32);
    // Screens of different sizes leave parts of the bounding rectangle uncovered; those stay
    // black.
    shot.fill(Qt::black);
    {
        // The enclosing block ends the painter before the image is saved.
        QPainter p(&shot);
        for (QScreen* screen : QGuiApplication::screens()) {
            // The desktop may start at negative coordinates. With a screen at x -1920 to the left
            // of the primary one, the primary is drawn at 0 - (-1920) = 1920 in the image.
            p.drawPixmap(screen->geometry().topLeft() - desktop.topLeft(), screen->grabWindow(0));
        }
    }
    if (shot.save(to_qstring(path), "PNG")) {
        say(QStringLiteral("整屏截图已保存：%1").arg(native_path(path)));
    } else {
        say(QStringLiteral("⚠ 整屏截图未能保存：%1").arg(native_path(path)));
    }
}

std::pair<int, QString> Autopilot::outcome_after_run(double seconds) {
    const PaintPlan& plan = w_->run->worker->plan;
    const int planned = plan_cell_count(plan);
    const auto& marks = w_->canvas->painted();
    const int painted =
        marks ? static_cast<int>(std::count(marks->begin(), marks->end(), true)) : 0;
    // A timeout outranks the count: a run that had to be stopped is a failure even if each planned
    // cell is marked as painted.
    int code = timed_out_ ? RUN_FAILED : painted == planned ? ALL_PAINTED : PARTLY_PAINTED;

    if (!o_.verify_state) {
        const QString word = timed_out_            ? QStringLiteral("超时")
                             : code == ALL_PAINTED ? QStringLiteral("全部完成")
                                                   : QStringLiteral("部分完成");
        return {code, QStringLiteral("结果：%1，已填 %2 / %3 格，用时 %4 秒")
                          .arg(word)
                          .arg(painted)
                          .arg(planned)
                          .arg(seconds, 0, 'f', 1)};
    }
    const std::optional<GameState> state = settled_state(plan);
    if (!state) {
        return {code, QStringLiteral(
                          "⚠ 读不到练习游戏的状态文件 %1，无法核对；已填 %2 / %3 格，用时 %4 秒")
                          .arg(to_qstring(*o_.verify_state))
                          .arg(painted)
                          .arg(planned)
                          .arg(seconds, 0, 'f', 1)};
    }
    const PaintCheck check = check_painting(plan, *state);
    // The check can only lower a full success to a partial one. Missed clicks and wheel notches
    // appear in the summary but leave the status alone.
    if (code == ALL_PAINTED &&
        (check.right != check.planned || check.wrong_colour > 0 || check.unplanned > 0)) {
        code = PARTLY_PAINTED;
    }
    return {code, check_summary(check, seconds)};
}

// Returns the last state that could be read, or nothing if no read succeeded within the bound. A
// failed read is tried again after 50 ms and keeps the earlier state.
std::optional<GameState> Autopilot::settled_state(const PaintPlan& plan) {
    // The game shows the last clicks a moment after they were made; wait until its canvas
    // holds the whole plan or stops changing.
    QElapsedTimer t;
    t.start();
    std::optional<GameState> last;
    std::string last_text;
    qint64 unchanged_since = 0;
    while (t.elapsed() < STATE_SETTLE_BOUND_MS) {
        std::optional<GameState> s = GameState::read(*o_.verify_state);
        if (s) {
            const std::string text = s->to_json_text();
            // A new text restarts the quiet period: if the last change was seen at 2000 ms, the
            // state is accepted from 3500 ms on.
            if (text != last_text) {
                last_text = text;
                unchanged_since = t.elapsed();
            }
            last = std::move(s);
            const PaintCheck c = check_painting(plan, *last);
            if (c.right == c.planned || t.elapsed() - unchanged_since >= STATE_QUIET_MS) {
                break;
            }
        }
        pump_for(50);
    }
    return last;
}
