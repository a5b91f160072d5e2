#include "ui/run_controller.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "core/colour/qt_text.h"
#include "core/run/painter.h"
#include "core/run/plan/paint_plan.h"
#include "core/screen/detection_report.h"
#include "ui/design_editor.h"
#include "ui/image_popup.h"
#include "ui/image_view.h"
#include "ui/region_selector.h"
#include "ui/run_bar.h"
#include "ui/window_texts.h"
#include "utils/compositor.h"
#include "utils/sanitizer_annotations.h"

namespace {

// Half the side of the square the click test looks at round its point.
constexpr int CLICK_LOOK_RADIUS = 40;
// A pixel differs when one of its channels moved by more than this; the picture changed when
// more than CHANGED_PIXELS of them did (a cursor's trace or noise stays below).
constexpr int PIXEL_STEP = 24;
constexpr int CHANGED_PIXELS = 8;

// What the run presses and reads round the canvas's cells: its frame, drawn by the game, and a
// little more for the pointer's look round a cell.
constexpr int CANVAS_FRAME_PX = 8;
// The fence round the bar inside the game area reaches this far past the bar's edges.
constexpr int FENCE_GAP_PX = 2;

QRect to_qrect(const Region& r) {
    return QRect(r.x, r.y, r.w, r.h);
}

std::vector<QRect> usable_screens() {
    std::vector<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) {
        screens.push_back(s->availableGeometry());
    }
    return screens;
}

// The part of `image` (a capture of `area`) under `r`, both in screen coordinates; `r` lies
// inside `area`.
BgrImage crop(const BgrImage& image, const Region& area, const Region& r) {
    BgrImage out(r.w, r.h);
    for (int y = 0; y < r.h; ++y) {
        for (int x = 0; x < r.w; ++x) {
            const int sx = std::clamp(r.x - area.x + x, 0, image.width - 1);
            const int sy = std::clamp(r.y - area.y + y, 0, image.height - 1);
            std::copy_n(image.pixel(sx, sy), 3, out.pixel(x, y));
        }
    }
    return out;
}

Region round_point(const Region& area, int x, int y) {
    const int x0 = std::max(area.x, x - CLICK_LOOK_RADIUS);
    const int y0 = std::max(area.y, y - CLICK_LOOK_RADIUS);
    const int x1 = std::min(area.x + area.w, x + CLICK_LOOK_RADIUS + 1);
    const int y1 = std::min(area.y + area.h, y + CLICK_LOOK_RADIUS + 1);
    return Region{x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

bool picture_changed(const BgrImage& before, const BgrImage& after) {
    if (before.width != after.width || before.height != after.height ||
        before.data.size() != after.data.size()) {
        return true;
    }
    int changed = 0;
    for (std::size_t i = 0; i + 2 < before.data.size(); i += 3) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (std::abs(int(before.data[i + k]) - int(after.data[i + k])) > PIXEL_STEP) {
                if (++changed > CHANGED_PIXELS) {
                    return true;
                }
                break;
            }
        }
    }
    return false;
}

RunController::RunController(AppConfig& cfg, std::filesystem::path config_path,
                             const std::optional<KnownPalette>& palette, WindowHooks& hooks,
                             DesignEditor& design, QWidget* window, bool hotkey_ok)
    : cfg_(cfg),
      config_path_(std::move(config_path)),
      palette_(palette),
      hooks_(hooks),
      design_(design),
      window_(window),
      hotkey_ok_(hotkey_ok) {
    btn_roi = new QPushButton(QStringLiteral("② 框选游戏区域"), window);
    btn_detect = new QPushButton(QStringLiteral("③ 检测界面"), window);
    btn_test = new QPushButton(QStringLiteral("点击测试"), window);
    btn_test->setToolTip(QStringLiteral("在框选区域中心点击一次，验证游戏能否接收到自动化点击"));
    btn_start = new QPushButton(QStringLiteral("④ 开始填充"), window);
    btn_stop = new QPushButton(QStringLiteral("停止"), window);
    btn_stop->setEnabled(false);
    chk_skip_white = new QCheckBox(QStringLiteral("跳过纯白格（画布默认白底）"), window);
    chk_skip_white->setChecked(true);

    connect(btn_roi, &QPushButton::clicked, this, &RunController::on_pick_roi);
    connect(btn_detect, &QPushButton::clicked, this, &RunController::on_detect);
    connect(btn_test, &QPushButton::clicked, this, &RunController::on_test_click);
    connect(btn_start, &QPushButton::clicked, this, &RunController::on_start);
    connect(btn_stop, &QPushButton::clicked, this, &RunController::on_stop);
    connect(chk_skip_white, &QCheckBox::toggled, &design_, &DesignEditor::set_skip_white);
}

