#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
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
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>

#include "core/detection_report.h"
#include "core/grid_locator.h"
#include "core/paint_plan.h"
#include "core/painter.h"
#include "core/palette_scanner.h"
#include "core/qt_text.h"
#include "ui/image_popup.h"
#include "ui/image_view.h"
#include "ui/palette_picker.h"
#include "ui/palette_view.h"
#include "ui/region_selector.h"
#include "ui/saved_design.h"
#include "ui/window_texts.h"
#include "utils/compositor.h"
#include "utils/hotkey.h"
#include "utils/sanitizer_annotations.h"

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
      get_save_file_name(
          [](QWidget* p, const QString& caption, const QString& path, const QString& filter) {
              return QFileDialog::getSaveFileName(p, caption, path, filter);
          }),
      confirm([](QWidget* p, const QString& title, const QString& text) {
          return QMessageBox::question(p, title, text, QMessageBox::Yes | QMessageBox::No,
                                       QMessageBox::No) == QMessageBox::Yes;
      }),
      warn([](QWidget* p, const QString& title, const QString& text) {
          QMessageBox::warning(p, title, text);
      }),
      inform([](QWidget* p, const QString& title, const QString& text) {
          QMessageBox::information(p, title, text);
      }),
      exec_dialog([](QDialog& dialog) { dialog.exec(); }),
      capture_backdrop(default_backdrop),
      desktop_factory(system_desktop_factory()),
      config_path_(std::move(config_path)) {
    setWindowTitle(QStringLiteral("Morvane"));
    resize(1020, 660);

    std::vector<std::string> settings_warnings;
    cfg = AppConfig::load(config_path_, &settings_warnings);
    std::optional<QString> palette_problem;
    try {
        palette_ = KnownPalette::load(palette_path);
    } catch (const PaletteFileError& e) {
        palette_problem = QStringLiteral("✗ 色板文件 %1 已损坏：%2。已禁用填充，请重新提取色板。")
                              .arg(native_path(palette_path), QString::fromUtf8(e.what()));
    }

    build_widgets();
    setup_hotkey();
    for (const std::string& line : settings_warnings) {
        log(QString::fromStdString(line));
    }

    if (palette_problem) {
        log(*palette_problem);
        btn_start->setEnabled(false);
    } else if (!palette_) {
        log(missing_palette_message());
        btn_start->setEnabled(false);
    } else {
        log(QStringLiteral("已加载色板：%1 色").arg(palette_->size()));
        std::vector<QColor> colors;
        QStringList names;
        for (int i = 0; i < palette_->size(); ++i) {
            const Rgb& c = palette_->rgb[static_cast<std::size_t>(i)];
            colors.emplace_back(int(c.r), int(c.g), int(c.b));
            names << to_qstring(palette_->name(i));
        }
        palette_picker->set_palette(std::move(colors), std::move(names));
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
    stop_worker_and_wait();
    // The history goes with the window's children, after the widgets its signals update.
    undo_stack->disconnect(this);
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
    root->addLayout(build_options_bar(central));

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
    connect(btn_detect, &QPushButton::clicked, this, &MainWindow::on_detect);
    connect(btn_test, &QPushButton::clicked, this, &MainWindow::on_test_click);
    connect(btn_start, &QPushButton::clicked, this, &MainWindow::on_start);
    connect(btn_stop, &QPushButton::clicked, this, &MainWindow::on_stop);
    connect(this, &MainWindow::hotkey_stop, this, &MainWindow::on_stop);
    connect(chk_skip_white, &QCheckBox::toggled, this, &MainWindow::refresh_needed_colors);
    connect(colors_view, &NeededColorsView::color_chosen, this, &MainWindow::choose_brush);
    connect(palette_picker, &PalettePicker::color_chosen, this, &MainWindow::choose_brush);
    connect(canvas, &PixelCanvasView::paint_at, this, &MainWindow::on_paint_at);
    connect(canvas, &PixelCanvasView::stroke_finished, this, &MainWindow::on_stroke_finished);
    connect(canvas, &PixelCanvasView::pick_at, this, &MainWindow::on_pick_at);
}

QLayout* MainWindow::build_options_bar(QWidget* parent) {
    auto* row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("转换："), parent));
    cmb_fit = new QComboBox(parent);
    cmb_fit->addItem(QStringLiteral("拉伸"));
    cmb_fit->addItem(QStringLiteral("裁切"));
    cmb_fit->addItem(QStringLiteral("留白"));
    cmb_fit->setItemData(0, QStringLiteral("整张图片压成正方形（不是正方形的图片会变形）"),
                         Qt::ToolTipRole);
    cmb_fit->setItemData(1, QStringLiteral("取图片中间最大的正方形，裁去两边"), Qt::ToolTipRole);
    cmb_fit->setItemData(2, QStringLiteral("整张图片按原比例缩小，空出的地方留白"),
                         Qt::ToolTipRole);
    cmb_fit->setToolTip(QStringLiteral("不是正方形的图片如何放进 24×24"));
    chk_transparent_white = new QCheckBox(QStringLiteral("透明处当作白色"), parent);
    chk_transparent_white->setToolTip(
        QStringLiteral("带透明背景的图片：透明的部分按白色转换（否则用其中存着的颜色，常是黑色）"));
    chk_dither = new QCheckBox(QStringLiteral("抖动"), parent);
    chk_dither->setToolTip(
        QStringLiteral("用相邻格子的颜色交错表现色板里没有的颜色，渐变不再成为几条色带"));
    btn_undo = new QPushButton(QStringLiteral("撤销"), parent);
    btn_undo->setToolTip(QStringLiteral("撤销上一笔涂色（Ctrl+Z）"));
    btn_redo = new QPushButton(QStringLiteral("重做"), parent);
    btn_redo->setToolTip(QStringLiteral("重做撤销的一笔（Ctrl+Y 或 Ctrl+Shift+Z）"));
    btn_save = new QPushButton(QStringLiteral("保存图案"), parent);
    btn_save->setToolTip(
        QStringLiteral("把当前的格子（含手动修改）存为 24×24 的 PNG，以后导入即得同样的图案"));
    for (QWidget* w : {static_cast<QWidget*>(cmb_fit), static_cast<QWidget*>(chk_transparent_white),
                       static_cast<QWidget*>(chk_dither)}) {
        row->addWidget(w);
    }
    row->addSpacing(24);
    for (QWidget* w : {btn_undo, btn_redo, btn_save}) {
        row->addWidget(w);
    }
    row->addStretch(1);

    undo_stack = new QUndoStack(this);
    act_undo = new QAction(QStringLiteral("撤销"), this);
    act_undo->setShortcut(QKeySequence::Undo);
    act_redo = new QAction(QStringLiteral("重做"), this);
    act_redo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    for (QAction* a : {act_undo, act_redo}) {
        a->setShortcutContext(Qt::WindowShortcut);
        a->setEnabled(false);
        addAction(a);
    }
    btn_undo->setEnabled(false);
    btn_redo->setEnabled(false);
    // A stroke still being drawn becomes its own step first, so that its cells' earlier
    // states are the ones the history holds.
    connect(act_undo, &QAction::triggered, this, [this] {
        on_stroke_finished();
        undo_stack->undo();
    });
    connect(act_redo, &QAction::triggered, this, [this] {
        on_stroke_finished();
        undo_stack->redo();
    });
    connect(btn_undo, &QPushButton::clicked, act_undo, &QAction::trigger);
    connect(btn_redo, &QPushButton::clicked, act_redo, &QAction::trigger);
    connect(undo_stack, &QUndoStack::canUndoChanged, this,
            [this] { set_editing_enabled(!running()); });
    connect(undo_stack, &QUndoStack::canRedoChanged, this,
            [this] { set_editing_enabled(!running()); });

    connect(cmb_fit, &QComboBox::currentIndexChanged, this, &MainWindow::on_options_changed);
    connect(chk_transparent_white, &QCheckBox::toggled, this, &MainWindow::on_options_changed);
    connect(chk_dither, &QCheckBox::toggled, this, &MainWindow::on_options_changed);
    connect(btn_save, &QPushButton::clicked, this, &MainWindow::on_save_design);
    return row;
}

