#include "ui/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "core/colour/qt_text.h"
#include "ui/image_view.h"
#include "ui/palette_picker.h"
#include "ui/palette_view.h"
#include "ui/run_bar.h"
#include "utils/compositor.h"
#include "utils/hotkey.h"

namespace {

// The palette extraction tool as it is installed beside this program.
constexpr const char* EXTRACT_PALETTE_COMMAND = "morvane-extract-palette";

// Every screen's contents placed at its spot on the virtual desktop.
QImage grab_virtual_desktop() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return {};
    }
    const QRect virt = primary->virtualGeometry();
    QImage out(virt.size(), QImage::Format_RGB32);
    out.fill(Qt::black);
    QPainter p(&out);
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        p.drawPixmap(g.topLeft() - virt.topLeft(), screen->grabWindow(0));
    }
    return out;
}

QImage default_backdrop() {
    // Only a plain X11 desktop paints translucent windows opaque; compositors and other
    // platforms show the real desktop through the overlay.
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        translucent_windows_supported()) {
        return {};
    }
    return grab_virtual_desktop();
}

WindowHooks default_hooks() {
    WindowHooks h;
    h.get_open_file_name = [](QWidget* p, const QString& caption, const QString& dir,
                              const QString& filter) {
        return QFileDialog::getOpenFileName(p, caption, dir, filter);
    };
    h.get_save_file_name = [](QWidget* p, const QString& caption, const QString& path,
                              const QString& filter) {
        return QFileDialog::getSaveFileName(p, caption, path, filter);
    };
    h.confirm = [](QWidget* p, const QString& title, const QString& text) {
        return QMessageBox::question(p, title, text, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    };
    h.warn = [](QWidget* p, const QString& title, const QString& text) {
        QMessageBox::warning(p, title, text);
    };
    h.inform = [](QWidget* p, const QString& title, const QString& text) {
        QMessageBox::information(p, title, text);
    };
    h.exec_dialog = [](QDialog& dialog) { dialog.exec(); };
    h.capture_backdrop = default_backdrop;
    h.desktop_factory = system_desktop_factory();
    return h;
}

}  // namespace

QString missing_palette_message() {
    return QStringLiteral("⚠ 未找到 known_palette.json，请先运行：") +
           QString::fromLatin1(EXTRACT_PALETTE_COMMAND) +
           QStringLiteral(" <色板截图1> <色板截图2>");
}

MainWindow::MainWindow(QWidget* parent) : MainWindow(CONFIG_PATH, PALETTE_PATH, parent) {}

MainWindow::MainWindow(std::filesystem::path config_path, std::filesystem::path palette_path,
                       QWidget* parent)
    : QMainWindow(parent), WindowHooks(default_hooks()), config_path_(std::move(config_path)) {
    setWindowTitle(QStringLiteral("Morvane"));

    std::vector<std::string> settings_warnings;
    cfg = AppConfig::load(config_path_, &settings_warnings);
    std::optional<QString> palette_problem;
    try {
        palette_ = KnownPalette::load(palette_path);
    } catch (const PaletteFileError& e) {
        palette_problem = QStringLiteral("✗ 色板文件 %1 已损坏：%2。已禁用填充，请重新提取色板。")
                              .arg(native_path(palette_path), QString::fromUtf8(e.what()));
    }

    setup_hotkey();
    build_widgets();
    show_saved_conversion();
    place_at_start();
    for (const std::string& line : settings_warnings) {
        log(QString::fromStdString(line));
    }

    if (palette_problem) {
        log(*palette_problem);
        run->set_painting_available(false);
    } else if (!palette_) {
        log(missing_palette_message());
        run->set_painting_available(false);
    } else {
        log(QStringLiteral("已加载色板：%1 色").arg(palette_->size()));
        design->show_palette();
    }
    if (cfg.roi.is_valid()) {
        log(QStringLiteral("已恢复上次框选的游戏区域：%1×%2 @ (%3, %4)")
                .arg(cfg.roi.w)
                .arg(cfg.roi.h)
                .arg(cfg.roi.x)
                .arg(cfg.roi.y));
    }
}

MainWindow::~MainWindow() {
    run.reset();  // stops a run and waits for its thread
    design.reset();
    // The hook's thread calls into this window: it must be gone before the window is.
    if (hotkey_) {
        hotkey_->stop();
    }
}

