#include "ui/main_window.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>

#include "core/qt_text.h"
#include "ui/image_view.h"
#include "ui/palette_view.h"
#include "ui/region_selector.h"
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

}  // namespace

QString missing_palette_message() {
    return QStringLiteral("⚠ 未找到 known_palette.json，请先运行：") +
           QString::fromLatin1(EXTRACT_PALETTE_COMMAND) +
           QStringLiteral(" <色板截图1> <色板截图2>");
}

MainWindow::MainWindow(QWidget* parent) : MainWindow(CONFIG_PATH, PALETTE_PATH, parent) {}

MainWindow::MainWindow(std::filesystem::path config_path, std::filesystem::path palette_path,
                       QWidget* parent)
    : QMainWindow(parent),
      get_open_file_name(
          [](QWidget* p, const QString& caption, const QString& dir, const QString& filter) {
              return QFileDialog::getOpenFileName(p, caption, dir, filter);
          }),
      warn([](QWidget* p, const QString& title, const QString& text) {
          QMessageBox::warning(p, title, text);
      }),
      capture_backdrop(default_backdrop),
      config_path_(std::move(config_path)) {
    setWindowTitle(QStringLiteral("Morvane"));
    resize(1020, 660);

    cfg = AppConfig::load(config_path_);
    std::optional<QString> palette_problem;
    try {
        palette_ = KnownPalette::load(palette_path);
    } catch (const PaletteFileError& e) {
        palette_problem = QStringLiteral("✗ 色板文件 %1 已损坏：%2。已禁用填充，请重新提取色板。")
                              .arg(to_qstring(palette_path), QString::fromUtf8(e.what()));
    }

    build_widgets();
    setup_hotkey();

    if (palette_problem) {
        log(*palette_problem);
        btn_start->setEnabled(false);
    } else if (!palette_) {
        log(missing_palette_message());
        btn_start->setEnabled(false);
    } else {
        log(QStringLiteral("已加载色板：%1 色").arg(palette_->size()));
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
    // The hook's thread calls into this window: it must be gone before the window is.
    if (hotkey_) {
        hotkey_->stop();
    }
}

void MainWindow::build_widgets() {
    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);

    auto* bar = new QHBoxLayout();
    btn_import = new QPushButton(QStringLiteral("① 导入图片"), central);
    btn_roi = new QPushButton(QStringLiteral("② 框选游戏区域"), central);
    btn_detect = new QPushButton(QStringLiteral("③ 检测界面"), central);
    btn_test = new QPushButton(QStringLiteral("点击测试"), central);
    btn_test->setToolTip(QStringLiteral("在框选区域中心点击一次，验证游戏能否接收到自动化点击"));
    btn_start = new QPushButton(QStringLiteral("④ 开始填充"), central);
    btn_stop = new QPushButton(QStringLiteral("停止"), central);
    btn_stop->setEnabled(false);
    chk_skip_white = new QCheckBox(QStringLiteral("跳过纯白格（画布默认白底）"), central);
    chk_skip_white->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(btn_import), static_cast<QWidget*>(btn_roi),
                       static_cast<QWidget*>(btn_detect), static_cast<QWidget*>(btn_test),
                       static_cast<QWidget*>(btn_start), static_cast<QWidget*>(btn_stop),
                       static_cast<QWidget*>(chk_skip_white)}) {
        bar->addWidget(w);
    }
    bar->addStretch(1);
    root->addLayout(bar);

    splitter = new QSplitter(Qt::Horizontal, central);
    auto* left = new QWidget(splitter);
    left_pane = new QVBoxLayout(left);
    build_left_pane(left);
    auto* right = new QWidget(splitter);
    right_pane = new QVBoxLayout(right);
    build_needed_colors(right);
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
    connect(btn_import, &QPushButton::clicked, this, &MainWindow::on_import);
    connect(btn_roi, &QPushButton::clicked, this, &MainWindow::on_pick_roi);
}

void MainWindow::build_left_pane(QWidget* pane) {
    canvas = new PixelCanvasView(GRID_SIZE, pane);
    left_pane->addWidget(canvas, 1);
    lbl_info = new QLabel(QStringLiteral("未加载图片"), pane);
    lbl_info->setAlignment(Qt::AlignCenter);
    left_pane->addWidget(lbl_info);
}

void MainWindow::build_needed_colors(QWidget* pane) {
    right_pane->addWidget(new QLabel(QStringLiteral("所需色块（按用量排序）："), pane));
    colors_scroll = new QScrollArea(pane);
    colors_scroll->setWidgetResizable(true);
    colors_scroll->setMaximumHeight(190);
    colors_view = new NeededColorsView(colors_scroll);
    colors_scroll->setWidget(colors_view);
    right_pane->addWidget(colors_scroll);
}

