#include "ui/main_window.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include "utils/hotkey.h"

namespace {

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The palette extraction tool as it is installed beside this program.
constexpr const char* EXTRACT_PALETTE_COMMAND = "morvane-extract-palette";

}  // namespace

QString missing_palette_message() {
    return QStringLiteral("⚠ 未找到 known_palette.json，请先运行：") +
           QString::fromLatin1(EXTRACT_PALETTE_COMMAND) +
           QStringLiteral(" <色板截图1> <色板截图2>");
}

MainWindow::MainWindow(QWidget* parent) : MainWindow(CONFIG_PATH, PALETTE_PATH, parent) {}

MainWindow::MainWindow(std::filesystem::path config_path, std::filesystem::path palette_path,
                       QWidget* parent)
    : QMainWindow(parent), config_path_(std::move(config_path)) {
    setWindowTitle(QStringLiteral("Morvane"));
    resize(1020, 660);

    cfg = AppConfig::load(config_path_);
    std::optional<QString> palette_problem;
    try {
        palette_ = KnownPalette::load(palette_path);
    } catch (const PaletteFileError& e) {
        palette_problem = QStringLiteral("✗ 色板文件 %1 已损坏：%2。已禁用填充，请重新提取色板。")
                              .arg(utf8(path_to_utf8(palette_path)), utf8(e.what()));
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
    auto* right = new QWidget(splitter);
    right_pane = new QVBoxLayout(right);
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