void MainWindow::build_widgets() {
    auto* central = new QWidget(this);
    design = std::make_unique<DesignEditor>(cfg, palette_, *this, this);
    run = std::make_unique<RunController>(cfg, config_path_, palette_, *this, *design, this,
                                          hotkey_ok_);
    DesignEditor& d = *design;
    RunController& r = *run;
    btn_import = d.btn_import;
    cmb_fit = d.cmb_fit;
    chk_transparent_white = d.chk_transparent_white;
    chk_dither = d.chk_dither;
    btn_undo = d.btn_undo;
    btn_redo = d.btn_redo;
    btn_save = d.btn_save;
    canvas = d.canvas;
    lbl_info = d.lbl_info;
    lbl_legend = d.lbl_legend;
    lbl_brush = d.lbl_brush;
    brush_chip = d.brush_chip;
    palette_picker = d.palette_picker;
    colors_view = d.colors_view;
    colors_scroll = d.colors_scroll;
    btn_roi = r.btn_roi;
    btn_detect = r.btn_detect;
    btn_test = r.btn_test;
    btn_start = r.btn_start;
    btn_stop = r.btn_stop;
    chk_skip_white = r.chk_skip_white;

    auto* root = new QVBoxLayout(central);
    auto* bar = new QHBoxLayout();
    for (QWidget* w : {static_cast<QWidget*>(btn_import), static_cast<QWidget*>(btn_roi),
                       static_cast<QWidget*>(btn_detect), static_cast<QWidget*>(btn_test),
                       static_cast<QWidget*>(btn_start), static_cast<QWidget*>(btn_stop),
                       static_cast<QWidget*>(chk_skip_white)}) {
        bar->addWidget(w);
    }
    bar->addStretch(1);
    root->addLayout(bar);

    auto* options = new QHBoxLayout();
    options->addWidget(new QLabel(QStringLiteral("转换："), central));
    for (QWidget* w : {static_cast<QWidget*>(cmb_fit), static_cast<QWidget*>(chk_transparent_white),
                       static_cast<QWidget*>(chk_dither)}) {
        options->addWidget(w);
    }
    options->addSpacing(24);
    for (QWidget* w : {btn_undo, btn_redo, btn_save}) {
        options->addWidget(w);
    }
    options->addStretch(1);
    root->addLayout(options);

    splitter = new QSplitter(Qt::Horizontal, central);
    auto* left = new QWidget(splitter);
    left_pane = new QVBoxLayout(left);
    left_pane->addWidget(canvas, 1);
    left_pane->addWidget(lbl_info);
    left_pane->addWidget(lbl_legend);
    auto* brush_row = new QHBoxLayout();
    brush_row->addWidget(brush_chip, 0, Qt::AlignTop);
    brush_row->addWidget(lbl_brush, 0, Qt::AlignTop);
    brush_row->addWidget(palette_picker, 1);
    left_pane->addLayout(brush_row);

    auto* right = new QWidget(splitter);
    right_pane = new QVBoxLayout(right);
    right_pane->addWidget(new QLabel(QStringLiteral("所需色块（按用量排序）："), right));
    right_pane->addWidget(colors_scroll);
    right_pane->addWidget(new QLabel(QStringLiteral("日志："), right));
    log_view = new QPlainTextEdit(right);
    log_view->setReadOnly(true);
    right_pane->addWidget(log_view, 1);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // The stretch shares out later resizes; the panes start 3:2 as well rather than by their
    // contents' size hints.
    splitter->setSizes({600, 400});
    root->addWidget(splitter, 1);
    setCentralWidget(central);

    // The log follows its newest line until the user scrolls up, and again once they scroll
    // back to the end. The range also grows while the window is minimised during a run.
    QScrollBar* log_bar = log_view->verticalScrollBar();
    connect(log_bar, &QScrollBar::valueChanged, this,
            [this, log_bar](int value) { log_follows_ = value >= log_bar->maximum(); });
    connect(log_bar, &QScrollBar::rangeChanged, this, [this, log_bar](int, int max) {
        if (log_follows_) {
            log_bar->setValue(max);
        }
    });

    connect(design.get(), &DesignEditor::log, this, &MainWindow::log);
    connect(run.get(), &RunController::log, this, &MainWindow::log);
    connect(run.get(), &RunController::run_finished, this, &MainWindow::run_finished);
    connect(this, &MainWindow::hotkey_stop, run.get(), &RunController::on_stop);
}

void MainWindow::setup_hotkey() {
    // The callback runs on the hook's thread: emitting the signal is all it may do, and Qt
    // queues the delivery to this window's thread.
    hotkey_ = std::make_unique<GlobalKeyHook>([this] { emit hotkey_stop(); });
    hotkey_ok_ = hotkey_->start();
}