RunController::~RunController() {
    stop_and_wait();
}

bool RunController::running() const {
    return run_active_ && worker && worker->isRunning();
}

void RunController::set_painting_available(bool available) {
    painting_available_ = available;
    btn_start->setEnabled(available && !running());
}

void RunController::stop_and_wait() {
    if (worker) {
        worker->stop();
        worker->wait();
        MORVANE_TSAN_ACQUIRE(worker.get());
    }
}

bool RunController::refuse_during_run(const QString& step) {
    if (!running()) {
        return false;
    }
    emit log(QStringLiteral("填充进行中：请先停止，再%1").arg(step));
    return true;
}

void RunController::set_run_active(bool active) {
    run_active_ = active;
    for (QPushButton* b : {btn_roi, btn_detect, btn_test}) {
        b->setEnabled(!active);
    }
    btn_start->setEnabled(!active && painting_available_);
    btn_stop->setEnabled(active);
    design_.set_run_active(active);
}

// ---- the game area ----

void RunController::on_pick_roi() {
    start_check_pending_ = false;
    if (refuse_during_run(QStringLiteral("框选游戏区域"))) {
        return;
    }
    minimise_for_desktop(300);

    selector_ = std::make_unique<RegionSelector>(hooks_.capture_backdrop());
    connect(selector_.get(), &RegionSelector::region_selected, this,
            &RunController::on_roi_selected);
    connect(selector_.get(), &RegionSelector::cancelled, this, &RunController::on_roi_cancelled);
    selector_->show();
    selector_->raise();
    selector_->activateWindow();
    selector_->setFocus(Qt::OtherFocusReason);
}

void RunController::on_roi_selected(const QRect& rect) {
    cfg_.roi = Region{rect.x(), rect.y(), rect.width(), rect.height()};
    std::optional<QString> save_error;
    try {
        cfg_.save(config_path_);
    } catch (const std::exception& e) {
        save_error = QString::fromUtf8(e.what());
    }
    restore_window();
    if (save_error) {
        emit log(QStringLiteral("⚠ 游戏区域已生效，但未能保存（下次启动需重新框选）：%1")
                     .arg(*save_error));
        return;
    }
    emit log(QStringLiteral("游戏区域已保存：%1×%2 @ (%3, %4)")
                 .arg(cfg_.roi.w)
                 .arg(cfg_.roi.h)
                 .arg(cfg_.roi.x)
                 .arg(cfg_.roi.y));
}

void RunController::on_roi_cancelled() {
    restore_window();
    emit log(QStringLiteral("已取消框选"));
}

void RunController::minimise_for_desktop(int wait_ms) {
    moved_from_.reset();
    state_before_minimise_ = window_->windowState() & ~Qt::WindowMinimized;
    window_->showMinimized();
    QCoreApplication::processEvents();
    // Give the window manager time to take the window off the screen before anything looks
    // at the desktop or clicks it; events wait meanwhile.
    QThread::msleep(static_cast<unsigned long>(wait_ms));
}