void MainWindow::build_left_pane(QWidget* pane) {
    canvas = new PixelCanvasView(GRID_SIZE, pane);
    left_pane->addWidget(canvas, 1);
    lbl_info = new QLabel(QStringLiteral("未加载图片"), pane);
    lbl_info->setAlignment(Qt::AlignCenter);
    lbl_info->setTextFormat(Qt::PlainText);
    left_pane->addWidget(lbl_info);
    lbl_legend = new QLabel(preview_legend(), pane);
    lbl_legend->setAlignment(Qt::AlignCenter);
    lbl_legend->setTextFormat(Qt::PlainText);
    lbl_legend->setStyleSheet(QStringLiteral("font-size: 11px; color: #666;"));
    left_pane->addWidget(lbl_legend);
    build_brush_row(pane);
    canvas->set_editable(true);
}

void MainWindow::build_brush_row(QWidget* pane) {
    auto* row = new QHBoxLayout();
    brush_chip = new QLabel(pane);
    brush_chip->setFixedSize(28, 28);
    brush_chip->setStyleSheet(QStringLiteral("border: 1px dashed #999; border-radius: 4px;"));
    row->addWidget(brush_chip, 0, Qt::AlignTop);
    lbl_brush = new QLabel(pane);
    lbl_brush->setTextFormat(Qt::PlainText);
    lbl_brush->setMinimumWidth(64);
    lbl_brush->setText(QStringLiteral("画笔：\n未选"));
    row->addWidget(lbl_brush, 0, Qt::AlignTop);
    palette_picker = new PalettePicker(pane);
    palette_picker->setToolTip(QString());
    row->addWidget(palette_picker, 1);
    left_pane->addLayout(row);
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
    if (running()) {
        // The preview shows the run's progress until it ends.
        log(QStringLiteral("填充进行中：请先停止，再导入新图片"));
        return;
    }
    const QString path =
        get_open_file_name(this, QStringLiteral("选择图片"), QString(),
                           QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.webp)"));
    if (path.isEmpty()) {
        return;
    }

    // Everything is computed before any state is replaced, so a picture that fails (or edits
    // the user keeps) leaves the earlier import on show.
    QImage image;
    try {
        image = decode_picture(to_path(path));
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        warn(this, QStringLiteral("无法导入图片"), why);
        log(QStringLiteral("✗ 导入失败：%1").arg(why));
        return;
    }
    const ConversionOptions o = options_shown();
    PixelGrid grid;
    MatchResult result;
    if (!convert(image, o, grid, result) || !may_drop_edits()) {
        return;
    }
    source_ = std::move(image);
    source_path_ = path;
    options = o;
    install_design(std::move(grid), std::move(result));
    log(QStringLiteral("已加载图片：%1").arg(native_path(path)));
}

