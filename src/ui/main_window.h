#pragma once

#include <QMainWindow>
#include <array>
#include <filesystem>
#include <memory>
#include <optional>

#include "config.h"
#include "core/colour/palette_data.h"
#include "ui/design_editor.h"
#include "ui/run_controller.h"
#include "ui/window_hooks.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QSplitter;
class QUndoStack;
class QVBoxLayout;
class GlobalKeyHook;
class NeededColorsView;
class PalettePicker;
class PixelCanvasView;

// The program's window: the four-step workflow as a bar of buttons, the conversion options
// and touch-up controls below it, over a preview pane and a pane with the needed colours and
// the log. It owns the settings, the palette, the log and the Esc hot-key, and the two parts
// that do the work: the design (`design`: picture, options, preview, touch-up, saving, needed
// colours) and the run's control (`run`: area, check, click test, painting run). It lays out
// their widgets; the pointers below are those widgets.
//
// The dialogs and the desktop (WindowHooks) are replaceable, so that tests and scripted runs
// can answer the one and simulate the other.
class MainWindow : public QMainWindow, public WindowHooks {
    Q_OBJECT

  public:
    // Settings and palette come from their usual places beside the executable.
    explicit MainWindow(QWidget* parent = nullptr);
    // The same, reading (and later saving) the settings at `config_path` and the palette at
    // `palette_path`.
    MainWindow(std::filesystem::path config_path, std::filesystem::path palette_path,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // Appends one line at the end of the log pane; the log follows its newest line unless
    // the user has scrolled up to read.
    void log(const QString& msg);

    bool hotkey_ok() const { return hotkey_ok_; }
    const std::filesystem::path& config_path() const { return config_path_; }

    AppConfig cfg;
    std::optional<KnownPalette> palette_;
    std::unique_ptr<DesignEditor> design;
    std::unique_ptr<RunController> run;

    // The design's widgets.
    QPushButton* btn_import = nullptr;
    QComboBox* cmb_fit = nullptr;
    QCheckBox* chk_transparent_white = nullptr;
    QCheckBox* chk_dither = nullptr;
    QPushButton* btn_undo = nullptr;
    QPushButton* btn_redo = nullptr;
    QPushButton* btn_save = nullptr;
    PixelCanvasView* canvas = nullptr;
    QLabel* lbl_info = nullptr;
    QLabel* lbl_legend = nullptr;
    QLabel* lbl_brush = nullptr;
    QLabel* brush_chip = nullptr;
    PalettePicker* palette_picker = nullptr;
    NeededColorsView* colors_view = nullptr;
    QScrollArea* colors_scroll = nullptr;
    // The run's widgets.
    QPushButton* btn_roi = nullptr;
    QPushButton* btn_detect = nullptr;
    QPushButton* btn_test = nullptr;
    QPushButton* btn_start = nullptr;
    QPushButton* btn_stop = nullptr;
    QCheckBox* chk_skip_white = nullptr;
    // The window's own.
    QPlainTextEdit* log_view = nullptr;
    QSplitter* splitter = nullptr;
    QVBoxLayout* left_pane = nullptr;
    QVBoxLayout* right_pane = nullptr;

    // Bringing pictures in: the 文件 menu with import (Ctrl+O), paste (Ctrl+V), the recent
    // files and saving the design (Ctrl+S); Alt+1 to Alt+4 press the steps' buttons.
    QAction* act_open = nullptr;
    QAction* act_paste = nullptr;
    QAction* act_save = nullptr;
    QMenu* menu_recent = nullptr;
    std::array<QAction*, 4> act_steps{};

    // Imports what the clipboard holds: picture data, or a copied picture file or folder.
    void paste_picture();
    // Imports a dropped (or, `pasted`, a pasted) picture, file or folder.
    void import_from(const QMimeData& data, bool pasted);
    // Opens a recent file; one that is gone leaves the list, with a message.
    void open_recent(const QString& path);

  signals:
    // Esc pressed anywhere on the desktop; emitted from the key hook's thread.
    void hotkey_stop();
    // A painting run ended (after its end slot ran), for scripted runs.
    void run_finished();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void build_widgets();
    void setup_hotkey();
    void build_import_menu();
    // Puts `path` first in the recent files and saves the settings.
    void remember_recent(const QString& path);
    void forget_recent(const QString& path);
    void save_recent();
    void refresh_recent_menu();
    // During a run nothing that changes the design or its plan takes input.
    void set_import_enabled(bool enabled);
    // Size and place at start: as saved where a screen still shows it, else a default one
    // that leaves room beside it; never over the game area when there is room beside it.
    void place_at_start();
    // The conversion options from the settings into the controls, and back for saving.
    void show_saved_conversion();
    void keep_place_and_conversion();

    std::filesystem::path config_path_;
    std::unique_ptr<GlobalKeyHook> hotkey_;
    bool hotkey_ok_ = false;
    // Whether the log is kept at its newest line: false once the user scrolls up.
    bool log_follows_ = true;
    bool shown_once_ = false;
};

// The log line that tells a user without a palette file how to make one.
QString missing_palette_message();