void MainWindow::on_import() {
    if (!palette_) {
        warn(this, QStringLiteral("缺少色板"),
             QStringLiteral("请先运行 tools/extract_palette 提取色板。"));
        return;
    }
    const QString path =
        get_open_file_name(this, QStringLiteral("选择图片"), QString(),
                           QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.webp)"));
    if (path.isEmpty()) {
        return;
    }

    // Everything is computed before any state is replaced, so a picture that fails leaves the
    // earlier import on show.
    PixelGrid grid;
    try {
        grid = load_and_downsample(to_path(path), GRID_SIZE);
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        warn(this, QStringLiteral("无法导入图片"), why);
        log(QStringLiteral("✗ 导入失败：%1").arg(why));
        return;
    }
    const PaletteMatcher matcher(palette_->rgb);
    MatchResult result = matcher.match(grid);
    const auto needed = matcher.needed_colors(result);

    std::vector<Rgb8> shown(result.indices.size());
    std::vector<bool> flagged(result.indices.size());
    int n_flagged = 0;
    for (std::size_t i = 0; i < result.indices.size(); ++i) {
        const Rgb& c = palette_->rgb[static_cast<std::size_t>(result.indices[i])];
        shown[i] = {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)};
        flagged[i] = result.distances[i] > cfg.match_threshold;
        n_flagged += flagged[i] ? 1 : 0;
    }

    pixels = std::move(grid);
    match = std::move(result);
    white_idx = palette_->whitest_index();
    canvas->set_data(std::move(shown), std::move(flagged));

    std::vector<NeededColorsView::Item> items;
    items.reserve(needed.size());
    for (auto [idx, count] : needed) {
        const Rgb& c = palette_->rgb[static_cast<std::size_t>(idx)];
        items.push_back({{int(c.r), int(c.g), int(c.b)}, to_qstring(palette_->name(idx)), count});
    }
    colors_view->set_items(items);
    // The log below takes all spare height; the list keeps as much as its chips need, up to
    // its limit, and scrolls beyond that.
    colors_scroll->setMinimumHeight(
        std::min(colors_scroll->maximumHeight(),
                 colors_view->sizeHint().height() + 2 * colors_scroll->frameWidth()));

    QString info =
        QStringLiteral("%1 → %2 种颜色").arg(QFileInfo(path).fileName()).arg(needed.size());
    if (n_flagged > 0) {
        info += QStringLiteral("，%1 格色差较大（红框，将用最近色）").arg(n_flagged);
    }
    lbl_info->setText(info);
    log(QStringLiteral("已加载图片：%1").arg(path));
}

void MainWindow::setup_hotkey() {
    // The callback runs on the hook's thread: emitting the signal is all it may do, and Qt
    // queues the delivery to this window's thread.
    hotkey_ = std::make_unique<GlobalKeyHook>([this] { emit hotkey_stop(); });
    hotkey_ok_ = hotkey_->start();
}

void MainWindow::log(const QString& msg) {
    log_view->appendPlainText(msg);
}

void MainWindow::on_pick_roi() {
    state_before_pick_ = windowState();
    showMinimized();
    QCoreApplication::processEvents();
    // Give the window manager time to take the window off the screen before anything looks
    // at the desktop; events wait meanwhile.
    QThread::msleep(300);

    selector_ = std::make_unique<RegionSelector>(capture_backdrop());
    connect(selector_.get(), &RegionSelector::region_selected, this, &MainWindow::on_roi_selected);
    connect(selector_.get(), &RegionSelector::cancelled, this, &MainWindow::on_roi_cancelled);
    selector_->show();
    selector_->raise();
    selector_->activateWindow();
    selector_->setFocus(Qt::OtherFocusReason);
}

void MainWindow::on_roi_selected(const QRect& rect) {
    cfg.roi = Region{rect.x(), rect.y(), rect.width(), rect.height()};
    std::optional<QString> save_error;
    try {
        cfg.save(config_path_);
    } catch (const std::exception& e) {
        save_error = QString::fromUtf8(e.what());
    }
    restore_window();
    if (save_error) {
        log(QStringLiteral("⚠ 游戏区域已生效，但未能保存（下次启动需重新框选）：%1")
                .arg(*save_error));
        return;
    }
    log(QStringLiteral("游戏区域已保存：%1×%2 @ (%3, %4)")
            .arg(cfg.roi.w)
            .arg(cfg.roi.h)
            .arg(cfg.roi.x)
            .arg(cfg.roi.y));
}

void MainWindow::on_roi_cancelled() {
    restore_window();
    log(QStringLiteral("已取消框选"));
}

void MainWindow::restore_window() {
    setWindowState(state_before_pick_ & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