bool MainWindow::convert(const QImage& image, const ConversionOptions& o, PixelGrid& grid,
                         MatchResult& result) {
    try {
        grid = downsample_picture(image, o, GRID_SIZE);
        result = PaletteMatcher(palette_->rgb).match(grid, o.dither);
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        warn(this, QStringLiteral("无法转换图片"), why);
        log(QStringLiteral("✗ 转换失败：%1").arg(why));
        return false;
    }
    return true;
}

ConversionOptions MainWindow::options_shown() const {
    ConversionOptions o;
    o.fit = static_cast<FitMode>(std::clamp(cmb_fit->currentIndex(), 0, 2));
    o.transparent = chk_transparent_white->isChecked() ? AlphaMode::WHITE : AlphaMode::KEEP;
    o.dither = chk_dither->isChecked() ? DitherMode::FLOYD_STEINBERG : DitherMode::NONE;
    return o;
}

void MainWindow::show_options(const ConversionOptions& o) {
    const QSignalBlocker b1(cmb_fit);
    const QSignalBlocker b2(chk_transparent_white);
    const QSignalBlocker b3(chk_dither);
    cmb_fit->setCurrentIndex(static_cast<int>(o.fit));
    chk_transparent_white->setChecked(o.transparent == AlphaMode::WHITE);
    chk_dither->setChecked(o.dither == DitherMode::FLOYD_STEINBERG);
}

void MainWindow::on_options_changed() {
    const ConversionOptions o = options_shown();
    if (o == options) {
        return;
    }
    if (source_.isNull() || !palette_) {
        options = o;  // for the next import
        return;
    }
    PixelGrid grid;
    MatchResult result;
    if (!may_drop_edits() || !convert(source_, o, grid, result)) {
        show_options(options);
        return;
    }
    options = o;
    install_design(std::move(grid), std::move(result));
    log(QStringLiteral("已按新的转换选项（%1）重新转换：%2")
            .arg(options_text(cmb_fit->currentIndex(), chk_transparent_white->isChecked(),
                              chk_dither->isChecked()),
                 QFileInfo(source_path_).fileName()));
}

