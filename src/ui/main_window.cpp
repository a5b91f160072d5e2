/*
 * Puts the main window together: settings and palette are loaded first, then a DesignEditor and a
 * RunController supply widgets that are laid out here with the menus and the log. Both get the
 * window itself as their WindowHooks and so reach the dialogs defined here. Pasted and dropped
 * pictures pass through import_from, recent files go straight to the design's import_file. The
 * shared cfg carries the window's place, the conversion options and the recent files from one
 * session to the next. Construction order matters: the key hook's result is handed to the run
 * controller, and messages can be logged only once the log widget exists.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "core/colour/qt_text.h"
#include "ui/image_view.h"
#include "ui/palette_picker.h"
#include "ui/palette_view.h"
#include "ui/picture_intake.h"
#include "ui/qt_translation.h"
#include "ui/run_bar.h"
#include "utils/compositor.h"
#include "utils/hotkey.h"

namespace {

// The palette extraction tool as it is installed beside this program.
constexpr const char* EXTRACT_PALETTE_COMMAND = "morvane-extract-palette";

// Every screen's contents placed at its spot on the virtual desktop.
QImage grab_virtual_desktop() {
    // Without a primary screen the result is a null image.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return {};
    }
    const QRect virt = primary->virtualGeometry();
    QImage out(virt.size(), QImage::Format_RGB32);
    // Screens of different sizes leave parts of the bounding rectangle uncovered; those stay black
    // instead of holding uninitialised pixels.
    out.fill(Qt::black);
    QPainter p(&out);
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        // The virtual desktop may start at negative coordinates. With a second screen at x =
        // -1920, virt.left() is -1920, so that screen is drawn at 0 and the primary one at 1920.
        p.drawPixmap(g.topLeft() - virt.topLeft(), screen->grabWindow(0));
    }
    return out;
}

QImage default_backdrop() {
    // Only a plain X11 desktop paints translucent windows opaque; compositors and other
    // platforms show the real desktop through the overlay.
    if (QGuiApplication::platformName() != QLatin1String("xcb") ||
        translucent_windows_supported()) {
        // A null image stands for "no backdrop needed".
        return {};
    }
    return grab_virtual_desktop();
}

// The file the user chose in `dialog`, its sizes and dates in Chinese; empty when cancelled.
QString run_file_dialog(QFileDialog& dialog) {
    localise_file_dialog(dialog);
    // Wide enough for the whole date column beside a long file name.
    constexpr int MIN_WIDTH_PX = 860;
    constexpr int MIN_HEIGHT_PX = 520;
    dialog.resize(std::max(dialog.width(), MIN_WIDTH_PX), std::max(dialog.height(), MIN_HEIGHT_PX));
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    // value(0) gives an empty string for an empty list, the same answer as a cancelled dialog.
    return dialog.selectedFiles().value(0);
}

// The real dialogs and desktop access behind the window's hooks. The constructor copies them into
// the WindowHooks base, and build_widgets passes that base on to both controllers.
WindowHooks default_hooks() {
    WindowHooks h;
    h.get_open_file_name = [](QWidget* p, const QString& caption, const QString& dir,
                              const QString& filter) {
        QFileDialog dialog(p, caption, dir, filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return run_file_dialog(dialog);
    };
    h.get_save_file_name = [](QWidget* p, const QString& caption, const QString& path,
                              const QString& filter) {
        QFileDialog dialog(p, caption, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The suggested path is split, so that the dialog opens in its folder with the file name
        // already filled in.
        if (!path.isEmpty()) {
            const QFileInfo start(path);
            dialog.setDirectory(start.absolutePath());
            dialog.selectFile(start.fileName());
        }
        return run_file_dialog(dialog);
    };
    h.confirm = [](QWidget* p, const QString& title, const QString& text) {
        // No is the default button, so pressing Enter at once declines.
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

    // The log widget does not exist yet: the warnings are collected here and written after
    // build_widgets.
    std::vector<std::string> settings_warnings;
    cfg = AppConfig::load(config_path_, &settings_warnings);
    std::optional<QString> palette_problem;
    // Three outcomes are told apart: a palette, an empty result, reported below as a file not
    // found, and an exception for a damaged file. After the exception palette_ stays empty, and
    // the message waits until there is a log to show it.
    try {
        palette_ = KnownPalette::load(palette_path);
    } catch (const PaletteFileError& e) {
        palette_problem = QStringLiteral("✗ 色板文件 %1 已损坏：%2。已禁用填充，请重新提取色板。")
                              .arg(native_path(palette_path), QString::fromUtf8(e.what()));
    }

    // Before build_widgets, which passes hotkey_ok_ to the run controller.
    setup_hotkey();
    build_widgets();
    show_saved_conversion();
    // Needs the finished layout, because minimumSizeHint limits how small the window may start.
    place_at_start();
    for (const std::string& line : settings_warnings) {
        log(QString::fromStdString(line));
    }

    if (palette_problem) {
        log(*palette_problem);
        // The window stays usable without a palette; only painting is switched off.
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
    // The run goes before the design because it was given a reference to it.
    run.reset();  // stops a run and waits for its thread
    design.reset();
    // The hook's thread calls into this window: it must be gone before the window is.
    if (hotkey_) {
        hotkey_->stop();
    }
}

// The controllers make the widgets and stay the ones that drive them; the window copies the
// pointers and decides where each widget sits. The design comes first, since the run controller
// takes it as an argument.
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
    // The buttons and the check box have different types, and a braced list in a range-for needs a
    // single one, hence the casts to QWidget*.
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
    // The canvas takes the spare height of the pane, while the labels under it keep their own.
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
    // Every move of the bar decides anew whether the log follows: being at the maximum turns it
    // on, anything above that turns it off.
    connect(log_bar, &QScrollBar::valueChanged, this,
            [this, log_bar](int value) { log_follows_ = value >= log_bar->maximum(); });
    // When the range grows the value can stay where it was, so no valueChanged need come to clear
    // the flag; a log that was at its end is moved to the new end here.
    connect(log_bar, &QScrollBar::rangeChanged, this, [this, log_bar](int, int max) {
        if (log_follows_) {
            log_bar->setValue(max);
        }
    });

    connect(design.get(), &DesignEditor::log, this, &MainWindow::log);
    connect(run.get(), &RunController::log, this, &MainWindow::log);
    connect(run.get(), &RunController::run_finished, this, &MainWindow::run_finished);
    // The signal is emitted on the hook's thread. The default connection type compares threads at
    // each emission and queues the call, so on_stop runs on the controller's own thread.
    connect(this, &MainWindow::hotkey_stop, run.get(), &RunController::on_stop);
    // Comes last, as the menus press the controllers' buttons and listen to the design's signals.
    build_import_menu();
}

void MainWindow::setup_hotkey() {
    // The callback runs on the hook's thread: emitting the signal is all it may do, and Qt
    // queues the delivery to this window's thread.
    hotkey_ = std::make_unique<GlobalKeyHook>([this] { emit hotkey_stop(); });
    // A hook that fails to start does not stop the window from opening; the result is kept for the
    // run controller.
    hotkey_ok_ = hotkey_->start();
}

void MainWindow::log(const QString& msg) {
    // Read before the append, because the new line can move the scroll bar and its handlers may
    // change log_follows_ in the meantime.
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
        // Blocks until the run has ended, so the controllers are idle by the time the window
        // closes.
        run->stop_and_wait();
    }
    if (!during_run) {
        keep_place_and_conversion();
    }
    // Written on every close, after a run as well: cfg then still holds the place and options it
    // had before.
    try {
        if (AppConfig::save_keeps_file(config_path_)) {
            cfg.save(config_path_);
        }
    } catch (const std::exception&) {
        // Nothing is lost but the window's place and the options; there is no one to tell.
    }
    QMainWindow::closeEvent(event);
}

// ---- bringing pictures in: menus, shortcuts, drop, paste, recent files ----

namespace {

// Two paths name the same file: Windows does not tell case apart.
bool same_file(const QString& a, const QString& b) {
#ifdef _WIN32
    // cleanPath resolves "." and ".." and doubled separators, so "C:/a/../b.png" equals "c:/B.png"
    // here. It works on the text alone: two links to one file count as different.
    return QString::compare(QDir::cleanPath(a), QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
#else
    return QDir::cleanPath(a) == QDir::cleanPath(b);
#endif
}

// Absolute, so that an entry still leads to its file when the program is next started from another
// folder.
QString stored_path(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// A menu entry's text: "&1 C:\…\picture.png", the path shortened in the middle.
QString recent_entry_text(int i, const QString& path, const QFontMetrics& fm) {
    constexpr int MAX_WIDTH_PX = 520;
    // Shortened first and escaped second: the other way round, the cut could split a doubled "&&"
    // and turn the remaining half into a shortcut mark.
    QString shown = fm.elidedText(path, Qt::ElideMiddle, MAX_WIDTH_PX);
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    // The "&" marks the access key. Index 0 gives "&1" and index 8 gives "&9"; index 9 gives
    // "1&0", which reads as 10 and answers to the 0 key.
    const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
    return number + QLatin1Char(' ') + shown;
}

}  // namespace

void MainWindow::build_import_menu() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("文件(&F)"));
    act_open = file->addAction(QStringLiteral("导入图片…"));
    act_open->setShortcut(QKeySequence::Open);
    // Goes through the button's click, so that menu, shortcut and button take the same path and a
    // disabled button blocks all of them.
    connect(act_open, &QAction::triggered, btn_import, &QPushButton::click);
    act_paste = file->addAction(QStringLiteral("粘贴图片"));
    // The plural form takes all of the platform's paste keys, not just the first one.
    act_paste->setShortcuts(QKeySequence::Paste);
    act_paste->setToolTip(QStringLiteral("导入剪贴板里的图片，或复制的图片文件"));
    connect(act_paste, &QAction::triggered, this, &MainWindow::paste_picture);
    menu_recent = file->addMenu(QStringLiteral("最近打开(&R)"));
    menu_recent->setToolTipsVisible(true);
    file->addSeparator();
    act_save = file->addAction(QStringLiteral("保存图案…"));
    act_save->setShortcut(QKeySequence::Save);
    connect(act_save, &QAction::triggered, btn_save, &QPushButton::click);
    for (QAction* a : {act_open, act_paste, act_save}) {
        a->setShortcutContext(Qt::WindowShortcut);
    }
    btn_save->setToolTip(btn_save->toolTip() + QStringLiteral("（Ctrl+S）"));

    // Alt and a step's number press its button, as a click would (nothing while it is
    // disabled).
    QMenu* steps = menuBar()->addMenu(QStringLiteral("步骤(&S)"));
    const std::array<QPushButton*, 4> buttons = {btn_import, btn_roi, btn_detect, btn_start};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        QPushButton* b = buttons[i];
        // The keys follow the order of the array: index 2 gives Key_1 + 2, so Alt+3 presses
        // btn_detect. Reordering the buttons changes their shortcuts.
        const QKeySequence key(Qt::ALT | Qt::Key(Qt::Key_1 + int(i)));
        act_steps[i] = steps->addAction(b->text());
        act_steps[i]->setShortcut(key);
        act_steps[i]->setShortcutContext(Qt::WindowShortcut);
        connect(act_steps[i], &QAction::triggered, b, &QPushButton::click);
        const QString key_text = key.toString(QKeySequence::NativeText);
        // An existing tooltip keeps its text and gets the key in brackets; an empty one becomes
        // the key alone.
        b->setToolTip(b->toolTip().isEmpty()
                          ? QStringLiteral("快捷键 %1").arg(key_text)
                          : b->toolTip() + QStringLiteral("（%1）").arg(key_text));
    }
    // The actions take over the buttons' state each time the menu opens. The array is captured by
    // value because the handler outlives this method's local.
    connect(steps, &QMenu::aboutToShow, this, [this, buttons] {
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            act_steps[i]->setEnabled(buttons[i]->isEnabled());
        }
    });

    setAcceptDrops(true);
    // Fills the menu from the list loaded with the settings; later changes to the list call it
    // again.
    refresh_recent_menu();
    // Imported pictures and saved designs share one recent list.
    connect(design.get(), &DesignEditor::file_opened, this, &MainWindow::remember_recent);
    connect(design.get(), &DesignEditor::design_saved, this, &MainWindow::remember_recent);
    connect(design.get(), &DesignEditor::run_active_changed, this,
            [this](bool active) { set_import_enabled(!active); });
}

// Follows the design's run_active_changed: called with false when a run begins and with true when
// it ends.
void MainWindow::set_import_enabled(bool enabled) {
    for (QAction* a : {act_open, act_paste, act_save}) {
        a->setEnabled(enabled);
    }
    menu_recent->setEnabled(enabled);
    // The run keeps the plan it started with: the white cells stay as they were chosen.
    chk_skip_white->setEnabled(enabled);
}

// Rebuilds the whole menu from cfg.recent_files, so each method that changes the list calls this
// afterwards.
void MainWindow::refresh_recent_menu() {
    // The entry being chosen may be what asked for this: it goes once its signal is done.
    for (QAction* a : menu_recent->actions()) {
        menu_recent->removeAction(a);
        a->deleteLater();
    }
    if (cfg.recent_files.empty()) {
        // A disabled placeholder, so that an empty list still shows something when the menu is
        // opened.
        menu_recent->addAction(QStringLiteral("（无）"))->setEnabled(false);
        return;
    }
    const QFontMetrics fm(menu_recent->font());
    for (std::size_t i = 0; i < cfg.recent_files.size(); ++i) {
        const QString path = QString::fromStdString(cfg.recent_files[i]);
        QAction* a = menu_recent->addAction(recent_entry_text(int(i), path, fm));
        a->setToolTip(path);
        a->setData(path);
        // The path is captured by value: opening the file reorders the list, so an index or a
        // reference into it would no longer fit.
        connect(a, &QAction::triggered, this, [this, path] { open_recent(path); });
    }
    menu_recent->addSeparator();
    connect(menu_recent->addAction(QStringLiteral("清除列表")), &QAction::triggered, this, [this] {
        cfg.recent_files.clear();
        save_recent();
        refresh_recent_menu();
    });
}

// Moves the path to the front and writes the list out at once. With A, B, C in the list, opening C
// first removes the old C and then inserts it, which leaves C, A, B and no duplicate.
void MainWindow::remember_recent(const QString& path) {
    const QString stored = stored_path(path);
    auto& list = cfg.recent_files;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& p) {
                                  return same_file(QString::fromStdString(p), stored);
                              }),
               list.end());
    list.insert(list.begin(), stored.toStdString());
    // The newest is in front, so cutting the tail drops the entries unused for longest.
    if (list.size() > static_cast<std::size_t>(RECENT_FILES_MAX)) {
        list.resize(static_cast<std::size_t>(RECENT_FILES_MAX));
    }
    save_recent();
    refresh_recent_menu();
}

// The path comes from a menu entry and already has its stored form, so it is compared without
// stored_path.
void MainWindow::forget_recent(const QString& path) {
    auto& list = cfg.recent_files;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const std::string& p) {
                                  return same_file(QString::fromStdString(p), path);
                              }),
               list.end());
    save_recent();
    refresh_recent_menu();
}

// A failed save is only logged: the list in memory and the menu stay as they are for this session.
void MainWindow::save_recent() {
    try {
        cfg.save(config_path_);
    } catch (const std::exception& e) {
        log(QStringLiteral("⚠ 无法保存最近打开的文件列表：%1").arg(QString::fromUtf8(e.what())));
    }
}

void MainWindow::open_recent(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        // The path belongs to the handler of the menu entry that was chosen. The menu is rebuilt
        // here, but the old entry is only deleted later, so the path can still be used in the
        // messages below.
        forget_recent(path);
        log(QStringLiteral("⚠ 最近打开的文件已不存在：%1，已从列表中移除").arg(path));
        warn(this, QStringLiteral("文件不存在"),
             QStringLiteral("找不到 %1。\n它可能已被移动、改名或删除，已从「最近打开」中移除。")
                 .arg(path));
        return;
    }
    design->import_file(path);
}

void MainWindow::paste_picture() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) {
        log(QStringLiteral("⚠ 剪贴板里没有图片，也没有复制的图片文件"));
        return;
    }
    import_from(*data, true);
}

// The common end of paste and drop; `pasted` only chooses the wording of the messages. Nothing is
// imported while a run is on, and the data is not examined before that is settled.
void MainWindow::import_from(const QMimeData& data, bool pasted) {
    if (design->run_active()) {
        log(QStringLiteral("填充进行中：请先停止，再导入新图片"));
        return;
    }
    const PictureSource source = picture_source(data);
    if (!source.found()) {
        // The source's own reason comes first; the general text, one for paste and one for drop,
        // is used only when it gives none.
        log(QStringLiteral("⚠ ") + (!source.refusal.isEmpty() ? source.refusal
                                    : pasted
                                        ? QStringLiteral("剪贴板里没有图片，也没有复制的图片文件")
                                        : QStringLiteral("拖入的内容里没有图片")));
        return;
    }
    if (!source.folder.isEmpty()) {
        log(QStringLiteral("导入文件夹「%1」里的第一张图片")
                .arg(QDir::toNativeSeparators(source.folder)));
    }
    if (source.left_out > 0) {
        // Said before the import, so the note about the pictures left out appears even if the
        // import then fails.
        log(QStringLiteral("⚠ 一次只导入一张图片：另外 %1 个没有导入").arg(source.left_out));
    }
    // A file is preferred to bare image data: it goes in by its path, while image data has no name
    // and is shown under a general one.
    if (!source.path.isEmpty()) {
        design->import_file(source.path);
    } else {
        design->import_image(
            source.image, pasted ? QStringLiteral("剪贴板里的图片") : QStringLiteral("拖入的图片"));
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!design->run_active() && may_hold_picture(*event->mimeData())) {
        event->acceptProposedAction();
    }
}

// Asks again at each move, so a run that began after the drag entered the window is taken into
// account.
void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (!design->run_active() && may_hold_picture(*event->mimeData())) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    event->acceptProposedAction();
    // The drop's source waits until this returns: the import, with its possible questions,
    // runs once it has.
    auto data = std::make_shared<QMimeData>();
    // The drop's data belongs to the event and may be gone once this handler returns. The links
    // and the image are copied into an object the queued call keeps alive through its shared
    // pointer.
    const QMimeData* given = event->mimeData();
    if (given->hasUrls()) {
        data->setUrls(given->urls());
    }
    if (given->hasImage()) {
        data->setImageData(given->imageData());
    }
    // A run may have begun before the queued call is delivered; import_from checks for that
    // itself.
    QMetaObject::invokeMethod(
        this, [this, data] { import_from(*data, false); }, Qt::QueuedConnection);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Only the first show asks for the check; showing the window again after it was hidden does
    // not repeat it.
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

// Indexed by the value of FitMode, both when the setting is read and when it is written, so the
// order must match that enum. The names end up in the settings, and renaming one makes older
// settings fall back to the default.
const char* const FIT_NAMES[] = {"stretch", "crop", "pad"};

}  // namespace

// Chooses the starting size and place in two stages: first the saved place if enough of it lies on
// a present screen, otherwise a default at the primary screen's corner; then a move away from the
// saved game area if the window would cover it.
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
        // A width or height of 0 means there is no usable saved place. On a screen 1920 wide, a
        // window 1000 wide saved at x = 1800 shows 120 pixels and is turned down, while x = 1700
        // shows 220 and is accepted. A window narrower than 160 must show its full width.
        if (p.w > 0 && p.h > 0 && s.intersected(title).width() >= std::min(TITLE_SEEN_PX, p.w)) {
            home = &s;
            break;
        }
    }
    if (home != nullptr) {
        // The frame's room is taken off the screen first; the layout's minimum wins over that
        // limit on a very small screen.
        const QSize size(std::min(p.w, home->width() - FRAME_W),
                         std::min(p.h, home->height() - FRAME_H));
        resize(size.expandedTo(minimumSizeHint()));
        // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a
        // window 1000 wide saved at 1700 moves to 920. The inner max keeps the upper bound from
        // falling below the lower one when the window is larger than the screen, which std::clamp
        // does not allow.
        move(std::clamp(p.x, home->left(), std::max(home->left(), home->right() + 1 - width())),
             std::clamp(p.y, home->top(), std::max(home->top(), home->bottom() + 1 - height())));
        if (p.maximized) {
            // Set after size and place, so that leaving the maximised state has a normal place to
            // return to.
            setWindowState(Qt::WindowMaximized);
        }
    } else {
        const QRect s = primary->availableGeometry();
        // A screen 1920 wide gives 1920 * 3 / 8 = 720; the full 1020 is reached from a width of
        // 2720. The layout's minimum applies in either case.
        const int w =
            std::max(std::min(DEFAULT_W, s.width() * DEFAULT_SHARE_NUM / DEFAULT_SHARE_DEN),
                     minimumSizeHint().width());
        resize(w, std::min(DEFAULT_H, s.height() - FRAME_H));
        move(s.topLeft());
    }
    // Beside the game rather than over it, where there is room.
    const QRect area(cfg.roi.x, cfg.roi.y, cfg.roi.w, cfg.roi.h);
    // The real frame is not known yet, so its estimated room is added to the size before testing
    // for overlap.
    const QRect frame(pos(), size() + QSize(FRAME_W, FRAME_H));
    if (cfg.roi.is_valid() && !p.maximized && frame.intersects(area)) {
        // Without a spot beside the area the window stays where it is, overlap included.
        if (const auto beside = run_bar_spot(screens, area, frame.size())) {
            move(*beside);
        }
    }
}

void MainWindow::show_saved_conversion() {
    ConversionOptions o;
    // A name that matches none of the three leaves the default fit of ConversionOptions in place.
    for (int i = 0; i < 3; ++i) {
        if (cfg.conversion.fit == FIT_NAMES[i]) {
            o.fit = static_cast<FitMode>(i);
        }
    }
    o.transparent = cfg.conversion.transparent_white ? AlphaMode::WHITE : AlphaMode::KEEP;
    o.dither = cfg.conversion.dither ? DitherMode::FLOYD_STEINBERG : DitherMode::NONE;
    // Set directly as well as shown: show_options does not count as a change, and
    // keep_place_and_conversion reads design->options on closing even if no picture was ever
    // imported.
    design->options = o;
    design->show_options(o);
}

// Only updates cfg; closeEvent writes it to the file afterwards.
void MainWindow::keep_place_and_conversion() {
    const bool maximized = isMaximized();
    // A maximised window is remembered at the place it comes back to.
    const QPoint frame_offset = geometry().topLeft() - frameGeometry().topLeft();
    const QRect normal = maximized ? normalGeometry() : geometry();
    // move() and pos() place the frame's corner, while normalGeometry() leaves the frame out. With
    // an offset of (8, 30), contents at (108, 140) are stored as (100, 110), ready for the move()
    // at the next start.
    const QPoint corner = maximized ? normal.topLeft() - frame_offset : pos();
    // A minimised window keeps the place cfg already had.
    if (!isMinimized() && normal.isValid()) {
        cfg.window = {corner.x(), corner.y(), normal.width(), normal.height(), maximized};
    }
    const ConversionOptions& o = design->options;
    // The clamp keeps the index within the three names whatever value the enum holds.
    cfg.conversion.fit = FIT_NAMES[std::clamp(static_cast<int>(o.fit), 0, 2)];
    cfg.conversion.transparent_white = o.transparent == AlphaMode::WHITE;
    cfg.conversion.dither = o.dither == DitherMode::FLOYD_STEINBERG;
}