void MainWindow::log(const QString& msg) {
    const bool follow = log_follows_;
    log_view->appendPlainText(msg);
    if (follow) {
        QScrollBar* bar = log_view->verticalScrollBar();
        bar->setValue(bar->maximum());
        log_follows_ = true;
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A run must not outlive its window: it ends after its current click. Its window is out
    // of the game's way meanwhile, which is not the place to remember.
    const bool during_run = run->running();
    if (during_run) {
        log(QStringLiteral("正在停止…（当前点击完成后即停）"));
        run->stop_and_wait();
    }
    if (!during_run) {
        keep_place_and_conversion();
    }
    try {
        if (AppConfig::save_keeps_file(config_path_)) {
            cfg.save(config_path_);
        }
    } catch (const std::exception&) {
        // Nothing is lost but the window's place and the options; there is no one to tell.
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!shown_once_) {
        shown_once_ = true;
        run->check_area_soon();
    }
}

namespace {

// The window's frame is not known before it shows: room for a title bar and borders.
constexpr int FRAME_W = 8;
constexpr int FRAME_H = 40;
// A saved place counts as shown when this much of the window's top strip (its title bar) lies
// on one screen.
constexpr int TITLE_SEEN_PX = 160;
constexpr int TITLE_STRIP_PX = 24;
// The default size leaves a game room beside the window on a common screen.
constexpr int DEFAULT_W = 1020;
constexpr int DEFAULT_H = 660;
constexpr int DEFAULT_SHARE_NUM = 3;  // of DEFAULT_SHARE_DEN of the screen's width
constexpr int DEFAULT_SHARE_DEN = 8;

const char* const FIT_NAMES[] = {"stretch", "crop", "pad"};

}  // namespace

void MainWindow::place_at_start() {
    std::vector<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens()) {
        screens.push_back(s->availableGeometry());
    }
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (screens.empty() || primary == nullptr) {
        resize(DEFAULT_W, DEFAULT_H);
        return;
    }
    const AppConfig::WindowPlace& p = cfg.window;
    const QRect title(p.x, p.y, p.w, TITLE_STRIP_PX);
    const QRect* home = nullptr;
    for (const QRect& s : screens) {
        if (p.w > 0 && p.h > 0 && s.intersected(title).width() >= std::min(TITLE_SEEN_PX, p.w)) {
            home = &s;
            break;
        }
    }
    if (home != nullptr) {
        const QSize size(std::min(p.w, home->width() - FRAME_W),
                         std::min(p.h, home->height() - FRAME_H));
        resize(size.expandedTo(minimumSizeHint()));
        move(std::clamp(p.x, home->left(), std::max(home->left(), home->right() + 1 - width())),
             std::clamp(p.y, home->top(), std::max(home->top(), home->bottom() + 1 - height())));
        if (p.maximized) {
            setWindowState(Qt::WindowMaximized);
        }
    } else {
        const QRect s = primary->availableGeometry();
        const int w =
            std::max(std::min(DEFAULT_W, s.width() * DEFAULT_SHARE_NUM / DEFAULT_SHARE_DEN),
                     minimumSizeHint().width());
        resize(w, std::min(DEFAULT_H, s.height() - FRAME_H));
        move(s.topLeft());
    }
    // Beside the game rather than over it, where there is room.
    const QRect area(cfg.roi.x, cfg.roi.y, cfg.roi.w, cfg.roi.h);
    const QRect frame(pos(), size() + QSize(FRAME_W, FRAME_H));
    if (cfg.roi.is_valid() && !p.maximized && frame.intersects(area)) {
        if (const auto beside = run_bar_spot(screens, area, frame.size())) {
            move(*beside);
        }
    }
}

void MainWindow::show_saved_conversion() {
    ConversionOptions o;
    for (int i = 0; i < 3; ++i) {
        if (cfg.conversion.fit == FIT_NAMES[i]) {
            o.fit = static_cast<FitMode>(i);
        }
    }
    o.transparent = cfg.conversion.transparent_white ? AlphaMode::WHITE : AlphaMode::KEEP;
    o.dither = cfg.conversion.dither ? DitherMode::FLOYD_STEINBERG : DitherMode::NONE;
    design->options = o;
    const QSignalBlocker b1(cmb_fit);
    const QSignalBlocker b2(chk_transparent_white);
    const QSignalBlocker b3(chk_dither);
    cmb_fit->setCurrentIndex(static_cast<int>(o.fit));
    chk_transparent_white->setChecked(o.transparent == AlphaMode::WHITE);
    chk_dither->setChecked(o.dither == DitherMode::FLOYD_STEINBERG);
}

void MainWindow::keep_place_and_conversion() {
    const bool maximized = isMaximized();
    // A maximised window is remembered at the place it comes back to.
    const QPoint frame_offset = geometry().topLeft() - frameGeometry().topLeft();
    const QRect normal = maximized ? normalGeometry() : geometry();
    const QPoint corner = maximized ? normal.topLeft() - frame_offset : pos();
    if (!isMinimized() && normal.isValid()) {
        cfg.window = {corner.x(), corner.y(), normal.width(), normal.height(), maximized};
    }
    const ConversionOptions& o = design->options;
    cfg.conversion.fit = FIT_NAMES[std::clamp(static_cast<int>(o.fit), 0, 2)];
    cfg.conversion.transparent_white = o.transparent == AlphaMode::WHITE;
    cfg.conversion.dither = o.dither == DitherMode::FLOYD_STEINBERG;
}