bool MainWindow::may_drop_edits() {
    if (undo_stack->count() == 0) {
        return true;
    }
    return confirm(
        this, QStringLiteral("放弃修改？"),
        QStringLiteral("当前图案有手动修改。重新转换会丢掉这些修改和撤销记录，继续吗？"));
}

void MainWindow::install_design(PixelGrid grid, MatchResult result) {
    const std::size_t n = result.indices.size();
    pixels = std::move(grid);
    match = std::move(result);
    edited.assign(n, false);
    white_idx = palette_->whitest_index();
    stroke_.clear();
    stroke_slot_.clear();
    undo_stack->clear();
    if (brush < 0) {
        const auto needed = PaletteMatcher::needed_colors(*match);
        if (!needed.empty()) {
            choose_brush(needed.front().first);
        }
    }
    // Fresh cells: the veils of an earlier run go.
    canvas->set_data(std::vector<Rgb8>(n), std::vector<bool>(n, false));
    refresh_design();
}

void MainWindow::refresh_design() {
    if (!match || !palette_) {
        return;
    }
    const std::size_t n = match->indices.size();
    if (edited.size() != n) {
        edited.assign(n, false);
    }
    std::vector<Rgb8> shown(n);
    std::vector<bool> flagged(n);
    int n_flagged = 0;
    int n_edited = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Rgb& c = palette_->rgb[static_cast<std::size_t>(match->indices[i])];
        shown[i] = {std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)};
        // A cell the user chose is the colour wanted, however far from the picture.
        flagged[i] = !edited[i] && match->distances[i] > cfg.match_threshold;
        n_flagged += flagged[i] ? 1 : 0;
        n_edited += edited[i] ? 1 : 0;
    }
    canvas->update_data(std::move(shown), std::move(flagged));
    refresh_needed_colors();
    const int n_colors = static_cast<int>(PaletteMatcher::needed_colors(*match).size());
    lbl_info->setText(design_summary(
        source_path_.isEmpty() ? QStringLiteral("图案") : QFileInfo(source_path_).fileName(),
        n_colors, n_flagged, n_edited));
}

void MainWindow::refresh_needed_colors() {
    if (!match || !palette_) {
        return;
    }
    const auto needed = PaletteMatcher::needed_colors(*match);
    const bool skip_white = chk_skip_white->isChecked();
    std::vector<NeededColorsView::Item> items;
    items.reserve(needed.size());
    for (auto [idx, count] : needed) {
        const Rgb& c = palette_->rgb[static_cast<std::size_t>(idx)];
        items.push_back({{int(c.r), int(c.g), int(c.b)},
                         to_qstring(palette_->name(idx)),
                         count,
                         idx,
                         skip_white && idx == white_idx});
    }
    colors_view->set_items(items);
    // The log below takes all spare height; the list keeps as much as its chips need, up to
    // its limit, and scrolls beyond that.
    colors_scroll->setMinimumHeight(
        std::min(colors_scroll->maximumHeight(),
                 colors_view->sizeHint().height() + 2 * colors_scroll->frameWidth()));
}

void MainWindow::choose_brush(int palette_index) {
    if (!palette_ || palette_index < 0 || palette_index >= palette_->size()) {
        return;
    }
    brush = palette_index;
    palette_picker->set_current(palette_index);
    const Rgb& c = palette_->rgb[static_cast<std::size_t>(palette_index)];
    lbl_brush->setText(QStringLiteral("画笔：\n%1").arg(to_qstring(palette_->name(palette_index))));
    brush_chip->setStyleSheet(
        QStringLiteral(
            "background-color: rgb(%1,%2,%3); border: 1px solid #666; border-radius: 4px;")
            .arg(int(c.r))
            .arg(int(c.g))
            .arg(int(c.b)));
}

bool MainWindow::running() const {
    return worker && worker->isRunning();
}