void RunController::uncover_area(int wait_ms) {
    moved_from_.reset();
    state_before_minimise_ = window_->windowState() & ~Qt::WindowMinimized;
    const QRect area = to_qrect(cfg_.roi);
    if (!window_->isVisible() || window_->isMinimized() ||
        !window_->frameGeometry().intersects(area)) {
        return;  // nothing of the window lies over the game
    }
    const bool movable = !(window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
    const std::optional<QPoint> beside =
        movable ? run_bar_spot(usable_screens(), area, window_->frameGeometry().size())
                : std::nullopt;
    const bool bare_x =
        QGuiApplication::platformName() == QLatin1String("xcb") && !window_manager_running();
    if (beside || bare_x) {
        moved_from_ = window_->pos();
        if (beside) {
            window_->move(*beside);
        } else {
            // A bare X server maps a minimised window all the same: it goes past the screens'
            // right edge instead.
            const QScreen* primary = QGuiApplication::primaryScreen();
            const QRect all = primary ? primary->virtualGeometry() : QRect(0, 0, 1, 1);
            window_->setWindowState(Qt::WindowNoState);
            window_->move(all.right() + 1 + 64, all.top());
        }
        QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(wait_ms));
        return;
    }
    minimise_for_desktop(wait_ms);
}

void RunController::restore_window() {
    if (moved_from_) {
        window_->move(*moved_from_);
        moved_from_.reset();
    }
    window_->setWindowState(state_before_minimise_ & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void RunController::check_area_soon() {
    if (!cfg_.roi.is_valid() || !palette_) {
        return;
    }
    start_check_pending_ = true;
    QTimer::singleShot(0, this, &RunController::check_area_now);
}

void RunController::check_area_now() {
    // Any step the user took since looked at the area itself.
    if (!start_check_pending_ || running() || !cfg_.roi.is_valid() || !palette_) {
        return;
    }
    start_check_pending_ = false;
    uncover_area(300);
    BgrImage capture;
    try {
        capture = hooks_.desktop_factory()->grab(cfg_.roi);
    } catch (const std::exception& e) {
        restore_window();
        emit log(
            QStringLiteral("⚠ 未能截取上次框选的游戏区域：%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    restore_window();
    const ScreenDetection found =
        detect_screen(capture, cfg_.roi, *palette_, cfg_.swatch_threshold);
    const QString missing = missing_game_parts(found.grid.has_value(), found.panel.has_value());
    if (missing.isEmpty()) {
        return;
    }
    emit log(QStringLiteral("⚠ ") + area_problem_line(missing));
    hooks_.warn(window_, QStringLiteral("游戏区域不对"), area_problem_text(missing));
}

// ---- detection check and click test ----

BgrImage RunController::grab_roi() {
    uncover_area(500);
    struct Restore {
        RunController* c;
        ~Restore() { c->restore_window(); }
    } restore{this};
    std::unique_ptr<Desktop> desktop = hooks_.desktop_factory();
    return desktop->grab(cfg_.roi);
}

void RunController::show_image_popup(const BgrImage& bgr, const QString& title,
                                     const QString& caption) {
    const QImage image =
        QImage(bgr.data.data(), bgr.width, bgr.height, bgr.width * 3, QImage::Format_BGR888).copy();
    QDialog dialog(window_);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(&dialog);
    label->setObjectName(QStringLiteral("popup_image"));
    const QScreen* where = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const QSize fit = popup_image_size(
        image.size(), where ? where->availableGeometry().height() - POPUP_CHROME_PX : 900);
    const QImage shown = fit == image.size()
                             ? image
                             : image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    label->setPixmap(QPixmap::fromImage(shown));
    layout->addWidget(label);
    auto* text = new QLabel(caption, &dialog);
    text->setObjectName(QStringLiteral("popup_caption"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    hooks_.exec_dialog(dialog);
}

void RunController::on_detect() {
    start_check_pending_ = false;
    if (refuse_during_run(QStringLiteral("检测界面"))) {
        return;
    }
    if (!cfg_.roi.is_valid()) {
        hooks_.warn(window_, QStringLiteral("缺少区域"),
                    QStringLiteral("请先点击「② 框选游戏区域」。"));
        return;
    }
    if (!palette_) {
        hooks_.warn(window_, QStringLiteral("缺少色板"),
                    QStringLiteral("请先运行 tools/extract_palette 提取色板。"));
        return;
    }
    BgrImage capture;
    try {
        capture = grab_roi();
    } catch (const std::exception& e) {
        emit log(QStringLiteral("✗ 截取游戏区域失败：%1").arg(QString::fromUtf8(e.what())));
        return;
    }

    const ScreenDetection found =
        detect_screen(capture, cfg_.roi, *palette_, cfg_.swatch_threshold);
    const BgrImage overlay = draw_detection_overlay(capture, cfg_.roi, found.grid, found.visible);

    const std::filesystem::path file = hooks_.debug_dir / "detect_overlay.png";
    bool written = false;
    QString write_error;
    std::error_code ec;
    std::filesystem::create_directories(hooks_.debug_dir, ec);
    if (ec) {
        write_error = QString::fromStdString(describe_io_error(ec));
    } else {
        const QImage image(overlay.data.data(), overlay.width, overlay.height, overlay.width * 3,
                           QImage::Format_BGR888);
        written = image.save(to_qstring(file), "PNG");
        if (!written) {
            write_error = QStringLiteral("无法写入文件");
        }
    }

    emit log(to_qstring(canvas_summary(found.grid)));
    emit log(to_qstring(swatches_summary(found.visible, *palette_)));
    if (written) {
        emit log(QStringLiteral("检测叠加图已保存：%1").arg(native_path(file)));
    } else {
        emit log(
            QStringLiteral("⚠ 检测叠加图未能保存（%1）：%2").arg(write_error, native_path(file)));
    }
    show_image_popup(overlay, QStringLiteral("检测结果（绿框=画布，黄圈=识别到的色块）"),
                     to_qstring(detection_caption(found)));
}

void RunController::on_test_click() {
    // A run presses from its own thread: a click from here could land between its move and
    // its press.
    if (refuse_during_run(QStringLiteral("点击测试"))) {
        return;
    }
    if (!cfg_.roi.is_valid()) {
        hooks_.inform(window_, QStringLiteral("提示"),
                      QStringLiteral("请先点击「② 框选游戏区域」。"));
        return;
    }
    const int x = cfg_.roi.x + cfg_.roi.w / 2;
    const int y = cfg_.roi.y + cfg_.roi.h / 2;
    const Region look = round_point(cfg_.roi, x, y);
    start_check_pending_ = false;
    uncover_area(500);
    std::optional<bool> changed;
    QString look_error;
    try {
        std::unique_ptr<Desktop> desktop = hooks_.desktop_factory();
        std::optional<BgrImage> before;
        try {
            before = desktop->grab(look);
        } catch (const std::exception& e) {
            look_error = QString::fromUtf8(e.what());
        }
        desktop->click(x, y, 150);
        // The game draws the dot a frame or more after the release.
        desktop->sleep_ms(300);
        if (before) {
            try {
                changed = picture_changed(*before, desktop->grab(look));
            } catch (const std::exception& e) {
                look_error = QString::fromUtf8(e.what());
            }
        }
    } catch (const std::exception& e) {
        restore_window();
        emit log(QStringLiteral("✗ 点击测试失败：%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    restore_window();
    emit log(QStringLiteral("已在区域中心 (%1, %2) 点击一次").arg(x).arg(y));
    // The game may have painted the cell there: a run in this area knows it was blank.
    test_click_.reset();
    if (changed != false) {
        test_click_ = std::pair{cfg_.roi, ScreenPoint{x, y}};
    }
    const QString remembered =
        QStringLiteral("已记下点击测试点过的格子：之后填充时，若它不在计划内，会把它涂回白色");
    if (changed == true) {
        emit log(QStringLiteral("✓ 点击后画面有变化：游戏接受了模拟点击"));
        emit log(remembered);
        return;
    }
    if (!changed) {
        emit log(remembered);
    }
    if (changed == false) {
        emit log(QStringLiteral("✗ 点击后画面没有变化"));
    } else {
        // Without the two pictures the user has to look.
        emit log(
            QStringLiteral("⚠ 未能截取点击前后的画面（%1）：请观察游戏画布中心是否出现了一个色点")
                .arg(look_error));
    }
    for (const QString& line : click_test_checks()) {
        emit log(line);
    }
}

// ---- painting run ----

void RunController::on_start() {
    if (running()) {
        return;
    }
    start_check_pending_ = false;
    if (!design_.match) {
        hooks_.warn(window_, QStringLiteral("缺少图片"),
                    QStringLiteral("请先点击「① 导入图片」。"));
        return;
    }
    if (!cfg_.roi.is_valid()) {
        hooks_.warn(window_, QStringLiteral("缺少区域"),
                    QStringLiteral("请先点击「② 框选游戏区域」。"));
        return;
    }
    if (!palette_ || !painting_available_) {
        return;  // painting stays disabled without a palette
    }
    // A stroke still held down becomes its own step before the run takes the cells.
    design_.on_stroke_finished();
    const MatchResult& match = *design_.match;
    const std::optional<int> skip =
        chk_skip_white->isChecked() ? std::optional<int>(design_.white_idx) : std::nullopt;
    PaintPlan plan = build_paint_plan(match, skip);
    const int skipped = match.size * match.size - plan_cell_count(plan);
    if (skipped != 0) {
        emit log(QStringLiteral("跳过纯白格 %1 个").arg(skipped));
    }

    // The area is looked at first: a stale or wrong one is told before the run takes the
    // screen.
    uncover_area(300);
    // A desktop that cannot be captured is the run's to report, as it fails at its own first
    // look; the bar then goes only outside the area.
    BgrImage capture;
    bool captured = true;
    try {
        capture = hooks_.desktop_factory()->grab(cfg_.roi);
    } catch (const std::exception&) {
        captured = false;
    }
    const ScreenDetection found =
        captured ? detect_screen(capture, cfg_.roi, *palette_, cfg_.swatch_threshold)
                 : ScreenDetection{};
    const QString missing =
        captured ? missing_game_parts(found.grid.has_value(), found.panel.has_value()) : QString();
    // No canvas in sight is what a window over the game shows too: the run waits for the
    // canvas as it waits out any cover, pressing nothing, and fails if it never shows. A canvas
    // in sight without its panel is an area that cuts the game.
    const bool canvas_hidden = captured && !found.grid;
    if (!missing.isEmpty() && !canvas_hidden) {
        restore_window();
        emit log(QStringLiteral("✗ ") + area_problem_line(missing));
        hooks_.warn(window_, QStringLiteral("游戏区域不对"), area_problem_text(missing));
        return;
    }
    if (canvas_hidden) {
        emit log(QStringLiteral("⚠ ") + area_problem_line(missing) +
                 QStringLiteral("（也可能被别的窗口遮住：开始后等它移开）"));
    }
    if (!place_run_bar(capture, found, captured && !canvas_hidden)) {
        restore_window();
        return;
    }
    // The window stays out of the way until the run ends; without a place beside the game
    // it is minimised.
    if (!moved_from_ && !window_->isMinimized() &&
        window_->frameGeometry().intersects(to_qrect(cfg_.roi))) {
        window_->showMinimized();
    }

    // The old run has ended (the button is only enabled between runs), though its thread may
    // still be returning: destroying it waits for that.
    worker.reset();
    set_run_active(true);
    worker = std::make_unique<PaintWorker>(std::move(plan), *palette_, cfg_.roi, cfg_, nullptr,
                                           hooks_.desktop_factory);
    if (test_click_ && test_click_->first == cfg_.roi) {
        worker->set_test_click(test_click_->second);
    }
    if (bar_fence_) {
        worker->set_fence(*bar_fence_, fence_backdrop_);
    }
    PixelCanvasView* canvas = design_.canvas;
    const auto queued = Qt::QueuedConnection;
    connect(worker.get(), &PaintWorker::log, this, &RunController::log, queued);
    connect(worker.get(), &PaintWorker::progress, this, &RunController::on_progress, queued);
    connect(
        worker.get(), &PaintWorker::cell_done, canvas,
        [canvas](int row, int col, int) { canvas->mark_painted(row, col); }, queued);
    connect(
        worker.get(), &PaintWorker::cell_kept, canvas,
        [canvas](int row, int col, int) { canvas->mark_painted(row, col); }, queued);
    connect(
        worker.get(), &PaintWorker::cell_undone, canvas,
        [canvas](int row, int col) { canvas->unmark_painted(row, col); }, queued);
    connect(worker.get(), &PaintWorker::finished_all, this, &RunController::on_finished_all,
            queued);
    connect(worker.get(), &PaintWorker::finished_partial, this, &RunController::on_finished_partial,
            queued);
    connect(worker.get(), &PaintWorker::failed, this, &RunController::on_failed, queued);

    if (hotkey_ok_) {
        emit log(QStringLiteral("ESC 或点击「停止」可中断；鼠标推到屏幕角落也可紧急中断"));
    } else {
        emit log(QStringLiteral("提示：ESC 热键不可用，请用「停止」按钮中断"));
    }
    pace_ = RunPace{};
    last_done_ = 0;
    last_total_ = 0;
    show_run_bar();
    run_clock_.start();
    worker->start();
}

bool RunController::place_run_bar(const BgrImage& capture, const ScreenDetection& found,
                                  bool inside_allowed) {
    if (!run_bar) {
        run_bar = std::make_unique<RunBar>();
        connect(run_bar.get(), &RunBar::stop_clicked, this, &RunController::on_stop);
    }
    run_bar->set_compact(false);
    run_bar->lbl_hint->setText(
        hotkey_ok_
            ? QStringLiteral("Esc 或把鼠标推到屏幕角落也可停止；鼠标停在这里时不点击")
            : QStringLiteral("Esc 热键不可用：把鼠标推到屏幕角落也可停止；鼠标停在这里时不点击"));
    run_bar->show_countdown(cfg_.start_delay_s);
    run_bar->adjustSize();
    bar_fence_.reset();
    fence_backdrop_ = BgrImage{};
    const std::vector<QRect> screens = usable_screens();
    const QRect area = to_qrect(cfg_.roi);
    if (const std::optional<QPoint> spot = run_bar_spot(screens, area, run_bar->size())) {
        bar_spot_ = *spot;
        return true;
    }
    // No room outside the game: a part of the area the run never presses or reads.
    std::vector<QRect> keep_out;
    if (!inside_allowed) {
        keep_out.push_back(area);
    }
    if (found.grid) {
        const GridGeometry& g = *found.grid;
        keep_out.push_back(
            QRect(int(std::floor(g.origin_x)), int(std::floor(g.origin_y)),
                  int(std::ceil(g.cell_w * g.size)) + 1, int(std::ceil(g.cell_h * g.size)) + 1)
                .adjusted(-CANVAS_FRAME_PX, -CANVAS_FRAME_PX, CANVAS_FRAME_PX, CANVAS_FRAME_PX));
    }
    if (found.panel) {
        keep_out.push_back(QRect(cfg_.roi.x + found.panel->x, cfg_.roi.y + found.panel->y,
                                 found.panel->w, found.panel->h));
    }
    std::optional<QPoint> spot = run_bar_spot_inside(screens, area, run_bar->size(), keep_out);
    if (!spot) {
        run_bar->set_compact(true);
        spot = run_bar_spot_inside(screens, area, run_bar->size(), keep_out);
    }
    if (!spot) {
        emit log(QStringLiteral("✗ 游戏区域内外都没有地方放运行条，未开始填充"));
        hooks_.warn(window_, QStringLiteral("放不下运行条"), no_room_for_bar_text(run_bar->size()));
        return false;
    }
    bar_spot_ = *spot;
    const QRect fence = QRect(*spot, run_bar->size())
                            .adjusted(-FENCE_GAP_PX, -FENCE_GAP_PX, FENCE_GAP_PX, FENCE_GAP_PX)
                            .intersected(area);
    bar_fence_ = Region{fence.x(), fence.y(), fence.width(), fence.height()};
    fence_backdrop_ = crop(capture, cfg_.roi, *bar_fence_);
    return true;
}

void RunController::show_run_bar() {
    run_bar->btn_stop->setEnabled(true);
    run_bar->progress->setRange(0, 1);
    run_bar->progress->setValue(0);
    run_bar->show_countdown(cfg_.start_delay_s);
    run_bar->move(bar_spot_);
    run_bar->show();
    run_bar->raise();
    const QRect on_screen(bar_spot_, run_bar->size());
    // While the pointer is over the bar (on its way to 停止), the run presses nothing.
    worker->set_pause_region(
        Region{on_screen.x(), on_screen.y(), on_screen.width(), on_screen.height()});
    // The countdown until the first progress; the bar kept on top throughout.
    if (!countdown_) {
        countdown_ = new QTimer(this);
        countdown_->setInterval(250);
        connect(countdown_, &QTimer::timeout, this, [this] {
            if (!run_bar) {
                countdown_->stop();
                return;
            }
            // A window manager raises the game at its clicks over the bar, which it does not
            // manage on X11; elsewhere the bar stays on top by itself.
            if (QGuiApplication::platformName() == QLatin1String("xcb")) {
                run_bar->raise();
            }
            if (last_total_ > 0 || (worker && worker->stop_requested())) {
                return;
            }
            const qint64 left_ms = qint64(cfg_.start_delay_s) * 1000 - run_clock_.elapsed();
            run_bar->show_countdown(left_ms > 0 ? int((left_ms + 999) / 1000) : 0);
        });
    }
    countdown_->start();
}

void RunController::on_stop() {
    if (running()) {
        worker->stop();
        if (run_bar) {
            run_bar->show_stopping();
        }
        emit log(QStringLiteral("正在停止…（当前点击完成后即停）"));
    }
}

void RunController::on_progress(int done, int total) {
    pace_.record(done, run_clock_.elapsed());
    last_done_ = done;
    last_total_ = total;
    const std::optional<std::int64_t> left = done < total ? pace_.left_ms(total) : std::nullopt;
    design_.lbl_info->setText(progress_text(done, total, left));
    if (run_bar && !(worker && worker->stop_requested())) {
        run_bar->show_progress(done, total, left);
    }
}

void RunController::finish_ui() {
    if (countdown_) {
        countdown_->stop();
    }
    if (run_bar) {
        run_bar->hide();
    }
    restore_window();
    // The worker's thread may still be returning: the run is over for the window either way.
    set_run_active(false);
}

void RunController::on_finished_all() {
    finish_ui();
    test_click_.reset();  // its cell is as the plan wants it now
    design_.lbl_info->setText(run_end_text(RunEnd::COMPLETE, last_total_, last_total_, 0, QString(),
                                           run_clock_.elapsed()));
    emit log(QStringLiteral("✓ 全部格子填充完成！请在游戏中检查并手动保存/发布。"));
    emit run_finished();
}

void RunController::on_finished_partial(int remaining) {
    finish_ui();
    const bool stopped = worker && worker->stop_requested();
    design_.lbl_info->setText(run_end_text(stopped ? RunEnd::STOPPED : RunEnd::PARTIAL, last_done_,
                                           last_total_, remaining, QString(),
                                           run_clock_.elapsed()));
    if (!stopped) {
        emit log(QStringLiteral(
                     "结束：剩余 %1 格未填（色板中找不到对应颜色或被中断），可在游戏中手动补填。")
                     .arg(remaining));
    } else {
        emit log(stopped_run_line(remaining, false));
    }
    emit run_finished();
}

void RunController::on_failed(const QString& msg) {
    if (worker && worker->stopped_at_corner()) {
        // The screen corner is a stop like Esc, told as one: no failure box.
        finish_ui();
        const int remaining = plan_cell_count(worker->plan) - last_done_;
        design_.lbl_info->setText(run_end_text(RunEnd::STOPPED, last_done_, last_total_, remaining,
                                               QString(), run_clock_.elapsed()));
        emit log(QStringLiteral("已停止：%1").arg(msg));
        emit log(stopped_run_line(remaining, true));
        emit run_finished();
        return;
    }
    finish_ui();
    design_.lbl_info->setText(
        run_end_text(RunEnd::FAILED, last_done_, last_total_, 0, msg, run_clock_.elapsed()));
    emit log(QStringLiteral("✗ 失败：%1").arg(msg));
    hooks_.warn(window_, QStringLiteral("填充失败"), msg);
    emit run_finished();
}