void MainWindow::set_editing_enabled(bool enabled) {
    canvas->set_editable(enabled);
    act_undo->setEnabled(enabled && (undo_stack->canUndo() || !stroke_.empty()));
    act_redo->setEnabled(enabled && undo_stack->canRedo());
    btn_undo->setEnabled(act_undo->isEnabled());
    btn_redo->setEnabled(act_redo->isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(cmb_fit), static_cast<QWidget*>(chk_transparent_white),
                       static_cast<QWidget*>(chk_dither)}) {
        w->setEnabled(enabled);
    }
}

void MainWindow::set_cell(int cell, const CellState& state) {
    const auto i = static_cast<std::size_t>(cell);
    match->indices[i] = state.index;
    match->distances[i] = state.distance;
    edited[i] = state.edited;
    // The game does not show this colour there yet.
    canvas->unmark_painted(cell / match->size, cell % match->size);
}

void MainWindow::on_paint_at(int row, int col) {
    if (!match || !palette_ || brush < 0 || running() || row < 0 || col < 0 || row >= match->size ||
        col >= match->size) {
        return;
    }
    const std::size_t n = match->indices.size();
    if (edited.size() != n) {
        edited.assign(n, false);
    }
    if (stroke_slot_.size() != n) {
        stroke_slot_.assign(n, -1);
    }
    const int cell = row * match->size + col;
    if (stroke_slot_[static_cast<std::size_t>(cell)] >= 0) {
        return;  // a stroke changes a cell once
    }
    const auto i = static_cast<std::size_t>(cell);
    const CellState before{match->indices[i], match->distances[i], edited[i]};
    // The reported difference stays the honest one, between the picture's cell and the colour.
    double distance = 0.0;
    if (pixels && pixels->size == match->size) {
        const Rgb8& p = pixels->cells[i];
        const Rgb& b = palette_->rgb[static_cast<std::size_t>(brush)];
        distance =
            delta_e_2000(rgb_to_lab(Rgb{double(p[0]), double(p[1]), double(p[2])}), rgb_to_lab(b));
    }
    const CellState after{brush, distance, true};
    if (before == after) {
        return;
    }
    stroke_slot_[i] = static_cast<int>(stroke_.size());
    stroke_.push_back({cell, before, after});
    if (stroke_.size() == 1) {
        set_editing_enabled(true);  // a stroke in progress can be undone
    }
    set_cell(cell, after);
    refresh_design();
}

void MainWindow::on_stroke_finished() {
    if (stroke_.empty()) {
        return;
    }
    std::vector<CellChange> changes = std::move(stroke_);
    stroke_.clear();
    stroke_slot_.clear();
    // Pushing applies the stroke again: it sets the cells as they already are.
    undo_stack->push(new CellStroke(
        std::move(changes), [this](int cell, const CellState& s) { set_cell(cell, s); },
        [this] { refresh_design(); }));
}

void MainWindow::on_pick_at(int row, int col) {
    if (!match || row < 0 || col < 0 || row >= match->size || col >= match->size) {
        return;
    }
    choose_brush(static_cast<int>(match->index_at(row, col)));
}

void MainWindow::on_save_design() {
    if (!match || !palette_) {
        warn(this, QStringLiteral("缺少图片"), QStringLiteral("请先点击「① 导入图片」。"));
        return;
    }
    QString path =
        get_save_file_name(this, QStringLiteral("保存图案"), default_design_path(source_path_),
                           QStringLiteral("PNG 图片 (*.png)"));
    if (path.isEmpty()) {
        return;
    }
    if (QFileInfo(path).suffix().isEmpty()) {
        path += QStringLiteral(".png");
    }
    try {
        save_design(design_image(*match, palette_->rgb), path);
    } catch (const std::exception& e) {
        const QString why = QString::fromUtf8(e.what());
        warn(this, QStringLiteral("无法保存图案"), why);
        log(QStringLiteral("✗ 保存图案失败：%1").arg(why));
        return;
    }
    log(QStringLiteral("已保存图案：%1").arg(native_path(path)));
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
    minimise_for_desktop(300);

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

void MainWindow::minimise_for_desktop(int wait_ms) {
    state_before_minimise_ = windowState() & ~Qt::WindowMinimized;
    showMinimized();
    QCoreApplication::processEvents();
    // Give the window manager time to take the window off the screen before anything looks
    // at the desktop or clicks it; events wait meanwhile.
    QThread::msleep(static_cast<unsigned long>(wait_ms));
}

void MainWindow::restore_window() {
    setWindowState(state_before_minimise_ & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// ---- detection check and click test ----

BgrImage MainWindow::grab_roi() {
    minimise_for_desktop(500);
    struct Restore {
        MainWindow* w;
        ~Restore() { w->restore_window(); }
    } restore{this};
    std::unique_ptr<Desktop> desktop = desktop_factory();
    return desktop->grab(cfg.roi);
}

void MainWindow::show_image_popup(const BgrImage& bgr, const QString& title,
                                  const QString& caption) {
    const QImage image =
        QImage(bgr.data.data(), bgr.width, bgr.height, bgr.width * 3, QImage::Format_BGR888).copy();
    QDialog dialog(this);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(&dialog);
    label->setObjectName(QStringLiteral("popup_image"));
    const QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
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
    exec_dialog(dialog);
}

void MainWindow::on_detect() {
    if (!cfg.roi.is_valid()) {
        warn(this, QStringLiteral("缺少区域"), QStringLiteral("请先点击「② 框选游戏区域」。"));
        return;
    }
    if (!palette_) {
        warn(this, QStringLiteral("缺少色板"),
             QStringLiteral("请先运行 tools/extract_palette 提取色板。"));
        return;
    }
    BgrImage capture;
    try {
        capture = grab_roi();
    } catch (const std::exception& e) {
        log(QStringLiteral("✗ 截取游戏区域失败：%1").arg(QString::fromUtf8(e.what())));
        return;
    }

    const ScreenDetection found = detect_screen(capture, cfg.roi, *palette_, cfg.swatch_threshold);
    const BgrImage overlay = draw_detection_overlay(capture, cfg.roi, found.grid, found.visible);

    const std::filesystem::path file = debug_dir / "detect_overlay.png";
    bool written = false;
    QString write_error;
    std::error_code ec;
    std::filesystem::create_directories(debug_dir, ec);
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

    log(to_qstring(canvas_summary(found.grid)));
    log(to_qstring(swatches_summary(found.visible, *palette_)));
    if (written) {
        log(QStringLiteral("检测叠加图已保存：%1").arg(native_path(file)));
    } else {
        log(QStringLiteral("⚠ 检测叠加图未能保存（%1）：%2").arg(write_error, native_path(file)));
    }
    show_image_popup(overlay, QStringLiteral("检测结果（绿框=画布，黄圈=识别到的色块）"),
                     to_qstring(detection_caption(found)));
}

void MainWindow::on_test_click() {
    if (!cfg.roi.is_valid()) {
        inform(this, QStringLiteral("提示"), QStringLiteral("请先点击「② 框选游戏区域」。"));
        return;
    }
    const int x = cfg.roi.x + cfg.roi.w / 2;
    const int y = cfg.roi.y + cfg.roi.h / 2;
    minimise_for_desktop(500);
    try {
        std::unique_ptr<Desktop> desktop = desktop_factory();
        desktop->click(x, y, 150);
    } catch (const std::exception& e) {
        restore_window();
        log(QStringLiteral("✗ 点击测试失败：%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    QThread::msleep(300);
    restore_window();
    log(QStringLiteral("已在区域中心 (%1, %2) 点击一次").arg(x).arg(y));
    log(QStringLiteral("请观察游戏：画布中心是否出现了一个色点？"));
    log(QStringLiteral("  - 出现了 → 点击链路正常，可以直接开始填充"));
    log(QStringLiteral("  - 没出现 → 游戏可能在拦截注入输入，见下述排查"));
    for (const QString& line : click_test_checks()) {
        log(line);
    }
}

// ---- painting run ----

void MainWindow::on_start() {
    if (!match) {
        warn(this, QStringLiteral("缺少图片"), QStringLiteral("请先点击「① 导入图片」。"));
        return;
    }
    if (!cfg.roi.is_valid()) {
        warn(this, QStringLiteral("缺少区域"), QStringLiteral("请先点击「② 框选游戏区域」。"));
        return;
    }
    if (!palette_) {
        return;  // painting stays disabled without a palette
    }
    const std::optional<int> skip =
        chk_skip_white->isChecked() ? std::optional<int>(white_idx) : std::nullopt;
    PaintPlan plan = build_paint_plan(*match, skip);
    const int skipped = match->size * match->size - plan_cell_count(plan);
    if (skipped != 0) {
        log(QStringLiteral("跳过纯白格 %1 个").arg(skipped));
    }
    showMinimized();

    // The old run has ended (the button is only enabled between runs); destroying it waits for
    // its thread to return.
    worker.reset();
    set_editing_enabled(false);
    worker = std::make_unique<PaintWorker>(std::move(plan), *palette_, cfg.roi, cfg, nullptr,
                                           desktop_factory);
    const auto queued = Qt::QueuedConnection;
    connect(worker.get(), &PaintWorker::log, this, &MainWindow::log, queued);
    connect(worker.get(), &PaintWorker::progress, this, &MainWindow::on_progress, queued);
    connect(
        worker.get(), &PaintWorker::cell_done, canvas,
        [view = canvas](int row, int col, int) { view->mark_painted(row, col); }, queued);
    connect(
        worker.get(), &PaintWorker::cell_kept, canvas,
        [view = canvas](int row, int col, int) { view->mark_painted(row, col); }, queued);
    connect(
        worker.get(), &PaintWorker::cell_undone, canvas,
        [view = canvas](int row, int col) { view->unmark_painted(row, col); }, queued);
    connect(worker.get(), &PaintWorker::finished_all, this, &MainWindow::on_finished_all, queued);
    connect(worker.get(), &PaintWorker::finished_partial, this, &MainWindow::on_finished_partial,
            queued);
    connect(worker.get(), &PaintWorker::failed, this, &MainWindow::on_failed, queued);

    btn_start->setEnabled(false);
    btn_stop->setEnabled(true);
    if (hotkey_ok_) {
        log(QStringLiteral("ESC 或点击「停止」可中断；鼠标推到屏幕角落也可紧急中断"));
    } else {
        log(QStringLiteral("提示：ESC 热键不可用，请用「停止」按钮中断"));
    }
    pace_ = RunPace{};
    last_done_ = 0;
    last_total_ = 0;
    run_clock_.start();
    worker->start();
}

void MainWindow::on_stop() {
    if (worker && worker->isRunning()) {
        worker->stop();
        log(QStringLiteral("正在停止…（当前点击完成后即停）"));
    }
}

void MainWindow::on_progress(int done, int total) {
    pace_.record(done, run_clock_.elapsed());
    last_done_ = done;
    last_total_ = total;
    lbl_info->setText(
        progress_text(done, total, done < total ? pace_.left_ms(total) : std::nullopt));
}

void MainWindow::finish_ui() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    btn_start->setEnabled(palette_.has_value());
    btn_stop->setEnabled(false);
    // The worker's thread may still be returning: the run is over for the window either way.
    set_editing_enabled(true);
}

void MainWindow::on_finished_all() {
    finish_ui();
    lbl_info->setText(run_end_text(RunEnd::COMPLETE, last_total_, last_total_, 0, QString()));
    log(QStringLiteral("✓ 全部格子填充完成！请在游戏中检查并手动保存/发布。"));
    emit run_finished();
}

void MainWindow::on_finished_partial(int remaining) {
    finish_ui();
    const bool stopped = worker && worker->stop_requested();
    lbl_info->setText(run_end_text(stopped ? RunEnd::STOPPED : RunEnd::PARTIAL, last_done_,
                                   last_total_, remaining, QString()));
    log(QStringLiteral("结束：剩余 %1 格未填（色板中找不到对应颜色或被中断），可在游戏中手动补填。")
            .arg(remaining));
    emit run_finished();
}

void MainWindow::on_failed(const QString& msg) {
    finish_ui();
    lbl_info->setText(run_end_text(RunEnd::FAILED, last_done_, last_total_, 0, msg));
    log(QStringLiteral("✗ 失败：%1").arg(msg));
    warn(this, QStringLiteral("填充失败"), msg);
    emit run_finished();
}

void MainWindow::stop_worker_and_wait() {
    if (worker) {
        worker->stop();
        worker->wait();
        MORVANE_TSAN_ACQUIRE(worker.get());
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // A run must not outlive its window: it ends after its current click.
    if (worker && worker->isRunning()) {
        log(QStringLiteral("正在停止…（当前点击完成后即停）"));
        stop_worker_and_wait();
    }
    QMainWindow::closeEvent(event);
}
